#include "export/csv.h"

#include <algorithm>
#include <iterator>
#include <map>

#include "core/text.h"
#include "export/charset.h"

namespace {

enum class Part {
    kUnknown,
    kIgnored,  // says how another column is to be read, or repeats it
    kGiven,
    kAdditional,
    kFamily,
    kPrefix,
    kSuffix,
    kFormatted,
    kOrganisation,
    kEmail,
    kPhone,
    // Describes a number in another column, so contact_from_row() collects these cells in a pass
    // of its own before it reads the numbers.
    kPhoneLabel,
    kStreet,
    kExtended,
    kPoBox,
    kLocality,
    kRegion,
    kPostalCode,
    kCountry,
    kNotes,
    kCategories,
};

struct ColumnRule {
    const char* header;
    Part part;
    const char* label = "";  // phones: how the number is named in the notes
    // False for numbers that take no speech, such as faxes, pagers and telex.
    bool voice = true;
    bool preferred = false;
};

// The columns of Google Contacts, Outlook and Thunderbird known by their
// whole name; numbered ("Phone 2 - Value") and address ("Home City")
// columns follow below.
constexpr ColumnRule kColumns[] = {
    {"First Name", Part::kGiven},
    {"Given Name", Part::kGiven},
    {"Middle Name", Part::kAdditional},
    {"Additional Name", Part::kAdditional},
    {"Last Name", Part::kFamily},
    {"Family Name", Part::kFamily},
    {"Title", Part::kPrefix},
    {"Name Prefix", Part::kPrefix},
    {"Suffix", Part::kSuffix},
    {"Name Suffix", Part::kSuffix},
    {"Name", Part::kFormatted},
    {"Display Name", Part::kFormatted},
    {"Company", Part::kOrganisation},
    {"Organization", Part::kOrganisation},
    {"Organization Name", Part::kOrganisation},
    {"Notes", Part::kNotes},
    {"Categories", Part::kCategories},
    {"Group Membership", Part::kCategories},
    {"Labels", Part::kCategories},
    {"E-mail Address", Part::kEmail},
    {"E-mail 2 Address", Part::kEmail},
    {"E-mail 3 Address", Part::kEmail},
    {"Primary Email", Part::kEmail},
    {"Secondary Email", Part::kEmail},
    {"Primary Phone", Part::kPhone, "", true, true},
    {"Home Phone", Part::kPhone, "Home"},
    {"Home Phone 2", Part::kPhone, "Home"},
    {"Business Phone", Part::kPhone, "Work"},
    {"Business Phone 2", Part::kPhone, "Work"},
    {"Work Phone", Part::kPhone, "Work"},
    {"Mobile Phone", Part::kPhone, "Mobile"},
    {"Mobile Number", Part::kPhone, "Mobile"},
    {"Other Phone", Part::kPhone, "Other"},
    {"Car Phone", Part::kPhone, "Car"},
    {"Company Main Phone", Part::kPhone, "Company"},
    {"Assistant's Phone", Part::kPhone, "Assistant"},
    {"Callback", Part::kPhone, "Callback"},
    {"Radio Phone", Part::kPhone, "Radio"},
    {"ISDN", Part::kPhone, "ISDN"},
    {"TTY/TDD Phone", Part::kPhone, "TTY/TDD", false},
    {"Telex", Part::kPhone, "Telex", false},
    {"Business Fax", Part::kPhone, "Work fax", false},
    {"Home Fax", Part::kPhone, "Home fax", false},
    {"Other Fax", Part::kPhone, "Fax", false},
    {"Fax Number", Part::kPhone, "Fax", false},
    {"Pager", Part::kPhone, "Pager", false},
    {"Pager Number", Part::kPhone, "Pager", false},
    {"File As", Part::kIgnored},
    {"E-mail Type", Part::kIgnored},
    {"E-mail Display Name", Part::kIgnored},
    {"E-mail 2 Type", Part::kIgnored},
    {"E-mail 2 Display Name", Part::kIgnored},
    {"E-mail 3 Type", Part::kIgnored},
    {"E-mail 3 Display Name", Part::kIgnored},
    {"Initials", Part::kIgnored},
    {"Priority", Part::kIgnored},
    {"Sensitivity", Part::kIgnored},
    {"Private", Part::kIgnored},
};

struct PartName {
    const char* name;
    Part part;
};

// "Home Street", "Business Postal Code", "Work ZipCode": Outlook and
// Thunderbird name an address's columns after the address.
constexpr const char* kAddressGroups[] = {"Home", "Business", "Work", "Other"};
// The whole rest of the header after the group is compared, so "Street 2" can't be taken for
// "Street" and the order of the entries doesn't matter.
constexpr PartName kAddressParts[] = {
    {"Street", Part::kStreet},      {"Street 2", Part::kExtended},
    {"Street 3", Part::kExtended},  {"Address", Part::kStreet},
    {"Address 2", Part::kExtended}, {"City", Part::kLocality},
    {"State", Part::kRegion},       {"Postal Code", Part::kPostalCode},
    {"ZipCode", Part::kPostalCode}, {"Country/Region", Part::kCountry},
    {"Country", Part::kCountry},    {"Address PO Box", Part::kPoBox},
};

// "Phone 1 - Value", "Address 2 - City": Google's numbered columns.
struct NumberedKind {
    const char* kind;
    // Slots a kind doesn't fill have a null name, which numbered_column() must skip. "Address"
    // fills all eight, so one more part for it needs a larger array.
    PartName parts[8];
};
constexpr NumberedKind kNumbered[] = {
    {"E-mail", {{"Value", Part::kEmail}, {"Type", Part::kIgnored}, {"Label", Part::kIgnored}}},
    {"Phone", {{"Value", Part::kPhone}, {"Type", Part::kPhoneLabel}, {"Label", Part::kPhoneLabel}}},
    {"Organization",
     {{"Name", Part::kOrganisation}, {"Type", Part::kIgnored}, {"Label", Part::kIgnored}}},
    {"Address",
     {{"Street", Part::kStreet},
      {"Extended Address", Part::kExtended},
      {"PO Box", Part::kPoBox},
      {"City", Part::kLocality},
      {"Region", Part::kRegion},
      {"Postal Code", Part::kPostalCode},
      {"Country", Part::kCountry},
      {"Formatted", Part::kIgnored}}},
};
// Tried after a kind's own parts, so "Phone 1 - Type" is still read as a label while "Address 1 -
// Type", which the table doesn't list, is ignored.
constexpr const char* kNumberedIgnored[] = {"Type", "Label"};

// The order is part of the format: a column's place here is the number of the record field it
// holds, with the category last. append_csv_record() writes in this order and take_header() turns
// names into these places, so a column moved here must move in the record too.
constexpr const char* kOurColumns[] = {"Name",   "Address", "City/St/Zip", "Phone1", "Phone2",
                                       "Notes1", "Notes2",  "Notes3",      "Notes4", "Category"};
// One past the last field's number, so it can share a list of ints with the fields but must not be
// used as an index into them.
constexpr int kOurCategoryColumn = kFieldCount;
// The columns no other program names so: a header with one of them is ours.
constexpr const char* kOurOwnColumns[] = {"City/St/Zip", "Phone1", "Phone2", "Notes1",
                                          "Notes2",      "Notes3", "Notes4"};

// Google keeps several values in one cell.
constexpr std::string_view kValueSeparator = " ::: ";

// Compares without regard to case. Spaces are trimmed from `a` alone, so the name from the file
// goes first and the table's name second.
bool same_name(std::string_view a, std::string_view b) {
    return upper(trim(a)) == upper(b);
}

struct Column {
    Part part = Part::kUnknown;
    std::string group;  // the address or numbered phone the column belongs to
    const ColumnRule* rule = nullptr;
};

// Splits a numbered header into kind, number and part. In "Phone 2 - Value" the kind has 5 letters
// and the dash is found at 7, so the number is the 1 character from 6, "2", and the part starts at
// 10. The group becomes "Phone 2", which ties the value to its label columns and the parts of an
// address to each other.
Column numbered_column(std::string_view header) {
    for (const auto& kind : kNumbered) {
        std::string_view name = kind.kind;
        if (!upper(header).starts_with(upper(name) + " ")) continue;
        size_t dash = header.find(" - ");
        if (dash == std::string_view::npos) continue;
        std::string number = trim(header.substr(name.size() + 1, dash - name.size() - 1));
        // Without digits between kind and dash the header isn't a numbered one, as in "Phone Home
        // - Value", and it ends up unknown.
        if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string_view part = header.substr(dash + 3);
        for (const auto& p : kind.parts) {
            if (p.name && same_name(part, p.name))
                return {p.part, std::string(name) + " " + number};
        }
        for (const char* ignored : kNumberedIgnored) {
            if (same_name(part, ignored)) return {Part::kIgnored, ""};
        }
    }
    // No table knows the header: the default Column is kUnknown.
    return {};
}

Column column_for(std::string_view header) {
    std::string name = trim(header);
    for (const auto& rule : kColumns) {
        if (same_name(name, rule.header)) return {rule.part, "", &rule};
    }
    for (const char* group : kAddressGroups) {
        std::string prefix = upper(group) + " ";
        if (!upper(name).starts_with(prefix)) continue;
        for (const auto& part : kAddressParts) {
            if (same_name(name.substr(prefix.size()), part.name)) return {part.part, group};
        }
    }
    return numbered_column(name);
}

// Splits a cell with several values and drops the empty ones. In "a ::: b" the separator is found
// at 1, so "a" is taken and the search goes on at 1 + 5 = 6 with "b". A cell without the separator
// gives one value, a blank cell none.
std::vector<std::string> values_in(std::string_view cell) {
    std::vector<std::string> values;
    for (size_t start = 0;;) {
        size_t end = cell.find(kValueSeparator, start);
        // When no separator is left, `end` is npos and the length is far too large; substr() cuts
        // it to the rest of the cell.
        std::string value = trim(cell.substr(start, end - start));
        if (!value.empty()) values.push_back(value);
        if (end == std::string_view::npos) break;
        start = end + kValueSeparator.size();
    }
    return values;
}

// Used for numbered phone columns, where the kind of number is known from the label's text alone.
// It looks inside the label, so "Work Fax" is found as well as "Fax"; an empty label counts as
// voice.
bool is_not_voice(std::string_view label) {
    std::string l = upper(label);
    return l.find("FAX") != std::string::npos || l.find("PAGER") != std::string::npos;
}

Contact contact_from_row(const std::vector<Column>& columns, const CsvRow& header,
                         const CsvRow& row) {
    Contact c;
    std::string additional;
    std::map<std::string, std::string> phone_labels;
    for (size_t k = 0; k < columns.size() && k < row.size(); ++k) {
        if (columns[k].part == Part::kPhoneLabel) phone_labels[columns[k].group] = row[k];
    }
    std::vector<std::string> address_groups;
    std::vector<ContactAddress> addresses;
    std::vector<std::vector<std::string>> extended;
    auto address = [&](const std::string& group) -> size_t {
        auto it = std::find(address_groups.begin(), address_groups.end(), group);
        if (it != address_groups.end()) return static_cast<size_t>(it - address_groups.begin());
        address_groups.push_back(group);
        addresses.emplace_back();
        extended.emplace_back();
        return addresses.size() - 1;
    };
    for (size_t k = 0; k < columns.size() && k < row.size(); ++k) {
        const std::string& cell = row[k];
        if (trim(cell).empty()) continue;
        const Column& col = columns[k];
        switch (col.part) {
            case Part::kUnknown:
                c.not_kept.push_back(trim(header[k]));
                break;
            case Part::kIgnored:
            case Part::kPhoneLabel:
                break;
            case Part::kGiven:
                c.given = cell;
                break;
            case Part::kAdditional:
                additional = cell;
                break;
            case Part::kFamily:
                c.family = cell;
                break;
            case Part::kPrefix:
                c.not_kept.push_back("name prefix " + quoted_lost_text(cell));
                break;
            case Part::kSuffix:
                c.not_kept.push_back("name suffix " + quoted_lost_text(cell));
                break;
            case Part::kFormatted:
                if (c.formatted.empty()) c.formatted = cell;
                break;
            case Part::kOrganisation:
                if (c.organisation.empty()) c.organisation = cell;
                break;
            case Part::kEmail:
                for (auto& v : values_in(cell))
                    c.emails.push_back(v);
                break;
            case Part::kPhone:
                for (auto& v : values_in(cell)) {
                    ContactPhone phone;
                    phone.number = v;
                    phone.label = col.rule ? col.rule->label : phone_labels[col.group];
                    phone.voice = col.rule ? col.rule->voice : !is_not_voice(phone.label);
                    phone.preferred = col.rule && col.rule->preferred;
                    c.phones.push_back(phone);
                }
                break;
            case Part::kStreet:
                addresses[address(col.group)].street = cell;
                break;
            case Part::kExtended:
            case Part::kPoBox:
                extended[address(col.group)].push_back(cell);
                break;
            case Part::kLocality:
                addresses[address(col.group)].locality = cell;
                break;
            case Part::kRegion:
                addresses[address(col.group)].region = cell;
                break;
            case Part::kPostalCode:
                addresses[address(col.group)].postal_code = cell;
                break;
            case Part::kCountry:
                addresses[address(col.group)].country = cell;
                break;
            case Part::kNotes:
                c.notes.push_back(cell);
                break;
            case Part::kCategories: {
                bool outlook = cell.find(kValueSeparator) == std::string::npos;
                std::vector<std::string> names;
                if (outlook) {
                    for (auto& name : text_lines(cell))
                        for (size_t start = 0;;) {
                            size_t end = name.find(';', start);
                            std::string n = trim(name.substr(start, end - start));
                            if (!n.empty()) names.push_back(n);
                            if (end == std::string::npos) break;
                            start = end + 1;
                        }
                } else {
                    names = values_in(cell);
                }
                for (auto& name : names)
                    c.categories.push_back(name);
                break;
            }
        }
    }
    if (!additional.empty()) c.given += (c.given.empty() ? "" : " ") + additional;
    for (size_t a = 0; a < addresses.size(); ++a) {
        for (auto& part : extended[a])
            addresses[a].street += (addresses[a].street.empty() ? "" : ", ") + part;
        const ContactAddress& x = addresses[a];
        if (!x.street.empty() || !x.locality.empty() || !x.region.empty() ||
            !x.postal_code.empty() || !x.country.empty())
            c.addresses.push_back(x);
    }
    return c;
}

RecordTexts texts_from_our_row(const std::vector<int>& fields, const CsvRow& header,
                               const CsvRow& row) {
    RecordTexts r;
    for (size_t k = 0; k < fields.size() && k < row.size(); ++k) {
        if (fields[k] == kOurCategoryColumn) {
            r.category = trim(row[k]);
        } else if (fields[k] >= 0) {
            r.fields[fields[k]] = row[k];
        } else if (!trim(row[k]).empty()) {
            r.not_kept.push_back(trim(header[k]));
        }
    }
    return r;
}

bool blank_row(const CsvRow& row) {
    return std::all_of(row.begin(), row.end(),
                       [](const std::string& c) { return trim(c).empty(); });
}

// Spaces at either end are quoted too, so that a reader that trims bare cells keeps them. The
// comma is the one separator tested because it is the one written; an empty cell stays bare.
bool needs_quotes(std::string_view cell) {
    if (!cell.empty() && (cell.front() == ' ' || cell.back() == ' ')) return true;
    return std::any_of(cell.begin(), cell.end(),
                       [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; });
}

}  // namespace

std::vector<CsvRow> read_csv_rows(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::vector<CsvRow> rows;
    CsvRow row;
    std::string cell;
    bool quoted = false, row_started = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        row_started = true;
        if (quoted) {
            if (c != '"') {
                cell += c;
            } else if (i + 1 < text.size() && text[i + 1] == '"') {
                cell += '"';
                ++i;
            } else {
                quoted = false;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.push_back(std::move(cell));
            cell.clear();
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            row.push_back(std::move(cell));
            cell.clear();
            rows.push_back(std::move(row));
            row.clear();
            row_started = false;
        } else {
            cell += c;
        }
    }
    if (row_started) {
        row.push_back(std::move(cell));
        rows.push_back(std::move(row));
    }
    return rows;
}

namespace {

// The cell's text, already at the end of `out` from `start` on, quoted when
// it needs to be.
void quote_if_needed(std::string& out, size_t start) {
    if (!needs_quotes(std::string_view(out).substr(start))) return;
    std::string cell = out.substr(start);
    out.resize(start);
    out += '"';
    std::string_view rest = cell;
    for (size_t quote; (quote = rest.find('"')) != std::string_view::npos;) {
        out.append(rest.substr(0, quote + 1));
        out += '"';
        rest.remove_prefix(quote + 1);
    }
    out += rest;
    out += '"';
}

}  // namespace

// The cell is written to `out` first and quoted there afterwards, which saves a temporary string
// for cells that need no quotes. CsvRowReader reads the result back as the same cells.
void append_csv_row(std::string& out, const CsvRow& row) {
    for (size_t k = 0; k < row.size(); ++k) {
        if (k > 0) out += ',';
        size_t start = out.size();
        out += row[k];
        quote_if_needed(out, start);
    }
    out += "\r\n";
}

// Built at the first call and shared from then on, so the reference stays good. Its columns are in
// the order append_csv_record() writes.
const CsvRow& csv_header() {
    static const CsvRow header(std::begin(kOurColumns), std::end(kOurColumns));
    return header;
}

void append_csv_record(std::string& out, const Record& record, std::string_view category) {
    // A comma after every field is right because the category, empty or not, always follows as the
    // last cell.
    for (int f = 0; f < kFieldCount; ++f) {
        size_t start = out.size();
        append_field_text(out, record.fields[f]);
        quote_if_needed(out, start);
        out += ',';
    }
    size_t start = out.size();
    out += category;
    quote_if_needed(out, start);
    out += "\r\n";
}

bool read_csv_contacts(std::string_view text, std::vector<RecordTexts>& contacts) {
    std::vector<CsvRow> rows = read_csv_rows(text);
    if (rows.empty()) return true;
    for (auto& row : rows)
        for (auto& cell : row)
            cell = as_utf8(cell);
    const CsvRow& header = rows.front();
    bool ours = std::any_of(header.begin(), header.end(), [](const std::string& h) {
        return std::any_of(std::begin(kOurOwnColumns), std::end(kOurOwnColumns),
                           [&](const char* name) { return same_name(h, name); });
    });
    std::vector<int> our_fields;
    std::vector<Column> columns;
    bool known = false;
    for (const auto& h : header) {
        if (ours) {
            auto it = std::find_if(std::begin(kOurColumns), std::end(kOurColumns),
                                   [&](const char* n) { return same_name(h, n); });
            our_fields.push_back(
                it == std::end(kOurColumns) ? -1 : static_cast<int>(it - std::begin(kOurColumns)));
            known = known || our_fields.back() >= 0;
        } else {
            columns.push_back(column_for(h));
            known = known || columns.back().part != Part::kUnknown;
        }
    }
    if (!known) return false;
    for (size_t r = 1; r < rows.size(); ++r) {
        if (blank_row(rows[r])) continue;
        contacts.push_back(ours ? texts_from_our_row(our_fields, header, rows[r])
                                : record_texts(contact_from_row(columns, header, rows[r])));
    }
    return true;
}
