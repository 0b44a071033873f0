// The exported table read back by real dBASE readers: the Python library
// dbfread (Debian python3-dbfread) and GDAL's ogrinfo (gdal-bin). Each test
// is skipped, saying why, when its reader is not installed.
#include <sys/wait.h>

#include <cstdio>
#include <sstream>

#include "core/text.h"
#include "platform/cp437.h"
#include "tests/export_fixture.h"

namespace {

// Exit status of a command that found no reader.
constexpr int kNoReader = 77;

struct CommandResult {
    int status = -1;
    std::string output;
};

// Runs the command through the shell and collects its standard output. status keeps -1 when popen
// fails and is -1 again when a signal ended the child, so a test that expects 0 fails in both
// cases and neither looks like kNoReader.
CommandResult run_command(const std::string& command) {
    CommandResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    // Read to the end before pclose: closing early would lose output and could end a child that is
    // still writing with SIGPIPE.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        result.output.append(buffer, n);
    int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Prints the column names, then each record's values, tab-separated, then
// the record count of the header.
constexpr char kReadWithDbfread[] = R"(import sys
import dbfread
table = dbfread.DBF(sys.argv[1], encoding='cp437', char_decode_errors='strict')
print('\t'.join(f.name for f in table.fields))
print('\t'.join(f.type + str(f.length) for f in table.fields))
for record in table:
    print('\t'.join(record.values()))
print('records', len(table), 'deleted', len(table.deleted))
)";

// An empty part between two separators is kept, but nothing is added after a final separator:
// "a\t\tb" gives three parts and "a\t" gives one. The closing newline of an output thus adds no
// extra line, while a record with an empty last column would come out one value short.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    return parts;
}

class DbaseInterop : public ExportProgramTest {
protected:
    // A record of every category; accented names from code page 437; full
    // 32-character fields; leading spaces.
    void SetUp() override {
        ExportProgramTest::SetUp();
        const char* categories[] = {"",       "Café",    "Größe",  "Niño",
                                    "Ärzte",  "Ölmühle", "Garçon", "Señor",
                                    "Éclair", "Ünal",    "Ça va",  "Ålesund",
                                    "Straße", "Zürich",  "Æther",  "ÉÄÅÆÇÑÖÜ éäåæçñö"};
        // Converted before storing, so that lengths count code page 437 characters: an accented
        // letter takes two bytes in UTF-8 but one here.
        for (const char* c : categories)
            category_names_.push_back(platform::utf8_to_cp437(c));
        for (int i = 0; i < 16; ++i) {
            BookRecord r;
            r.category = i;
            // 31 characters after conversion plus one letter, A to P, fill the 32 exactly and make
            // each name different.
            r.fields[0] = platform::utf8_to_cp437("Müller-Lüdenscheidt, Dr. Jürgen") +
                          static_cast<char>('A' + i);
            r.fields[1] = platform::utf8_to_cp437("Rue de la Paix 12, façade côté");
            r.fields[2] = platform::utf8_to_cp437("Málaga, MA 29001");
            r.fields[3] = "+55 11 5555-" + std::to_string(1000 + i);
            r.fields[4] = std::string(32, '9');
            r.fields[5] = platform::utf8_to_cp437("   indented, ½ price, 25¢ ±5°");
            // i % 10 keeps the number to one digit, so the length stays 31 + 1 = 32 for records 10
            // to 15 too.
            r.fields[6] = std::string(31, 'x') + std::to_string(i % 10);
            r.fields[7] = platform::utf8_to_cp437("Ññ Çç Ææ ßµ ¿¡ «»");
            r.fields[8] = i % 2 ? "" : "last line";
            book_.push_back(r);
        }
        // The book and the queued keys must be ready before run(). A failed ASSERT here keeps the
        // test body from reading a table that was not written.
        write_book(book_, category_names_);
        choose_export();
        headless::type("\r");
        ASSERT_FALSE(run());
        ASSERT_TRUE(exists("CARDX.DBF"));
    }

    // The value a reader gives for column `c` of record `r`: the stored
    // characters as Unicode, trailing spaces dropped.
    std::string expected_value(int r, int c) const {
        const std::string& raw = c < 9 ? book_[r].fields[c] : category_names_[book_[r].category];
        std::string value = trim_right(pad(raw, 32));
        // The empty name of category 0 is exported as a word of its own, which also keeps the last
        // column from being empty for split().
        if (c == 9 && book_[r].category == 0) value = "uncategorized";
        return platform::cp437_to_utf8(value);
    }

    std::vector<BookRecord> book_;
    std::vector<std::string> category_names_;
};

TEST_F(DbaseInterop, DbfreadReadsEveryValue) {
    write_file("read_dbf.py", kReadWithDbfread);
    // The interpreter first on the path may lack a package installed for the system's own one, so
    // both are tried. exec replaces the shell, which makes the reader's exit status the command's;
    // exit 77 is reached only when neither imports dbfread. The fixed output encoding keeps
    // accented text independent of the locale.
    CommandResult read = run_command(
        "for p in python3 /usr/bin/python3; do"
        "  if \"$p\" -c 'import dbfread' 2>/dev/null; then"
        "    PYTHONIOENCODING=utf-8 exec \"$p\" read_dbf.py CARDX.DBF;"
        "  fi; "
        "done; exit 77");
    if (read.status == kNoReader) GTEST_SKIP() << "python3-dbfread is not installed";
    ASSERT_EQ(read.status, 0) << read.output;
    std::vector<std::string> lines = split(read.output, '\n');
    ASSERT_EQ(lines.size(), 2u + 16 + 1) << read.output;
    EXPECT_EQ(lines[0],
              "Name.......\tAddress....\tCity/St/Zip\tPhone1.....\tPhone2.....\tNotes1.....\t"
              "Notes2.....\tNotes3.....\tNotes4.....\tCategory...");
    EXPECT_EQ(lines[1], "C32\tC32\tC32\tC32\tC32\tC32\tC32\tC32\tC32\tC32");
    for (int r = 0; r < 16; ++r) {
        std::vector<std::string> values = split(lines[2 + r], '\t');
        ASSERT_EQ(values.size(), 10u) << "record " << r;
        for (int c = 0; c < 10; ++c)
            EXPECT_EQ(values[c], expected_value(r, c)) << "record " << r << ", column " << c;
    }
    EXPECT_EQ(lines.back(), "records 16 deleted 0");
}

TEST_F(DbaseInterop, OgrinfoListsTenFieldsAndTheRecordCount) {
    CommandResult info =
        run_command("command -v ogrinfo >/dev/null || exit 77; ogrinfo -ro -al -so CARDX.DBF 2>&1");
    if (info.status == kNoReader) GTEST_SKIP() << "ogrinfo (gdal-bin) is not installed";
    ASSERT_EQ(info.status, 0) << info.output;
    EXPECT_NE(info.output.find("Feature Count: 16"), std::string::npos) << info.output;
    int text_fields = 0;
    // The comparison adds 1 for a line that holds the type and 0 otherwise.
    for (const auto& line : split(info.output, '\n'))
        text_fields += line.find(": String (32.0)") != std::string::npos;
    EXPECT_EQ(text_fields, 10) << info.output;
    EXPECT_NE(info.output.find("City/St/Zip: String (32.0)"), std::string::npos) << info.output;
}

}  // namespace
