// Contacts as phones and services export them, imported into an empty
// phone book: each file gives the records it must, byte for byte, and a
// report that tells what was lost.
#include <gtest/gtest.h>

#include <sstream>

#include "cards/charset.h"
#include "cards/contact_import.h"
#include "convert/import_command.h"
#include "core/text.h"
#include "data/data_file.h"
#include "tests/harness.h"

namespace {

using Fields = std::array<std::string, kFieldCount>;

// A field left out of the braces is an empty string, so a row lists fields only up to the last one
// it fills, and check() still compares the rest as blank. An empty category stands for
// "uncategorized".
struct Expected {
    Fields fields;  // code page 437
    std::string category = "";
};

// One row of the table below. The last two members have defaults, so a row whose contacts arrive
// whole stops after its records and thereby expects kConversionExact and no line but the last.
struct Service {
    const char* what;
    std::string file;
    std::vector<Expected> records;
    int status = kConversionExact;
    std::string report = "";  // the lines before the last one
};

// Widens each character to two bytes by adding a zero byte, which is right for ASCII alone: "A"
// becomes 41 00 in little-endian order and 00 41 in big-endian. With mark false nothing tells the
// reader the byte order, and it has to find it from the text.
std::string utf16(std::string_view ascii, bool little_endian, bool mark) {
    std::string out = mark ? (little_endian ? "\xFF\xFE" : "\xFE\xFF") : "";
    for (char c : ascii) {
        // The braces make a string of two characters, the zero included. Built from a C string, it
        // would end at that zero.
        out += little_endian ? std::string{c, '\0'} : std::string{'\0', c};
    }
    return out;
}

// The body must end its own last line with CRLF, or be empty, because END:VCARD is put right after
// it. Cards joined with + make a file of several contacts, numbered from 1 in the report in that
// order.
std::string card(const std::string& version, const std::string& body) {
    return "BEGIN:VCARD\r\nVERSION:" + version + "\r\n" + body + "END:VCARD\r\n";
}

// Imports go through real files in the test's directory. PH.DAT stays there from one import() to
// the next within a test, so a second call adds to the phone book of the first; check() removes it
// to begin with an empty one.
class ContactsFromServices : public InDirectory {
protected:
    // Overwrites the file "in", whose name is the "in:" in the expected reports, and replaces the
    // caller's report rather than adding to it. The stream passed for standard input is empty,
    // since the contacts come from the named file.
    int import(const std::string& file, std::string& report) {
        write_file("in", file);
        std::istringstream in;
        std::ostringstream err;
        int status = import_contact_files({"in"}, in, err);
        report = err.str();
        return status;
    }
    // Runs one row from an empty phone book. A failed ASSERT here returns from this function
    // alone, so the rows after it are still tried.
    void check(const Service& s) {
        SCOPED_TRACE(s.what);
        // The rows of the table share one directory, and the records of the row before would
        // otherwise be counted with this row's.
        if (exists(kDataFileName)) std::filesystem::remove(kDataFileName);
        std::string report;
        EXPECT_EQ(import(s.file, report), s.status) << report;
        // Starting two characters from the end skips the newline that closes the report, so the
        // one found ends the line before the last. For "a\nb\n", of size 4, the search starts at
        // 2, finds 1, and "a\n" is compared. A report of one line has no such newline and compares
        // as empty.
        size_t last_line = report.rfind('\n', report.size() - 2);
        EXPECT_EQ(last_line == std::string::npos ? "" : report.substr(0, last_line + 1), s.report);
        RecordTable table;
        CategoryTable categories;
        allocate_record_table(table, 200);
        // With no records expected the data file is not read, and the table must then still have
        // last at -1.
        if (!s.records.empty()) {
            ASSERT_TRUE(parse_data_file(read_file(kDataFileName), table, categories));
        }
        // last is the highest index in use, so the count is one more. This has to hold before the
        // loop, which takes a table position for each expected record.
        ASSERT_EQ(table.last + 1, static_cast<int>(s.records.size()));
        for (size_t k = 0; k < s.records.size(); ++k) {
            const Record& r = table.records[k];
            // Fields are held at a fixed width, so the expected text is padded to kFieldWidth and
            // compared whole. Stray text behind the expected words, or in a field the row leaves
            // out, fails here.
            for (int f = 0; f < kFieldCount; ++f)
                EXPECT_EQ(field_text(r.fields[f]), pad(s.records[k].fields[f], kFieldWidth));
            // A record holds the number of its category, which is looked up among the names read
            // from the same file. Those are padded too, hence the trim.
            EXPECT_EQ(trim(categories.names[r.category]),
                      s.records[k].category.empty() ? "uncategorized" : s.records[k].category);
        }
    }
};

TEST_F(ContactsFromServices, EachFileGivesItsRecords) {
    const Service services[] = {
        {"Outlook's Unicode CSV: UTF-16 with a mark, tab separated",
         utf16("First Name\tLast Name\tMobile Phone\r\nAna\tLee\t555-0100\r\n", true, true),
         {{{"Lee, Ana", "", "", "555-0100"}}}},
        {"a vCard in UTF-16 big-endian without a mark",
         utf16(card("3.0", "N:Lee;Bo;;;\r\nTEL:555-0101\r\n"), false, false),
         {{{"Lee, Bo", "", "", "555-0101"}}}},
        {"Excel in Germany: semicolons, Windows-1252, Outlook's German columns",
         "Vorname;Nachname;Stra\xDF"
         "e gesch\xE4"
         "ftlich;Ort gesch\xE4"
         "ftlich;"
         "Postleitzahl gesch\xE4"
         "ftlich;Telefon gesch\xE4"
         "ftlich;Mobiltelefon;Kategorien\r\n"
         "J\xFCrgen;M\xFCller;Hauptstra\xDF"
         "e 1;Berlin;10115;030 1234;0170 555;Kunden\r\n",
         {{{"M\x81ller, J\x81rgen",
            "Hauptstra\xE1"
            "e 1",
            "Berlin, 10115", "030 1234", "0170 555"},
           "Kunden"}}},
        {"Outlook in French and Spanish",
         "Pr\xC3\xA9nom,Nom,T\xC3\xA9l\xC3\xA9phone (bureau),Ville (domicile)\r\n"
         "Ren\xC3\xA9"
         ",Dupont,01 23 45,Paris\r\n",
         {{{"Dupont, Ren\x82", "", "Paris", "01 23 45"}}}},
        {"Outlook in Spanish",
         "Nombre;Apellidos;Tel\xE9"
         "fono m\xF3vil;Notas\r\nJos\xE9;Garc\xED"
         "a;600 123;amigo\r\n",
         {{{"Garc\xA1"
            "a, Jos\x82",
            "", "", "600 123", "", "amigo"}}}},
        {"an old phone's vCard 2.1 in ISO-8859-2 (Polish)",
         card("2.1",
              "N;CHARSET=ISO-8859-2;ENCODING=QUOTED-PRINTABLE:Wr=F3bel;=A3ukasz;;;\r\n"
              "ADR;HOME;CHARSET=ISO-8859-2:;;ul. D\xB3uga 5;Krak\xF3w;;31-147;\r\n"),
         {{{"Wr\xA2"
            "bel, Lukasz",
            "ul. Dluga 5", "Krak\xA2w, 31-147"}}},
         kConversionLossy,
         "telbinder: in: contact 1 (Wr\xC3\xB3"
         "bel, \xC5\x81ukasz): Name \"Wr\xC3\xB3"
         "bel, \xC5\x81ukasz\" kept as \"Wr\xC3\xB3"
         "bel, Lukasz\"; Address \"ul. D\xC5\x82uga 5\" kept as \"ul. Dluga 5\"\n"},
        {"a Japanese phone's vCard 2.1 in Shift_JIS",
         card("2.1",
              "N;CHARSET=SHIFT_JIS:\x8eR\x93"
              "c;\x91\xbe\x98Y;;;\r\nTEL:090-1234\r\n") +
             card("2.1", "N;CHARSET=SHIFT_JIS:Sato;Ken;;;\r\n"),
         {{{"Sato, Ken"}}},
         kConversionLossy,
         "telbinder: in: contact 1: skipped, its text is in SHIFT_JIS, a character set not read "
         "here\n"},
        {"iCloud: a group card after one member and before another",
         card("3.0", "N:Doe;Jane;;;\r\nUID:1111-AAAA\r\n") +
             card("3.0",
                  "PRODID:-//Apple Inc.//AddressBook 13.0//EN\r\nN:Friends\r\nFN:Friends\r\n"
                  "X-ADDRESSBOOKSERVER-KIND:group\r\n"
                  "X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:1111-AAAA\r\n"
                  "X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:2222-BBBB\r\nUID:G-1\r\n") +
             card("3.0", "N:Lee;Bo;;;\r\nUID:2222-bbbb\r\n"),
         {{{"Doe, Jane"}, "Friends"}, {{"Lee, Bo"}, "Friends"}},
         kConversionExact,
         "telbinder: in: contact 2: group \"Friends\" skipped, its name is its members' "
         "category\n"},
        {"vCard 4.0: KIND:group; a member with a category keeps it",
         card("4.0", "KIND:group\r\nFN:Golf Club\r\nMEMBER:urn:uuid:33\r\nMEMBER:urn:uuid:44\r\n") +
             card("4.0", "FN:Ann Cole\r\nN:Cole;Ann;;;\r\nUID:urn:uuid:33\r\n") +
             card("4.0", "N:Dee;Max;;;\r\nUID:urn:uuid:44\r\nCATEGORIES:Work\r\n"),
         {{{"Cole, Ann"}, "Golf Club"}, {{"Dee, Max"}, "Work"}},
         kConversionExact,
         "telbinder: in: contact 1: group \"Golf Club\" skipped, its name is its members' "
         "category\n"},
        {"vCard 4.0: a second group names a card added after the first group",
         card("4.0", "N:Doe;Jane;;;\r\nUID:urn:uuid:11\r\n") +
             card("4.0", "KIND:group\r\nFN:Friends\r\nMEMBER:urn:uuid:11\r\n") +
             card("4.0", "N:Lee;Bo;;;\r\nUID:urn:uuid:22\r\n") +
             card("4.0", "KIND:group\r\nFN:Golf Club\r\nMEMBER:urn:uuid:22\r\n"),
         {{{"Doe, Jane"}, "Friends"}, {{"Lee, Bo"}, "Golf Club"}},
         kConversionExact,
         "telbinder: in: contact 2: group \"Friends\" skipped, its name is its members' "
         "category\n"
         "telbinder: in: contact 4: group \"Golf Club\" skipped, its name is its members' "
         "category\n"},
        {"vCard 4.0: a group after its members, named by UUIDs in either case, one UUID with a "
         "letter that is no hex digit",
         card("4.0", "N:Doe;Jane;;;\r\nUID:urn:uuid:0a1b2c3d-4e5f-6789-abcd-ef0123456789\r\n") +
             card("4.0", "N:Lee;Bo;;;\r\nUID:0A1B2C3D-4E5F-6789-ABCD-EF012345678G\r\n") +
             card("4.0", "N:Roe;Al;;;\r\nUID:urn:uuid:0a1b2c3d-4e5f-6789-abcd-ef0123456788\r\n") +
             card("4.0",
                  "KIND:group\r\nFN:Friends\r\n"
                  "MEMBER:urn:uuid:0A1B2C3D-4E5F-6789-ABCD-EF0123456789\r\n"
                  "MEMBER:urn:uuid:0a1b2c3d-4e5f-6789-abcd-ef012345678g\r\n"),
         {{{"Doe, Jane"}, "Friends"}, {{"Lee, Bo"}, "Friends"}, {{"Roe, Al"}}},
         kConversionExact,
         "telbinder: in: contact 4: group \"Friends\" skipped, its name is its members' "
         "category\n"},
        {"an iPhone's Japanese card with the phonetic name",
         card("3.0",
              "N:\xE5\xB1\xB1\xE7\x94\xB0;\xE5\xA4\xAA\xE9\x83\x8E;;;\r\n"
              "X-PHONETIC-LAST-NAME:Yamada\r\nX-PHONETIC-FIRST-NAME:Taro\r\n"),
         {{{"Yamada, Taro"}}},
         kConversionLossy,
         "telbinder: in: contact 1 (Yamada, Taro): written name \"\xE5\xB1\xB1\xE7\x94\xB0, "
         "\xE5\xA4\xAA\xE9\x83\x8E\" not kept\n"},
        {"Google's CSV: a Chinese name with its phonetic columns, a Greek one without",
         "First Name,Last Name,Phonetic First Name,Phonetic Last Name\r\n"
         "\xE4\xBC\x9F,\xE7\x8E\x8B,Wei,Wang\r\n"
         "\xCE\x9D\xCE\xAF\xCE\xBA\xCE\xBF\xCF\x82,\xCE\xA0\xCE\xB1\xCF\x80\xCE\xAC\r\n",
         {{{"Wang, Wei"}}, {{"Papa, Nikos"}}},
         kConversionLossy,
         "telbinder: in: contact 1 (Wang, Wei): written name \"\xE7\x8E\x8B, \xE4\xBC\x9F\" not "
         "kept\n"
         "telbinder: in: contact 2 (\xCE\xA0\xCE\xB1\xCF\x80\xCE\xAC, "
         "\xCE\x9D\xCE\xAF\xCE\xBA\xCE\xBF\xCF\x82): Name \"\xCE\xA0\xCE\xB1\xCF\x80\xCE\xAC, "
         "\xCE\x9D\xCE\xAF\xCE\xBA\xCE\xBF\xCF\x82\" kept as \"Papa, Nikos\"\n"},
        {"Google's CSV: the contact's note is kept before a third and later numbers",
         "Given Name,Family Name,Notes,E-mail 1 - Value,Phone 1 - Type,Phone 1 - Value,"
         "Phone 2 - Type,Phone 2 - Value,Phone 3 - Type,Phone 3 - Value,Phone 4 - Type,"
         "Phone 4 - Value,Phone 5 - Type,Phone 5 - Value\r\n"
         "Anna,Berg,Met in Munich. Likes hiking.,anna@example.com,Mobile,917-555-0101,Work,"
         "212-555-0100,Home,212-555-0102,Other,212-555-0103,Work Fax,212-555-0104\r\n",
         {{{"Berg, Anna", "", "", "917-555-0101", "212-555-0100", "anna@example.com",
            "Home: 212-555-0102", "Other: 212-555-0103", "Met in Munich. Likes hiking."}}},
         kConversionLossy,
         "telbinder: in: contact 1 (Berg, Anna): number \"Work Fax: 212-555-0104\" not kept\n"},
        {"Outlook's CSV: the first line of the note before the firm's numbers, the country after "
         "the postal code",
         "First Name,Last Name,Company,E-mail Address,E-mail 2 Address,Business Phone,Home Phone,"
         "Mobile Phone,Home Phone 2,Home City,Home Postal Code,Home Country/Region,Notes\r\n"
         "Tom,Hart,Contoso Ltd,tom@contoso.com,tom@home.example,0113 496 0000,0113 496 0001,"
         "07700 900123,0113 496 0002,Leeds,LS1 4AB,United Kingdom,\"Golf on Fridays\r\n"
         "Call after six\"\r\n",
         {{{"Hart, Tom", "", "Leeds, LS1 4AB, United Kingdom", "0113 496 0000", "0113 496 0001",
            "tom@contoso.com", "tom@home.example", "Contoso Ltd", "Golf on Fridays"}}},
         kConversionLossy,
         "telbinder: in: contact 1 (Hart, Tom): number \"Mobile: 07700 900123\" not kept; number "
         "\"Home: 0113 496 0002\" not kept; note \"Call after six\" not kept\n"},
        {"vCard: the country after the city, state and code where it fits",
         card("3.0",
              "N:Martin;Claire;;;\r\nADR;TYPE=work:;;12 Rue de Rivoli;Paris;;75001;France\r\n") +
             card("4.0",
                  "N:Doe;John;;;\r\nADR:;;1 Main St;Springfield;IL;62701;United States of "
                  "America\r\n") +
             card("4.0", "N:Cruz;Ana;;;\r\nADR:;;;Austin;TX;;USA\r\n"),
         {{{"Martin, Claire", "12 Rue de Rivoli", "Paris, 75001, France"}},
          {{"Doe, John", "1 Main St", "Springfield, IL 62701"}},
          {{"Cruz, Ana", "", "Austin, TX, USA"}}},
         kConversionLossy,
         "telbinder: in: contact 2 (Doe, John): country \"United States of America\" not kept\n"},
        {"kanji names without a phonetic one: the first Latin stand-in each card offers",
         card("4.0",
              "N;SORT-AS=\"Yamada,Taro\":\xE5\xB1\xB1\xE7\x94\xB0;\xE5\xA4\xAA\xE9\x83\x8E;;;"
              "\r\nNICKNAME:Taro-chan\r\n") +
             card("3.0",
                  "N:\xE7\x94\xB0\xE4\xB8\xAD;\xE8\x8A\xB1\xE5\xAD\x90;;;\r\nNICKNAME:Hana,"
                  "Hanako\r\nORG:Sony\r\n") +
             card("3.0", "FN:\xE7\x8E\x8B\xE4\xBC\x9F\r\nORG:Acme\r\nTEL:555-0100\r\n") +
             card("3.0",
                  "N:\xE4\xBD\x90\xE8\x97\xA4;\xE5\x81\xA5;;;\r\nEMAIL:ken.sato@example.jp\r\n") +
             card("3.0",
                  "N:\xE9\x88\xB4\xE6\x9C\xA8;\xE4\xB8\x80\xE9\x83\x8E;;;\r\nTEL:03-1234-5678\r\n"),
         {{{"Yamada, Taro"}},
          {{"Hana", "", "", "", "", "Sony"}},
          {{"Acme", "", "", "555-0100"}},
          {{"ken.sato", "", "", "", "", "ken.sato@example.jp"}},
          {{"??, ??", "", "", "03-1234-5678"}}},
         kConversionLossy,
         "telbinder: in: contact 1 (Yamada, Taro): written name \"\xE5\xB1\xB1\xE7\x94\xB0, "
         "\xE5\xA4\xAA\xE9\x83\x8E\" not kept; nickname "
         "\"Taro-chan\" not kept\n"
         "telbinder: in: contact 2 (Hana): nickname \"Hanako\" not kept; written name "
         "\"\xE7\x94\xB0\xE4\xB8\xAD, "
         "\xE8\x8A\xB1\xE5\xAD\x90\" not kept\n"
         "telbinder: in: contact 3 (Acme): written name \"\xE7\x8E\x8B\xE4\xBC\x9F\" not kept\n"
         "telbinder: in: contact 4 (ken.sato): written name \"\xE4\xBD\x90\xE8\x97\xA4, "
         "\xE5\x81\xA5\" not kept\n"
         "telbinder: in: contact 5 (\xE9\x88\xB4\xE6\x9C\xA8, \xE4\xB8\x80\xE9\x83\x8E): Name "
         "\"\xE9\x88\xB4\xE6\x9C\xA8, \xE4\xB8\x80\xE9\x83\x8E\" kept as \"??, ??\"\n"},
        {"Google's CSV: kanji names filed under a Latin name, or with a nickname",
         "First Name,Last Name,File As,Nickname\r\n"
         "\xE5\xA4\xAA\xE9\x83\x8E,\xE5\xB1\xB1\xE7\x94\xB0,\"Yamada, Taro\",Taro\r\n"
         "\xE8\x8A\xB1\xE5\xAD\x90,\xE7\x94\xB0\xE4\xB8\xAD,,Hana\r\n",
         {{{"Yamada, Taro"}}, {{"Hana"}}},
         kConversionLossy,
         "telbinder: in: contact 1 (Yamada, Taro): written name \"\xE5\xB1\xB1\xE7\x94\xB0, "
         "\xE5\xA4\xAA\xE9\x83\x8E\" not kept; nickname "
         "\"Taro\" not kept\n"
         "telbinder: in: contact 2 (Hana): written name \"\xE7\x94\xB0\xE4\xB8\xAD, "
         "\xE8\x8A\xB1\xE5\xAD\x90\" not kept\n"},
        {"a Cyrillic name and note: each field told once, whole",
         card("3.0",
              "N:\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2\xD0\xB0;"
              "\xD0\x9C\xD0\xB0\xD1\x80\xD0\xB8\xD1\x8F;;;\r\nFN:"
              "\xD0\x9C\xD0\xB0\xD1\x80\xD0\xB8\xD1\x8F "
              "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2\xD0\xB0\r\nTEL:+7 495 123-45-67\r\n"
              "NOTE:"
              "\xD0\x9A\xD0\xBE\xD0\xBB\xD0\xBB\xD0\xB5\xD0\xB3\xD0\xB0\\n\xD0\x9C\xD0\xBE\xD1\x81"
              "\xD0\xBA\xD0\xB2\xD0\xB0\r\n"),
         {{{"Ivanova, Mariya", "", "", "+7 495 123-45-67", "", "Kollega", "Moskva"}}},
         kConversionLossy,
         "telbinder: in: contact 1 (\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2\xD0\xB0, "
         "\xD0\x9C\xD0\xB0\xD1\x80\xD0\xB8\xD1\x8F): Name "
         "\"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2\xD0\xB0, "
         "\xD0\x9C\xD0\xB0\xD1\x80\xD0\xB8\xD1\x8F\" kept as \"Ivanova, "
         "Mariya\"; Notes1 \"\xD0\x9A\xD0\xBE\xD0\xBB\xD0\xBB\xD0\xB5\xD0\xB3\xD0\xB0\" kept as "
         "\"Kollega\"; Notes2 \"\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0\" kept as "
         "\"Moskva\"\n"},
        {"Korean and Arabic names, transliterated",
         card("3.0", "N:\xEA\xB9\x80;\xEB\xAF\xBC\xEC\xA4\x80;;;\r\n") +
             card("4.0", "FN:\xD8\xA3\xD8\xAD\xD9\x85\xD8\xAF\r\n"),
         {{{"Gim, Minjun"}}, {{"ahmd"}}},
         kConversionLossy,
         "telbinder: in: contact 1 (\xEA\xB9\x80, \xEB\xAF\xBC\xEC\xA4\x80): Name "
         "\"\xEA\xB9\x80, \xEB\xAF\xBC\xEC\xA4\x80\" kept as \"Gim, Minjun\"\n"
         "telbinder: in: contact 2 (\xD8\xA3\xD8\xAD\xD9\x85\xD8\xAF): Name "
         "\"\xD8\xA3\xD8\xAD\xD9\x85\xD8\xAF\" kept as \"ahmd\"\n"},
        {"vCard 4.0: a tel: URI with an extension",
         card("4.0", "N:Doe;Jane;;;\r\nTEL;VALUE=uri;TYPE=work:tel:+1-555-0100;ext=12\r\n"),
         {{{"Doe, Jane", "", "", "+1-555-0100 x12"}}}},
        {"a tel: URI inside a tel: URI (found by fuzzing): no field starts with tel:, which an "
         "export would send back as a URI",
         card("4.0", "N:Doe;Jane;;;\r\nTEL:tel:tel:555-0100\r\nTEL:TEL:\r\n"),
         {{{"Doe, Jane", "", "", "555-0100"}}}},
        {"our own CSV columns with tel: numbers (found by fuzzing): the same rule",
         "Name,Phone1,Phone2\r\nAna,tel:+34 600,TEL:tel:555-0100\r\n",
         {{{"Ana", "", "", "+34 600", "555-0100"}}}},
        {"a soft hyphen inside tel: (found by fuzzing): dropped as storing drops it, the "
         "scheme with it",
         card("4.0", "N:Doe;Jane;;;\r\nTEL:tel\xC2\xAD:+33\r\n"),
         {{{"Doe, Jane", "", "", "+33"}}}},
        {"a soft hyphen inside tel: in our own CSV columns: the same rule",
         "Name,Phone1\r\nAna,t\xC2\xAD"
         "el:+34 600\r\n",
         {{{"Ana", "", "", "+34 600"}}}},
    };
    for (const auto& s : services)
        check(s);
}

TEST_F(ContactsFromServices, LdifFilesGiveTheirRecords) {
    const Service services[] = {
        {"Thunderbird's export: base64 names, two e-mails, a home and a work address",
         "dn: cn=J\xC3\xBCrgen M\xC3\xBCller,mail=jm@example.de\n"
         "objectclass: top\nobjectclass: person\nobjectclass: organizationalPerson\n"
         "objectclass: inetOrgPerson\nobjectclass: mozillaAbPersonAlpha\n"
         "givenName:: SsO8cmdlbg==\nsn:: TcO8bGxlcg==\ncn:: SsO8cmdlbiBNw7xsbGVy\n"
         "mail: jm@example.de\nmozillaSecondEmail: j.mueller@work.de\n"
         "modifytimestamp: 1700000000\ntelephoneNumber: 030 1234\nmobile: 0170 555\n"
         "mozillaHomeStreet: Hauptstr. 1\nmozillaHomeLocalityName: Berlin\n"
         "mozillaHomePostalCode: 10115\nstreet: Werkstr. 5\nl: Potsdam\n"
         "description: Met in Munich\n\n",
         {{{"M\x81ller, J\x81rgen", "Hauptstr. 1", "Berlin, 10115", "030 1234", "0170 555",
            "jm@example.de", "j.mueller@work.de", "Met in Munich"}}},
         kConversionLossy,
         "telbinder: in: contact 1 (M\xC3\xBCller, J\xC3\xBCrgen): address \"Werkstr. 5, "
         "Potsdam\" not kept\n"},
        {"abook's export: version line, its own attribute names",
         "version: 1\ndn: cn=Jane Doe,mail=jane@x.org\ncn: Jane Doe\nmail: jane@x.org\n"
         "streetaddress: 1 Main St\nstreetaddress2: \nlocality: Springfield\nst: IL\n"
         "postalcode: 62701\nhomephone: 555-0199\ncellphone: 555-0198\n"
         "description: hello\nobjectclass: top\nobjectclass: person\n\n",
         {{{"Doe, Jane", "1 Main St", "Springfield, IL 62701", "555-0199", "555-0198", "jane@x.org",
            "hello"}}}},
        {"comments, folded lines, a dn without a cn, a value in Windows-1252, a change record",
         "# a comment\n#  folded on\n"
         "dn: mail=bo@example.com\ngivenName: Bo\nsn: Lee\nmail: bo@exa\n mple.com\n"
         "description: Gate code \n 4711\n\n"
         "dn: cn=Ren\xE9 Dupont\ncn: Ren\xE9 Dupont\ntelephoneNumber: 01 23 45\n\n"
         "dn: cn=Old Entry\nchangetype: delete\n\n",
         {{{"Lee, Bo", "", "", "", "", "bo@example.com", "Gate code 4711"}},
          {{"Dupont, Ren\x82", "", "", "01 23 45"}}},
         kConversionLossy,
         "telbinder: in: contact 3: skipped, it is a change record (changetype: delete), not a "
         "contact\n"},
        {"a mailing list before its members, by their dn in another case; CR LF lines",
         "dn: cn=Golf Club\r\nobjectclass: groupOfNames\r\ncn: Golf Club\r\n"
         "member: CN=Ann Cole,MAIL=ann@example.com\r\n\r\n"
         "dn: cn=Ann Cole,mail=ann@example.com\r\ncn: Ann Cole\r\nmail: ann@example.com\r\n\r\n"
         "dn: cn=Max Dee\r\ncn: Max Dee\r\n",
         {{{"Cole, Ann", "", "", "", "", "ann@example.com"}, "Golf Club"}, {{"Dee, Max"}}},
         kConversionExact,
         "telbinder: in: contact 1: group \"Golf Club\" skipped, its name is its members' "
         "category\n"},
        {"a name in hanzi with a nickname (mozillaNickName) stands under the nickname",
         "dn: cn=\xE7\x8E\x8B\xE4\xBC\x9F,mail=wei@example.cn\ncn: "
         "\xE7\x8E\x8B\xE4\xBC\x9F\nmozillaNickName: Wei\n"
         "mail: wei@example.cn\n\n",
         {{{"Wei", "", "", "", "", "wei@example.cn"}}},
         kConversionLossy,
         "telbinder: in: contact 1 (Wei): written name \"\xE7\x8E\x8B\xE4\xBC\x9F\" not kept\n"},
        {"a line without a colon, and an attribute no field takes",
         "dn: cn=Al Roe\ncn: Al Roe\nbirthyear: 1970\nstray words\n",
         {{{"Roe, Al"}}},
         kConversionLossy,
         "telbinder: in: contact 1 (Roe, Al): birthyear not kept; the line \"stray words\" (it "
         "has no colon) not kept\n"},
    };
    for (const auto& s : services)
        check(s);
}

// A byte of each kind of set, as the generated tables read it.
TEST(Charsets, SingleByteSetsFromTheBuildSystemsTables) {
    // Each row is a set's name, bytes in that set, and the same text in UTF-8. CP1251, KOI8-R and
    // IBM866 reach one Cyrillic letter, D0 96, from three different bytes, C6, F6 and 86, so a
    // table taken for another gives a wrong letter. "latin2" must find the same table as
    // "ISO-8859-2".
    const std::array<std::string, 3> cases[] = {
        {"ISO-8859-2", "\xA3\xB3", "\xC5\x81\xC5\x82"},
        {"latin2", "\xA3", "\xC5\x81"},
        {"windows-1250", "\x8A\xB9", "\xC5\xA0\xC4\x85"},
        {"CP1251", "\xC6", "\xD0\x96"},
        {"KOI8-R", "\xF6", "\xD0\x96"},
        {"IBM866", "\x86", "\xD0\x96"},
        {"ISO-8859-7", "\xC1", "\xCE\x91"},
        {"macintosh", "\x8A", "\xC3\xA4"},
        {"CP850", "\xA2", "\xC3\xB3"},
        {"ISO-8859-1", "\xE9", "\xC3\xA9"},
        {"Shift_JIS", "Sato", "Sato"},
    };
    // The bytes come first in the call and the set's name second, the other way round from the
    // table.
    for (const auto& [set, bytes, utf8] : cases)
        EXPECT_EQ(text_in_charset(bytes, set), utf8) << set;
    // Shift_JIS is refused because of these bytes, not for its name alone: "Sato", plain ASCII,
    // passed under the same name in the table above. nullopt tells a caller that the text can't be
    // read, which an empty string could not.
    EXPECT_EQ(text_in_charset("\x8eR", "SHIFT_JIS"), std::nullopt);
    EXPECT_EQ(text_in_charset("\xB0\xA1", "EUC-KR"), std::nullopt);
    // A name that is not known gives the same answer as a known set that can't be read.
    EXPECT_EQ(text_in_charset("\xB0\xA1", "X-NO-SUCH-SET"), std::nullopt);
}

// A contact is compared with the records already in the phone book, not with the other contacts of
// its own file. The two equal Tom Twins are therefore both added by the first import, and all
// three cards are found there by the second.
TEST_F(ContactsFromServices, TheSameFileTwiceAddsItsContactsOnce) {
    std::string file = card("3.0", "N:Doe;Jane;;;\r\nTEL:555\r\nCATEGORIES:Family\r\n") +
                       card("3.0", "N:Twin;Tom;;;\r\n") + card("3.0", "N:Twin;Tom;;;\r\n");
    std::string report;
    ASSERT_EQ(import(file, report), kConversionExact) << report;
    // Kept to show that an import which adds nothing leaves PH.DAT the same to the byte, beyond
    // what the counts in the report can tell.
    std::string once = read_file(kDataFileName);
    EXPECT_EQ(import(file, report), kConversionExact) << report;
    EXPECT_EQ(report, "telbinder: 0 contacts added to PH.DAT; 3 already there\n");
    EXPECT_EQ(read_file(kDataFileName), once);
    // A contact that differs in anything, even its category, is new.
    EXPECT_EQ(import(card("3.0", "N:Doe;Jane;;;\r\nTEL:555\r\nCATEGORIES:Work\r\n") + file, report),
              kConversionExact);
    // Four cards went in. Jane Doe under "Work" is new beside the one under "Family", and the
    // three cards of the file match as before. The phone book now holds four records.
    EXPECT_EQ(report, "telbinder: 1 contact added to PH.DAT; 3 already there\n");
    // Each record there matches one contact; a category name matches in any case.
    std::string tom = card("3.0", "N:Twin;Tom;;;\r\n");
    // "fAMILY" matches the record under "Family". The first two Toms use up the two records of
    // that name and the third finds none left, which makes three already there and one added.
    EXPECT_EQ(
        import(card("3.0", "N:Doe;Jane;;;\r\nTEL:555\r\nCATEGORIES:fAMILY\r\n") + tom + tom + tom,
               report),
        kConversionExact);
    EXPECT_EQ(report, "telbinder: 1 contact added to PH.DAT; 3 already there\n");
}

// A member's category comes from its group card, before or after it: the
// record it will be stored as, category and all, is what is already there
// or not.
TEST_F(ContactsFromServices, AGroupsMembersAreAlreadyThereInEitherOrder) {
    const std::string member =
        card("3.0", "N:Kowalska;Zofia;;;\r\nFN:Zofia Kowalska\r\nUID:m1\r\n");
    const std::string group =
        card("3.0",
             "FN:Book Club\r\nN:Book Club\r\nX-ADDRESSBOOKSERVER-KIND:group\r\n"
             "X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:m1\r\nUID:g1\r\n");
    for (const auto& [what, file] : {std::pair{"the member first", member + group},
                                     std::pair{"the group first", group + member}}) {
        SCOPED_TRACE(what);
        if (exists(kDataFileName)) std::filesystem::remove(kDataFileName);
        std::string report;
        ASSERT_EQ(import(file, report), kConversionExact) << report;
        std::string once = read_file(kDataFileName);
        EXPECT_EQ(import(file, report), kConversionExact) << report;
        EXPECT_NE(report.find("telbinder: 0 contacts added to PH.DAT; 1 already there\n"),
                  std::string::npos)
            << report;
        EXPECT_EQ(read_file(kDataFileName), once);

        // Without its category she is another record: the group adds her again.
        std::filesystem::remove(kDataFileName);
        ASSERT_EQ(import(member, report), kConversionExact) << report;
        EXPECT_EQ(import(file, report), kConversionExact) << report;
        EXPECT_NE(report.find("telbinder: 1 contact added to PH.DAT\n"), std::string::npos)
            << report;
        RecordTable table;
        CategoryTable categories;
        allocate_record_table(table, 10);
        ASSERT_TRUE(parse_data_file(read_file(kDataFileName), table, categories));
        ASSERT_EQ(table.last, 1);
        EXPECT_EQ(table.records[0].category, 0);
        EXPECT_EQ(trim(categories.names[table.records[1].category]), "Book Club");
        EXPECT_EQ(table.records[1].fields, table.records[0].fields);
    }
}

TEST_F(ContactsFromServices, ALongReportIsSummedUpAfterTwentyContacts) {
    // A country too long for City/St/Zip after the town is not kept.
    const std::string country = "United Kingdom of Great Britain and Northern Ireland";
    std::string file;
    for (int k = 0; k < 25; ++k)
        file += card("3.0", "N:P" + std::to_string(k) + ";;;;\r\nADR:;;1 Main St;Town;;;" +
                                country + "\r\n" + (k % 2 ? "X-ODD:1\r\n" : ""));
    std::string report;
    EXPECT_EQ(import(file, report), kConversionLossy);
    std::istringstream lines(report);
    std::vector<std::string> all;
    for (std::string line; std::getline(lines, line);)
        all.push_back(line);
    ASSERT_EQ(all.size(), 23u) << report;
    EXPECT_EQ(all[0], "telbinder: in: contact 1 (P0): country \"" + country + "\" not kept");
    EXPECT_EQ(all[19], "telbinder: in: contact 20 (P19): X-ODD not kept; country \"" + country +
                           "\" not kept");
    EXPECT_EQ(all[20], "telbinder: country not kept: 5 more contacts");
    EXPECT_EQ(all[21], "telbinder: X-ODD not kept: 2 more contacts");
    EXPECT_EQ(all[22], "telbinder: 25 contacts added to PH.DAT, 25 of them with text lost");

    std::filesystem::remove(kDataFileName);
    std::istringstream in;
    std::ostringstream err;
    EXPECT_EQ(import_contact_files({"in"}, in, err, true), kConversionLossy);
    EXPECT_NE(err.str().find("contact 25 (P24): country"), std::string::npos);
    EXPECT_EQ(err.str().find("more contacts"), std::string::npos);

    // A contact with many losses names twenty of them and counts the rest.
    std::string many = "N:Many;;;;\r\n";
    for (int k = 0; k < 25; ++k)
        many += "X-P" + std::to_string(k) + ":1\r\n";
    EXPECT_EQ(import(card("3.0", many), report), kConversionLossy);
    EXPECT_EQ(report.substr(0, report.find('\n')),
              "telbinder: in: contact 1 (Many): X-P0 not kept; X-P1 not kept; X-P2 not kept; X-P3 "
              "not kept; X-P4 not kept; X-P5 not kept; X-P6 not kept; X-P7 not kept; X-P8 not "
              "kept; X-P9 not kept; X-P10 not kept; X-P11 not kept; X-P12 not kept; X-P13 not "
              "kept; X-P14 not kept; X-P15 not kept; X-P16 not kept; X-P17 not kept; X-P18 not "
              "kept; X-P19 not kept; and 5 more");
}

}  // namespace
