// A card from a folder of cards, as the sync rewrites it: any bytes are
// rewritten without a crash. A card the import reads as a record, with one
// field of that record edited (chosen by the size), comes out as a
// card that still holds one contact, whose record is the edited record,
// and whose properties the edit does not touch are the same bytes in the
// same order.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "cards/card_writer.h"
#include "cards/contact_import.h"
#include "cards/vcard.h"
#include "core/text.h"
#include "platform/cp437.h"

namespace {

bool record_of(const std::string& card, CategoryTable& categories, Record& record) {
    std::vector<Contact> contacts = read_vcards(card);
    if (contacts.size() != 1) return false;
    RecordTable table;
    allocate_record_table(table, 2);
    std::vector<std::string> report;
    add_contacts(table, categories, {record_texts(contacts.front())}, "card", report);
    if (table.last != 0 || trim(field_text(table.records[0].fields[kName])).empty()) return false;
    record = table.records[0];
    return true;
}

// The card's lines but those of the properties given, each without its
// line end (a last line may get one).
std::vector<std::string> lines_but(const std::string& card, const std::set<std::string>& names) {
    std::vector<std::string> lines;
    for_each_vcard_line(card, [&](const VcardLine& line) {
        if (names.count(upper(line.name))) return;
        std::string_view bytes = line.bytes;
        while (bytes.ends_with('\n') || bytes.ends_with('\r'))
            bytes.remove_suffix(1);
        // A blank line holds nothing; the rewriting leaves one where a line
        // removed ended a base64 value.
        if (bytes.empty()) return;
        lines.emplace_back(bytes);
    });
    return lines;
}

// An edit of one field, and the properties that give it.
struct FieldEdit {
    int field;
    std::set<std::string> properties;
};

// A firm edited into the text of FN gets an N beside it, which keeps the name.
const std::set<std::string> kNotesProperties = {"EMAIL", "ORG", "TEL", "NOTE", "N"};
const FieldEdit kEdits[] = {
    {kName,
     {"N", "FN", "ORG", "X-PHONETIC-LAST-NAME", "X-PHONETIC-FIRST-NAME", "X-PHONETIC-MIDDLE-NAME"}},
    {kAddress, {"ADR", "LABEL"}},
    {kCityStateZip, {"ADR", "LABEL"}},
    {kPhone1, {"TEL"}},
    {kNotes1, kNotesProperties},
    {kNotes1 + 1, kNotesProperties},
    {kNotes1 + 2, kNotesProperties},
    {kNotes4, kNotesProperties},
    {kFieldCount, {"CATEGORIES"}},  // the category
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string card(reinterpret_cast<const char*>(data), size);
    CategoryTable categories;
    categories.names[1] = "Family          ";
    categories.names[2] = "Work            ";
    Record before;
    bool readable = record_of(card, categories, before);
    Record after = before;
    const FieldEdit& edit = kEdits[size % std::size(kEdits)];
    bool edited = true;
    if (edit.field == kFieldCount) {
        // Another category: taking the record's away would leave the card's
        // next one its first.
        after.category = static_cast<int16_t>(after.category == 1 ? 2 : 1);
    } else {
        std::string text = trim_right(field_text(after.fields[edit.field]));
        // Text is added where the field has room; an empty Notes line is
        // filled only after the last one that is not, as the import fills them.
        bool gap = false;
        for (int k = kNotes1; k < edit.field && edit.field >= kNotes1; ++k)
            gap = gap || trim_right(field_text(after.fields[k])).empty();
        edited = text.size() + 2 <= static_cast<size_t>(kFieldWidth) && !(text.empty() && gap);
        if (text.empty() && edit.field == kPhone1)
            text = "555-1234";
        else if (text.empty() && edit.field >= kNotes1)
            text = "Added";
        else
            text += " !";
        if (edited) set_field(after.fields[edit.field], text);
    }
    std::string category = before.category > 0 ? trim(categories.names[before.category]) : "";
    RewrittenCard rewritten = rewritten_card(card, before, category, after, categories);
    if (!readable || !edited) return 0;
    Record again;
    if (!record_of(rewritten.bytes, categories, again)) abort();
    if (lines_but(card, edit.properties) != lines_but(rewritten.bytes, edit.properties)) abort();
    // Control characters show as blanks in a record, which hides where its
    // texts end: such a card's record is not compared.
    bool controls = std::any_of(card.begin(), card.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 && c != '\r' && c != '\n' && c != '\t';
    });
    if (controls) return 0;

    // A firm that stood in for a name the phone book cannot spell is a
    // Notes line again once the name is edited into a phonetic one.
    std::vector<Contact> contacts = read_vcards(card);
    const Contact& contact = contacts.front();
    std::string joined;
    bool firm_stood_in = edit.field == kName && !contact.organisation.empty() &&
                         (!contact.family.empty() || !contact.given.empty()) &&
                         trim_right(field_text(before.fields[kName])) ==
                             trim_right(platform::utf8_to_cp437_transliterated(
                                            one_line(contact.organisation, joined))
                                            .bytes.substr(0, kFieldWidth));
    if (firm_stood_in) return 0;
    // The edited field may read on past the edit: what the card held
    // beyond it (cut off) comes into view. Blanks that start a field count
    // for nothing, as some properties are read trimmed.
    for (int f = 0; f < kFieldCount; ++f) {
        std::string meant = trim(field_text(after.fields[f]));
        std::string read = trim(field_text(again.fields[f]));
        if (f == edit.field ? !read.starts_with(meant) : read != meant) abort();
    }
    if (again.category != after.category) abort();
    return 0;
}
