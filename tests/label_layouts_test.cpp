/*
 * Checks how label layouts pass between the text of CARDX.LBL and a LabelLayoutTable. The reader
 * and writer tests work on strings: parse_label_layouts fills a table, label_layouts_bytes turns
 * it back into text, and slots or bytes are compared. The LabelLayoutFile tests write real files
 * and go through load_label_layouts, which is stricter, since it turns away texts that the parser
 * merely counts. The final test sends the shipped file through both directions and expects the
 * same bytes back.
 */
#include "print/label_layouts.h"

#include <array>
#include <string>

#include "core/text.h"
#include "platform/platform.h"
#include "tests/harness.h"

namespace {

using Values = std::array<int, kLabelValues>;

// The last value gets a closing ~ like the others, because the reader drops a value that lacks
// one. X with a first value of 1 gives X~1~0~0~0~0~0~0~0~0~ and CR LF.
std::string layout_line(const std::string& description, const Values& values) {
    std::string line = description;
    for (int v : values)
        line += "~" + std::to_string(v);
    return line + "~\r\n";
}

struct ReadCase {
    const char* what;
    std::string text;
    int count;
    std::string first_description;
    Values first_values;
};

TEST(LabelLayoutReader, Lines) {
    // In the number case 2.5 reads as 2 and 3.5 as 4, so halves go to the even neighbour; x and
    // the empty piece read as 0, and 7y as 7. Slots past the last value given stay 0.
    const ReadCase cases[] = {
        {"ten-character description, no spaces",
         "Ten chars!~0~2~6~42~3~0~1~0~0~\r\n",
         1,
         "Ten chars!",
         {0, 2, 6, 42, 3, 0, 1, 0, 0}},
        {"a value without a closing ~ is ignored",
         "Short~1~2\r\n",
         1,
         "Short",
         {1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"a line starting with ~ is skipped",
         "~skipped~1~2~\r\nKept~5~\r\n",
         1,
         "Kept",
         {5, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"empty lines and lines without ~ are skipped",
         "\r\nno marks here\r\n\r\nA~1~\r\n",
         1,
         "A",
         {1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"at most nine values",
         "Many~1~2~3~4~5~6~7~8~9~10~11~\r\n",
         1,
         "Many",
         {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"pieces read as numbers: spaces, signs, decimals, text",
         "Num~ 6~-3~2.5~3.5~x~7y~~\r\n",
         1,
         "Num",
         {6, -3, 2, 4, 0, 7, 0, 0, 0}},
        {"lone CR and lone LF end lines, a last line without an end counts",
         "One~1~\rTwo~2~\nThree~3~",
         3,
         "One",
         {1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"a description longer than 60 characters is cut",
         std::string(70, 'D') + "~4~\r\n",
         1,
         std::string(60, 'D'),
         {4, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"no layout at all", "nothing\r\n~1~\r\n", 0, "", {}},
    };
    for (const auto& c : cases) {
        LabelLayoutTable table;
        EXPECT_EQ(parse_label_layouts(c.text, table), c.count) << c.what;
        // last is an index, not a count: one layout gives 0, and a text with none gives -1.
        EXPECT_EQ(table.last, c.count - 1) << c.what;
        EXPECT_EQ(table.layouts[0].description, pad(c.first_description, 60)) << c.what;
        EXPECT_EQ(table.layouts[0].values, c.first_values) << c.what;
    }
}

TEST(LabelLayoutReader, TwentyTwoLayoutsKeepTheFirstTwentyOne) {
    std::string text;
    for (int i = 0; i < 22; ++i)
        text += layout_line("Layout " + std::to_string(i), {i, 0, 0, 0, 0, 0, 0, 0, 0});
    LabelLayoutTable table;
    // The result counts the layout that did not fit, while last stops at 20; the difference is how
    // a caller can tell that something was dropped.
    EXPECT_EQ(parse_label_layouts(text, table), 22);
    EXPECT_EQ(table.last, 20);
    EXPECT_EQ(table.layouts[20].description, pad("Layout 20", 60));
    EXPECT_EQ(table.layouts[20].values[0], 20);
}

TEST(LabelLayoutWriter, Bytes) {
    LabelLayoutTable table;
    // Values are written two characters wide, so they are held to -9 through 99: 150 and 100
    // become 99, -20 becomes -9, and -9 and 99 pass unchanged.
    table.layouts[0] = {pad("Ten chars!", 60), {0, 2, 6, 42, 3, 0, 1, 0, 0}};
    table.layouts[2] = {pad("Negative and clamped", 60), {-3, 150, -20, 99, -9, 100, 0, 0, 1}};
    // Layout 1 is blank and writes nothing.
    EXPECT_EQ(label_layouts_bytes(table),
              pad("Ten chars!", 60) + "~ 0~ 2~ 6~42~ 3~ 0~ 1~ 0~ 0~\r\n" +
                  pad("Negative and clamped", 60) + "~-3~99~-9~99~-9~99~ 0~ 0~ 1~\r\n");
    for (const char* line : {"Ten chars!~0~2~6~42~3~0~1~0~0~\r\n", "X~1~2~\r\n"}) {
        LabelLayoutTable read;
        parse_label_layouts(line, read);
        std::string written = label_layouts_bytes(read);
        // One layout makes one line: 60 characters of description, a ~, and nine times two
        // characters and a ~, 88 in all, plus CR LF.
        EXPECT_EQ(written.size(), static_cast<size_t>(kLabelLineWidth) + 2) << line;
        LabelLayoutTable again;
        parse_label_layouts(written, again);
        EXPECT_EQ(again.layouts[0].values, read.layouts[0].values) << line;
        EXPECT_EQ(again.layouts[0].description, read.layouts[0].description) << line;
    }
}

class LabelLayoutFile : public InDirectory {
protected:
    void SetUp() override {
        InDirectory::SetUp();
        std::filesystem::create_directories("install/bin");
        headless::set_program_folder((dir_ / "install/bin").string());
    }
};

TEST_F(LabelLayoutFile, LoadRefusesMissingEmptyAndTooLong) {
    LabelLayoutTable table;
    table.first_visible = 3;
    EXPECT_FALSE(load_label_layouts(table));
    EXPECT_EQ(table.first_visible, 3);
    write_file("CARDX.LBL", "no layouts\r\n");
    EXPECT_FALSE(load_label_layouts(table));
    std::string text;
    // Twenty-one layouts are the most a file may hold; a twenty-second makes the load fail instead
    // of being dropped as in the parser.
    for (int i = 0; i < 21; ++i)
        text += layout_line("L" + std::to_string(i), {});
    write_file("CARDX.LBL", text);
    EXPECT_TRUE(load_label_layouts(table));
    EXPECT_EQ(table.last, 20);
    write_file("CARDX.LBL", text + layout_line("one too many", {}));
    EXPECT_FALSE(load_label_layouts(table));
}

TEST_F(LabelLayoutFile, TheFolderCopyWinsOverTheShippedOne) {
    std::filesystem::create_directories("install/share/telbinder");
    write_file("install/share/telbinder/CARDX.LBL", "Shipped~1~\r\n");
    LabelLayoutTable table;
    // No copy stands in the current folder yet, so this load falls back to the shipped one; the
    // same call after the next write finds the folder's own.
    ASSERT_TRUE(load_label_layouts(table));
    EXPECT_EQ(table.layouts[0].description, pad("Shipped", 60));
    write_file("CARDX.LBL", "Own~2~\r\nSecond~3~\r\n");
    ASSERT_TRUE(load_label_layouts(table));
    EXPECT_EQ(table.layouts[0].description, pad("Own", 60));
    EXPECT_EQ(table.last, 1);
}

TEST_F(LabelLayoutFile, LoadClearsWhatAnEarlierFileLeft) {
    LabelLayoutTable table;
    write_file("CARDX.LBL", "A~1~\r\nB~2~\r\n");
    ASSERT_TRUE(load_label_layouts(table));
    write_file("CARDX.LBL", "C~3~\r\n");
    ASSERT_TRUE(load_label_layouts(table));
    EXPECT_EQ(table.last, 0);
    // A leftover B would come back on saving, since the writer skips a slot by its blank
    // description and not by last.
    EXPECT_EQ(table.layouts[1].description, std::string(60, ' '));
    EXPECT_EQ(table.layouts[1].values, Values{});
}

}  // namespace

namespace {

// The copy beside the test program is the one the build ships.
TEST(ShippedLabelLayouts, AreWrittenAsTheProgramWritesThem) {
    headless::reset();
    std::string path = platform::shipped_file_path(kLabelFileName);
    ASSERT_FALSE(path.empty());
    std::string bytes = platform::read_file(path);
    LabelLayoutTable table;
    int count = parse_label_layouts(bytes, table);
    EXPECT_GE(count, 5);
    EXPECT_LE(count, kLabelLayouts);
    // Equal bytes mean the shipped file already has padded descriptions and two-character values,
    // and has no line that the reader would skip.
    EXPECT_EQ(label_layouts_bytes(table), bytes);
}

}  // namespace
