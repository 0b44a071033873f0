// A contact as an address-book file holds it, and the mapping between it and
// the nine fields and category of a record. Texts here are UTF-8; making
// them code page 437 and 32 characters is the import's work.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/records.h"

// A property or a cell is read up to this many bytes, the rest skipped: far
// more than a record's nine fields can hold (in any encoding) together with
// what the report quotes of a lost text, and a bound on the memory one
// hostile line can take.
constexpr size_t kLongestValue = 16384;

struct ContactPhone {
    std::string number;
    std::string label;  // how the file names the number: "Mobile", "Work fax"
    bool voice = true;
    bool preferred = false;
    int preference = 100;  // among preferred numbers, 1 comes first
};

struct ContactAddress {
    std::string street, locality, region, postal_code, country;
};

struct Contact {
    std::string family, given;                    // given holds middle names too
    std::string formatted;                        // the name as the file shows it
    std::string phonetic_family, phonetic_given;  // how a name in another script is spoken
    std::string sort_name;                        // the name as the card sorts it
    std::string nickname;
    std::string organisation;
    bool company = false;  // the card is a firm's, its name stays as written
    std::vector<ContactAddress> addresses;
    std::vector<ContactPhone> phones;
    std::vector<std::string> emails;
    std::vector<std::string> notes;  // may hold line breaks
    std::vector<std::string> categories;
    std::vector<std::string> not_kept;  // what the file held that no field takes
    std::string unreadable_charset;     // a set of the card's text not read here
    bool group = false;                 // a group card: not a contact
    std::string uid;                    // as a group's members name the card
    std::vector<std::string> members;   // of a group, by their uid
};
// Empties the contact, its strings and lists keeping their memory for the next
// one a reader fills.
void clear_contact(Contact& contact);

// The texts of one record before they are stored, as a reader hands them
// on one contact at a time: views into the contact or the cells they were
// made from, where a text stands as it was written (most do), else into
// the texts' own buffers (a name joined from its parts, a number with its
// label, lines joined). They hold while that contact and these texts stay
// as they are; `buffers` are kept from contact to contact. A contact that comes
// out without a name is skipped by the import.
struct RecordTexts {
    std::array<std::string_view, kFieldCount> fields;
    std::string_view category;
    std::vector<std::string> not_kept;
    std::string refused;  // why the contact cannot be read at all
    // A group card is no contact: it names its members, and its name is the
    // category it gives those that have none.
    bool group = false;
    std::vector<std::string> members;
    std::string_view uid;
    std::array<std::string, kFieldCount> buffers;  // field k's text, where it is made
    std::string category_buffer, uid_buffer;

    RecordTexts() = default;
    // A copy holds every text in its own buffers: it stays whole when the
    // contact it was read from is gone, as a list of contacts kept needs.
    RecordTexts(const RecordTexts& other) { *this = other; }
    RecordTexts& operator=(const RecordTexts& other);
};
// Empties the texts, their buffers kept.
void clear_record_texts(RecordTexts& texts);
// The record's texts of a contact, as views into it.
void set_record_texts(RecordTexts& texts, const Contact& contact);
// The same texts held in their own buffers, for a list that keeps them.
RecordTexts record_texts(const Contact& contact);

// "Doe, Jane" from its parts, and the parts of a Name such that joining them
// gives the same Name again: a firm's ("INC.") and a Name that is not
// "Last, First" stay whole in the family part, as views into the Name.
void set_joined_name(std::string& name, std::string_view family, std::string_view given);
struct NameViews {
    std::string_view family, given;
};
NameViews name_views(std::string_view name);

// "City, ST Zip" from its parts, and back, exactly in the same way. A
// country the import puts after them ("Paris, 75001, France") is told by
// what comes before it: a postal code with a digit, or a state alone.
void set_joined_city(std::string& city, std::string_view locality, std::string_view region,
                     std::string_view postal_code);
struct CityViews {
    std::string_view locality, region, postal_code, country;
};
CityViews city_views(std::string_view city);

// A number as a phone field holds it: never starting with "tel:", which a
// vCard 4.0 reader takes for a URI, so that the number goes out and comes
// back as it was (a "tel:tel:" URI or a CSV cell may leave one there). Its
// format characters (a soft hyphen, a direction mark) are dropped first, as
// storing it drops them, so that none hides a "tel:"; the number is then
// made in `buffer`.
std::string_view dialable(std::string_view number, std::string& buffer);

// Text on one line, line breaks made ", ": the text itself when it is one
// line, else `joined`.
std::string_view one_line(std::string_view text, std::string& joined);
// Whether a category name, as the phone book holds it (code page 437, control
// characters as spaces), is one of Google Contacts' own groups ("* myContacts",
// "starred"): no one's category.
bool is_address_book_group(std::string_view name);
// The lines of a text, at CR LF, CR or LF.
std::vector<std::string> text_lines(std::string_view text);
// The lines of a note as the Notes take them: leading empty lines kept,
// trailing blank ones left out.
std::vector<std::string> note_lines(std::string_view note);
bool looks_like_email(std::string_view text);
// A text the import could not keep, quoted as its report names it: at most
// a line's worth of it, the rest shown as "...".
std::string quoted_lost_text(std::string_view utf8);

struct CategoryTable;

void append_field_text(std::string& out, const Field& field);
// The category's name in UTF-8, "" for uncategorized and unnamed ones.
std::string category_text(const Record& record, const CategoryTable& categories);
// An exported record's UID is "urn:uuid:" and a UUID made from the record's
// content and how many records with the same content came before: the same
// phone book gives the same UIDs at every export. Here in its parts, for an
// export that counts duplicates: the hash of the record's content (fields and
// category), and the UUID's 128 bits for a number of earlier duplicates. Records
// alike in content have alike bits.
struct RecordHash {
    uint64_t halves[2];
};
RecordHash record_hash(const Record& record, std::string_view category);
// The hashes of two records, worked out side by side in hardly more time
// than one takes.
std::array<RecordHash, 2> record_hashes(const Record& a, std::string_view category_a,
                                        const Record& b, std::string_view category_b);
struct UidBits {
    uint64_t high = 0, low = 0;
    bool operator==(const UidBits&) const = default;
};
UidBits uid_bits(RecordHash hash, int earlier_duplicates);
void append_uid_text(std::string& out, UidBits bits);
char* put_uid_text(char* at, UidBits bits);  // the 45 bytes of append_uid_text()
constexpr size_t kUidTextLength = 45;

// Code page 437 bytes, and whether all of them are printable ASCII (the
// same bytes in UTF-8).
struct Cp437Text {
    std::string_view bytes;
    bool ascii = false;
    size_t readable = 0;  // bytes of the field that can be read from bytes.data() on
    bool empty() const { return bytes.empty(); }
};
// A record as the exports write it, in parts still in code page 437, taken
// apart the way set_record_texts() puts them together again: views into
// the record's fields (the record must outlive them), but for the Name the
// formatted name puts first-name-first, which is a field of its own. The
// leading Notes lines that are e-mail addresses are the e-mails; the Notes
// lines from the first other one on are the note. Each part becomes UTF-8
// by append_cp437_as_utf8() as the exports write it.
struct ExportedParts {
    Cp437Text family, given;
    Field formatted_name;
    Cp437Text formatted;  // a view into formatted_name: parts are set in place, never copied
    Cp437Text street;
    Cp437Text locality, region, postal_code, country;
    std::array<Cp437Text, 2> phones;
    int phone_count = 0;
    std::array<Cp437Text, 4> emails;
    int email_count = 0;
    std::array<Cp437Text, 4> note_lines;  // the note's lines, to be joined by LF
    int note_line_count = 0;
};
void set_exported_parts(ExportedParts& parts, const Record& record);
