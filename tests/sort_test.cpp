/*
 * Checks the sort keys and the table sort by calling them on the global app, and then the sort
 * dialog by running the whole program with queued keys. The direct tests fill positions from 0
 * with records(), sort in place and read the order back with names(). Keys are plain strings
 * compared byte by byte, so the exact text of a key, its blanks included, decides where a record
 * lands.
 */
#include "data/sort.h"

#include "core/text.h"
#include "data/settings.h"
#include "tests/harness.h"

namespace {

class Sort : public InDirectory {
protected:
    // app is global and outlives a test, so it is replaced before the default settings and the
    // record table are set up in it.
    void SetUp() override {
        InDirectory::SetUp();
        app = AppState{};
        set_default_settings();
        allocate_record_table(app.table, 99);
    }
    // Overwrites three fields of the first rows and sets last to the final position used, or to -1
    // for an empty list. Other fields keep their values, and records beyond last stay in memory
    // but no longer count.
    static void records(const std::vector<std::array<std::string, 3>>& rows) {
        int p = 0;
        for (const auto& [name, city, phone] : rows) {
            Record& r = app.table.records[p++];
            set_field(r.fields[kName], name);
            set_field(r.fields[kCityStateZip], city);
            set_field(r.fields[kPhone1], phone);
        }
        app.table.last = p - 1;
    }
    static std::vector<std::string> names() {
        std::vector<std::string> out;
        for (int p = 0; p <= app.table.last; ++p)
            out.push_back(trim_right(field_text(app.table.records[p].fields[kName])));
        return out;
    }
};

struct KeyCase {
    // Passed as both the first and the second sort field, which gives a key of one part.
    int field;
    std::string name, city, phone;
    std::string key;
};

TEST_F(Sort, KeyParts) {
    // The local area code completes seven-digit numbers: with 312, "555-1234" becomes 1, 312,
    // 5551234.
    set_setting(app.settings, kLocalAreaCode, "312");
    normalise_settings(app.settings);
    app.categories.names[3] = pad("Friends", 16);
    // Each expected key starts with a blank and is in upper case. A missing zip code becomes five
    // blanks, which sort before digits. A phone without a usable number becomes \xFF, which
    // std::string compares as an unsigned byte and so puts last. Eight digits fit no known form
    // and stay as they are.
    const KeyCase cases[] = {
        {kSortLastName, "Smith, John", "", "", " SMITH"},
        {kSortLastName, "Madonna", "", "", " MADONNA"},
        {kSortLastName, ",Odd", "", "", " ,ODD"},
        {kSortFirstName, "Smith, John", "", "", " JOHN"},
        {kSortFirstName, "Prince", "", "", " PRINCE"},
        {kSortCity, "", "Chicago, IL 60601", "", " CHICAGO"},
        {kSortState, "", "Chicago, IL 60601", "", " IL"},
        {kSortState, "", "Boston, MA 02134", "", " MA 0"},
        {kSortState, "", "Springfield", "", " SPRINGFIELD"},
        {kSortZip, "", "Boston, MA 02134", "", " 02134"},
        {kSortZip, "", "Boston, MA", "", "      "},
        {kSortAreaCode, "", "", "555-1234", " 13125551234"},
        {kSortAreaCode, "", "", "(415) 555-1234", " 14155551234"},
        {kSortAreaCode, "", "", "1-800-555-1234", " 18005551234"},
        {kSortAreaCode, "", "", "x123", " \xFF"},
        {kSortAreaCode, "", "", "55512345", " 55512345"},
        {kSortCategory, "", "", "", " FRIENDS"},
        {9, "Smith, John", "", "", " SMITH"},  // out of range: Last name
    };
    for (const auto& c : cases) {
        records({{c.name, c.city, c.phone}});
        // records() does not touch the category, so it is set after each refill; only the category
        // case depends on it.
        app.table.records[0].category = 3;
        EXPECT_EQ(sort_key(0, c.field, c.field), c.key)
            << c.field << " " << c.name << c.city << c.phone;
    }
    records({{"Smith, John", "Boston, MA", ""}});
    // Two different fields give both parts in order, each with its own leading blank.
    EXPECT_EQ(sort_key(0, kSortCity, kSortFirstName), " BOSTON JOHN");
}

TEST_F(Sort, OrdersByTwoKeysAndKeepsTheCurrentRecord) {
    records(
        {{"Smith, Zoe", "", ""}, {"Adams, Ann", "", ""}, {"Smith, Al", "", ""}, {"Brown", "", ""}});
    // The current position has to follow the record, not the slot. Smith, Al is at 2 and belongs
    // at 2 after Adams and Brown, so the value stays. In the second sort Brown has no first name
    // and sorts by the whole name, between Ann and Zoe.
    app.table.current = 2;
    sort_table(kSortLastName, kSortFirstName);
    EXPECT_EQ(names(),
              (std::vector<std::string>{"Adams, Ann", "Brown", "Smith, Al", "Smith, Zoe"}));
    EXPECT_EQ(app.table.current, 2);
    app.table.current = 3;  // Smith, Zoe
    sort_table(kSortFirstName, kSortFirstName);
    EXPECT_EQ(names(),
              (std::vector<std::string>{"Smith, Al", "Adams, Ann", "Brown", "Smith, Zoe"}));
    EXPECT_EQ(app.table.current, 3);
}

TEST_F(Sort, ZipCodesAndAreaCodes) {
    records({{"A", "Boston, MA 02134", "x123"},
             {"B", "Nowhere", "(415) 555-1234"},
             {"C", "Chicago 60601", "555-1234"}});
    sort_table(kSortZip, kSortZip);
    // B has no zip code and comes first with blanks; C's is found although no comma precedes it.
    EXPECT_EQ(names(), (std::vector<std::string>{"B", "A", "C"}));
    set_setting(app.settings, kLocalAreaCode, "312");
    normalise_settings(app.settings);
    sort_table(kSortAreaCode, kSortAreaCode);
    // The keys are 13125551234 for C, 14155551234 for B and \xFF for A.
    EXPECT_EQ(names(), (std::vector<std::string>{"C", "B", "A"}));
}

TEST_F(Sort, ShellSortOrderMatchesTheExchangesWithEqualKeys) {
    // Keys with many equals; tagging each with its position shows whether
    // equal keys end up in the order the exchanges give.
    std::vector<std::string> keys;
    // A fixed seed and unsigned arithmetic, which wraps by definition, give the same keys on each
    // run. Five letters with or without the prefix make at most ten different keys among 500, so
    // equal keys are plentiful.
    unsigned seed = 7;
    for (int i = 0; i < 500; ++i) {
        seed = seed * 1103515245 + 12345;
        std::string letter(1, static_cast<char>('a' + (seed >> 16) % 5));
        // Half the keys share a long prefix, so whole keys decide.
        keys.push_back(i % 2 ? letter : " SMITHSONIAN " + letter);
    }
    TableColumn<std::string> column(keys.size());
    for (size_t p = 0; p < keys.size(); ++p)
        column[p] = keys[p];
    // Each entry of the order is the position a key had before sorting, which is what the tag
    // after # shows.
    std::vector<int> order = shell_sort_order(column, keys.size());
    std::vector<std::string> got;
    for (int p : order)
        got.push_back(keys[p] + "#" + std::to_string(p));
    // The exchanges as written, on (key, position) pairs compared by key
    // only: positions travel with their keys exactly as the exchanges move them.
    std::vector<std::pair<std::string, int>> ref;
    for (int i = 0; i < 500; ++i)
        ref.emplace_back(keys[i], i);
    int last = 499;
    // The gaps start from the last index, not the count: 249, 124, 62, 31, 15, 7, 3, 1. Equal keys
    // are never exchanged with each other, yet a wide gap can carry one past another, so the
    // result differs from that of a stable sort and has to be compared with this loop.
    for (int gap = last / 2; gap >= 1; gap /= 2) {
        for (int i = gap; i <= last; ++i) {
            for (int j = i - gap; j >= 0 && ref[j].first > ref[j + gap].first; j -= gap)
                std::swap(ref[j], ref[j + gap]);
        }
    }
    std::vector<std::string> want;
    for (const auto& [k, p] : ref)
        want.push_back(k + "#" + std::to_string(p));
    EXPECT_EQ(got, want);
}

TEST_F(Sort, TwoRecordsAndOne) {
    // With two records last is 1, and halving it as in the loop above gives gap 0 and no pass at
    // all. The pair must still come out in order.
    records({{"Smith, John", "", ""}, {"Adams, Ann", "", ""}});
    sort_table(kSortLastName, kSortLastName);
    EXPECT_EQ(names(), (std::vector<std::string>{"Adams, Ann", "Smith, John"}));
    EXPECT_EQ(app.table.current, 1);
    records({{"Only, One", "", ""}});
    app.table.current = 0;
    sort_table(kSortLastName, kSortLastName);
    EXPECT_EQ(names(), (std::vector<std::string>{"Only, One"}));
    EXPECT_EQ(app.table.current, 0);
}

using SortScreen = ProgramTest;

TEST_F(SortScreen, DialogChoosesAndSorts) {
    write_file("PH.DAT", data_file({}, {record_line("Smith, Zoe"), record_line("Adams, Ann"),
                                        record_line("Smith, Al")}));
    headless::alt_tap();
    headless::type("e");
    headless::type("s");
    headless::check([] {
        EXPECT_EQ(text_at(7, 24, 34), "               SORT               ");
        EXPECT_EQ(text_at(11, 26, 30), "  Last name       Last name   ");
        // 0x0F is the choice under the cursor, 0x3F the choice of the column without the cursor,
        // and 0x30 an entry not chosen. Tab and Down then move the cursor to First name in the
        // second column.
        EXPECT_EQ(attr(11, 26), 0x0F);
        EXPECT_EQ(attr(11, 42), 0x3F);
        EXPECT_EQ(attr(12, 26), 0x30);
    });
    headless::key(keys::kTab);
    headless::key(keys::kDown);
    headless::check([] {
        EXPECT_EQ(attr(11, 26), 0x3F);
        EXPECT_EQ(attr(12, 42), 0x0F);
    });
    headless::key(keys::kEnter);
    headless::key("\x18");
    EXPECT_TRUE(run());
    // The first sort field is stored as 0, Last name, and the second as 1, one row further down.
    EXPECT_NE(read_file("PH.CFG").find("%0 0 \r\n%1 1 \r\n"), std::string::npos);
    std::string dat = read_file("PH.DAT");
    EXPECT_LT(dat.find("Adams"), dat.find("Smith, Al"));
    EXPECT_LT(dat.find("Smith, Al"), dat.find("Smith, Zoe"));
}

}  // namespace
