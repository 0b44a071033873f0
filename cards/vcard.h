// vCard files read: versions 2.1, 3.0 and 4.0 (RFC 6350); the writing is
// in cards/vcard_writer.h.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cards/contact.h"

// Whether a file's content is vCards: it starts with BEGIN:VCARD, after a
// byte-order mark and blank lines.
bool looks_like_vcard(std::string_view text);

// The contacts of a vCard file in file order: folded lines, quoted-printable
// and base64 values, CHARSET, escapes, grouped properties and CR LF or LF
// line ends. A card the file ends in before its END:VCARD still counts.
std::vector<Contact> read_vcards(std::string_view text);

// The same, for a text that arrives a chunk at a time: `take` gets each card
// once its END:VCARD is read, or at the `end` of a text that ends inside it.
// What is held between chunks is one card and one content line, the line
// kept up to kLongestValue bytes.
struct VcardStream {
    struct State;
    std::unique_ptr<State> state;
    VcardStream();
    ~VcardStream();
};
void read_vcards(VcardStream& stream, std::string_view chunk, bool end,
                 const std::function<void(Contact&&)>& take);

// One content line of a vCard text, as the reader above joins it: what
// rewrites a card reads it with the same reader as the import.
struct VcardLine {
    std::string_view bytes;  // as written: its physical lines, each with its line end
    // Joined: folded lines, the soft line breaks of quoted-printable and the
    // unindented base64 lines of 2.1; the first kLongestValue bytes.
    std::string_view line;
    bool cut = false;  // the line is longer than that
    // Views into `line`: "item1", "TEL", "item1.TEL;TYPE=cell" (up to the
    // colon) and the value as written; all empty for a line without a colon.
    std::string_view group, name, header, value;
    int depth = 0;    // the cards it stands in: 1 for a card's own properties and its END
    size_t card = 0;  // how many cards ended before it
    // It ends in a quoted-printable soft line break, as only a text's last
    // line can: a line after it would go on with its value.
    bool soft_break = false;
    // Its value is base64, which unindented lines of base64 digits after it
    // go on.
    bool base64 = false;
};
// Whether a physical line (without its line end) is one of base64 digits,
// which goes on a base64 value before it.
bool is_base64_line(std::string_view line);
// Calls `use` with each content line of the text in order; their bytes
// together are the text. The views hold during the call.
void for_each_vcard_line(std::string_view text, const std::function<void(const VcardLine&)>& use);
// The line's value in UTF-8, its ENCODING and CHARSET undone, its escapes
// kept; nothing when it is in a character set not read here.
std::optional<std::string> decoded_vcard_value(const VcardLine& line);
// A text value with its escapes undone, as the reader undoes them.
std::string vcard_unescaped(std::string_view text);
// The components of a structured value (N, ADR) at the semicolons no
// backslash escapes, each as written.
std::vector<std::string> vcard_components(std::string_view value);

// Where the header of a content line ends: the first colon outside quotes.
size_t value_colon(std::string_view line);
