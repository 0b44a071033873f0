// A card file as its content lines, read with the import's own reader and
// each written anew as the card's version writes it: what the sync's card
// rewriting works on. The lines of other properties stay byte for byte.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cards/contact.h"
#include "data/records.h"

// One content line of a card: its bytes as written, or as written anew.
struct CardLine {
    std::string bytes;      // line end included; empty once removed
    std::string header;     // up to the colon, as written: "item1.TEL;TYPE=cell"
    std::string name;       // upper case, without its group
    bool property = false;  // one of the first card's own properties
    bool removed = false;
    bool rewritten = false;   // written anew, or removed
    bool cut = false;         // longer than the reader keeps of a line
    bool soft_break = false;  // it ends in a soft line break (the text ends inside it)
    bool base64 = false;      // base64 digits on the lines after it go on its value
    std::string value;        // of the properties rewritten: decoded, escapes kept
    std::string added;        // new properties that follow it
};

struct Card {
    std::vector<CardLine> lines;
    size_t begin = 0;  // the line that begins the first card
    bool v21 = false;
    // As the import reads it: empty when it gives no record.
    Contact contact;
    std::array<std::string, kFieldCount> fields;  // of its record, code page 437
    std::string category;
    // The lines that the contact's items come from, in file order.
    std::vector<size_t> emails, notes, phones, addresses;
};

Card read_card(std::string_view text);
// The card's bytes: its lines, each new property after the line it follows.
std::string card_bytes(const Card& card);

// A text as a record field holds it, stored as the import stores it.
std::string stored_text(std::string_view utf8);
std::string cp437_as_utf8(std::string_view cp437);
// The fields without their trailing spaces.
std::array<std::string, kFieldCount> record_fields(const Record& record);

// The parts of a header between the semicolons outside quotes: the name,
// then each parameter; and a parameter's name, upper case.
std::vector<std::string_view> header_parts(std::string_view header);
std::string parameter_key(std::string_view parameter);

// A text as a value of the card's version, as a component of a structured
// value or a whole one.
std::string card_escaped(const Card& card, std::string_view text, bool component = false);
// One content line as the card's version writes it.
std::string written_line(const Card& card, std::string_view header, std::string_view value);
// A structured value of its components, as written.
std::string joined_components(std::vector<std::string> parts);
std::string joined_parts(const std::vector<std::string>& parts, std::string_view separator);

// The first of the card's own properties of that name not removed, and all of them.
std::optional<size_t> first_line(const Card& card, std::string_view name);
std::vector<size_t> lines_named(const Card& card, std::string_view name);
// A line written anew with its header, its encoding parameters taken out.
void set_header_and_value(Card& card, size_t k, std::string_view header, std::string_view value);
void set_value(Card& card, size_t k, std::string_view value);
void remove_line(Card& card, size_t k);
// A new property: after the last one of the name given, else after the
// card's last property (before its END), else after its BEGIN.
void add_property(Card& card, std::string_view after, std::string_view header,
                  std::string_view value);
