// Round trips through --sync: a phone's card comes in as a record, the
// record is edited here, and the next sync writes the edit into the card,
// which keeps every text the edit did not touch byte for byte.
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "cards/contact_import.h"
#include "cards/vcard.h"
#include "core/text.h"
#include "data/data_file.h"
#include "sync/sync_state.h"
#include "sync/vdir_sync.h"
#include "tests/harness.h"

namespace {

namespace fs = std::filesystem;

const std::string kBook = "book";

std::string card(const std::string& lines) {
    return "BEGIN:VCARD\r\n" + lines + "END:VCARD\r\n";
}

struct FieldEdit {
    int field;
    std::string from, to;  // a part of the field's text and what replaces it; all of it for ""
};

struct RoundTrip {
    const char* what;
    std::string before;
    std::vector<FieldEdit> edits;
    std::string after;
};

const std::string kIvanova =
    "VERSION:3.0\r\nUID:m\r\nN:Иванова;Мария;;;\r\nFN:Мария Иванова\r\nTEL:+7 495 123-45-67\r\n";

const RoundTrip kRoundTrips[] = {
    {"a long address and note: the city and one note line edited",
     card("VERSION:3.0\r\nUID:long-1\r\nN:Doe;Jane;;;\r\nFN:Jane Doe\r\nTEL;TYPE=cell:555-0100\r\n"
          "ADR;TYPE=home:PO Box 17;Building C;1234 Extraordinarily Long Boulevard;Springfield;"
          "IL;62701;USA\r\n"
          "NOTE:Gate code 4711 - ring twice - parcel to the neighbour at number 12\\nshort\r\n"),
     {{kCityStateZip, "Springfield", "Chicago"}, {kNotes1 + 1, "short", "short!"}},
     card("VERSION:3.0\r\nUID:long-1\r\nN:Doe;Jane;;;\r\nFN:Jane Doe\r\nTEL;TYPE=cell:555-0100\r\n"
          "ADR;TYPE=home:PO Box 17;Building C;1234 Extraordinarily Long Boulevard;Chic\r\n"
          " ago;IL;62701;USA\r\n"
          "NOTE:Gate code 4711 - ring twice - parcel to the neighbour at number 12\\nsh\r\n"
          " ort!\r\n")},
    {"vCard 2.1: a quoted-printable note with a soft line break, its first line edited",
     card("VERSION:2.1\r\nUID:qp-1\r\nN:Doe;Jane;;;\r\nFN:Jane Doe\r\nTEL;CELL:555-0100\r\n"
          "NOTE;ENCODING=QUOTED-PRINTABLE:line one=0D=0Aline two needs a soft br=\r\n"
          "eak here=0D=0Aline three\r\n"),
     {{kNotes1, "one", "ONE"}},
     card("VERSION:2.1\r\nUID:qp-1\r\nN:Doe;Jane;;;\r\nFN:Jane Doe\r\nTEL;CELL:555-0100\r\n"
          "NOTE;ENCODING=QUOTED-PRINTABLE:line ONE=0D=0Aline two needs a soft break here=0D=0A"
          "line three\r\n")},
    {"vCard 2.1: a Cyrillic note in UTF-8, a line added",
     card("VERSION:2.1\r\nUID:qp-2\r\nN:Petrov;Ivan;;;\r\nFN:Ivan Petrov\r\nTEL;CELL:555-0101\r\n"
          "NOTE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=D0=9A=D0=BE=D0=BB=D0=BB=D0=B5=D0=B3=D0="
          "B0\r\n"),
     {{kNotes1 + 1, "", "Office 5"}},
     card("VERSION:2.1\r\nUID:qp-2\r\nN:Petrov;Ivan;;;\r\nFN:Ivan Petrov\r\nTEL;CELL:555-0101\r\n"
          "NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:=D0=9A=D0=BE=D0=BB=D0=BB=D0=B5=D0=B3=D0=B0="
          "0D=0AOffice 5\r\n")},
    {"a Cyrillic note: one line edited, the other keeps its letters",
     card(kIvanova + "NOTE:Коллега\\nМосква\r\n"),
     {{kNotes1, "Kollega", "Kollega, boss"}},
     card(kIvanova + "NOTE:Kollega\\, boss\\nМосква\r\n")},
    {"a Cyrillic note: a line added",
     card(kIvanova + "NOTE:Коллега\\nМосква\r\n"),
     {{kNotes1 + 2, "", "Office 5"}},
     card(kIvanova + "NOTE:Коллега\\nМосква\\nOffice 5\r\n")},
    {"a Cyrillic note: the middle line deleted, the last moved up",
     card(kIvanova + "NOTE:Коллега\\nМосква\\nОфис 5\r\n"),
     {{kNotes1 + 1, "", "Ofis 5"}, {kNotes1 + 2, "", ""}},
     card(kIvanova + "NOTE:Коллега\\nОфис 5\r\n")},
    {"a Cyrillic note: two lines swapped",
     card(kIvanova + "NOTE:Коллега\\nМосква\r\n"),
     {{kNotes1, "", "Moskva"}, {kNotes1 + 1, "", "Kollega"}},
     card(kIvanova + "NOTE:Москва\\nКоллега\r\n")},
    {"a Greek name untouched while the number changes",
     card("VERSION:3.0\r\nUID:gr\r\nN:Παπαδόπουλος;Νίκος;;;\r\nFN:Νίκος Παπαδόπουλος\r\n"
          "TEL;TYPE=cell:+30 210 1234567\r\n"),
     {{kPhone1, "1234567", "7654321"}},
     card("VERSION:3.0\r\nUID:gr\r\nN:Παπαδόπουλος;Νίκος;;;\r\nFN:Νίκος Παπαδόπουλος\r\n"
          "TEL;TYPE=cell:+30 210 7654321\r\n")},
    {"a Polish address, its postal code edited",
     card("VERSION:3.0\r\nUID:pl\r\nN:Nowak;Anna;;;\r\nFN:Anna Nowak\r\nTEL:+48 58 123 45 67\r\n"
          "ADR;TYPE=home:;;ul. Długa 5;Gdańsk;pomorskie;80-831;Polska\r\n"),
     {{kCityStateZip, "80-831", "80-834"}},
     card("VERSION:3.0\r\nUID:pl\r\nN:Nowak;Anna;;;\r\nFN:Anna Nowak\r\nTEL:+48 58 123 45 67\r\n"
          "ADR;TYPE=home:;;ul. Długa 5;Gdańsk;pomorskie;80-834;Polska\r\n")},
    {"a Polish address, its country edited",
     card("VERSION:3.0\r\nUID:pl\r\nN:Nowak;Anna;;;\r\nFN:Anna Nowak\r\nTEL:+48 58 123 45 67\r\n"
          "ADR;TYPE=home:;;ul. Długa 5;Gdańsk;pomorskie;80-831;Polska\r\n"),
     {{kCityStateZip, "Polska", "Poland"}},
     card("VERSION:3.0\r\nUID:pl\r\nN:Nowak;Anna;;;\r\nFN:Anna Nowak\r\nTEL:+48 58 123 45 67\r\n"
          "ADR;TYPE=home:;;ul. Długa 5;Gdańsk;pomorskie;80-831;Poland\r\n")},
    {"a note with more lines than fit: one edited, those past the Notes stay",
     card("VERSION:3.0\r\nUID:more\r\nN:Berg;Ann;;;\r\nFN:Ann Berg\r\nEMAIL:ann@example.com\r\n"
          "NOTE:one\\ntwo\\nthree\\nfour\\nfive\r\n"),
     {{kNotes1 + 2, "two", "TWO"}},
     card("VERSION:3.0\r\nUID:more\r\nN:Berg;Ann;;;\r\nFN:Ann Berg\r\nEMAIL:ann@example.com\r\n"
          "NOTE:one\\nTWO\\nthree\\nfour\\nfive\r\n")},
    {"the middle one of three e-mails edited, in its place",
     card("VERSION:3.0\r\nUID:mail\r\nN:Lee;Kim;;;\r\nFN:Kim "
          "Lee\r\nEMAIL;TYPE=home:kim@home.example\r\n"
          "EMAIL;TYPE=work:kim@work.example\r\nEMAIL:kim@club.example\r\n"),
     {{kNotes1 + 1, "work", "office"}},
     card("VERSION:3.0\r\nUID:mail\r\nN:Lee;Kim;;;\r\nFN:Kim "
          "Lee\r\nEMAIL;TYPE=home:kim@home.example\r\n"
          "EMAIL;TYPE=work:kim@office.example\r\nEMAIL:kim@club.example\r\n")},
    {"vCard 4.0: an address with its LABEL, the street edited",
     card("VERSION:4.0\r\nUID:label\r\nN:Roe;Rick;;;\r\nFN:Rick Roe\r\n"
          "ADR;TYPE=home;LABEL=\"1 Main St\\nSpringfield, IL 62701\":;;1 Main St;Springfield;"
          "IL;62701;\r\n"),
     {{kAddress, "1 Main", "9 Elm"}},
     card("VERSION:4.0\r\nUID:label\r\nN:Roe;Rick;;;\r\nFN:Rick Roe\r\n"
          "ADR;TYPE=home;LABEL=\"9 Elm St\\nSpringfield, IL 62701\":;;9 Elm St;Springfiel\r\n"
          " d;IL;62701;\r\n")},
};

class SyncRoundTrip : public InDirectory {
protected:
    int sync() {
        err_.str("");
        return sync_with_folder(kBook, err_);
    }
    std::string err() const { return err_.str(); }
    static Record only_record(const std::string& data_file) {
        RecordTable table;
        CategoryTable categories;
        allocate_record_table(table, 10);
        parse_data_file(data_file, table, categories);
        EXPECT_EQ(table.last, 0);
        return table.records[0];
    }
    std::ostringstream err_;
};

TEST_F(SyncRoundTrip, AnEditHereChangesOnlyItsPartOfTheCard) {
    // The cards written, for a CardDAV server to be shown (tests/interop).
    const char* keep = std::getenv("TELBINDER_WRITTEN_CARDS");
    int row = 0;
    for (const auto& t : kRoundTrips) {
        SCOPED_TRACE(t.what);
        fs::remove_all(kBook);
        fs::remove(kDataFileName);
        fs::remove(kSyncStateFileName);
        fs::create_directory(kBook);
        write_file(kBook + "/c.vcf", t.before);
        ASSERT_EQ(sync(), kConversionExact) << err();

        RecordTable table;
        CategoryTable categories;
        allocate_record_table(table, 10);
        parse_data_file(read_file(kDataFileName), table, categories);
        for (const auto& edit : t.edits) {
            std::string text = trim_right(field_text(table.records[0].fields[edit.field]));
            size_t at = text.find(edit.from);
            ASSERT_NE(at, std::string::npos) << edit.from << " in " << text;
            text = edit.from.empty() ? edit.to : text.replace(at, edit.from.size(), edit.to);
            set_field(table.records[0].fields[edit.field], text);
        }
        write_file(kDataFileName, data_file_bytes(table, categories));
        EXPECT_EQ(sync(), kConversionExact) << err();
        EXPECT_NE(err().find("changed there: "), std::string::npos) << err();
        std::string written = read_file(kBook + "/c.vcf");
        EXPECT_EQ(written, t.after);
        if (keep) write_file(std::string(keep) + "/" + std::to_string(++row) + ".vcf", written);

        // The card reads back as the record, and the next sync finds nothing to do.
        std::vector<std::string> report;
        RecordTable again;
        CategoryTable again_categories;
        allocate_record_table(again, 2);
        add_contacts(again, again_categories, {record_texts(read_vcards(written).front())}, "c",
                     report);
        EXPECT_EQ(again.records[0].fields, table.records[0].fields);
        EXPECT_EQ(sync(), kConversionExact) << err();
        EXPECT_EQ(err(), "telbinder: synced PH.DAT with book: nothing changed\n");
    }
}

}  // namespace

namespace {

const std::string kLongNote =
    "VERSION:3.0\r\nUID:long-2\r\nN:Doe;Jane;;;\r\nFN:Jane Doe\r\nTEL:555-0100\r\n"
    "NOTE:Gate code 4711 - ring twice - parcel to the neighbour at number 12\r\n";

// A line longer than its field, edited: the card keeps its end where the
// edit left the field's end as it was; else the end is lost, and said so.
TEST_F(SyncRoundTrip, AnEditedLongLineKeepsItsEndOrSaysItIsLost) {
    struct Case {
        const char* what;
        std::string edited;
        std::string note;  // the card's NOTE line after the sync
        int status;
        std::string report;
    } cases[] = {
        {"a word in the middle", "Gate code 4712 - ring twice - pa",
         "NOTE:Gate code 4712 - ring twice - parcel to the neighbour at number 12\r\n",
         kConversionExact, ""},
        {"the line shortened", "Gate code 4711", "NOTE:Gate code 4711\r\n", kConversionLossy,
         "telbinder: book/c.vcf (Doe, Jane): Notes1 \"rcel to the neighbour at number 12\" lost: "
         "the end of the card's longer text, edited\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(kBook);
        fs::remove(kDataFileName);
        fs::remove(kSyncStateFileName);
        fs::create_directory(kBook);
        write_file(kBook + "/c.vcf", card(kLongNote));
        ASSERT_EQ(sync(), kConversionExact) << err();
        RecordTable table;
        CategoryTable categories;
        allocate_record_table(table, 10);
        parse_data_file(read_file(kDataFileName), table, categories);
        set_field(table.records[0].fields[kNotes1], c.edited);
        write_file(kDataFileName, data_file_bytes(table, categories));
        EXPECT_EQ(sync(), c.status) << err();
        EXPECT_EQ(err().substr(0, c.report.size()), c.report);
        std::string expected = card(kLongNote);
        size_t at = expected.find("NOTE:");
        expected.replace(at, expected.find("END:") - at, c.note);
        std::string written = read_file(kBook + "/c.vcf");
        EXPECT_EQ(written, expected);
    }
}

class SyncAndEdit : public ProgramTest {};

// The phone's Cyrillic note, one line edited in the program's own editor:
// the other line keeps its letters on the phone.
TEST_F(SyncAndEdit, ANoteLineEditedInTheProgram) {
    std::filesystem::create_directory("v");
    write_file("v/m.vcf", card(kIvanova + "NOTE:Коллега\\nМосква\r\n"));
    std::ostringstream err;
    ASSERT_EQ(sync_with_folder("v", err), kConversionExact) << err.str();
    headless::key("\x05");  // Ctrl+E
    for (int field = kName; field < kNotes1; ++field)
        headless::key(keys::kEnter);
    headless::key(keys::kEnd);
    headless::type(", boss");
    headless::key(keys::kEsc);
    headless::key("\x18");  // Ctrl+X
    EXPECT_TRUE(run());
    err.str("");
    EXPECT_EQ(sync_with_folder("v", err), kConversionExact) << err.str();
    EXPECT_EQ(err.str(),
              "telbinder: synced PH.DAT with v: 1 changed there\n"
              "telbinder: changed there: Ivanova, Mariya\n");
    EXPECT_EQ(read_file("v/m.vcf"), card(kIvanova + "NOTE:Kollega\\, boss\\nМосква\r\n"));
}

}  // namespace
