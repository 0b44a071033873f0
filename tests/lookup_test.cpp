#include <sstream>

#include "convert/phone_book_lookup.h"
#include "tests/harness.h"

namespace {

const std::string kSep(1, '\x14');

// A PH.DAT record line with Name, Phone 1, Phone 2 and the four Notes.
std::string line(const std::string& name, const std::string& phone1, const std::string& phone2,
                 const std::array<std::string, 4>& notes, int category = 0) {
    return "$" + kSep + name + kSep + kSep + kSep + kSep + kSep + kSep + kSep + phone1 + kSep +
           phone2 + kSep + notes[0] + kSep + notes[1] + kSep + notes[2] + kSep + notes[3] + kSep +
           std::to_string(category) + kSep + std::string(7, '\x14') + "\r\n";
}

class Lookup : public InDirectory {
protected:
    void SetUp() override {
        InDirectory::SetUp();
        // "Müller, Jürgen" and the category "Büro" in code page 437.
        write_file(
            "PH.DAT",
            data_file(
                {"uncategorized", "Friends", "B\x81ro"},
                {line("M\x81ller, J\x81rgen", "555-0100", "",
                      {"jm@example.de", "Work: j.m@work.de, see you", "", ""}, 2),
                 line("Doe, Jane", "555-0199", "+1 312 555 0198", {"Met in Munich", "", "", ""}, 1),
                 line("ACME INC.", "555-0000", "", {"<sales@acme.example>", "", "", ""})}));
    }
    int query(const std::string& text) {
        out_.str("");
        err_.str("");
        return query_phone_book(text, out_, err_);
    }
    int list(const std::string& text, ListFormat format = ListFormat::kAligned) {
        out_.str("");
        err_.str("");
        return list_phone_book(text, format, out_, err_);
    }
    std::ostringstream out_, err_;
};

TEST_F(Lookup, QueryPrintsEveryAddressOfTheMatchingRecords) {
    struct Case {
        const char* text;
        int status;
        std::string output;
    };
    const Case cases[] = {
        // Case and accents ignored, in the Name, the Notes and the category.
        {"jurgen", 0,
         "Telbinder: 2 addresses\n"
         "jm@example.de\tJürgen Müller\tBüro\n"
         "j.m@work.de\tJürgen Müller\tBüro\n"},
        {"MULLER", 0,
         "Telbinder: 2 addresses\n"
         "jm@example.de\tJürgen Müller\tBüro\n"
         "j.m@work.de\tJürgen Müller\tBüro\n"},
        {"buro", 0,
         "Telbinder: 2 addresses\n"
         "jm@example.de\tJürgen Müller\tBüro\n"
         "j.m@work.de\tJürgen Müller\tBüro\n"},
        {"WORK.DE", 0,
         "Telbinder: 2 addresses\n"
         "jm@example.de\tJürgen Müller\tBüro\n"
         "j.m@work.de\tJürgen Müller\tBüro\n"},
        // A firm's name stays as written; an address in angle brackets.
        {"acme", 0, "Telbinder: 1 address\nsales@acme.example\tACME INC.\t\n"},
        // A match without an address, and no match at all.
        {"munich", 1, "Telbinder: 0 addresses\n"},
        {"nobody", 1, "Telbinder: 0 addresses\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(query(c.text), c.status);
        EXPECT_EQ(out_.str(), c.output);
        EXPECT_EQ(err_.str(), "");
    }
}

TEST_F(Lookup, ListAlignsTheMatchingRecordsInThePhoneBooksOrder) {
    EXPECT_EQ(list(""), 0);
    EXPECT_EQ(out_.str(),
              "Müller, Jürgen  555-0100                   Büro\n"
              "Doe, Jane       555-0199  +1 312 555 0198  Friends\n"
              "ACME INC.       555-0000\n");
    EXPECT_EQ(list("jane", ListFormat::kTabSeparated), 0);
    EXPECT_EQ(out_.str(), "Doe, Jane\t555-0199\t+1 312 555 0198\tFriends\n");
    EXPECT_EQ(list("nobody"), 1);
    EXPECT_EQ(out_.str(), "");
}

TEST_F(Lookup, WithoutAPhoneBookNothingIsFoundAndNothingWritten) {
    std::filesystem::remove("PH.DAT");
    EXPECT_EQ(list(""), 1);
    EXPECT_EQ(query("a"), 1);
    EXPECT_FALSE(exists("PH.DAT"));
}

TEST_F(Lookup, AnUnreadablePhoneBookIsSaid) {
    std::filesystem::remove("PH.DAT");
    std::filesystem::create_directory("PH.DAT");
    EXPECT_EQ(list(""), 2);
    EXPECT_NE(err_.str().find("cannot read PH.DAT"), std::string::npos) << err_.str();
}

}  // namespace
