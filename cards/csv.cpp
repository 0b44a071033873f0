#include "cards/csv.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>

#include "cards/charset.h"
#include "core/text.h"
#include "platform/bytes.h"

namespace {

enum class Part {
    kUnknown,
    kIgnored,  // says how another column is to be read, or repeats it
    kGiven,
    kAdditional,
    kFamily,
    kPrefix,
    kSuffix,
    kPhoneticGiven,
    kPhoneticMiddle,
    kPhoneticFamily,
    kSortName,
    kNickname,
    kFormatted,
    kOrganisation,
    kEmail,
    kPhone,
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
    {"Phonetic First Name", Part::kPhoneticGiven},
    {"Phonetic Middle Name", Part::kPhoneticMiddle},
    {"Phonetic Last Name", Part::kPhoneticFamily},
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
    {"File As", Part::kSortName},
    {"Nickname", Part::kNickname},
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

// The columns of Outlook's and Google's exports in German, French and
// Spanish, by their whole name; an address's parts name their address.
struct LocalisedColumn {
    const char* header;
    Part part;
    const char* group = "";  // the address; for a phone, how it is named in the notes
    bool voice = true;
};
constexpr LocalisedColumn kLocalisedColumns[] = {
    // German
    {"Vorname", Part::kGiven},
    {"Weitere Vornamen", Part::kAdditional},
    {"Nachname", Part::kFamily},
    {"Anrede", Part::kPrefix},
    {"Namenszusatz", Part::kSuffix},
    {"Firma", Part::kOrganisation},
    {"Notizen", Part::kNotes},
    {"Kategorien", Part::kCategories},
    {"E-Mail-Adresse", Part::kEmail},
    {"E-Mail 2: Adresse", Part::kEmail},
    {"E-Mail 3: Adresse", Part::kEmail},
    {"Telefon geschäftlich", Part::kPhone, "Work"},
    {"Telefon geschäftlich 2", Part::kPhone, "Work"},
    {"Telefon privat", Part::kPhone, "Home"},
    {"Telefon privat 2", Part::kPhone, "Home"},
    {"Mobiltelefon", Part::kPhone, "Mobile"},
    {"Weiteres Telefon", Part::kPhone, "Other"},
    {"Fax geschäftlich", Part::kPhone, "Work fax", false},
    {"Fax privat", Part::kPhone, "Home fax", false},
    {"Straße geschäftlich", Part::kStreet, "Business"},
    {"Straße geschäftlich 2", Part::kExtended, "Business"},
    {"Ort geschäftlich", Part::kLocality, "Business"},
    {"Region geschäftlich", Part::kRegion, "Business"},
    {"Postleitzahl geschäftlich", Part::kPostalCode, "Business"},
    {"Land/Region geschäftlich", Part::kCountry, "Business"},
    {"Straße privat", Part::kStreet, "Home"},
    {"Straße privat 2", Part::kExtended, "Home"},
    {"Ort privat", Part::kLocality, "Home"},
    {"Region privat", Part::kRegion, "Home"},
    {"Bundesland/Kanton privat", Part::kRegion, "Home"},
    {"Postleitzahl privat", Part::kPostalCode, "Home"},
    {"Land/Region privat", Part::kCountry, "Home"},
    // French
    {"Prénom", Part::kGiven},
    {"Deuxième prénom", Part::kAdditional},
    {"Nom", Part::kFamily},
    {"Nom de famille", Part::kFamily},
    {"Titre", Part::kPrefix},
    {"Suffixe", Part::kSuffix},
    {"Société", Part::kOrganisation},
    {"Catégories", Part::kCategories},
    {"Adresse de messagerie", Part::kEmail},
    {"Adresse de messagerie 2", Part::kEmail},
    {"Téléphone (bureau)", Part::kPhone, "Work"},
    {"Téléphone (domicile)", Part::kPhone, "Home"},
    {"Tél. mobile", Part::kPhone, "Mobile"},
    {"Télécopie (bureau)", Part::kPhone, "Work fax", false},
    {"Rue (bureau)", Part::kStreet, "Business"},
    {"Ville (bureau)", Part::kLocality, "Business"},
    {"Dép/Région (bureau)", Part::kRegion, "Business"},
    {"Code postal (bureau)", Part::kPostalCode, "Business"},
    {"Pays/Région (bureau)", Part::kCountry, "Business"},
    {"Rue (domicile)", Part::kStreet, "Home"},
    {"Ville (domicile)", Part::kLocality, "Home"},
    {"Dép/Région (domicile)", Part::kRegion, "Home"},
    {"Code postal (domicile)", Part::kPostalCode, "Home"},
    {"Pays/Région (domicile)", Part::kCountry, "Home"},
    // Spanish
    {"Nombre", Part::kGiven},
    {"Segundo nombre", Part::kAdditional},
    {"Apellidos", Part::kFamily},
    {"Apellido", Part::kFamily},
    {"Tratamiento", Part::kPrefix},
    {"Sufijo", Part::kSuffix},
    {"Organización", Part::kOrganisation},
    {"Compañía", Part::kOrganisation},
    {"Notas", Part::kNotes},
    {"Categorías", Part::kCategories},
    {"Dirección de correo electrónico", Part::kEmail},
    {"Teléfono del trabajo", Part::kPhone, "Work"},
    {"Teléfono particular", Part::kPhone, "Home"},
    {"Teléfono móvil", Part::kPhone, "Mobile"},
    {"Fax del trabajo", Part::kPhone, "Work fax", false},
    {"Calle del trabajo", Part::kStreet, "Business"},
    {"Ciudad de trabajo", Part::kLocality, "Business"},
    {"Provincia o estado de trabajo", Part::kRegion, "Business"},
    {"Código postal del trabajo", Part::kPostalCode, "Business"},
    {"País o región del trabajo", Part::kCountry, "Business"},
    {"Calle del domicilio", Part::kStreet, "Home"},
    {"Ciudad de residencia", Part::kLocality, "Home"},
    {"Provincia o estado de residencia", Part::kRegion, "Home"},
    {"Código postal de residencia", Part::kPostalCode, "Home"},
    {"País o región de residencia", Part::kCountry, "Home"},
};

struct PartName {
    const char* name;
    Part part;
};

// "Home Street", "Business Postal Code", "Work ZipCode": Outlook and
// Thunderbird name an address's columns after the address.
constexpr const char* kAddressGroups[] = {"Home", "Business", "Work", "Other"};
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
constexpr const char* kNumberedIgnored[] = {"Type", "Label"};

constexpr const char* kOurColumns[] = {"Name",   "Address", "City/St/Zip", "Phone1", "Phone2",
                                       "Notes1", "Notes2",  "Notes3",      "Notes4", "Category"};
constexpr int kOurCategoryColumn = kFieldCount;
// The columns no other program names so: a header with one of them is ours.
constexpr const char* kOurOwnColumns[] = {"City/St/Zip", "Phone1", "Phone2", "Notes1",
                                          "Notes2",      "Notes3", "Notes4"};

// Google keeps several values in one cell.
constexpr std::string_view kValueSeparator = " ::: ";

bool same_name(std::string_view a, std::string_view b) {
    return upper(trim(a)) == upper(b);
}

struct Column {
    Part part = Part::kUnknown;
    std::string group;  // the address or numbered phone the column belongs to
    const ColumnRule* rule = nullptr;
    const LocalisedColumn* localised = nullptr;
};

Column numbered_column(std::string_view header) {
    for (const auto& kind : kNumbered) {
        std::string_view name = kind.kind;
        if (!upper(header).starts_with(upper(name) + " ")) continue;
        size_t dash = header.find(" - ");
        if (dash == std::string_view::npos) continue;
        std::string number = trim(header.substr(name.size() + 1, dash - name.size() - 1));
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
    return {};
}

Column column_for(std::string_view header) {
    std::string name = trim(header);
    for (const auto& rule : kColumns) {
        if (same_name(name, rule.header)) return {rule.part, "", &rule};
    }
    for (const auto& c : kLocalisedColumns) {
        if (same_name(name, c.header))
            return {c.part, c.part == Part::kPhone ? "" : c.group, nullptr, &c};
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

std::vector<std::string> values_in(std::string_view cell) {
    std::vector<std::string> values;
    for (size_t start = 0;;) {
        size_t end = cell.find(kValueSeparator, start);
        std::string value = trim(cell.substr(start, end - start));
        if (!value.empty()) values.push_back(value);
        if (end == std::string_view::npos) break;
        start = end + kValueSeparator.size();
    }
    return values;
}

bool is_not_voice(std::string_view label) {
    std::string l = upper(label);
    return l.find("FAX") != std::string::npos || l.find("PAGER") != std::string::npos;
}

bool blank_cell(std::string_view cell) {
    return cell.find_first_not_of(' ') == std::string_view::npos;
}

Contact contact_from_row(const std::vector<Column>& columns, const CsvRow& header,
                         const CsvCells& row) {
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
        if (blank_cell(row[k])) continue;
        const std::string cell(row[k]);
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
            case Part::kPhoneticGiven:
                c.phonetic_given = cell + (c.phonetic_given.empty() ? "" : " " + c.phonetic_given);
                break;
            case Part::kPhoneticMiddle:
                c.phonetic_given += (c.phonetic_given.empty() ? "" : " ") + cell;
                break;
            case Part::kPhoneticFamily:
                c.phonetic_family = cell;
                break;
            case Part::kSuffix:
                c.not_kept.push_back("name suffix " + quoted_lost_text(cell));
                break;
            case Part::kSortName:
                c.sort_name = cell;
                break;
            case Part::kNickname:
                c.nickname = cell;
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
                    phone.label = col.rule        ? col.rule->label
                                  : col.localised ? col.localised->group
                                                  : phone_labels[col.group];
                    phone.voice = col.rule        ? col.rule->voice
                                  : col.localised ? col.localised->voice
                                                  : !is_not_voice(phone.label);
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

// The texts of a row of our own columns, as views into its cells.
void texts_from_our_row(const std::vector<int>& fields, const CsvRow& header, const CsvCells& row,
                        RecordTexts& r) {
    clear_record_texts(r);
    for (size_t k = 0; k < fields.size() && k < row.size(); ++k) {
        if (fields[k] == kOurCategoryColumn) {
            r.category = trim_view(row[k]);
        } else if (fields[k] >= 0) {
            int f = fields[k];
            r.fields[f] = f == kPhone1 || f == kPhone2 ? dialable(row[k], r.buffers[f]) : row[k];
        } else if (!blank_cell(row[k])) {
            r.not_kept.push_back(trim(header[k]));
        }
    }
}

bool blank_row(const CsvCells& row) {
    return std::all_of(row.begin(), row.end(), blank_cell);
}

// Quoted: what a reader would take otherwise than as the cell's text, the
// other separators a reader may find the file's to be (ours among them) and
// a byte-order mark that would start the file.
bool needs_quotes(std::string_view cell) {
    if (!cell.empty() && (cell.front() == ' ' || cell.back() == ' ')) return true;
    if (cell.starts_with("\xEF\xBB\xBF")) return true;
    return std::any_of(cell.begin(), cell.end(), [](char c) {
        return c == ',' || c == '"' || c == '\r' || c == '\n' || c == ';' || c == '\t';
    });
}

// A first row longer than this is taken as it is to find the separator.
constexpr size_t kLongestFirstRow = 4 * kLongestValue;

// The rows of a CSV text read a chunk at a time. A cell is kept up to
// kLongestValue bytes and a row up to `most_cells` cells (the header's), so
// a hostile line takes memory bounded by the header. A cell that lies whole in the chunk, as most
// do, is a view into it; one with a doubled quote inside, or still to be
// read when the chunk ends, is copied into a buffer of its own, kept from
// row to row.
struct CsvRowReader {
    char separator = ',';
    size_t most_cells = SIZE_MAX;  // the header row keeps all of its own
    CsvCells row;
    std::deque<std::string> buffers;  // by the cell's place in the row, the last for those beyond
    std::vector<size_t> cut;          // the cells of the row whose rest held something
    std::string beyond;  // the first of the row's cells beyond `most_cells` that holds something
    std::string_view cell;
    bool cell_in_buffer = false, cell_cut = false;
    // A quote opens a quoted cell only as the cell's first byte; anywhere
    // else it is a character of the cell, as RFC 4180 readers take it.
    bool in_cell = false;  // a byte of the cell has been read
    bool quoted = false, quote_in_quotes = false, after_cr = false, row_started = false;
    bool row_ascii = true;  // every byte of the chunks the row is in is below 80

    std::string& buffer(size_t k) {
        if (buffers.size() <= k) buffers.resize(k + 1);
        return buffers[k];
    }
    std::string& cell_buffer() { return buffer(std::min(row.size(), most_cells)); }
    void move_cell_to_buffer() {
        if (cell_in_buffer) return;
        std::string& r = cell_buffer();
        r.assign(cell);
        cell = r;
        cell_in_buffer = true;
    }
    // end_cell() and add() run for every cell: inline.
    [[gnu::always_inline]] void end_cell() {
        if (cell_cut && row.size() < most_cells) cut.push_back(row.size());
        if (row.size() < most_cells)
            row.push_back(cell);
        else if (beyond.empty() && !blank_cell(cell))
            beyond.assign(cell);
        cell = {};
        cell_in_buffer = false;
        cell_cut = false;
        in_cell = false;
    }
    // `text` is in the chunk being read.
    [[gnu::always_inline]] void add(std::string_view text) {
        size_t room_left = kLongestValue - std::min(cell.size(), kLongestValue);
        if (text.size() > room_left &&
            text.find_first_not_of(" \t", room_left) != std::string_view::npos)
            cell_cut = true;
        text = text.substr(0, room_left);
        if (text.empty()) return;
        if (!cell_in_buffer && (cell.empty() || cell.data() + cell.size() == text.data())) {
            cell = {cell.empty() ? text.data() : cell.data(), cell.size() + text.size()};
            return;
        }
        move_cell_to_buffer();
        std::string& r = cell_buffer();
        r.append(text);
        cell = r;
    }
    // What is held of the row when the chunk ends becomes the reader's own.
    void hold_row() {
        for (size_t k = 0; k < row.size(); ++k) {
            std::string& r = buffer(k);
            if (row[k].data() == r.data()) continue;
            r.assign(row[k]);
            row[k] = r;
        }
        move_cell_to_buffer();
    }

    template <typename Take>
    void read(std::string_view chunk, bool end, Take take) {
        bool chunk_ascii = platform::is_ascii(chunk);
        row_ascii = (row_started ? row_ascii : true) && chunk_ascii;
        auto end_row = [&] {
            end_cell();
            take(row, row_ascii);
            row.clear();
            cut.clear();
            beyond.clear();
            row_started = false;
            row_ascii = chunk_ascii;
        };
        // The bytes of a cell that are neither quotes, separators nor line
        // ends go in runs, up to the next byte that is.
        size_t stop;
        for (size_t i = 0; i < chunk.size(); ++i) {
            char c = chunk[i];
            if (after_cr) {
                after_cr = false;
                if (c == '\n') continue;
            }
            if (quote_in_quotes) {
                quote_in_quotes = false;
                if (c == '"') {
                    add(chunk.substr(i, 1));
                    continue;
                }
                quoted = false;
            }
            row_started = true;
            if (quoted) {
                if (c == '"') {
                    quote_in_quotes = true;
                } else {
                    stop = platform::find_first_of_four(chunk, i + 1, '"', '"', '"', '"');
                    add(chunk.substr(i, stop - i));
                    i = stop - 1;
                }
            } else if (c == '"' && !in_cell) {
                quoted = true;
                in_cell = true;
            } else if (c == separator) {
                end_cell();
            } else if (c == '\r' || c == '\n') {
                after_cr = c == '\r';
                end_row();
            } else {
                in_cell = true;
                stop = platform::find_first_of_four(chunk, i + 1, separator, separator, '\r', '\n');
                add(chunk.substr(i, stop - i));
                i = stop - 1;
            }
        }
        if (end && row_started) end_row();
        if (!end && row_started) hold_row();
    }
};

// Calls `use` with each byte of a first row that is outside quotes, until it
// returns false. A quote opens a quoted cell only where a cell starts, after
// any of the separators looked for: the separator is not known yet.
template <typename Use>
void for_each_unquoted_byte(std::string_view row, Use use) {
    bool quoted = false, cell_start = true;
    for (size_t i = 0; i < row.size(); ++i) {
        char c = row[i];
        if (quoted) {
            if (c != '"') continue;
            if (i + 1 < row.size() && row[i + 1] == '"')
                ++i;  // a doubled quote
            else
                quoted = false;
        } else if (c == '"' && cell_start) {
            quoted = true;
            cell_start = false;
        } else {
            if (!use(i)) return;
            cell_start = c == ',' || c == ';' || c == '\t';
        }
    }
}

// The separator of a CSV file from its first row: comma, semicolon (Excel
// where the comma is the decimal mark) or tab, whichever the row has most
// of outside quotes; comma when it has none.
char separator_of(std::string_view first_row) {
    constexpr char kSeparators[] = {',', ';', '\t'};
    size_t counts[3] = {};
    for_each_unquoted_byte(first_row, [&](size_t i) {
        for (int k = 0; k < 3; ++k)
            if (first_row[i] == kSeparators[k]) ++counts[k];
        return true;
    });
    int best = 0;
    for (int k = 1; k < 3; ++k)
        if (counts[k] > counts[best]) best = k;
    return kSeparators[best];
}

// Where the first row of a CSV text ends, or npos while it may go on.
size_t first_row_end(std::string_view text) {
    size_t end = std::string_view::npos;
    for_each_unquoted_byte(text, [&](size_t i) {
        if (text[i] != '\r' && text[i] != '\n') return true;
        end = i;
        return false;
    });
    return end;
}

std::string_view without_byte_order_mark(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    return text;
}

}  // namespace

std::vector<CsvRow> read_csv_rows(std::string_view text) {
    std::vector<CsvRow> rows;
    CsvRowReader reader;
    text = without_byte_order_mark(text);
    reader.separator = separator_of(text.substr(0, first_row_end(text)));
    reader.read(text, true,
                [&](const CsvCells& row, bool) { rows.emplace_back(row.begin(), row.end()); });
    return rows;
}

namespace {

// The cell's text, already at the end of `out` from `start` on, quoted when
// it needs to be.
void quote_if_needed(std::string& out, size_t start) {
    std::string_view text = std::string_view(out).substr(start);
    if (!needs_quotes(text)) return;
    if (text.find('"') == std::string_view::npos) {
        // Most often a comma: the cell is quoted where it stands.
        out.insert(start, 1, '"');
        out += '"';
        return;
    }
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

void append_csv_row(std::string& out, const CsvRow& row) {
    for (size_t k = 0; k < row.size(); ++k) {
        if (k > 0) out += ',';
        size_t start = out.size();
        out += row[k];
        quote_if_needed(out, start);
    }
    out += "\r\n";
}

const CsvRow& csv_header() {
    static const CsvRow header(std::begin(kOurColumns), std::end(kOurColumns));
    return header;
}

void append_csv_record(std::string& out, const Record& record, std::string_view category) {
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

struct CsvStream::State {
    std::string start;  // the text until its first row is whole
    bool started = false;
    CsvRowReader rows;
    bool have_header = false, ours = false, known = false;
    CsvRow header;
    std::vector<int> our_fields;
    std::vector<Column> columns;
    Contact contact;    // of the row read, for another address book's columns
    RecordTexts texts;  // of the row read, its buffers used again for the next
};

CsvStream::CsvStream() : state(std::make_unique<State>()) {}
CsvStream::~CsvStream() = default;

namespace {

void take_header(CsvStream::State& s, CsvRow header) {
    s.have_header = true;
    s.header = std::move(header);
    s.ours = std::any_of(s.header.begin(), s.header.end(), [](const std::string& h) {
        return std::any_of(std::begin(kOurOwnColumns), std::end(kOurOwnColumns),
                           [&](const char* name) { return same_name(h, name); });
    });
    for (const auto& h : s.header) {
        if (s.ours) {
            auto it = std::find_if(std::begin(kOurColumns), std::end(kOurColumns),
                                   [&](const char* n) { return same_name(h, n); });
            s.our_fields.push_back(
                it == std::end(kOurColumns) ? -1 : static_cast<int>(it - std::begin(kOurColumns)));
            s.known = s.known || s.our_fields.back() >= 0;
        } else {
            s.columns.push_back(column_for(h));
            s.known = s.known || s.columns.back().part != Part::kUnknown;
        }
    }
    // Cells beyond the header's columns belong to no column.
    s.rows.most_cells = std::max<size_t>(s.header.size(), 1);
}

}  // namespace

bool read_csv_contacts(CsvStream& stream, std::string_view chunk, bool end,
                       const std::function<void(RecordTexts&)>& take) {
    CsvStream::State& s = *stream.state;
    if (s.have_header && !s.known) return false;
    std::string held;
    if (!s.started) {
        // The separator is known from the first row: the text waits until it
        // is whole, copied only when a chunk ends before the row does.
        if (!s.start.empty()) {
            s.start.append(chunk);
            chunk = s.start;
        }
        std::string_view start = without_byte_order_mark(chunk);
        size_t row_end = first_row_end(start);
        if (!end && row_end == std::string_view::npos && chunk.size() < kLongestFirstRow) {
            if (s.start.empty()) s.start.assign(chunk);
            return true;
        }
        s.started = true;
        s.rows.separator = separator_of(start.substr(0, row_end));
        held = std::move(s.start);
        chunk = without_byte_order_mark(held.empty() ? chunk : std::string_view(held));
    }
    s.rows.read(chunk, end, [&](CsvCells& row, bool ascii) {
        if (s.have_header && !s.known) return;
        // ASCII is UTF-8: only the cells of a row with other bytes are looked at.
        for (size_t k = 0; k < row.size() && !ascii; ++k)
            row[k] = as_utf8(row[k], s.rows.buffer(k));
        if (!s.have_header) return take_header(s, CsvRow(row.begin(), row.end()));
        if (blank_row(row)) return;
        RecordTexts& texts = s.texts;
        if (s.ours) {
            texts_from_our_row(s.our_fields, s.header, row, texts);
        } else {
            s.contact = contact_from_row(s.columns, s.header, row);
            set_record_texts(texts, s.contact);
        }
        for (size_t k : s.rows.cut)
            texts.not_kept.push_back(trim(s.header[k]) + " beyond its first " +
                                     std::to_string(kLongestValue) + " bytes");
        if (!s.rows.beyond.empty()) {
            std::string converted;
            std::string_view cell = ascii ? s.rows.beyond : as_utf8(s.rows.beyond, converted);
            texts.not_kept.push_back("cell after the last column " + quoted_lost_text(cell));
        }
        take(texts);
    });
    return !s.have_header || s.known;
}

bool csv_header_read(const CsvStream& stream) {
    return stream.state->have_header;
}

bool read_csv_contacts(std::string_view text, std::vector<RecordTexts>& contacts) {
    CsvStream stream;
    return read_csv_contacts(stream, text, true, [&](RecordTexts& r) { contacts.push_back(r); });
}
