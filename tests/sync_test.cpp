#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include "cards/contact.h"
#include "cards/contact_import.h"
#include "cards/vcard.h"
#include "convert/command_line_convert.h"
#include "convert/import_command.h"
#include "core/text.h"
#include "data/data_file.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "sync/sync_state.h"
#include "sync/vdir_sync.h"
#include "tests/failing_allocations.h"
#include "tests/harness.h"

namespace {

namespace fs = std::filesystem;

// A relative name, looked up in the test's own working directory; messages repeat it as given, as
// in book/text.vcf.
const std::string kBook = "book";

// Builds a version 3.0 card with CRLF line ends. N needs five parts, so Doe and Jane give
// "N:Doe;Jane;;;". The text in more goes in just before END:VCARD and must consist of whole lines
// with their own CRLF. Tests compare card files with this text byte by byte.
std::string card(const std::string& uid, const std::string& family, const std::string& given,
                 const std::string& phone, const std::string& more = "") {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nN:" + family + ";" + given +
           ";;;\r\nFN:" + given + " " + family + "\r\nTEL;TYPE=cell:" + phone + "\r\n" + more +
           "END:VCARD\r\n";
}

class Sync : public InDirectory {
protected:
    void SetUp() override {
        InDirectory::SetUp();
        fs::create_directory(kBook);
    }

    int sync() {
        err_.str("");
        return sync_with_folder(kBook, err_);
    }
    std::string err() const { return err_.str(); }
    // An empty folder, no sync state and no deleted cards: the next sync is
    // a first one.
    static void start_afresh() {
        fs::remove_all(kBook);
        fs::remove_all(kDeletedCardsFolder);
        fs::create_directory(kBook);
        fs::remove(kSyncStateFileName);
    }

    static void write_book(const std::vector<std::string>& lines) {
        write_file(kDataFileName, data_file({"uncategorized", "Family"}, lines));
    }
    // "Name/Phone1" of each record of PH.DAT, sorted.
    static std::vector<std::string> book_contacts() {
        RecordTable table;
        CategoryTable categories;
        allocate_record_table(table, 300);
        parse_data_file(read_file(kDataFileName), table, categories);
        std::vector<std::string> out;
        for (int p = 0; p <= table.last; ++p) {
            const Record& r = table.records[p];
            std::string name = trim_right(field_text(r.fields[kName]));
            if (!name.empty())
                out.push_back(name + "/" + trim_right(field_text(r.fields[kPhone1])));
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    static std::vector<std::string> card_files() {
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(kBook))
            files.push_back(entry.path().filename().string());
        std::sort(files.begin(), files.end());
        return files;
    }
    // "Name/Phone1" of each card as the import reads it, sorted.
    static std::vector<std::string> folder_contacts() {
        std::vector<std::string> out;
        for (const auto& file : card_files()) {
            for (const auto& contact : read_vcards(read_file(kBook + "/" + file))) {
                RecordTexts r = record_texts(contact);
                out.push_back(std::string(r.fields[kName]) + "/" + std::string(r.fields[kPhone1]));
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // The card file whose text holds `text`.
    static std::string card_with(const std::string& text) {
        for (const auto& file : card_files()) {
            if (read_file(kBook + "/" + file).find(text) != std::string::npos)
                return kBook + "/" + file;
        }
        return "";
    }
    static void edit_card(const std::string& text, const std::string& from, const std::string& to) {
        std::string path = card_with(text);
        ASSERT_FALSE(path.empty()) << text;
        std::string bytes = read_file(path);
        size_t at = bytes.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        write_file(path, bytes.replace(at, from.size(), to));
    }
    // Every file of the folder and PH.DAT with its bytes and time of change.
    static std::map<std::string, std::pair<std::string, long long>> snapshot() {
        std::map<std::string, std::pair<std::string, long long>> files;
        std::vector<std::string> names = {kDataFileName, kSyncStateFileName};
        for (const auto& f : card_files())
            names.push_back(kBook + "/" + f);
        for (const auto& name : names) {
            struct stat st {};
            ::stat(name.c_str(), &st);
            files[name] = {read_file(name), static_cast<long long>(st.st_mtim.tv_sec) * 1000000000 +
                                                st.st_mtim.tv_nsec};
        }
        return files;
    }

    std::ostringstream err_;
};

using Contacts = std::vector<std::string>;

// One row of the merge table: the phone book and the folder after a first
// sync of Doe, Jane (555-1000) and Roe, Rick (555-2000), a change on either
// side, and what both sides hold after the next sync.
struct MergeCase {
    const char* what;
    // The complete record list after the change, not just the record that differs.
    std::vector<std::string> book;  // PH.DAT's records after the change here
    std::function<void()> there;    // the change in the folder
    Contacts expected;              // on both sides
    const char* report;
};

// The change in the folder is called for each row, and calling an empty std::function would throw,
// so rows without such a change need this.
void nothing() {}

// A free function cannot reach the protected helpers of Sync, so it searches the folder itself. It
// finds the card by its N line, since the sync chose the file name. If the card or from is
// missing, find gives npos and replace throws, so a row cannot pass without its edit having been
// made. Binary mode keeps the CRLFs.
void edit_jane(const std::string& from, const std::string& to) {
    auto path = [] {
        for (const auto& e : fs::directory_iterator(kBook)) {
            std::ifstream in(e.path(), std::ios::binary);
            std::stringstream s;
            s << in.rdbuf();
            if (s.str().find("Doe;Jane") != std::string::npos) return e.path();
        }
        return fs::path();
    }();
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string bytes = s.str();
    bytes.replace(bytes.find(from), from.size(), to);
    std::ofstream(path, std::ios::binary) << bytes;
}

// Here too the card is found by its content and not by its file name.
void delete_jane() {
    for (const auto& e : fs::directory_iterator(kBook)) {
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        if (s.str().find("Doe;Jane") != std::string::npos) fs::remove(e.path());
    }
}

const std::string kJane = record_line("Doe, Jane", 0, "555-1000");
const std::string kRick = record_line("Roe, Rick", 0, "555-2000");

TEST_F(Sync, MergeTable) {
    const MergeCase cases[] = {
        {"unchanged",
         {kJane, kRick},
         nothing,
         {"Doe, Jane/555-1000", "Roe, Rick/555-2000"},
         "nothing changed"},
        {"changed here",
         {record_line("Doe, Jane", 0, "555-1001"), kRick},
         nothing,
         {"Doe, Jane/555-1001", "Roe, Rick/555-2000"},
         "1 changed there\ntelbinder: changed there: Doe, Jane\n"},
        {"changed there",
         {kJane, kRick},
         [] { edit_jane("555-1000", "555-1002"); },
         {"Doe, Jane/555-1002", "Roe, Rick/555-2000"},
         "1 changed here\ntelbinder: changed here: Doe, Jane\n"},
        {"deleted here",
         {kRick},
         nothing,
         {"Roe, Rick/555-2000"},
         "1 deleted there\ntelbinder: deleted there: Doe, Jane (its card is kept in "
         "PH.DEL/1994-12-21-15.04.05)\n"},
        {"deleted there",
         {kJane, kRick},
         delete_jane,
         {"Roe, Rick/555-2000"},
         "1 deleted here\ntelbinder: deleted here: Doe, Jane\n"},
        {"changed on both sides alike",
         {record_line("Doe, Jane", 0, "555-1003"), kRick},
         [] { edit_jane("555-1000", "555-1003"); },
         {"Doe, Jane/555-1003", "Roe, Rick/555-2000"},
         "nothing changed"},
        {"changed on both sides",
         {record_line("Doe, Jane", 0, "555-1004"), kRick},
         [] { edit_jane("555-1000", "555-1005"); },
         {"Doe, Jane/555-1004", "Doe, Jane/555-1005", "Roe, Rick/555-2000"},
         "1 conflict: Doe, Jane (both kept)"},
        {"changed here, deleted there",
         {record_line("Doe, Jane", 0, "555-1006"), kRick},
         delete_jane,
         {"Doe, Jane/555-1006", "Roe, Rick/555-2000"},
         "1 conflict: Doe, Jane (changed here, deleted there: kept)"},
        {"deleted here, changed there",
         {kRick},
         [] { edit_jane("555-1000", "555-1007"); },
         {"Doe, Jane/555-1007", "Roe, Rick/555-2000"},
         "1 conflict: Doe, Jane (deleted here, changed there: kept)"},
        {"deleted on both sides", {kRick}, delete_jane, {"Roe, Rick/555-2000"}, "nothing changed"},
        {"renamed here, paired by phone",
         {record_line("Doe-Smith, Jane", 0, "555-1000"), kRick},
         nothing,
         {"Doe-Smith, Jane/555-1000", "Roe, Rick/555-2000"},
         "1 changed there"},
        {"renamed there",
         {kJane, kRick},
         [] { edit_jane("N:Doe;Jane", "N:Dough;Jane"); },
         {"Dough, Jane/555-1000", "Roe, Rick/555-2000"},
         "1 changed here"},
        {"changed past pairing here: a deletion and an addition",
         {record_line("Poe, Edgar", 0, "555-3000"), kRick},
         nothing,
         {"Poe, Edgar/555-3000", "Roe, Rick/555-2000"},
         "1 added there, 1 deleted there"},
        {"added on both sides",
         {kJane, kRick, record_line("Moe, Max", 1, "555-4000")},
         [] {
             std::ofstream(kBook + "/new.vcf", std::ios::binary)
                 << card("new-1", "Vue", "Val", "555-5000");
         },
         {"Doe, Jane/555-1000", "Moe, Max/555-4000", "Roe, Rick/555-2000", "Vue, Val/555-5000"},
         "1 added here, 1 added there\ntelbinder: added here: Vue, Val\ntelbinder: added there: "
         "Moe, Max\n"},
        {"the same contact added on both sides",
         {kJane, kRick, record_line("Vue, Val", 0, "555-5000")},
         [] {
             std::ofstream(kBook + "/new.vcf", std::ios::binary)
                 << card("new-1", "Vue", "Val", "555-5000");
         },
         {"Doe, Jane/555-1000", "Roe, Rick/555-2000", "Vue, Val/555-5000"},
         "nothing changed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start_afresh();
        write_book({kJane, kRick});
        ASSERT_EQ(sync(), kConversionExact) << err();
        write_book(c.book);
        c.there();
        EXPECT_EQ(sync(), kConversionExact) << err();
        EXPECT_NE(err().find(c.report), std::string::npos) << err();
        EXPECT_EQ(book_contacts(), c.expected);
        EXPECT_EQ(folder_contacts(), c.expected);
        // Converged: the next sync finds nothing to do and writes nothing.
        auto before = snapshot();
        EXPECT_EQ(sync(), kConversionExact);
        EXPECT_EQ(err(), "telbinder: synced PH.DAT with book: nothing changed\n");
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(Sync, FirstSyncJoinsAlikeContactsAndDeletesNothing) {
    write_book({kJane, kRick});
    write_file(kBook + "/jane.vcf", card("jane-uid", "Doe", "Jane", "555-1000"));
    write_file(kBook + "/other.vcf", card("other-uid", "Lee", "Ann", "555-6000"));
    EXPECT_EQ(sync(), kConversionExact) << err();
    EXPECT_EQ(err(),
              "telbinder: synced PH.DAT with book: 1 added here, 1 added there\n"
              "telbinder: added here: Lee, Ann\n"
              "telbinder: added there: Roe, Rick\n");
    Contacts all = {"Doe, Jane/555-1000", "Lee, Ann/555-6000", "Roe, Rick/555-2000"};
    EXPECT_EQ(book_contacts(), all);
    EXPECT_EQ(folder_contacts(), all);
    // The card that was there stays as it was.
    EXPECT_EQ(read_file(kBook + "/jane.vcf"), card("jane-uid", "Doe", "Jane", "555-1000"));
}

TEST_F(Sync, AChangedRecordRewritesOnlyWhatItHoldsInItsCard) {
    const std::string more =
        "EMAIL;TYPE=home:jane@example.com\r\n"
        "BDAY:1980-04-01\r\n"
        "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQEASABIAAD/2wBDAP//////////////////////\r\n"
        " ////////////////////////////////////////////////////////////wgALCAABAAEBAREA\r\n"
        "ADR;TYPE=home:;;1 Main St;Springfield;IL;62701;USA\r\n"
        "ADR;TYPE=work:;;9 Work Rd;Chicago;IL;60601;USA\r\n"
        "X-SOCIAL:@jane\r\n";
    write_file(kBook + "/jane.vcf", card("jane-uid", "Doe", "Jane", "555-1000", more));
    // The card keeps what its record cannot hold: nothing is lost.
    ASSERT_EQ(sync(), kConversionExact) << err();
    EXPECT_EQ(err().find("not kept"), std::string::npos) << err();
    RecordTable table;
    CategoryTable categories;
    allocate_record_table(table, 10);
    parse_data_file(read_file(kDataFileName), table, categories);
    // Renamed and moved (paired by the phone), then given another number
    // (paired by the name).
    set_field(table.records[0].fields[kName], "Doe-Smith, Jane");
    set_field(table.records[0].fields[kAddress], "2 Main St");
    write_file(kDataFileName, data_file_bytes(table, categories));
    const std::string changed =
        "telbinder: synced PH.DAT with book: 1 changed there\n"
        "telbinder: changed there: Doe-Smith, Jane\n";
    EXPECT_EQ(sync(), kConversionExact) << err();
    EXPECT_EQ(err(), changed);
    set_field(table.records[0].fields[kPhone1], "555-1999");
    write_file(kDataFileName, data_file_bytes(table, categories));
    EXPECT_EQ(sync(), kConversionExact) << err();
    EXPECT_EQ(err(), changed);

    EXPECT_EQ(card_files(), std::vector<std::string>{"jane.vcf"});
    std::string expected = card("jane-uid", "Doe-Smith", "Jane", "555-1999", more);
    expected.replace(expected.find(";;1 Main St;"), 12, ";;2 Main St;");
    EXPECT_EQ(read_file(kBook + "/jane.vcf"), expected);
}

// A first sync of a phone's cards: what their records cannot hold (photos,
// birthdays, a country, a fifth e-mail, the Cyrillic letters) stays in the
// cards, so nothing is lost and nothing is reported as lost.
TEST_F(Sync, AFirstSyncOfRichCardsLosesNothing) {
    const std::string photo =
        "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQEASABIAAD/2wBDAP//////////////////////\r\n";
    write_file(kBook + "/a.vcf",
               card("a", "Doe", "Jane", "555-1000",
                    photo + "BDAY:1980-04-01\r\nADR:;;1 Rue de Rivoli;Paris;;75001;France\r\n"));
    std::string emails;
    for (int k = 1; k <= 5; ++k)
        emails += "EMAIL:e" + std::to_string(k) + "@example.com\r\n";
    write_file(kBook + "/b.vcf", card("b", "Roe", "Rick", "555-2000", emails + photo));
    write_file(kBook + "/c.vcf",
               card("c", "Иванова", "Мария", "+7 495 123-45-67",
                    "NOTE:Коллега\\nМосква\r\nBDAY:1990-01-01\r\nX-SOCIAL:@m\r\n"));
    EXPECT_EQ(sync(), kConversionExact);
    EXPECT_EQ(err(),
              "telbinder: synced PH.DAT with book: 3 added here\n"
              "telbinder: added here: Doe, Jane; Roe, Rick; Ivanova, Mariya\n");
}

// A card deleted by the sync is kept whole in the deleted cards' folder,
// from which the import brings it back as the record it was.
TEST_F(Sync, ADeletedCardIsKeptAndImportsBack) {
    const std::string photo =
        "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQEASABIAAD/2wBDAP//////////////////////\r\n"
        " ////////////////////////////////////////////////////////////wgALCAABAAEBAREA\r\n";
    const std::string jane =
        card("jane-uid", "Doe", "Jane", "555-1000", photo + "BDAY:1980-04-01\r\n");
    write_book({kRick});
    write_file(kBook + "/jane.vcf", jane);
    ASSERT_EQ(sync(), kConversionExact) << err();
    std::string synced = read_file(kDataFileName);
    write_book({kRick});
    EXPECT_EQ(sync(), kConversionExact) << err();
    const std::string kept = std::string(kDeletedCardsFolder) + "/1994-12-21-15.04.05";
    EXPECT_NE(err().find("deleted there: Doe, Jane (its card is kept in " + kept + ")"),
              std::string::npos)
        << err();
    EXPECT_FALSE(exists(kBook + "/jane.vcf"));
    EXPECT_EQ(read_file(kept + "/jane.vcf"), jane);

    std::istringstream in;
    std::ostringstream import_err;
    EXPECT_EQ(import_contact_files({kept + "/jane.vcf"}, in, import_err), kConversionLossy)
        << import_err.str();  // PH.DAT has no room for the photo and the birthday
    EXPECT_EQ(book_contacts(), (Contacts{"Doe, Jane/555-1000", "Roe, Rick/555-2000"}));
    RecordTable before, after;
    CategoryTable categories;
    allocate_record_table(before, 10);
    allocate_record_table(after, 10);
    parse_data_file(synced, before, categories);
    parse_data_file(read_file(kDataFileName), after, categories);
    auto jane_of = [](const RecordTable& table) {
        for (int p = 0; p <= table.last; ++p)
            if (field_text(table.records[p].fields[kName]).starts_with("Doe, Jane"))
                return table.records[p].fields;
        return Record{}.fields;
    };
    EXPECT_EQ(jane_of(after), jane_of(before));

    // A second deletion in the same second keeps its cards apart.
    write_file(kBook + "/jane.vcf", jane);
    ASSERT_EQ(sync(), kConversionExact) << err();
    write_book({kRick});
    EXPECT_EQ(sync(), kConversionExact) << err();
    EXPECT_EQ(read_file(kept + "-2/jane.vcf"), jane);
}

// The folder keeps the deleted cards of the last syncs that deleted any,
// never those of the sync just done, and nothing of the user's own.
TEST_F(Sync, TheDeletedCardsFolderStaysBounded) {
    write_book({kJane, kRick});
    ASSERT_EQ(sync(), kConversionExact) << err();
    fs::create_directories(std::string(kDeletedCardsFolder) + "/mine");
    write_file(std::string(kDeletedCardsFolder) + "/mine/a.vcf", "mine");
    for (int k = 0; k < 25; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "1990-01-01-00.00.%02d", k);
        fs::create_directories(std::string(kDeletedCardsFolder) + "/" + name);
        write_file(std::string(kDeletedCardsFolder) + "/" + name + "/x.vcf", "x");
    }
    write_book({kRick});
    EXPECT_EQ(sync(), kConversionExact) << err();
    std::vector<std::string> folders;
    for (const auto& entry : fs::directory_iterator(kDeletedCardsFolder))
        folders.push_back(entry.path().filename().string());
    std::sort(folders.begin(), folders.end());
    ASSERT_EQ(folders.size(), kKeptDeletions + 1);
    EXPECT_EQ(folders.front(), "1990-01-01-00.00.06");  // the six oldest went
    EXPECT_EQ(folders[folders.size() - 2], "1994-12-21-15.04.05");
    EXPECT_EQ(folders.back(), "mine");
    EXPECT_EQ(read_file(std::string(kDeletedCardsFolder) + "/mine/a.vcf"), "mine");
    EXPECT_TRUE(exists(std::string(kDeletedCardsFolder) + "/1994-12-21-15.04.05"));

    // A sync that deletes nothing leaves the last sync's cards.
    EXPECT_EQ(sync(), kConversionExact) << err();
    std::vector<std::string> again;
    for (const auto& entry : fs::directory_iterator(kDeletedCardsFolder))
        again.push_back(entry.path().filename().string());
    std::sort(again.begin(), again.end());
    EXPECT_EQ(again, folders);
}

// The report names the contacts of each change: twenty of them, then how
// many more; all with --verbose.
TEST_F(Sync, TheReportNamesTheChanges) {
    write_book(numbered_records(23, "Person"));
    for (bool verbose : {false, true}) {
        SCOPED_TRACE(verbose);
        start_afresh();
        err_.str("");
        ASSERT_EQ(sync_with_folder(kBook, err_, verbose), kConversionExact) << err();
        std::string names;
        for (int k = 0; k < (verbose ? 23 : 20); ++k)
            names += (k ? "; Person" : "Person") + std::to_string(k);
        EXPECT_EQ(err(),
                  "telbinder: synced PH.DAT with book: 23 added there\n"
                  "telbinder: added there: " +
                      names + (verbose ? "" : " and 3 more") + "\n");
    }
}

TEST_F(Sync, BadCardsAreLeftAloneAndTheRestGoesOn) {
    write_book({kRick});
    write_file(kBook + "/text.vcf", "not a card at all\r\n");
    write_file(kBook + "/two.vcf", card("a", "One", "A", "1") + card("b", "Two", "B", "2"));
    write_file(kBook + "/nouid.vcf",
               "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Nouid;Nora;;;\r\nTEL:555-7000\r\nEND:VCARD\r\n");
    // A UID with a group, or folded, is one all the same.
    write_file(kBook + "/grouped.vcf",
               "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Group;Gus;;;\r\nitem1.UID:g-1\r\nEND:VCARD\r\n");
    write_file(kBook + "/folded.vcf",
               "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Fold;Flo;;;\r\nU\r\n ID:f-1\r\nEND:VCARD\r\n");
    write_file(kBook + "/notes.txt", "a file of another kind\r\n");
    write_file("outside.vcf", card("out", "Out", "Side", "555-8000"));
    fs::create_symlink(fs::absolute("outside.vcf"), kBook + "/link.vcf");
    EXPECT_EQ(sync(), kConversionLossy);
    EXPECT_NE(err().find("book/text.vcf: not a vCard, left alone"), std::string::npos) << err();
    EXPECT_NE(err().find("book/two.vcf: holds 2 vCards where a card file holds one, left alone"),
              std::string::npos)
        << err();
    EXPECT_NE(err().find("book/nouid.vcf: a card without a UID, synced by its file name"),
              std::string::npos)
        << err();
    EXPECT_NE(err().find("book/link.vcf: not a regular file, left alone"), std::string::npos)
        << err();
    EXPECT_EQ(err().find("grouped.vcf: a card without a UID"), std::string::npos) << err();
    EXPECT_EQ(err().find("folded.vcf: a card without a UID"), std::string::npos) << err();
    EXPECT_NE(err().find("3 added here, 1 added there"), std::string::npos) << err();
    EXPECT_EQ(book_contacts(), (Contacts{"Fold, Flo/", "Group, Gus/", "Nouid, Nora/555-7000",
                                         "Roe, Rick/555-2000"}));

    // Deleting everything here leaves the files it could not read, and what
    // the link points to, as they were.
    write_book({});
    EXPECT_EQ(sync(), kConversionLossy) << err();
    EXPECT_NE(err().find("4 deleted there"), std::string::npos) << err();
    EXPECT_EQ(card_files(),
              (std::vector<std::string>{"link.vcf", "notes.txt", "text.vcf", "two.vcf"}));
    EXPECT_EQ(read_file("outside.vcf"), card("out", "Out", "Side", "555-8000"));
}

// The folder changes between the listing and the read: a card becomes
// something that is not a regular file just as the sync opens it. It is
// left alone like a link found by the listing: a FIFO nobody writes to does
// not hold the sync up, a link does not bring in what lies outside the
// folder, and the contact synced with the card is not taken as deleted.
TEST_F(Sync, ACardThatChangesKindAsItIsOpenedIsLeftAlone) {
    const struct {
        const char* what;
        std::function<void(const std::string&)> swap;
    } cases[] = {
        {"a FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"a link out of the folder",
         [](const std::string& path) { fs::create_symlink(fs::absolute("outside.vcf"), path); }},
        {"a folder", [](const std::string& path) { fs::create_directory(path); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start_afresh();
        headless::on_listed_file_open(nullptr);
        write_file("outside.vcf", card("out", "Outside", "Secret", "555-8000"));
        write_book({kJane, kRick});
        ASSERT_EQ(sync(), kConversionExact) << err();
        std::string jane = card_with("Doe;Jane");
        write_file(kBook + "/new.vcf", card("new-1", "Vue", "Val", "555-5000"));
        std::vector<std::string> swapped;
        headless::on_listed_file_open([&](const std::string& path) {
            if (path != jane && path != kBook + "/new.vcf") return;
            fs::remove(path);
            c.swap(path);
            swapped.push_back(path);
        });
        // A sync that waits for the FIFO's writer ends the test here rather
        // than hanging it.
        ::alarm(20);
        int status = sync();
        ::alarm(0);
        EXPECT_EQ(status, kConversionLossy) << err();
        EXPECT_EQ(swapped.size(), 2u);
        for (const auto& path : {jane, kBook + "/new.vcf"})
            EXPECT_NE(err().find(path + ": not a regular file, left alone"), std::string::npos)
                << err();
        EXPECT_EQ(book_contacts(), (Contacts{"Doe, Jane/555-1000", "Roe, Rick/555-2000"}));
        EXPECT_EQ(read_file("outside.vcf"), card("out", "Outside", "Secret", "555-8000"));
        // Jane's contact waits for her card to come back; Rick's is as it was.
        headless::on_listed_file_open(nullptr);
        fs::remove_all(jane);
        write_file(jane, card("jane-uid", "Doe", "Jane", "555-1001"));
        fs::remove_all(kBook + "/new.vcf");
        EXPECT_EQ(sync(), kConversionExact) << err();
        EXPECT_EQ(err(),
                  "telbinder: synced PH.DAT with book: 1 changed here\n"
                  "telbinder: changed here: Doe, Jane\n");
        EXPECT_EQ(book_contacts(), (Contacts{"Doe, Jane/555-1001", "Roe, Rick/555-2000"}));
    }
}

// A folder's path may hold any character, a line break too: PH.SYN keeps it
// so that the next sync knows the folder again.
TEST_F(Sync, AFolderWhosePathHoldsALineBreakIsKnownAgain) {
    const struct {
        std::string folder;
        std::string shown;  // in the report
    } cases[] = {{"v\nd", "v^Jd"}, {"back\\n\r\nslash\\", "back\\n^M^Jslash\\"}};
    for (const auto& [folder, shown] : cases) {
        SCOPED_TRACE(shown);
        fs::remove(kSyncStateFileName);
        fs::create_directory(folder);
        write_file(folder + "/jane.vcf", card("jane-uid", "Doe", "Jane", "555-1000"));
        write_book({kRick});
        std::ostringstream first, second;
        EXPECT_EQ(sync_with_folder(folder, first), kConversionExact) << first.str();
        EXPECT_EQ(first.str(),
                  "telbinder: synced PH.DAT with " + shown +
                      ": 1 added here, 1 added there\n"
                      "telbinder: added here: Doe, Jane\ntelbinder: added there: Roe, Rick\n");
        SyncState state;
        ASSERT_TRUE(parse_sync_state(read_file(kSyncStateFileName), state));
        EXPECT_EQ(state.folder, fs::canonical(folder).string());
        EXPECT_EQ(state.entries.size(), 2u);
        EXPECT_EQ(sync_with_folder(folder, second), kConversionExact) << second.str();
        EXPECT_EQ(second.str(), "telbinder: synced PH.DAT with " + shown + ": nothing changed\n");
        fs::remove_all(folder);
    }
}

// A card the user may not read is said to be so, not to be read only.
TEST_F(Sync, AnUnreadableCardIsLeftAloneInTheWordsOfReading) {
    fs::remove(kBook);
    std::optional<bool> held = as_unprivileged_user(dir_, [] {
        fs::create_directory(kBook);
        write_book({kJane});
        write_file(kBook + "/locked.vcf", card("locked", "Locked", "Lou", "555-3000"));
        fs::permissions(kBook + "/locked.vcf", fs::perms::none);
        std::ostringstream err;
        EXPECT_EQ(sync_with_folder(kBook, err), kConversionLossy);
        EXPECT_NE(err.str().find("cannot read book/locked.vcf: ACCESS DENIED, left alone"),
                  std::string::npos)
            << err.str();
        fs::permissions(kBook + "/locked.vcf", fs::perms::owner_read);
        EXPECT_EQ(read_file(kBook + "/locked.vcf"), card("locked", "Locked", "Lou", "555-3000"));
    });
    if (!held) GTEST_SKIP() << "cannot drop root's privileges here";
    EXPECT_TRUE(*held) << "expectations failed as an ordinary user (see above)";
}

TEST_F(Sync, RefusesWhatItCannotSyncSafely) {
    write_book({kJane});
    struct Refusal {
        const char* what;
        std::function<void()> make;
        const char* message;
    } refusals[] = {
        {"no folder", [] { fs::remove_all(kBook); },
         "telbinder: book: no such folder; nothing synced\n"},
        {"a file",
         [] {
             fs::remove_all(kBook);
             write_file(kBook, "x");
         },
         "telbinder: book: not a folder; nothing synced\n"},
        {"a damaged state",
         [] {
             fs::create_directory(kBook);
             write_file(kSyncStateFileName,
                        "TELBINDER SYNC 1\r\nFOLDER x\r\n0\x14../PH.DAT\x14\r\n");
         },
         "telbinder: PH.SYN is not a sync state this program wrote; nothing synced (remove it "
         "to sync afresh: a first sync deletes nothing)\n"},
        {"a state that is a folder",
         [] {
             fs::create_directory(kBook);
             fs::create_directory(kSyncStateFileName);
         },
         "telbinder: cannot read PH.SYN: FILE IS A FOLDER; nothing synced\n"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.what);
        fs::remove_all(kBook);
        fs::remove_all(kSyncStateFileName);
        r.make();
        std::string before = read_file(kDataFileName);
        EXPECT_EQ(sync(), kConversionRefused);
        EXPECT_EQ(err(), r.message);
        EXPECT_EQ(read_file(kDataFileName), before);
    }
}

TEST_F(Sync, AnEmptiedFolderDeletesNothing) {
    write_book({kJane, kRick});
    ASSERT_EQ(sync(), kConversionExact);
    // PH.SYN stays, so the two missing cards look like two deletions. One missing card does delete
    // its record, as the merge table shows, but a folder with none left stops the sync.
    fs::remove_all(kBook);
    fs::create_directory(kBook);
    std::string before = read_file(kDataFileName);
    EXPECT_EQ(sync(), kConversionRefused);
    EXPECT_NE(err().find("book holds no cards, though 2 were synced with it"), std::string::npos)
        << err();
    EXPECT_EQ(read_file(kDataFileName), before);
}

TEST_F(Sync, AFullPhoneBookBringsInWhatFitsAndDeletesNoCard) {
    headless::reset(kTestStart, 0);  // memory for the first 100 records only
    for (int k = 0; k < 101; ++k)
        write_file(kBook + "/c" + std::to_string(k) + ".vcf",
                   card("u" + std::to_string(k), "Person" + std::to_string(k), "P", "555"));
    EXPECT_EQ(sync(), kConversionLossy);
    EXPECT_NE(err().find("1 cards of book not brought in: the phone book is full at 100 records"),
              std::string::npos)
        << err();
    EXPECT_EQ(book_contacts().size(), 100u);
    EXPECT_EQ(sync(), kConversionLossy);
    EXPECT_EQ(card_files().size(), 101u);
    EXPECT_EQ(book_contacts().size(), 100u);
}

TEST_F(Sync, WaitsForTheRunningTelbinder) {
    write_book({kJane});
    int held = ::open(".", O_RDONLY | O_DIRECTORY);
    // A flock belongs to the open file description, so this one also blocks a second open of the
    // directory within the same process. The test can thus play the other running program itself.
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    std::istringstream in;
    std::ostringstream out, err;
    // Goes through run_conversion, which gives up at once instead of waiting for the lock. No card
    // and no PH.SYN may have been written by then.
    int status = run_conversion({ConversionKind::kSync, {kBook}}, in, out, err);
    ::close(held);
    EXPECT_EQ(status, kConversionRefused);
    EXPECT_NE(err.str().find("in use by another Telbinder"), std::string::npos) << err.str();
    EXPECT_TRUE(card_files().empty());
    EXPECT_FALSE(exists(kSyncStateFileName));
}

// What a sync killed while writing left behind is cleared away by the next
// one, which has the phone book to itself.
TEST_F(Sync, ClearsTheTemporaryFilesOfAKilledSync) {
    write_book({kJane});
    const std::string left[] = {"PH.SYN.tmp-a1B2c3", "PH.DAT.tmp-000000",
                                kBook + "/jane.vcf.tmp-Xy12Z9"};
    for (const auto& name : left)
        write_file(name, "half written");
    std::istringstream in;
    std::ostringstream out, err;
    EXPECT_EQ(run_conversion({ConversionKind::kSync, {kBook}}, in, out, err), kConversionExact)
        << err.str();
    for (const auto& name : left)
        EXPECT_FALSE(exists(name)) << name;
    EXPECT_EQ(folder_contacts(), Contacts{"Doe, Jane/555-1000"});
}

// A folder the user may not write in: nothing changes here either, and once
// it can be written the sync catches up.
TEST_F(Sync, AFolderThatCannotBeWrittenChangesNothing) {
    write_book({kJane, kRick});
    ASSERT_EQ(sync(), kConversionExact);
    write_book({record_line("Doe, Jane", 0, "555-1001"), kRick});
    edit_card("Roe;Rick", "555-2000", "555-2001");
    // The files become the ordinary user's, who is to run the sync.
    if (::geteuid() == 0) {
        for (const auto& entry : fs::recursive_directory_iterator("."))
            ASSERT_EQ(::chown(entry.path().c_str(), 65534, 65534), 0);
    }
    std::optional<bool> held = as_unprivileged_user(dir_, [&] {
        fs::permissions(kBook,
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        std::string book = read_file(kDataFileName), state = read_file(kSyncStateFileName);
        EXPECT_EQ(sync(), kConversionRefused);
        EXPECT_NE(err().find("cannot write the cards in book: "), std::string::npos) << err();
        EXPECT_EQ(read_file(kDataFileName), book);
        EXPECT_EQ(read_file(kSyncStateFileName), state);
        fs::permissions(kBook, fs::perms::owner_write, fs::perm_options::add);
        EXPECT_EQ(sync(), kConversionExact) << err();
        EXPECT_EQ(err(),
                  "telbinder: synced PH.DAT with book: 1 changed here, 1 changed there\n"
                  "telbinder: changed here: Roe, Rick\n"
                  "telbinder: changed there: Doe, Jane\n");
    });
    if (!held) GTEST_SKIP() << "cannot drop root's privileges here";
    EXPECT_TRUE(*held);
    EXPECT_EQ(book_contacts(), (Contacts{"Doe, Jane/555-1001", "Roe, Rick/555-2001"}));
    EXPECT_EQ(folder_contacts(), book_contacts());
}

TEST(SyncState, ReadsWhatItWritesAndRejectsPathsAsNames) {
    const std::string sep(1, '\x14');
    std::string key = "Doe, Jane" + sep + sep + sep + "555" + sep;
    for (int k = 0; k < 5; ++k)
        key += sep;
    key += "Family" + sep;
    for (const char* folder :
         {"/home/me/contacts", "/home/me/v\nd", "/a\\n\r", "/a\\nb", "\\", "\n", ""}) {
        SCOPED_TRACE(folder);
        SyncState state{folder, {{0x0123456789abcdefULL, "a.vcf", key}}};
        SyncState read;
        ASSERT_TRUE(parse_sync_state(sync_state_bytes(state), read));
        EXPECT_EQ(read.folder, state.folder);
        ASSERT_EQ(read.entries.size(), 1u);
        EXPECT_EQ(read.entries[0].card_hash, state.entries[0].card_hash);
        EXPECT_EQ(read.entries[0].file, "a.vcf");
        EXPECT_EQ(read.entries[0].record, state.entries[0].record);
    }
    // A path without a line break is written as it always was, and what
    // earlier runs wrote reads as it did.
    EXPECT_EQ(sync_state_bytes({"/a\\nb", {}}), "TELBINDER SYNC 1\r\nFOLDER /a\\nb\r\n");
    EXPECT_EQ(sync_state_bytes({"/v\nd\\", {}}),
              "TELBINDER SYNC 1\r\nESCAPED FOLDER /v\\nd\\\\\r\n");
    SyncState read;
    for (const char* bad : {"ESCAPED FOLDER /a\\", "ESCAPED FOLDER /a\\t", "FOLDERS /a"})
        EXPECT_FALSE(parse_sync_state("TELBINDER SYNC 1\r\n" + std::string(bad) + "\r\n", read))
            << bad;
    for (const char* name : {"../a.vcf", "sub/a.vcf", ".hidden.vcf", "a.txt", "a\r.vcf"})
        EXPECT_FALSE(usable_card_file_name(name)) << name;
}

// PH.SYN read a chunk at a time gives what its bytes give whole, with
// their size and hash: whatever its line ends, with lines and line ends
// split between two chunks (the first is 64 KiB), and a file that is no
// state. Asked for each contact's key, it keeps only the keys it is told
// to keep.
TEST(SyncState, ReadsAFileInPiecesAsItsBytesWhole) {
    const std::string sep(1, '\x14');
    std::string key;
    for (int k = 0; k < 10; ++k)
        key += "item" + std::to_string(k) + sep;
    auto state_bytes = [&](size_t folder_length) {
        SyncState state{"/" + std::string(folder_length, 'f'), {}};
        for (int k = 0; k < 1200; ++k)
            state.entries.push_back(
                {static_cast<uint64_t>(k) * 7919, std::to_string(k) + ".vcf", key});
        return sync_state_bytes(state);
    };
    // The folder's length that puts a CR last in the first chunk.
    size_t folder_length = 0;
    while (state_bytes(folder_length)[65535] != '\r')
        ++folder_length;
    std::string crlf = state_bytes(folder_length);
    auto ends = [&](std::string_view end) {
        std::string out;
        for (size_t k = 0; k < crlf.size(); ++k)
            if (crlf.compare(k, 2, "\r\n") == 0) {
                out += end;
                ++k;
            } else {
                out += crlf[k];
            }
        return out;
    };
    std::string duplicate = crlf + "0000000000000000" + sep + "0.vcf" + sep + key + "\r\n";
    std::string path = (std::filesystem::temp_directory_path() /
                        ("sync_state_pieces_" + std::to_string(::getpid())))
                           .string();
    for (const std::string& bytes : {crlf, ends("\n"), ends("\r"), crlf + "no state line",
                                     duplicate, std::string("TELBINDER"), std::string()}) {
        SCOPED_TRACE(bytes.size());
        platform::replace_file(path, bytes);
        SyncState whole, pieces;
        size_t size = 0;
        uint64_t hash = 0;
        bool parsed = parse_sync_state(bytes, whole);
        EXPECT_EQ(read_sync_state(path, pieces, size, hash), parsed);
        if (!parsed) continue;
        EXPECT_EQ(size, bytes.size());
        EXPECT_EQ(hash, card_hash(bytes));
        EXPECT_EQ(pieces.folder, whole.folder);
        ASSERT_EQ(pieces.entries.size(), whole.entries.size());
        EXPECT_EQ(pieces.entries.size(), 1200u);
        for (size_t e = 0; e < whole.entries.size(); ++e) {
            EXPECT_EQ(pieces.entries[e].card_hash, whole.entries[e].card_hash);
            EXPECT_EQ(pieces.entries[e].file, whole.entries[e].file);
            EXPECT_EQ(pieces.entries[e].record, whole.entries[e].record);
        }
        SyncState every_third;
        size_t asked = 0;
        auto keep_key = [&](size_t e, std::string_view key) {
            EXPECT_EQ(e, asked++);
            EXPECT_EQ(key, whole.entries[e].record) << e;
            return e % 3 == 0;
        };
        ASSERT_TRUE(read_sync_state(path, every_third, size, hash, keep_key));
        EXPECT_EQ(asked, whole.entries.size());
        ASSERT_EQ(every_third.entries.size(), whole.entries.size());
        for (size_t e = 0; e < whole.entries.size(); ++e) {
            EXPECT_EQ(every_third.entries[e].file, whole.entries[e].file);
            EXPECT_EQ(every_third.entries[e].record, e % 3 == 0 ? whole.entries[e].record : "");
        }
    }
    std::filesystem::remove(path);
}

}  // namespace

// Another program edits Jane's card while the sync runs: when the merge
// reads it again to write over or delete it, or at the moment of the
// rename or deletion. The card keeps that edit, the rest of the sync goes
// on, and the next sync takes the card as changed there.
TEST_F(Sync, ACardChangedWhileTheSyncRunsIsLeftAloneAndSyncedNext) {
    const struct {
        const char* what;
        std::vector<std::string> book;  // Rick changed here in every case
        int at_open;                    // of Jane's card, the first is the listing's
        const char* next;               // the next sync's report
        Contacts expected;
    } cases[] = {
        {"written over, read again",
         {record_line("Doe, Jane", 0, "555-1001")},
         2,
         "1 conflict: Doe, Jane (both kept)",
         {"Doe, Jane/555-1001", "Doe, Jane/555-1009", "Roe, Rick/555-2001"}},
        {"written over, renamed",
         {record_line("Doe, Jane", 0, "555-1001")},
         3,
         "1 conflict: Doe, Jane (both kept)",
         {"Doe, Jane/555-1001", "Doe, Jane/555-1009", "Roe, Rick/555-2001"}},
        {"deleted, read again",
         {},
         2,
         "1 conflict: Doe, Jane (deleted here, changed there: kept)",
         {"Doe, Jane/555-1009", "Roe, Rick/555-2001"}},
        {"deleted, deleted",
         {},
         3,
         "1 conflict: Doe, Jane (deleted here, changed there: kept)",
         {"Doe, Jane/555-1009", "Roe, Rick/555-2001"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start_afresh();
        write_book({kJane, kRick});
        ASSERT_EQ(sync(), kConversionExact) << err();
        std::vector<std::string> book = c.book;
        book.push_back(record_line("Roe, Rick", 0, "555-2001"));
        write_book(book);
        std::string jane = card_with("Doe;Jane");
        std::string edited = card("jane-uid", "Doe", "Jane", "555-1009");
        int opens = 0;
        headless::on_listed_file_open([&](const std::string& path) {
            if (path == jane && ++opens == c.at_open) write_file(jane, edited);
        });
        EXPECT_EQ(sync(), kConversionLossy);
        headless::on_listed_file_open(nullptr);
        EXPECT_EQ(opens, c.at_open);
        EXPECT_EQ(read_file(jane), edited);
        EXPECT_NE(
            err().find(jane + " (Doe, Jane): changed by another program while the sync ran, left "
                              "alone; the next sync takes it"),
            std::string::npos)
            << err();
        EXPECT_NE(err().find("changed there: Roe, Rick"), std::string::npos) << err();
        EXPECT_EQ(err().find("Doe, Jane (its card"), std::string::npos) << err();
        if (fs::exists(kDeletedCardsFolder)) {
            for (const auto& kept : fs::recursive_directory_iterator(kDeletedCardsFolder))
                EXPECT_FALSE(kept.is_regular_file()) << kept.path();
        }
        EXPECT_EQ(sync(), kConversionExact) << err();
        EXPECT_NE(err().find(c.next), std::string::npos) << err();
        EXPECT_EQ(book_contacts(), c.expected);
        EXPECT_EQ(folder_contacts(), c.expected);
    }
}

// The report of a sync that runs out of memory, into room of its own.
class FixedReport : public std::streambuf {
public:
    FixedReport() { setp(text_, text_ + sizeof text_); }
    std::string text() const { return std::string(pbase(), pptr()); }
    void clear() { setp(text_, text_ + sizeof text_); }

private:
    char text_[4096];
};

// Every allocation of a sync with changes on both sides made to fail in
// turn, and all after it: before the write, every file is as it was and
// the sync says so; once the write has begun, the next sync finishes it.
TEST_F(Sync, RunningOutOfMemoryAnywhereLeavesNoHalfSync) {
    const std::string ted = record_line("Tee, Ted", 0, "555-3000");
    write_book({kJane, kRick, ted});
    ASSERT_EQ(sync(), kConversionExact) << err();
    write_book(
        {record_line("Doe, Jane", 0, "555-1001"), kRick, record_line("New, Nora", 0, "555-4000")});
    edit_card("Roe;Rick", "555-2000", "555-2001");
    write_file(kBook + "/vue.vcf", card("vue-uid", "Vue", "Val", "555-5000"));
    auto files = snapshot();
    auto restore = [&] {
        fs::remove_all(kBook);
        fs::remove_all(kDeletedCardsFolder);
        fs::create_directory(kBook);
        for (const auto& [name, file] : files)
            write_file(name, file.first);
    };
    auto bytes_now = [&] {
        std::map<std::string, std::string> now;
        for (const auto& [name, file] : snapshot())
            now[name] = file.first;
        return now;
    };
    std::map<std::string, std::string> before = bytes_now();
    FixedReport report;
    std::ostream out(&report);
    size_t asked;
    {
        FailingAllocations counting(1, SIZE_MAX);
        ASSERT_EQ(sync_with_folder(kBook, out), kConversionExact) << report.text();
        asked = FailingAllocations::asked();
    }
    const Contacts expected = book_contacts();
    ASSERT_EQ(expected, (Contacts{"Doe, Jane/555-1001", "New, Nora/555-4000", "Roe, Rick/555-2001",
                                  "Vue, Val/555-5000"}));
    int refused = 0, finished_next = 0;
    for (size_t allowed = 0; allowed < asked; allowed += 1 + asked / 1500) {
        SCOPED_TRACE(allowed);
        restore();
        report.clear();
        int status;
        {
            FailingAllocations out_of_memory(1, allowed);
            status = sync_with_folder(kBook, out);
        }
        if (report.text() == "telbinder: not enough memory for the sync; nothing changed\n") {
            ++refused;
            EXPECT_EQ(status, kConversionRefused);
            EXPECT_EQ(bytes_now(), before);
            EXPECT_FALSE(fs::exists(kDeletedCardsFolder)) << report.text();
            continue;
        }
        ++finished_next;
        EXPECT_NE(sync(), kConversionRefused) << err();
        EXPECT_EQ(book_contacts(), expected) << report.text();
        EXPECT_EQ(folder_contacts(), expected) << report.text();
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(finished_next, 0);
}
