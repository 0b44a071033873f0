#include <filesystem>
#include <sstream>

#include "cards/contact_import.h"
#include "cards/import_report.h"
#include "cards/vcard.h"
#include "convert/export_command.h"
#include "convert/import_command.h"
#include "core/command_line.h"
#include "core/text.h"
#include "data/data_file.h"
#include "tests/failing_allocations.h"
#include "tests/harness.h"

namespace {

// Separates the fields of a PH.DAT line. It is a string and not a char, because "$" plus a char
// would be pointer arithmetic.
const std::string kSep(1, '\x14');

// A PH.DAT record line with every field given.
std::string full_line(const std::array<std::string, kFieldCount>& f, int category) {
    // The gaps between the fields are uneven: two separators follow the name and the address,
    // three follow the city, and one follows each later value. Together with the first one and the
    // seven at the end that makes 22, the same number as in the emptied record lines "$" plus 22
    // separators used further down.
    return "$" + kSep + f[0] + kSep + kSep + f[1] + kSep + kSep + f[2] + kSep + kSep + kSep + f[3] +
           kSep + f[4] + kSep + f[5] + kSep + f[6] + kSep + f[7] + kSep + f[8] + kSep +
           std::to_string(category) + kSep + std::string(7, '\x14') + "\r\n";
}

// Every line of body must end in CRLF, the last one too, or END:VCARD would run into the last
// property.
std::string card(const std::string& body) {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\n" + body + "END:VCARD\r\n";
}

// The values of the UID lines of a vCard file.
std::vector<std::string> uid_lines(const std::string& text) {
    std::vector<std::string> uids;
    // The CRLF in the search text ties a match to the start of a line, so "UID:" inside some value
    // is not taken. Searching on from at + 1 lets the CRLF that ends one value begin the next
    // match.
    for (size_t at = text.find("\r\nUID:"); at != std::string::npos;
         at = text.find("\r\nUID:", at + 1)) {
        size_t begin = at + 6;
        // Without a closing CRLF the count is npos - begin, which is more than what is left, and
        // substr then stops at the end of the text.
        uids.push_back(text.substr(begin, text.find("\r\n", begin) - begin));
    }
    return uids;
}

// "urn:uuid:" and a UUID of version 8 (made in a way of its own), RFC 9562.
bool is_our_uuid(const std::string& uid) {
    const std::string prefix = "urn:uuid:";
    // 36 characters are 32 hex digits and 4 dashes. This check also makes the fixed positions 14
    // and 19 below valid to read.
    if (!uid.starts_with(prefix) || uid.size() != prefix.size() + 36) return false;
    std::string uuid = uid.substr(prefix.size());
    for (size_t k = 0; k < uuid.size(); ++k) {
        bool dash = k == 8 || k == 13 || k == 18 || k == 23;
        if (dash != (uuid[k] == '-')) return false;
        // Upper-case hex digits are rejected as well.
        if (!dash && std::string("0123456789abcdef").find(uuid[k]) == std::string::npos)
            return false;
    }
    // Character 14 opens the third group and is the version digit. Character 19 opens the fourth
    // group and carries the variant bits 10xx, which leaves 8, 9, a or b.
    return uuid[14] == '8' && std::string("89ab").find(uuid[19]) != std::string::npos;
}

class ImportCommand : public InDirectory {
protected:
    // The text in input takes the place of standard input, which is read for the file name "-".
    int import(const std::vector<std::string>& files, const std::string& input = "") {
        std::istringstream in(input);
        err_.str("");
        return import_contact_files(files, in, err_);
    }
    // With the file name "-" the export is written to out_, otherwise to the named file.
    int export_to(ExportFormat format, const std::string& file) {
        out_.str("");
        err_.str("");
        return export_phone_book(format, file, out_, err_);
    }
    // The phone book PH.DAT holds now, read as the program reads it.
    bool load(RecordTable& table, CategoryTable& categories, int highest = 200) {
        // highest is an index and not a count: 99 makes room for 100 records. The default is far
        // above what the tests that rely on it store.
        allocate_record_table(table, highest);
        return parse_data_file(read_file(kDataFileName), table, categories);
    }
    std::string err() const { return err_.str(); }

    std::ostringstream out_, err_;
};

TEST_F(ImportCommand, ContactsGoIntoANewPhoneBookByteForByte) {
    // The second card has no N, so its name comes from FN, and its é, C3 A9 in UTF-8, is stored as
    // the single byte 0x82. ORG only repeats the name, so it does not count as lost. Family is not
    // known yet and becomes category 1, since 0 is uncategorized.
    write_file("family.vcf", card("N:Doe;Jane;;;\r\nTEL:555-1234\r\nCATEGORIES:Family\r\n") +
                                 card("FN:Caf\xC3\xA9 Roma\r\nORG:Caf\xC3\xA9 Roma\r\n"));
    EXPECT_EQ(import({"family.vcf"}), kConversionExact) << err();
    EXPECT_EQ(read_file(kDataFileName),
              data_file({"uncategorized", "Family"},
                        {record_line("Doe, Jane", 1, "555-1234"), record_line("Caf\x82 Roma")}));
    EXPECT_EQ(err(), "telbinder: 2 contacts added to PH.DAT\n");
    EXPECT_FALSE(exists("PH.CFG"));
}

TEST_F(ImportCommand, EveryLossAndSkipIsReportedWithTheContactNumber) {
    std::string address = "Apartment 12, 1234 Long Street Name";  // 35 characters
    write_file("in.vcf",
               card("N:Erd\xC5\x91s;P\xC3\xA1l;;;\r\nADR:;;" + address + ";Budapest;;1051;\r\n") +
                   card("TEL:555 0000\r\n") + card("N:Plain;Pat;;;\r\n") +
                   "BEGIN:VCARD\r\nEND:VCARD\r\n");
    EXPECT_EQ(import({"in.vcf"}), kConversionLossy);
    EXPECT_EQ(err(),
              "telbinder: in.vcf: contact 1 (Erd\xC5\x91s, P\xC3\xA1l): Name \"Erd\xC5\x91s, "
              "P\xC3\xA1l\" kept as \"Erd\xC3\xB6s, P\xC3\xA1l\"; "
              "Address cut to 32 characters, \"ame\" lost\n"
              "telbinder: in.vcf: contact 2: skipped, it has no name\n"
              "telbinder: in.vcf: contact 4: skipped, it has no name\n"
              "telbinder: 2 contacts added to PH.DAT, 1 of them with text lost; 2 skipped\n");
    RecordTable table;
    CategoryTable categories;
    ASSERT_TRUE(load(table, categories));
    EXPECT_EQ(table.last, 1);
    EXPECT_EQ(field_text(table.records[0].fields[kName]), pad("Erd\x94s, P\xA0l", 32));
    EXPECT_EQ(field_text(table.records[0].fields[kAddress]), address.substr(0, 32));
    EXPECT_EQ(field_text(table.records[1].fields[kName]), pad("Plain, Pat", 32));
}

// A report names what came from the file: escapes in it reach the terminal
// of whoever reads the report only as visible text, and a lost text is
// quoted at most a line's worth long.
TEST_F(ImportCommand, TheReportShowsOutsideTextVisiblyAndShort) {
    std::string note(10000, 'n');
    write_file(
        "evil.vcf",
        card("N:\x1b]0\\;OWNED\x07\x1b[2J;Jane;;;\r\nX-EVIL\x1b[2J:1\r\nNOTE:" + note + "\r\n"));
    EXPECT_EQ(import({"evil.vcf"}), kConversionLossy);
    EXPECT_EQ(err(),
              "telbinder: evil.vcf: contact 1 (^[]0;OWNED^G^[[2J, Jane): Name \"^[]0;OWNED^G^[[2J, "
              "Jane\" kept as \" ]0;OWNED  [2J, Jane\"; Notes1 cut to 32 characters, \"" +
                  std::string(60, 'n') +
                  "...\" lost; X-EVIL^[[2J not kept\n"
                  "telbinder: 1 contact added to PH.DAT, 1 of them with text lost\n");
    RecordTable table;
    CategoryTable categories;
    ASSERT_TRUE(load(table, categories));
    EXPECT_EQ(field_text(table.records[0].fields[kName]), pad(" ]0;OWNED  [2J, Jane", 32));
}

TEST(ImportReport, ControlCharactersAreShownVisibly) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain M\xC3\xBCller", "plain M\xC3\xBCller"},
        {"\x1b[2J\x07", "^[[2J^G"},
        {"tab\there\x7f", "tab^Ihere^?"},
        {"c1 \xC2\x9B"
         "31m",
         "c1 \\x9B31m"},  // the one-character CSI
        {"bad \xFF\xC3", "bad \\xFF\\xC3"},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(visible_text(text), shown) << shown;
}

TEST_F(ImportCommand, RunningOutOfMemoryChangesNothingAndSaysSo) {
    std::string before = data_file({}, {record_line("Kept, Karl")});
    write_file(kDataFileName, before);
    write_file("one.vcf", card("N:One;;;;\r\n"));
    {
        // The object lives only within these braces, so err() and read_file below do their own
        // allocating after it is gone.
        FailingAllocations out_of_memory(64 * 1024);  // the reading buffer cannot be had
        EXPECT_EQ(import({"one.vcf"}), kConversionRefused);
    }
    EXPECT_EQ(err(), "telbinder: not enough memory for the import; nothing imported\n");
    EXPECT_EQ(read_file(kDataFileName), before);
}

TEST_F(ImportCommand, ANameOfControlCharactersIsNoName) {
    // The phone number alone does not save the contact. With nothing to add, PH.DAT is not even
    // created, yet the result is lossy because a contact was skipped.
    write_file("tab.vcf", card("N:\t;;;;\r\nTEL:555\r\n"));
    EXPECT_EQ(import({"tab.vcf"}), kConversionLossy);
    EXPECT_EQ(err(),
              "telbinder: tab.vcf: contact 1: skipped, it has no name\n"
              "telbinder: 0 contacts added to PH.DAT; 1 skipped\n");
    EXPECT_FALSE(exists(kDataFileName));
}

// A contact is made where it would be added; one left out leaves that
// place empty, as every place after the last record is.
TEST(AddContacts, AContactLeftOutLeavesThePlaceAfterTheLastRecordEmpty) {
    const char* left_out[] = {
        "N:\t;;;;\r\nTEL:555\r\n",                      // no name
        "N:Doe;Jane;;;\r\nTEL:555-0100\r\n",            // already there
        "N:Roe;Ann;;;\r\nTEL;CHARSET=EBCDIC:\xC1\r\n",  // a character set not read here
    };
    // Each body meets a fresh table with Jane Doe at index 0, so index 1 is the place where the
    // second contact is tried.
    for (const char* body : left_out) {
        RecordTable table;
        allocate_record_table(table, 10);
        CategoryTable categories;
        std::vector<std::string> report;
        std::vector<RecordTexts> first = {
            record_texts(read_vcards(card("N:Doe;Jane;;;\r\nTEL:555-0100\r\n")).front())};
        add_contacts(table, categories, first, "first", report);
        // The counts cover this call only, so Jane from the first call is not among those added.
        ImportCounts counts = add_contacts(
            table, categories, {record_texts(read_vcards(card(body)).front())}, "second", report);
        EXPECT_EQ(counts.added, 0) << body;
        EXPECT_EQ(table.last, 0) << body;
        // Comparing all fields with those of a default Record catches a contact that was turned
        // down after part of it had been filled in.
        EXPECT_EQ(table.records[1].fields, Record{}.fields) << body;
    }
}

TEST_F(ImportCommand, ContactsBeyondTheCapacityAreReportedAndTheFileStaysLoadable) {
    headless::reset(kTestStart, 0);  // the smallest table: 100 records
    // 98 of the 100 places are taken, so New0 and New1 get indexes 98 and 99. Contacts 3 to 5 no
    // longer fit and are reported as one range.
    write_file(kDataFileName, data_file({}, numbered_records(98)));
    std::string cards;
    for (int k = 0; k < 5; ++k)
        cards += card("N:New" + std::to_string(k) + ";;;;\r\n");
    write_file("more.vcf", cards);
    EXPECT_EQ(import({"more.vcf"}), kConversionLossy);
    EXPECT_NE(err().find("more.vcf: contacts 3 to 5: 3 not written, the phone book is full at 100 "
                         "records"),
              std::string::npos)
        << err();
    RecordTable table;
    CategoryTable categories;
    EXPECT_TRUE(load(table, categories, 99)) << "exactly the capacity: not read-only";
    EXPECT_EQ(table.last, 99);
    EXPECT_EQ(field_text(table.records[99].fields[kName]), pad("New1", 32));
}

TEST_F(ImportCommand, RefusesWhenThePhoneBookIsAlreadyOverfull) {
    headless::reset(kTestStart, 0);
    // One record more than the table holds. Writing back a book that did not fit would lose the
    // 101st record, so the import must leave the file alone. The export refuses too, and does not
    // hand out an incomplete book.
    std::string overfull = data_file({}, numbered_records(101));
    write_file(kDataFileName, overfull);
    write_file("one.vcf", card("N:One;;;;\r\n"));
    EXPECT_EQ(import({"one.vcf"}), kConversionRefused);
    EXPECT_NE(err().find("PH.DAT holds more records than the 100"), std::string::npos) << err();
    EXPECT_NE(err().find("read-only); nothing imported\n"), std::string::npos) << err();
    EXPECT_EQ(read_file(kDataFileName), overfull);
    EXPECT_EQ(export_to(ExportFormat::kVcard, "out.vcf"), kConversionRefused);
    EXPECT_NE(err().find("read-only); nothing exported\n"), std::string::npos) << err();
    EXPECT_FALSE(exists("out.vcf"));
}

// Marks no one sees are not written as "?", and kana marks standing alone
// still give a Name that says something.
TEST_F(ImportCommand, InvisibleMarksAndLoneKanaMarks) {
    write_file("android.vcf", card("N:Levi;Dana;;;\r\nTEL:\u202A+972 50-123-4567\u202C\r\n") +
                                  card("N:\u30FC;\u30C3;;;\r\n"));
    EXPECT_EQ(import({"android.vcf"}), kConversionLossy) << err();
    EXPECT_EQ(err().find("contact 1"), std::string::npos) << err();  // nothing of it lost
    RecordTable table;
    CategoryTable categories;
    ASSERT_TRUE(load(table, categories));
    ASSERT_EQ(table.last, 1);
    EXPECT_EQ(field_text(table.records[0].fields[kPhone1]), pad("+972 50-123-4567", 32));
    EXPECT_EQ(field_text(table.records[1].fields[kName]), pad("-, Tsu", 32));
}

TEST_F(ImportCommand, RefusesWhenThePhoneBookCannotBeRead) {
    // A directory of that name exists but cannot be read as a file. This must not be taken for a
    // missing PH.DAT, for which an import starts a new phone book.
    std::filesystem::create_directory(kDataFileName);
    write_file("one.vcf", card("N:One;;;;\r\n"));
    EXPECT_EQ(import({"one.vcf"}), kConversionRefused);
    EXPECT_NE(err().find("cannot read PH.DAT: "), std::string::npos) << err();
    EXPECT_EQ(export_to(ExportFormat::kCsv, "out.csv"), kConversionRefused);
    EXPECT_NE(err().find("cannot read PH.DAT: "), std::string::npos) << err();
    EXPECT_FALSE(exists("out.csv"));
    EXPECT_TRUE(std::filesystem::is_directory(kDataFileName));
}

TEST_F(ImportCommand, BadInputChangesNothing) {
    std::string before = data_file({}, {record_line("Kept, Karl")});
    write_file(kDataFileName, before);
    write_file("good.vcf", card("N:Good;;;;\r\n"));
    write_file("notes.txt", "just some words\r\nand more\r\n");
    EXPECT_EQ(import({"good.vcf", "missing.vcf"}), kConversionRefused);
    EXPECT_NE(err().find("cannot read missing.vcf: FILE NOT FOUND; nothing imported"),
              std::string::npos)
        << err();
    EXPECT_EQ(import({"good.vcf", "notes.txt"}), kConversionRefused);
    EXPECT_NE(err().find("notes.txt: neither vCards, LDIF nor a CSV file"), std::string::npos)
        << err();
    EXPECT_EQ(read_file(kDataFileName), before);
}

TEST_F(ImportCommand, CategoriesByNameThenTheFirstFreeOne) {
    std::vector<std::string> names = {"", "Family"};
    // Category 2 has no name but a record: it is not free.
    write_file(kDataFileName, data_file(names, {record_line("Old, Olga", 2)}));
    // A finds Family as category 1, whatever the case of the letters. B brings a new name, and the
    // first category with neither a name nor a record is 3. C then finds Work there by its name. D
    // gets 0 although the file has no name for category 0.
    write_file("c.vcf", card("N:A;;;;\r\nCATEGORIES:FAMILY\r\n") +
                            card("N:B;;;;\r\nCATEGORIES:Work\r\n") +
                            card("N:C;;;;\r\nCATEGORIES:work,Golf\r\n") +
                            card("N:D;;;;\r\nCATEGORIES:uncategorized\r\n"));
    EXPECT_EQ(import({"c.vcf"}), kConversionLossy);  // C's second category is not kept
    RecordTable table;
    CategoryTable categories;
    ASSERT_TRUE(load(table, categories));
    EXPECT_EQ(table.records[1].category, 1);
    EXPECT_EQ(table.records[2].category, 3);
    EXPECT_EQ(table.records[3].category, 3);
    EXPECT_EQ(table.records[4].category, 0);
    EXPECT_EQ(categories.names[3], pad("Work", 16));
    // Olga's category stays nameless; naming it Work would have changed what her record says.
    EXPECT_EQ(categories.names[2], pad("", 16));

    // all[0] stays empty and 1 to 15 get names, which leaves no free category.
    std::vector<std::string> all(16);
    for (int c = 1; c < 16; ++c)
        all[c] = "Cat" + std::to_string(c);
    write_file(kDataFileName, data_file(all, {}));
    write_file("d.vcf", card("N:E;;;;\r\nCATEGORIES:Brand New Category Name\r\n"));
    EXPECT_EQ(import({"d.vcf"}), kConversionLossy);
    // The name has 23 characters and is cut to 16, losing the last 7; the cut form is the one
    // reported as not kept. The contact itself is still added, under category 0.
    EXPECT_NE(err().find("Category cut to 16 characters, \"ry Name\" lost; category \"Brand New "
                         "Catego\" not kept: all 16 categories are taken"),
              std::string::npos)
        << err();
    // An assignment yields its left side, so this empties both tables and passes the same
    // variables on to load.
    ASSERT_TRUE(load(table = RecordTable{}, categories = CategoryTable{}));
    EXPECT_EQ(table.records[0].category, 0);
}

TEST_F(ImportCommand, AnEmptiedPhoneBookIsFilledFromTheStart) {
    // A single record line with all its fields empty. The new contact takes its place at index 0
    // and does not go behind it.
    write_file(kDataFileName, data_file({}, {"$" + std::string(22, '\x14') + "\r\n"}));
    EXPECT_EQ(import({"-"}, "Name,Phone1\r\n\"Doe, Jane\",555\r\n"), kConversionExact) << err();
    EXPECT_EQ(read_file(kDataFileName),
              data_file({"uncategorized"}, {record_line("Doe, Jane", 0, "555")}));
}

// Every kind of field content the exports must carry back to the same bytes.
const std::vector<std::pair<std::array<std::string, kFieldCount>, int>> kVariedRecords = {
    {{"Doe, Jane", "12 Main St; Apt 4", "Springfield, IL 62704", "555-1234", "555, ext 9",
      "jane@example.com", "jane@work.example", "Likes tea", "Birthday 1 May"},
     1},
    {{"M\x81ller, J\x81rgen", " leading space", "Berlin 10115", "+49 30 1234", "", "",
      "after a blank line", "", "last \\ line"},
     2},
    {{"Acme Inc., Sales", "", "London, SW1A 1AA", "", "", "Notes, with; marks \"quoted\"", "", "",
      ""},
     0},
    {{"Doe,John", "\xC4\xC4 box \xB3 lines \xFE", "Paris, 75002", "1", "2", "a@b.c", "x@y.z",
      "not@an email", "k"},
     3},
    {{"Prince", "", "", "", "", "", "", "", ""}, 2},
    {{"Martin, Claire", "12 Rue de Rivoli", "Paris, 75001, France", "", "", "claire@example.fr",
      "c.martin@work.example", "claire@home.example", "Golf on Fridays"},
     0},
    {{"Smith,", "", ", IL", "", "", "", "", "", ""}, 0},
};

// Without records the book keeps the same category names in the same order, so an import can find
// each by name and give back the original number. Category 3 has a comma and a non-ASCII letter,
// which both formats must carry.
std::string varied_phone_book(bool with_records) {
    std::vector<std::string> lines;
    if (with_records) {
        for (const auto& [fields, category] : kVariedRecords)
            lines.push_back(full_line(fields, category));
    }
    return data_file({"uncategorized", "Family", "Work", "Caf\x82, Bar"}, lines);
}

TEST_F(ImportCommand, ExportThenImportGivesTheSameRecords) {
    for (auto format : {ExportFormat::kVcard, ExportFormat::kCsv, ExportFormat::kLdif}) {
        std::string original = varied_phone_book(true);
        write_file(kDataFileName, original);
        ASSERT_EQ(export_to(format, "book.out"), kConversionExact) << err();
        write_file(kDataFileName, varied_phone_book(false));
        ASSERT_EQ(import({"book.out"}), kConversionExact) << err();
        EXPECT_EQ(read_file(kDataFileName), original) << static_cast<int>(format);
    }
}

// An LDIF mailing list names its members by dn, which a directory compares
// without regard to case: records alike but for case, or alike in full,
// get a dn of their own and keep their categories.
TEST_F(ImportCommand, LdifListsTellRecordsAlikeApart) {
    std::string original = data_file({"uncategorized", "Family", "Work"},
                                     {record_line("Doe, Jane", 1), record_line("DOE, JANE", 2),
                                      record_line("Doe, Jane", 0), record_line("Doe, Jane", 2)});
    write_file(kDataFileName, original);
    ASSERT_EQ(export_to(ExportFormat::kLdif, "book.ldif"), kConversionExact) << err();
    std::string ldif = read_file("book.ldif");
    for (const char* dn : {"dn: cn=Jane Doe\n", "dn: cn=JANE DOE+uid=1\n",
                           "dn: cn=Jane Doe+uid=2\n", "dn: cn=Jane Doe+uid=3\n"})
        EXPECT_NE(ldif.find(dn), std::string::npos) << dn << ldif;
    write_file(kDataFileName, data_file({"uncategorized", "Family", "Work"}, {}));
    ASSERT_EQ(import({"book.ldif"}), kConversionExact) << err();
    EXPECT_EQ(read_file(kDataFileName), original);
}

TEST_F(ImportCommand, ExportLeavesOutNamelessRecordsAndSaysSo) {
    // Two records are left out but only the second is reported: it holds a phone number that is
    // not exported, while the third has no content at all.
    write_file(kDataFileName, data_file({"", "Family"}, {record_line("Doe, Jane", 1, "555"),
                                                         record_line("", 0, "911"),
                                                         "$" + std::string(22, '\x14') + "\r\n"}));
    EXPECT_EQ(export_to(ExportFormat::kCsv, "-"), kConversionLossy);
    EXPECT_EQ(out_.str(),
              "Name,Address,City/St/Zip,Phone1,Phone2,Notes1,Notes2,Notes3,Notes4,Category\r\n"
              "\"Doe, Jane\",,,555,,,,,,Family\r\n");
    EXPECT_EQ(err(), "telbinder: record 2 not exported: it has no name\n");

    EXPECT_EQ(export_to(ExportFormat::kVcard, "book.vcf"), kConversionLossy);
    std::string vcard = read_file("book.vcf");
    std::vector<std::string> uids = uid_lines(vcard);
    ASSERT_EQ(uids.size(), 1u);
    EXPECT_TRUE(is_our_uuid(uids[0])) << uids[0];
    // The UID is taken from the output itself, so that everything around it can be compared
    // exactly.
    EXPECT_EQ(vcard,
              "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Jane Doe\r\nN:Doe;Jane;;;\r\n"
              "TEL;TYPE=voice;PREF=1:555\r\nCATEGORIES:Family\r\nUID:" +
                  uids[0] + "\r\nEND:VCARD\r\n");
}

// Programs that keep one card per contact tell cards apart by their UID: the
// same records keep theirs from one export to the next, duplicates get their
// own.
TEST_F(ImportCommand, ExportedUidsAreStableAndDistinct) {
    // The twins have the same text, so a UID made from the content alone would be the same for
    // both.
    write_file(kDataFileName, data_file({}, {record_line("Twin, Tom"), record_line("Twin, Tom"),
                                             record_line("Other, Olive")}));
    EXPECT_EQ(export_to(ExportFormat::kVcard, "-"), kConversionExact);
    std::vector<std::string> first = uid_lines(out_.str());
    ASSERT_EQ(first.size(), 3u);
    EXPECT_NE(first[0], first[1]);
    EXPECT_NE(first[0], first[2]);
    EXPECT_NE(first[1], first[2]);
    // PH.DAT has not changed, so a UID drawn at random or from the time would differ here.
    EXPECT_EQ(export_to(ExportFormat::kVcard, "-"), kConversionExact);
    EXPECT_EQ(uid_lines(out_.str()), first);
}

TEST_F(ImportCommand, CommandLineOptions) {
    write_file("a.vcf", card("N:A;;;;\r\n"));
    write_file("b.vcf", card("N:B;;;;\r\n"));
    // args is a copy owned by the lambda, so the pointers in argv stay valid and writable during
    // the call. The closing null pointer is not counted in the argument count.
    auto run = [](std::vector<std::string> args) {
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        return apply_command_line(static_cast<int>(args.size()), argv.data());
    };
    // No option means no result: nullopt tells the caller that no conversion was asked for.
    EXPECT_EQ(run({"telbinder"}), std::nullopt);
    EXPECT_EQ(run({"telbinder", "--export-csv", "x.csv", "y.csv"}), kConversionRefused);
    EXPECT_EQ(run({"telbinder", "--export-csv", "x.csv", "--export-csv", "y.csv"}),
              kConversionRefused);
    // Import and export cannot be combined. The check for PH.DAT below shows that a.vcf was not
    // imported before the refusal.
    EXPECT_EQ(run({"telbinder", "--import", "a.vcf", "--export-csv", "x.csv"}), kConversionRefused);
    EXPECT_FALSE(exists(kDataFileName));
    EXPECT_EQ(run({"telbinder", "--import", "a.vcf", "b.vcf"}), kConversionExact);
    EXPECT_EQ(run({"telbinder", "--export-csv=x.csv"}), kConversionExact);
    // The export reads what the import just before it stored. The category column is empty because
    // both contacts are in category 0.
    EXPECT_EQ(read_file("x.csv"),
              "Name,Address,City/St/Zip,Phone1,Phone2,Notes1,Notes2,Notes3,Notes4,Category\r\n"
              "A,,,,,,,,,\r\nB,,,,,,,,,\r\n");
}

}  // namespace
