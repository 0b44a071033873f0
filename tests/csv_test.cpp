#include "cards/csv.h"
#include "cards/contact_import.h"

#include <gtest/gtest.h>

namespace {

using Fields = std::array<std::string_view, kFieldCount>;

// Reads rows with each kind of line end the text mixes, then writes a row and reads it again.
TEST(CsvRows, Rfc4180Quoting) {
    // The byte order mark, line ends of CRLF and of LF alone, a line break inside quotes, and a
    // last line without an end are all in one text.
    std::string text =
        "\xEF\xBB\xBFName,Notes\r\n"
        "\"Doe, Jane\",\"said \"\"hi\"\"\r\nthen left\"\r\n"
        "plain,\n"
        ",\"\"\n"
        "last,line without end";
    std::vector<CsvRow> rows = read_csv_rows(text);
    ASSERT_EQ(rows.size(), 5u);
    // The three bytes of the mark must not stay in the first cell, or the column "Name" would not
    // be recognized.
    EXPECT_EQ(rows[0], (CsvRow{"Name", "Notes"}));
    // Inside quotes a comma and a line break are text, and the CRLF stays as it was. Two quotes
    // stand for one.
    EXPECT_EQ(rows[1], (CsvRow{"Doe, Jane", "said \"hi\"\r\nthen left"}));
    // A comma at the end of a line opens one more cell, so this row has two.
    EXPECT_EQ(rows[2], (CsvRow{"plain", ""}));
    // A quoted empty cell and a bare one read the same.
    EXPECT_EQ(rows[3], (CsvRow{"", ""}));
    EXPECT_EQ(rows[4], (CsvRow{"last", "line without end"}));

    std::string out;
    // Cells with a comma, a quote, a line break or a leading space are quoted; the plain and the
    // empty one are not. The empty last cell still shows as the comma before the CRLF.
    append_csv_row(out, {"Doe, Jane", "say \"hi\"", "two\nlines", " lead", "plain", ""});
    EXPECT_EQ(out, "\"Doe, Jane\",\"say \"\"hi\"\"\",\"two\nlines\",\" lead\",plain,\r\n");
    EXPECT_EQ(read_csv_rows(out)[0],
              (CsvRow{"Doe, Jane", "say \"hi\"", "two\nlines", " lead", "plain", ""}));
}

// The three lists run in step, with one entry for each contact expected. The loop checks the
// length of records alone, so a row that leaves out a category or a list of losses would make it
// read past the end.
struct Export {
    const char* what;
    std::string csv;
    std::vector<Fields> records;
    std::vector<std::string> categories;
    std::vector<std::vector<std::string>> not_kept;
};

TEST(CsvContacts, AddressBookExports) {
    const Export cases[] = {
        {"Google Contacts",
         "First Name,Middle Name,Last Name,Phonetic First Name,Name Prefix,Name Suffix,Nickname,"
         "File As,Organization Name,Organization Title,Organization Department,Birthday,Notes,"
         "Photo,Labels,E-mail 1 - Label,E-mail 1 - Value,Phone 1 - Label,Phone 1 - Value,"
         "Phone 2 - Label,Phone 2 - Value,Phone 3 - Label,Phone 3 - Value,Address 1 - Label,"
         "Address 1 - Formatted,Address 1 - Street,Address 1 - City,Address 1 - PO Box,"
         "Address 1 - Region,Address 1 - Postal Code,Address 1 - Country,"
         "Address 1 - Extended Address\r\n"
         "Ana,María,García,,,,,,Acme S.A.,,,,\"Prefers email\nafter 5pm\",,"
         "* myContacts ::: Friends ::: Padel,* Work,ana@acme.es ::: ana@home.es,Work Fax,"
         "+34 91 000 0000,Mobile,+34 600 111 222,Home,+34 91 333 4444,Home,"
         "\"Calle Mayor 5\nMadrid\",Calle Mayor 5,Madrid,,,28013,,3º B\r\n"
         ",,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,\r\n",
         {{"García, Ana María", "Calle Mayor 5, 3º B", "Madrid, 28013", "+34 600 111 222",
           "+34 91 333 4444", "ana@acme.es", "ana@home.es", "Acme S.A.", "Prefers email"}},
         {"Friends"},
         {{"number \"Work Fax: +34 91 000 0000\"", "note \"after 5pm\"", "category \"Padel\""}}},
        {"Outlook",
         "Title,First Name,Middle Name,Last Name,Suffix,Company,Department,Job Title,"
         "Business Street,Business Street 2,Business Street 3,Business City,Business State,"
         "Business Postal Code,Business Country/Region,Home Street,Home Street 2,Home Street 3,"
         "Home City,Home State,Home Postal Code,Home Country/Region,Business Fax,Business Phone,"
         "Home Phone,Mobile Phone,Pager,Primary Phone,Categories,E-mail Address,E-mail Type,"
         "E-mail Display Name,Notes\r\n"
         "Mr.,John,,Smith,,Contoso Ltd,,Buyer,,,,,,,,42 Elm Road,,,Leeds,,LS1 4AB,,"
         "0113 000 0000,0113 496 0000,,07700 900123,,,Suppliers;Key,john@contoso.com,SMTP,"
         "John Smith (john@contoso.com),\r\n",
         {{"Smith, John", "42 Elm Road", "Leeds, LS1 4AB", "0113 496 0000", "07700 900123",
           "john@contoso.com", "Contoso Ltd", "Work fax: 0113 000 0000", ""}},
         {"Suppliers"},
         {{"name prefix \"Mr.\"", "Job Title", "category \"Key\""}}},
        {"Thunderbird",
         "First Name,Last Name,Display Name,Nickname,Primary Email,Secondary Email,Screen Name,"
         "Work Phone,Home Phone,Fax Number,Pager Number,Mobile Number,Home Address,"
         "Home Address 2,Home City,Home State,Home ZipCode,Home Country,Notes\n"
         ",,Kim Lee,,kim@example.org,,,,555 0101,,,,10 Oak Ave,Unit 2,Portland,OR,97201,,\n",
         {{"Lee, Kim", "10 Oak Ave, Unit 2", "Portland, OR 97201", "555 0101", "",
           "kim@example.org", "", "", ""}},
         {""},
         {{}}},
        {"ours, with a column we do not know",
         "Name,Address,City/St/Zip,Phone1,Phone2,Notes1,Notes2,Notes3,Notes4,Category,Extra\r\n"
         "\"Doe, Jane\", 12 Main St,\"Springfield, IL 62704\",555-1234,,,second,,,Family,x\r\n"
         "\"Roe, Rick\",,,,,,,,,,\r\n",
         {{"Doe, Jane", " 12 Main St", "Springfield, IL 62704", "555-1234", "", "", "second", "",
           ""},
          {"Roe, Rick", "", "", "", "", "", "", "", ""}},
         {"Family", ""},
         {{"Extra"}, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<RecordTexts> contacts;
        ASSERT_TRUE(read_csv_contacts(c.csv, contacts));
        ASSERT_EQ(contacts.size(), c.records.size());
        for (size_t k = 0; k < contacts.size(); ++k) {
            EXPECT_EQ(contacts[k].fields, c.records[k]);
            EXPECT_EQ(contacts[k].category, c.categories[k]);
            EXPECT_EQ(contacts[k].not_kept, c.not_kept[k]);
        }
    }
}

// False means that the header has no column to read a contact from, and the list stays as it was.
// An empty text is no such failure: it gives true and no contacts.
TEST(CsvContacts, AHeaderWithNoKnownColumnIsRefused) {
    std::vector<RecordTexts> contacts;
    EXPECT_FALSE(read_csv_contacts("colour,size\r\nred,9\r\n", contacts));
    EXPECT_TRUE(contacts.empty());
    EXPECT_TRUE(read_csv_contacts("", contacts));
    EXPECT_TRUE(contacts.empty());
}

}  // namespace

namespace {

// A group label is told as the phone book would show it: a control
// character or a typographic space after the "*" is a space there, so such
// a label is a group, not the category, and the category exported is the one
// read back.
TEST(CsvContacts, AGroupIsToldAsThePhoneBookWouldShowIt) {
    for (const char* star : {"*\x01", "*\xE2\x80\x82"}) {  // a control character, an en space
        std::vector<RecordTexts> contacts;
        // Goes through read_contacts, which is given the text without being told that it is CSV.
        ASSERT_TRUE(read_contacts(std::string("First Name,Last Name,Labels\r\nAna,Garcia,") + star +
                                      "myContacts ::: Work\r\n",
                                  contacts));
        ASSERT_EQ(contacts.size(), 1u);
        // If the first label were not seen as a group, it would become the category and "Work"
        // would be lost.
        EXPECT_EQ(contacts[0].category, "Work") << star;
    }
}

}  // namespace

namespace {

// The reader keeps the cells that lie whole in a chunk as views into it, and
// makes its own copy of what a chunk leaves unfinished: whatever the chunks,
// the contacts are those of the whole text.
TEST(CsvContacts, PiecesOfAnySizeGiveTheContactsOfTheWholeText) {
    std::string long_cell = std::string(kLongestValue - 2, 'x') + "\xC3\xA9" + "yz";
    std::string text =
        "\xEF\xBB\xBFName,Address,City/St/Zip,Phone1,Notes1,Extra,Category\r\n"
        "\"Doe, Jane\",\"1 \"\"Old\"\" Mill\",\"Albany, NY\",555-1234,\"two\r\nlines\",,Work\r\n"
        "M\xFCller,Hauptstra\xDF"
        "e,,,,kept?,Family\n"
        "Caf\xC3\xA9 Noir,\"\"\"quoted\"\" start\",,,,,\r"
        "Long," +
        long_cell + ",,,\"" + long_cell +
        "\",,\r\n"
        "   ,  ,,,,,\r\n"
        "Last,\"no end\",,,,,  Friends  ";
    std::vector<RecordTexts> whole;
    ASSERT_TRUE(read_csv_contacts(text, whole));
    ASSERT_EQ(whole.size(), 5u);
    EXPECT_EQ(whole[0].fields[kAddress], "1 \"Old\" Mill");
    EXPECT_EQ(whole[1].fields[kName], "M\xC3\xBCller");  // Windows-1252 made UTF-8
    EXPECT_EQ(whole[2].fields[kAddress], "\"quoted\" start");
    EXPECT_EQ(whole[3].fields[kAddress], long_cell.substr(0, kLongestValue));
    for (size_t piece : {1, 2, 3, 7, 8, 9, 64, 4096, 16385}) {
        CsvStream stream;
        std::vector<RecordTexts> pieces;
        for (size_t at = 0; at < text.size(); at += piece) {
            // Each chunk in a buffer of its own that is gone once it is read.
            std::string held = text.substr(at, piece);
            ASSERT_TRUE(read_csv_contacts(stream, held, at + piece >= text.size(),
                                          [&](RecordTexts& r) { pieces.push_back(r); }));
            held.assign(held.size(), '#');
        }
        ASSERT_EQ(pieces.size(), whole.size()) << "pieces of " << piece;
        for (size_t k = 0; k < whole.size(); ++k) {
            EXPECT_EQ(pieces[k].fields, whole[k].fields) << "pieces of " << piece << ", row " << k;
            EXPECT_EQ(pieces[k].category, whole[k].category) << "pieces of " << piece;
            EXPECT_EQ(pieces[k].not_kept, whole[k].not_kept) << "pieces of " << piece;
        }
    }
}

}  // namespace

namespace {

// A quote opens a quoted cell only as its first byte; anywhere else it is a
// character of the cell, as RFC 4180 readers and Python's csv module read it,
// in the header row too, whose separator is looked for outside quotes.
TEST(CsvRows, AQuoteInsideAnUnquotedCellIsACharacterOfIt) {
    struct Case {
        const char* text;
        std::vector<CsvRow> rows;
    };
    const Case cases[] = {
        {"Jane,Doe,Screen 27\" wide\r\nBob,Smith,x\r\n",
         {{"Jane", "Doe", "Screen 27\" wide"}, {"Bob", "Smith", "x"}}},
        {"Robert \"Bob\",Q\r\n", {{"Robert \"Bob\"", "Q"}}},
        {"\"a\"b\"c\",X\n", {{"ab\"c\"", "X"}}},  // after the closing quote
        {"x\"\"y,\"\"\n", {{"x\"\"y", ""}}},
        {" \"lead\",z\n", {{" \"lead\"", "z"}}},
        {"Size 5\";Name;Notes\r\n", {{"Size 5\"", "Name", "Notes"}}},  // semicolons, found
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read_csv_rows(c.text), c.rows);
        // What the row writer makes of the rows reads back as the same rows.
        std::string out;
        for (const auto& row : c.rows)
            append_csv_row(out, row);
        EXPECT_EQ(read_csv_rows(out), c.rows);
    }
    std::vector<RecordTexts> contacts;
    ASSERT_TRUE(read_csv_contacts(
        "First Name,Last Name,Notes\r\nJane,Doe,Screen 27\" wide\r\nBob,Smith,x\r\nAl,Jones,y\r\n",
        contacts));
    ASSERT_EQ(contacts.size(), 3u);
    EXPECT_EQ(contacts[0].fields[kNotes1], "Screen 27\" wide");
    EXPECT_EQ(contacts[2].fields[kName], "Jones, Al");
    // Blank lines before the header say nothing; the blanks that start it
    // are its first cell's, so the quote after them is a character.
    contacts.clear();
    ASSERT_TRUE(read_contacts("\r\n \t\r\n \"Nick\",First Name\r\nx,Ann\r\n", contacts));
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_EQ(contacts[0].fields[kName], "Ann");
    EXPECT_EQ(contacts[0].not_kept, std::vector<std::string>{"\"Nick\""});
}

// However many columns the header names, each one a row fills and nothing
// takes is named by its own name; a cell after the last column is named too.
TEST(CsvContacts, EveryColumnNotKeptIsNamed) {
    constexpr size_t kColumns = 3000;
    std::string header = "First Name,Last Name", row = "Jane,Doe";
    for (size_t k = 2; k < kColumns; ++k) {
        header += ",X" + std::to_string(k);
        row += ",v";
    }
    std::vector<RecordTexts> contacts;
    ASSERT_TRUE(read_csv_contacts(header + "\r\n" + row + ",after,\r\n", contacts));
    ASSERT_EQ(contacts.size(), 1u);
    const auto& not_kept = contacts[0].not_kept;
    ASSERT_EQ(not_kept.size(), kColumns - 1);
    for (size_t k = 2; k < kColumns; ++k)
        ASSERT_EQ(not_kept[k - 2], "X" + std::to_string(k));
    EXPECT_EQ(not_kept.back(), "cell after the last column \"after\"");
}

}  // namespace
