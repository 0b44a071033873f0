#include <cstdint>
#include <utility>

#include "data/data_file.h"
#include "data/records.h"
#include "platform/platform.h"
#include "tests/harness.h"

namespace {

bool is_empty(const Record& r) {
    for (const Field& f : r.fields) {
        if (f != blank_field()) return false;
    }
    return r.category == 0;
}

Record named(const std::string& name, int category) {
    Record r;
    set_field(r.fields[kName], name);
    set_field(r.fields[kNotes4], "note of " + name);
    r.category = static_cast<int16_t>(category);
    return r;
}

TEST(RecordTable, FullCapacityIsReservedButNoPositionIsReachedUntilUsed) {
    RecordTable t;
    size_record_table(t, 1LL << 40);
    ASSERT_EQ(t.highest, kMaxHighest - 17);
    EXPECT_EQ(t.records.size(), static_cast<size_t>(t.highest) + 2);
    EXPECT_EQ(t.work_text.size(), t.records.size());
    EXPECT_EQ(t.records.reached() + t.work_integer.reached() + t.work_text.reached(), 0u);
    const RecordTable& seen = t;
    for (int p : {0, 1, 1000, t.highest, t.highest + 1}) {
        EXPECT_TRUE(is_empty(seen.records[p])) << p;
        EXPECT_EQ(seen.records[p].selection, 0) << p;
        EXPECT_EQ(seen.work_integer[p], 0) << p;
        EXPECT_EQ(seen.work_text[p], "") << p;
    }
    EXPECT_EQ(t.records.reached(), 0u);
    // Writing a position reaches it and every one before it, all empty.
    t.records[4].category = 3;
    EXPECT_EQ(t.records.reached(), 5u);
    for (int p = 0; p < 4; ++p)
        EXPECT_TRUE(is_empty(t.records[p])) << p;
    EXPECT_EQ(seen.records[4].category, 3);
}

// A block large enough for the kernel's large pages is placed on one's
// boundary by mapping more and trimming it: every byte of it reads as zero
// and can be written, before and after expect_use() for it, and the
// trimmed mapping gives it back whole.
TEST(RecordTable, LargeBlocksAreWholeOnALargePageBoundary) {
    constexpr size_t kLargePage = 2 << 20;
    for (size_t bytes :
         {size_t{4 << 20}, size_t{(4 << 20) + 1}, size_t{9'563'292}, size_t{(8 << 20) - 4096}}) {
        auto* block = static_cast<unsigned char*>(platform::reserve_zeroed(bytes));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % kLargePage, 0u) << bytes;
        EXPECT_EQ(block[0] | block[bytes / 2] | block[bytes - 1], 0) << bytes;
        block[bytes - 1] = 1;
        platform::expect_use(block, bytes);
        for (size_t at = 0; at < bytes - 1; at += 4096)
            block[at] = 2;
        EXPECT_EQ(block[bytes - 1], 1) << bytes;
        platform::release_reserved(block, bytes);
    }
}

TEST(RecordTable, CopiesAreWholeAndIndependent) {
    RecordTable t;
    allocate_record_table(t, 99);
    t.records[0] = named("Doe, Jane", 2);
    t.records[1] = named("Roe, Rick", 5);
    t.work_text[1] = "key";
    RecordTable copy = t;
    t.records[0] = named("Changed", 1);
    EXPECT_EQ(copy.records[0].fields, named("Doe, Jane", 2).fields);
    EXPECT_EQ(copy.records[1].category, 5);
    EXPECT_EQ(copy.work_text[1], "key");
    EXPECT_TRUE(is_empty(std::as_const(copy).records[2]));
    RecordTable moved = std::move(copy);
    EXPECT_EQ(moved.records[1].fields, named("Roe, Rick", 5).fields);
    EXPECT_EQ(moved.records.size(), 101u);
}

class RecordTableInDirectory : public InDirectory {};

// Positions once used and then left behind by a delete or a smaller load
// read as empty again, and nothing beyond them is touched.
TEST_F(RecordTableInDirectory, PositionsLeftBehindAreEmptyAgain) {
    struct Case {
        const char* what;
        void (*shrink)();
        int last;
    };
    const Case cases[] = {
        {"compact after two deletes",
         [] {
             set_field(app.table.records[1].fields[kName], "");
             set_field(app.table.records[3].fields[kName], "");
             compact_table(app.table);
         },
         2},
        {"load of a shorter file",
         [] {
             write_file("PH.DAT", data_file({}, numbered_records(2)));
             load_data();
         },
         1},
    };
    for (const Case& c : cases) {
        app = AppState{};
        app.data_file_name = kDataFileName;
        allocate_record_table(app.table, 999);
        for (int p = 0; p < 5; ++p)
            app.table.records[p] = named("N" + std::to_string(p), p + 1);
        app.table.last = 4;
        c.shrink();
        const RecordTable& t = app.table;
        EXPECT_EQ(t.last, c.last) << c.what;
        EXPECT_EQ(t.records.reached(), 5u) << c.what;
        for (int p = c.last + 1; p <= t.highest + 1; ++p)
            ASSERT_TRUE(is_empty(t.records[p])) << c.what << " at " << p;
        EXPECT_EQ(t.records.reached(), 5u) << c.what;
    }
}

class RecordTableProgram : public ProgramTest {};

// A phone book of a few records in a table sized for the whole capacity:
// start-up reaches only the positions it loads, and adding a record brings
// the next one into use empty.
TEST_F(RecordTableProgram, StartUpReachesOnlyThePositionsLoaded) {
    write_file("PH.DAT", data_file({}, numbered_records(3)));
    headless::reset(kTestStart, 1LL << 40);
    EXPECT_FALSE(run());
    EXPECT_EQ(app.table.highest, kMaxHighest - 17);
    EXPECT_EQ(app.table.last, 2);
    EXPECT_EQ(app.table.records.reached(), 3u);
    headless::key("\x01");  // Ctrl+A: add
    headless::check([] {
        for (int row = 5; row < 5 + kFieldCount; ++row)
            EXPECT_EQ(text_at(row, 16, 31), std::string(31, ' ')) << row;
    });
    EXPECT_FALSE(run());
    EXPECT_EQ(app.table.current, 3);
    EXPECT_EQ(app.table.records.reached(), 4u);
}

}  // namespace
