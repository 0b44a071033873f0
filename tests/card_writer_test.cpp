#include "cards/card_writer.h"

#include <gtest/gtest.h>

#include <functional>

#include "cards/contact_import.h"
#include "cards/vcard.h"
#include "cards/vcard_writer.h"
#include "core/text.h"

namespace {

// A phone's card: more than a record holds (a prefix and suffix, a third
// number, a note line past the four Notes, a second category, a birthday).
const std::string kCard =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:card-1\r\nN:Doe;Jane;;Dr.;Jr.\r\n"
    "FN:Dr. Jane Doe Jr.\r\nORG:Acme\r\nEMAIL;TYPE=home:jane@example.com\r\n"
    "TEL;TYPE=cell:555-1000\r\nTEL;TYPE=work:555-2000\r\nTEL;TYPE=fax:555-3000\r\n"
    "NOTE:first line\\nsecond line\r\nCATEGORIES:Family,Gym\r\nBDAY:1980-01-01\r\n"
    "END:VCARD\r\n";

// The record the import makes of a card, into a phone book of the given categories.
Record record_of(const std::string& card, CategoryTable& categories) {
    RecordTable table;
    allocate_record_table(table, 2);
    std::vector<std::string> report;
    add_contacts(table, categories, {record_texts(read_vcards(card).front())}, "card", report);
    return table.records[0];
}

struct RewriteCase {
    const char* what;
    std::function<void(Record&)> edit;
    std::string from, to;  // the card's text that changes
};

TEST(CardWriter, RewritesOnlyThePropertiesOfTheChangedFields) {
    const RewriteCase cases[] = {
        {"name", [](Record& r) { set_field(r.fields[kName], "Doe-Smith, Jane"); },
         "N:Doe;Jane;;Dr.;Jr.\r\nFN:Dr. Jane Doe Jr.",
         "N:Doe-Smith;Jane;;Dr.;Jr.\r\nFN:Dr. Jane Doe-Smith Jr."},
        {"first number", [](Record& r) { set_field(r.fields[kPhone1], "555-1001"); },
         "TEL;TYPE=cell:555-1000", "TEL;TYPE=cell:555-1001"},
        {"address added",
         [](Record& r) {
             set_field(r.fields[kAddress], "1 Main St");
             set_field(r.fields[kCityStateZip], "Springfield, IL 62704");
         },
         "BDAY:1980-01-01\r\n", "BDAY:1980-01-01\r\nADR:;;1 Main St;Springfield;IL;62704;\r\n"},
        {"e-mail, in its place", [](Record& r) { set_field(r.fields[kNotes1], "jd@example.com"); },
         "EMAIL;TYPE=home:jane@example.com", "EMAIL;TYPE=home:jd@example.com"},
        {"note line, the line past the Notes kept",
         [](Record& r) { set_field(r.fields[kNotes4], "1st line"); },
         "NOTE:first line\\nsecond line", "NOTE:1st line\\nsecond line"},
        {"category", [](Record& r) { r.category = 2; }, "CATEGORIES:Family,Gym",
         "CATEGORIES:Work,Gym"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CategoryTable categories;
        categories.names[1] = pad("Family", kCategoryNameWidth);
        categories.names[2] = pad("Work", kCategoryNameWidth);
        Record before = record_of(kCard, categories);
        Record after = before;
        c.edit(after);
        std::string rewritten = rewritten_card(kCard, before, "Family", after, categories).bytes;
        std::string expected = kCard;
        ASSERT_NE(expected.find(c.from), std::string::npos);
        expected.replace(expected.find(c.from), c.from.size(), c.to);
        EXPECT_EQ(rewritten, expected);
        // Read back, the card gives the edited record.
        Record again = record_of(rewritten, categories);
        EXPECT_EQ(again.fields, after.fields);
        EXPECT_EQ(again.category, after.category);
    }
}

TEST(CardWriter, ANewCardReadsBackAsItsRecord) {
    CategoryTable categories;
    categories.names[1] = pad("Family", kCategoryNameWidth);
    Record r;
    set_field(r.fields[kName], "M\x81ller, J\x81rgen");
    set_field(r.fields[kPhone1], "555-1000");
    set_field(r.fields[kNotes1], "j@example.com");
    set_field(r.fields[kNotes1 + 1], "likes; commas, too");
    r.category = 1;
    std::string uid = random_uuid();
    EXPECT_NE(uid, random_uuid());
    std::string card = new_card(r, categories, uid);
    EXPECT_NE(card.find("\r\nUID:" + uid + "\r\n"), std::string::npos) << card;
    Record again = record_of(card, categories);
    EXPECT_EQ(again.fields, r.fields);
    EXPECT_EQ(again.category, 1);
}

}  // namespace

namespace {

// A card's raw text kept in a rewritten line may hold bytes that are not
// UTF-8: folding still cuts every 75 octets.
TEST(CardWriter, FoldsLinesOfBytesThatAreNotUtf8) {
    std::string value(200, '\xB0');
    std::string out;
    append_content_line(out, "NOTE:" + value);
    std::string unfolded;
    for (size_t start = 0; start < out.size();) {
        size_t end = out.find("\r\n", start);
        ASSERT_NE(end, std::string::npos);
        EXPECT_LE(end - start, 75u);
        unfolded +=
            out.substr(start == 0 ? start : start + 1, end - (start == 0 ? start : start + 1));
        start = end + 2;
    }
    EXPECT_EQ(unfolded, "NOTE:" + value);
}

// A card that reads as no contact through one of its lines alone (found by
// fuzzing: a NUL in a Name line) is rewritten all the same.
TEST(CardWriter, RewritesACardWhoseLinesReadAsNoContact) {
    const std::string card(
        "\tN:R\r\nFO:Ryc\xeb \xff\xff\xff\xff\x7f"
        "1FN:i\0\0\0\x1c",
        28);
    CategoryTable categories;
    Record after;
    set_field(after.fields[kName], "Doe, Jane");
    std::string rewritten = rewritten_card(card, Record{}, "", after, categories).bytes;
    EXPECT_NE(rewritten.find("Jane"), std::string::npos) << rewritten;
}

}  // namespace

namespace {

// Cards the fuzzer found rewritten wrongly: each edit reads back as meant,
// and the line it changed is written as the reader takes it.
TEST(CardWriter, RewritesWhatTheFuzzerFoundAsMeant) {
    struct Case {
        const char* what;
        std::string card;
        int field;
        std::string text;
        std::string line;  // the rewritten line
    } cases[] = {
        {"an address whose last component ends in a backslash",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Roe;Rick;;;\r\nADR:;;1 Main St;Springfield;IL\\\r\n"
         "END:VCARD\r\n",
         kAddress, "2 Main St", "ADR:;;2 Main St;Springfield;IL\\\\;;\r\n"},
        {"a firm that reads like the name, in the Notes",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Roe;Rick;;;\r\nORG:Roe;Rick\r\nEND:VCARD\r\n", kNotes1,
         "Roe, Rick Ltd", "ORG:Roe\\, Rick Ltd\r\n"},
        {"a LABEL without a value goes with the address edited",
         "BEGIN:VCARD\r\nVERSION:4.0\r\nN:Roe;Rick;;;\r\nADR;LABEL:;;1 Main St;;;;\r\n"
         "END:VCARD\r\n",
         kAddress, "2 Main St", "ADR:;;2 Main St;;;;\r\n"},
        {"several phonetic family names, which the reader takes the last of",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nN:\xE5\xB1\xB1\xE7\x94\xB0;\xE5\xA4\xAA\xE9\x83\x8E;;;\r\n"
         "X-PHONETIC-LAST-NAME:Yamda\r\nX-PHONETIC-LAST-NAME:Yamada\r\n"
         "X-PHONETIC-FIRST-NAME:Taro\r\nEND:VCARD\r\n",
         kName, "Yamada-Sato, Taro", "X-PHONETIC-LAST-NAME:Yamada-Sato\r\n"},
        {"a 2.1 note line beyond ASCII",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Roe;Rick;;;\r\nNOTE:x\r\nEND:VCARD\r\n", kNotes1, "\x81 ",
         "NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:=C3=BC\r\n"},
        {"a state ending in a blank, a postal code added after it",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Roe;Rick;;;\r\nADR:;;1 Main St;Springfield;IL ;;\r\n"
         "END:VCARD\r\n",
         kCityStateZip, "Springfield, IL 62701", "ADR:;;1 Main St;Springfield;IL;62701;\r\n"},
        {"a state ending in a tab, which shows as a blank, a postal code added after it",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Roe;Rick;;;\r\nADR:;;1 Main St;Springfield;IL\t;;\r\n"
         "END:VCARD\r\n",
         kCityStateZip, "Springfield, IL 62701", "ADR:;;1 Main St;Springfield;IL;62701;\r\n"},
        {"a firm edited into the written name of a card without N",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Jane Doe\r\nORG:Jane\r\nEND:VCARD\r\n", kNotes1,
         "Jane Doe", "FN:Jane Doe\r\nN:Doe;Jane;;;\r\n"},
        {"an empty first note line filled",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Roe;Rick;;;\r\nEMAIL:r@example.com\r\nNOTE:\\nb\r\n"
         "END:VCARD\r\n",
         kNotes1 + 1, "Added", "NOTE:Added\\nb\r\n"},
        {"a note line that reads as a number the Notes had no room for",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Roe;Rick;;;\r\nTEL:555-0101\r\nTEL:555-0102\r\n"
         "TEL:555-0103\r\nTEL:555-0104\r\nEMAIL:a@example.com\r\nEMAIL:b@example.com\r\n"
         "NOTE:555-0104\r\nEND:VCARD\r\n",
         kNotes4, "555-0104 after 6",
         "TEL:555-0104\r\nEMAIL:a@example.com\r\nEMAIL:b@example.com\r\n"
         "NOTE:555-0104 after 6\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CategoryTable categories;
        Record before = record_of(c.card, categories);
        Record after = before;
        set_field(after.fields[c.field], c.text);
        RewrittenCard rewritten = rewritten_card(c.card, before, "", after, categories);
        EXPECT_NE(rewritten.bytes.find(c.line), std::string::npos) << rewritten.bytes;
        Record again = record_of(rewritten.bytes, categories);
        EXPECT_EQ(again.fields, after.fields) << rewritten.bytes;
    }
}

}  // namespace

namespace {

// A card synced before the import kept the country: its record as synced
// has none, the card's reads with one now. An edit of another field leaves
// the address as the card has it.
TEST(CardWriter, AFieldAsSyncedIsNoEditThoughTheCardReadsOtherwiseNow) {
    const std::string card =
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Roe;Rick;;;\r\nFN:Rick Roe\r\nTEL:555-0100\r\n"
        "ADR:;;1 Main St;Springfield;IL;62701;USA\r\nEND:VCARD\r\n";
    CategoryTable categories;
    Record synced = record_of(card, categories);
    ASSERT_EQ(trim_right(field_text(synced.fields[kCityStateZip])), "Springfield, IL 62701, USA");
    set_field(synced.fields[kCityStateZip], "Springfield, IL 62701");
    Record edited = synced;
    set_field(edited.fields[kPhone1], "555-0199");
    std::string expected = card;
    expected.replace(expected.find("555-0100"), 8, "555-0199");
    EXPECT_EQ(rewritten_card(card, synced, "", edited, categories).bytes, expected);
}

}  // namespace

namespace {

// A CR alone ends a line as the import reads it: a rewritten card keeps it
// where it stands, and the text after it stays a line of its own.
TEST(CardWriter, KeepsALoneCrWhereTheImportEndsALineAtIt) {
    struct Case {
        const char* what;
        std::string card;
        int field;
        std::string text;
        std::string from, to;               // the card's text that changes
        std::vector<std::string> not_kept;  // the import's report of the card rewritten
    } cases[] = {
        {"a note line edited, the text after its CR left a line without a colon",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Roe;Rick;;;\r\nNOTE:abc\rdef ghi\r\nEND:VCARD\r\n",
         kNotes1,
         "abc !",
         "NOTE:abc\r",
         "NOTE:abc !\r\n",
         {"line without a colon \"def ghi\""}},
        {"a number added after a line that ends in a CR",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Roe;Rick;;;\rEND:VCARD\r\n",
         kPhone1,
         "555-1234",
         "N:Roe;Rick;;;\r",
         "N:Roe;Rick;;;\rTEL;TYPE=voice:555-1234\r\n",
         {}},
        {"an e-mail taken out between a CR and an empty line",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Roe;Rick;;;\rEMAIL:r@example.com\n\nEND:VCARD\r\n",
         kNotes1,
         "",
         "N:Roe;Rick;;;\rEMAIL:r@example.com\n\n",
         "N:Roe;Rick;;;\r\n\n",
         {}},
        {"a note line folded after a CR",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Roe;Rick;;;\r\nNOTE:abc\r def\r\nEND:VCARD\r\n",
         kNotes1,
         "abcdef !",
         "NOTE:abc\r def\r\n",
         "NOTE:abcdef !\r\n",
         {}},
        {"a 2.1 soft line break before a CR",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Roe;Rick;;;\r\n"
         "NOTE;ENCODING=QUOTED-PRINTABLE:abc=\rdef\r\nEND:VCARD\r\n",
         kNotes1,
         "abcdef !",
         "NOTE;ENCODING=QUOTED-PRINTABLE:abc=\rdef\r\n",
         "NOTE:abcdef !\r\n",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CategoryTable categories;
        Record before = record_of(c.card, categories);
        Record after = before;
        set_field(after.fields[c.field], c.text);
        std::string rewritten = rewritten_card(c.card, before, "", after, categories).bytes;
        std::string expected = c.card;
        ASSERT_NE(expected.find(c.from), std::string::npos);
        expected.replace(expected.find(c.from), c.from.size(), c.to);
        EXPECT_EQ(rewritten, expected);
        EXPECT_EQ(record_of(rewritten, categories).fields, after.fields);
        EXPECT_EQ(read_vcards(rewritten).front().not_kept, c.not_kept);
    }
}

// A line taken out from between a base64 value and a line of base64 digits
// leaves a blank line: without it the import would read the digits as more
// of the value, where it reads them as a line without a colon.
TEST(CardWriter, ALineTakenOutAfterABase64ValueLeavesABlankLine) {
    const std::string card =
        "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Roe;Rick;;;\r\nPHOTO;ENCODING=BASE64:QUJD\r\n"
        "EMAIL:r@example.com\r\nRGVm\r\nEND:VCARD\r\n";
    CategoryTable categories;
    Record before = record_of(card, categories);
    Record after = before;
    set_field(after.fields[kNotes1], "");
    std::string rewritten = rewritten_card(card, before, "", after, categories).bytes;
    std::string expected = card;
    expected.replace(expected.find("EMAIL:r@example.com\r\n"), 21, "\r\n");
    EXPECT_EQ(rewritten, expected);
    EXPECT_EQ(record_of(rewritten, categories).fields, after.fields);
    EXPECT_EQ(read_vcards(rewritten).front().not_kept,
              (std::vector<std::string>{"PHOTO", "line without a colon \"RGVm\""}));
}

}  // namespace
