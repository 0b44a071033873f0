#include "cards/vcard.h"
#include "cards/vcard_writer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/text.h"
#include "data/categories.h"

namespace {

using Fields = std::array<std::string_view, kFieldCount>;

// One card and the whole of what it must become. The vectors and arrays are compared for equality,
// so the order of not_kept counts as well as its content, and an empty list states that nothing
// may be reported as lost.
struct Snippet {
    const char* what;
    std::string vcard;
    Fields fields;
    std::string category;
    std::vector<std::string> not_kept;
};

// Uses EXPECT because ASSERT can't be used in a function that returns a value. The test therefore
// runs on after a wrong count, and the empty RecordTexts keeps front() from being called on an
// empty vector.
RecordTexts only_contact(const std::string& vcard) {
    std::vector<Contact> contacts = read_vcards(vcard);
    EXPECT_EQ(contacts.size(), 1u);
    return contacts.empty() ? RecordTexts{} : record_texts(contacts.front());
}

TEST(VcardRead, RealWorldSnippets) {
    const Snippet cases[] = {
        {"2.1 with quoted-printable, a soft line break and CHARSET",
         "BEGIN:VCARD\r\nVERSION:2.1\r\n"
         "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=C3=BCrgen;;;\r\n"
         "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:J=C3=BCrgen M=C3=BCller\r\n"
         "TEL;HOME;VOICE:030 1234\r\n"
         "TEL;CELL;PREF:0170 555\r\n"
         "ADR;HOME;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:;;Hauptstra=DFe "
         "1;Berlin;;10115;\r\n"
         "NOTE;ENCODING=QUOTED-PRINTABLE:Met at the fair=0D=0ACalls after six, mo=\r\nstly\r\n"
         "EMAIL;INTERNET:j@example.de\r\n"
         "END:VCARD\r\n",
         {"Müller, Jürgen", "Hauptstraße 1", "Berlin, 10115", "0170 555", "030 1234",
          "j@example.de", "Met at the fair", "Calls after six, mostly", ""},
         "",
         {}},
        {"3.0 as a phone exports it: item1.TEL, X-ABLabel, PHOTO in base64",
         "BEGIN:VCARD\nVERSION:3.0\nPRODID:-//Apple Inc.//iPhone OS 17.0//EN\n"
         "N:Appleseed;Johnny;;;\nFN:Johnny Appleseed\nORG:Apple Inc.;\n"
         "item1.EMAIL;type=INTERNET;type=pref:johnny@example.com\n"
         "item1.X-ABLabel:_$!<Other>!$_\n"
         "TEL;type=CELL;type=VOICE;type=pref:(408) 555-0100\n"
         "TEL;type=WORK;type=VOICE:(408) 555-0101\n"
         "item2.TEL:(408) 555-0102\nitem2.X-ABLabel:Boat\n"
         "TEL;type=WORK;type=FAX:(408) 555-0103\n"
         "item3.ADR;type=HOME;type=pref:;;1 Infinite Loop;Cupertino;CA;95014;United States\n"
         "item3.X-ABADR:us\n"
         "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAgGBgcGBQgHBwcJCQgKDBQN\n"
         " DAsLDBkSEw8UHR8eHR0aHBwgJC4nICIsIxwcKDcpLDAxNDQ0Hyc5PTgyPC4zNDL/2wBDAQkJ\n"
         " CQwLDBgNDRgyIRwhMjIyMjIy\n"
         "X-ABUID:5AD380FD-B2DE-4261-BA99-DE1D1DB52FBE:ABPerson\n"
         "END:VCARD\n",
         {"Appleseed, Johnny", "1 Infinite Loop", "Cupertino, CA 95014", "(408) 555-0100",
          "(408) 555-0101", "johnny@example.com", "Apple Inc.", "Boat: (408) 555-0102",
          "Work fax: (408) 555-0103"},
         "",
         {"PHOTO", "country \"United States\""}},
        {"4.0 with LANGUAGE, PREF and tel: URIs",
         "BEGIN:VCARD\r\nVERSION:4.0\r\n"
         "FN;LANGUAGE=fr:Jean Dupont\r\n"
         "N;LANGUAGE=fr:Dupont;Jean;Pierre;M.;\r\n"
         "TEL;VALUE=uri;PREF=2;TYPE=\"voice,home\":tel:+33-1-23-45-67-89\r\n"
         "TEL;VALUE=uri;TYPE=fax:tel:+33-1-00-00-00-00\r\n"
         "TEL;VALUE=uri;PREF=1;TYPE=\"work,voice\":tel:+33-6-11-22-33-44\r\n"
         "ADR;LANGUAGE=fr;TYPE=work:;;12 rue de la Paix;Paris;;75002;\r\n"
         "CATEGORIES:myContacts,Work,Friends\r\n"
         "NOTE;LANGUAGE=fr;ALTID=1:Caf\xC3\xA9 \\, le matin\\; toujours\r\n"
         "END:VCARD\r\n",
         {"Dupont, Jean Pierre", "12 rue de la Paix", "Paris, 75002", "+33-6-11-22-33-44",
          "+33-1-23-45-67-89", "Fax: +33-1-00-00-00-00", "Caf\xC3\xA9 , le matin; toujours", "",
          ""},
         "Work",
         {"name prefix \"M.\"", "category \"Friends\""}},
        {"an empty card", "BEGIN:VCARD\r\nEND:VCARD\r\n", {}, "", {}},
        {"a card without a name",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nTEL:555 0199\r\nEMAIL:nobody@example.com\r\nEND:VCARD\r\n",
         {"", "", "", "555 0199", "", "nobody@example.com", "", "", ""},
         "",
         {}},
        {"4.0 with the formatted name only: a person is turned round",
         "BEGIN:VCARD\nVERSION:4.0\nFN:Mary Ann Smith\nEND:VCARD\n",
         {"Smith, Mary Ann", "", "", "", "", "", "", "", ""},
         "",
         {}},
        {"a company keeps its name as written, and it is not repeated in the notes",
         "BEGIN:VCARD\nVERSION:3.0\nN:;;;;\nFN:Joe's Pizza Place\nORG:Joe's Pizza Place\n"
         "TEL:555 0123\nEND:VCARD\n",
         {"Joe's Pizza Place", "", "", "555 0123", "", "", "", "", ""},
         "",
         {}},
        {"KIND:org marks a company",
         "BEGIN:VCARD\nVERSION:4.0\nKIND:org\nFN:Acme Tools\nEND:VCARD\n",
         {"Acme Tools", "", "", "", "", "", "", "", ""},
         "",
         {}},
        {"2.1 base64 photo without indentation, ended by a blank line",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Doe;Jane\r\nPHOTO;JPEG;ENCODING=BASE64:\r\n"
         "/9j/4AAQSkZJRgABAQAAAQABAAD\r\nDAsLDBkSEw8UHR8eHR0aHBwgJC4n\r\n\r\n"
         "TEL;WORK:555 0100\r\nEND:VCARD\r\n",
         {"Doe, Jane", "", "", "555 0100", "", "", "", "", ""},
         "",
         {"PHOTO"}},
        {"escapes, a folded line inside a UTF-8 character, several notes beyond four lines",
         "BEGIN:VCARD\nVERSION:3.0\nN:O'Neil\\, Jr.;Ann\\;Marie;;;\n"
         "NOTE:one\\ntwo\\nthr\xC3\n \xA9\xC3\xA9\nNOTE:four\\nfive\nBDAY:1970-01-01\nEND:VCARD\n",
         {"O'Neil, Jr., Ann;Marie", "", "", "", "", "one", "two", "thréé", "four"},
         "",
         {"BDAY", "note \"five\""}},
        {"a file that ends inside its card",
         "BEGIN:VCARD\nVERSION:3.0\nN:Cut;Off;;;\nTEL:1",
         {"Cut, Off", "", "", "1", "", "", "", "", ""},
         "",
         {"END:VCARD (the file ends inside the card)"}},
        {"names in any case, on lines shorter than eight bytes and with more than eight",
         "begin:VCARD\nversion:4.0\nN:A;B\nTel:1\nnOtE:hi\nx-Phonetic-Last-Name:Zed\n"
         "x-phonetic-lastname:no\nX-PHONETIC-LAST-NAMES:no\nEnD:vcard\n",
         {"A, B", "", "", "1", "", "hi", "", "", ""},
         "",
         {"X-PHONETIC-LASTNAME", "X-PHONETIC-LAST-NAMES", "phonetic name \"Zed\""}},
        {"4.0: a name in hanzi with its spoken form in Latin letters (PHONETIC)",
         "BEGIN:VCARD\r\nVERSION:4.0\r\nN;ALTID=1;LANGUAGE=zh-Hant:\xE5\xAD\xAB;"
         "\xE4\xB8\xAD\xE5\xB1\xB1;\xE6\x96\x87,\xE9\x80\xB8\xE4\xBB\x99;;\r\n"
         "N;ALTID=1;PHONETIC=jyut;SCRIPT=Latn;LANGUAGE=yue:syun1;zung1saan1;man4,jat6sin1;;\r\n"
         "END:VCARD\r\n",
         {"syun1, zung1saan1 man4 jat6sin1", "", "", "", "", "", "", "", ""},
         "",
         {"written name \"\xE5\xAD\xAB, \xE4\xB8\xAD\xE5\xB1\xB1 \xE6\x96\x87 "
          "\xE9\x80\xB8\xE4\xBB\x99\""}},
        {"3.0: SORT-STRING stands in for a name in hanzi",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nN:\xE7\x8E\x8B;\xE4\xBC\x9F;;;\r\nSORT-STRING:Wang "
         "Wei\r\nEND:VCARD\r\n",
         {"Wang Wei", "", "", "", "", "", "", "", ""},
         "",
         {"written name \"\xE7\x8E\x8B, \xE4\xBC\x9F\""}},
        {"what no property takes is named: text after a lone CR, a line without a name, a "
         "second name or firm, a BEGIN of something else",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;Jane;;;\r\nNOTE:abc\rdef ghi\r\n:no name\r\n"
         "N:Roe;Rick;;;\r\nFN:Jane Doe\r\nFN:J. D.\r\nORG:Acme\r\nORG:Other Inc.\r\n"
         "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n\r\nEND:VCARD\r\n",
         {"Doe, Jane", "", "", "", "", "Acme", "abc", "", ""},
         "",
         {"line without a colon \"def ghi\"", "property without a name \"no name\"",
          "further N \"Roe;Rick;;;\"", "further FN \"J. D.\"", "further ORG \"Other Inc.\"",
          "BEGIN \"VCALENDAR\"", "END \"VCALENDAR\""}},
        {"Windows-1252 bytes without a CHARSET",
         "BEGIN:VCARD\nN:Ren\xE9;Zo\xEB\nEND:VCARD\n",
         {"René, Zoë", "", "", "", "", "", "", "", ""},
         "",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordTexts r = only_contact(c.vcard);
        EXPECT_EQ(r.fields, c.fields);
        EXPECT_EQ(r.category, c.category);
        EXPECT_EQ(r.not_kept, c.not_kept);
    }
}

// A number's PREF is read as every number of the program is, then kept
// within 1 to 100: every value of up to three digits, and others.
TEST(VcardRead, PreferenceIsTheNumberOfItsText) {
    // Texts that are not plain digits: empty, with a blank or a sign, with a fraction or an
    // exponent, too large, or with letters.
    std::vector<std::string> values = {"",    " 2",  "+3",   "-4", "1.5",
                                       "2.5", "1e1", "9999", "x",  "7x"};
    for (int n = 0; n < 1000; ++n) {
        std::string digits = std::to_string(n);
        values.push_back(digits);
        // Adds the forms with leading zeros up to three digits: 7 gives "7", "07" and "007". With
        // the ten texts above that makes 1120 values.
        while (digits.size() < 3)
            values.push_back(digits = "0" + digits);
    }
    // One card to a value, in the same order, so that contact k belongs to values[k].
    std::string file;
    for (const auto& value : values)
        file += "BEGIN:VCARD\r\nTEL;PREF=" + value + ":555\r\nEND:VCARD\r\n";
    std::vector<Contact> contacts = read_vcards(file);
    // Must stop the test on a wrong count, because the loop indexes contacts by the positions in
    // values.
    ASSERT_EQ(contacts.size(), values.size());
    for (size_t k = 0; k < values.size(); ++k) {
        ASSERT_EQ(contacts[k].phones.size(), 1u);
        // Having the PREF parameter is enough to make a number preferred, even if its value is
        // empty or no number.
        EXPECT_TRUE(contacts[k].phones[0].preferred);
        // The expected value comes from numeric_value itself, so the two can't drift apart. "" and
        // "x" give 0 and "-4" gives -4, which are raised to 1; "1.5" and "2.5" both give 2; "9999"
        // is lowered to 100.
        EXPECT_EQ(contacts[k].phones[0].preference, std::clamp(numeric_value(values[k]), 1, 100))
            << '"' << values[k] << '"';
    }
}

// A UID is upper-cased a word of eight bytes at a time: every byte, at
// every place in the word, comes out as a to z alone are changed.
TEST(VcardRead, AUidIsUpperCasedLetterByLetter) {
    // The printable ASCII characters except the backslash, which begins an escape in card text and
    // so would not come back as written.
    std::vector<std::string> bytes;
    for (int c = '!'; c <= '~'; ++c)
        if (c != '\\') bytes.push_back(std::string(1, static_cast<char>(c)));
    // Characters of two, three and four bytes. Their bytes lie above 0x7F and must pass unchanged,
    // even where the low seven bits look like a small letter.
    for (const char* utf8 :
         {"\xC3\xA9", "\xC3\xBF", "\xE1\xBA\x9E", "\xC4\xB1", "\xF0\x9F\x99\x82"})
        bytes.push_back(utf8);
    // The reference: one byte at a time and a to z alone, with no regard to the locale.
    auto upper = [](std::string text) {
        for (char& c : text)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return text;
    };
    std::vector<std::string> uids;
    // Moves the tested byte through the word. It stands at at % 7 + at: 0, 2, 4, 6, 8, 10, 12 for
    // the first seven rounds, then 7, 9, 11, 13 and so on, which covers all eight places of a word
    // counted from the start of the UID. The prefix brings in the neighbours of the letter ranges:
    // { and ` around a to z, @ and [ around A to Z.
    for (size_t at = 0; at < 17; ++at)
        for (const auto& b : bytes)
            uids.push_back(std::string("az{`@[").substr(0, at % 7) + std::string(at, 'q') + b +
                           "m-z");
    std::string file;
    for (const auto& uid : uids)
        file += "BEGIN:VCARD\r\nUID:" + uid + "\r\nEND:VCARD\r\n";
    std::vector<Contact> contacts = read_vcards(file);
    ASSERT_EQ(contacts.size(), uids.size());
    for (size_t k = 0; k < uids.size(); ++k)
        EXPECT_EQ(contacts[k].uid, upper(uids[k])) << uids[k];
}

TEST(VcardRead, SeveralCardsAndWhatIsNotACard) {
    // A byte order mark and a blank line come before the first card, and stray text stands between
    // the two. The card nested in AGENT has its own END:VCARD, which must not close the outer
    // card, and its name must neither replace "A" nor make a third contact.
    std::string file =
        "\xEF\xBB\xBF\r\nBEGIN:VCARD\r\nVERSION:3.0\r\nN:A;B;;;\r\n"
        "AGENT:BEGIN:VCARD\r\nBEGIN:VCARD\r\nN:Inner;Card\r\nEND:VCARD\r\nEND:VCARD\r\n"
        "\r\nstray text\r\nbegin:vcard\r\nn:C;D;;;\r\nend:vcard\r\n";
    EXPECT_TRUE(looks_like_vcard(file));
    // A card further down is not enough: here other text comes first.
    EXPECT_FALSE(looks_like_vcard("Name,Phone\r\nBEGIN:VCARD\r\n"));
    std::vector<Contact> contacts = read_vcards(file);
    ASSERT_EQ(contacts.size(), 2u);
    EXPECT_EQ(contacts[0].family, "A");
    EXPECT_EQ(contacts[0].not_kept, std::vector<std::string>{"AGENT"});
    EXPECT_EQ(contacts[1].family, "C");
}

// The lines of a written card, each checked for its length.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "every line ends in CR LF";
        // EXPECT doesn't leave the loop. Without this break, npos + 2 would wrap round to 1 and
        // the search could start over for ever.
        if (end == std::string::npos) break;
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

TEST(VcardWrite, Version4FoldedAt75OctetsAndEscaped) {
    Record r;
    const std::string fields[kFieldCount] = {"Doe, Jane",
                                             "12 Main St; Apt 4",
                                             "Springfield, IL 62704",
                                             "555-1234",
                                             "555, ext 9",
                                             "jane@example.com",
                                             "first",
                                             "second \\ " + std::string(23, 'x'),
                                             std::string(27, 'x') + std::string(5, '\x82')};
    for (int f = 0; f < kFieldCount; ++f)
        set_field(r.fields[f], fields[f]);
    std::string out;
    append_vcard(out, r, "Family", "");
    std::vector<std::string> lines = lines_of(out);
    for (const auto& line : lines)
        EXPECT_LE(line.size(), 75u) << line;
    // Eight lines before the note, at least two for the folded note, then CATEGORIES and END. The
    // fixed indexes below rely on this.
    ASSERT_GE(lines.size(), 12u);
    EXPECT_EQ(lines[0], "BEGIN:VCARD");
    EXPECT_EQ(lines[1], "VERSION:4.0");
    EXPECT_EQ(lines[2], "FN:Jane Doe");
    EXPECT_EQ(lines[3], "N:Doe;Jane;;;");
    EXPECT_EQ(lines[4], "ADR:;;12 Main St\\; Apt 4;Springfield;IL;62704;");
    EXPECT_EQ(lines[5], "TEL;TYPE=voice;PREF=1:555-1234");
    EXPECT_EQ(lines[6], "TEL;TYPE=voice:555\\, ext 9");
    EXPECT_EQ(lines[7], "EMAIL:jane@example.com");
    std::string note = lines[8];
    size_t k = 9;
    // Unfolds the note by taking one leading space off each continuation line. Afterwards k is the
    // index of the first line behind the note.
    for (; k < lines.size() && lines[k].starts_with(" "); ++k)
        note += lines[k].substr(1);
    const std::string e_acute = "\xC3\xA9";
    EXPECT_EQ(note, "NOTE:first\\nsecond \\\\ " + std::string(23, 'x') + "\\n" +
                        std::string(27, 'x') + e_acute + e_acute + e_acute + e_acute + e_acute);
    EXPECT_GT(k, 9u) << "the note is folded";
    // Index 1 is the first byte after the fold's space. A byte of the form 10xxxxxx there would be
    // the inside of a UTF-8 character.
    for (size_t f = 9; f < k; ++f)
        EXPECT_NE(static_cast<unsigned char>(lines[f][1]) & 0xC0, 0x80)
            << "folded inside a character";
    EXPECT_EQ(lines[k], "CATEGORIES:Family");
    EXPECT_EQ(lines[k + 1], "END:VCARD");
    // What is written reads back the same.
    std::vector<Contact> back = read_vcards(out);
    ASSERT_EQ(back.size(), 1u);
    // The three note fields come back as one note with line breaks in it, unescaped and in UTF-8.
    EXPECT_EQ(back[0].notes, std::vector<std::string>{"first\nsecond \\ " + std::string(23, 'x') +
                                                      "\n" + std::string(27, 'x') + e_acute +
                                                      e_acute + e_acute + e_acute + e_acute});
    EXPECT_EQ(back[0].addresses[0].street, "12 Main St; Apt 4");
    EXPECT_EQ(back[0].phones[1].number, "555, ext 9");
}

// A country the import put after the city, state and code goes out as the
// address's country, told by the postal code or the state before it; the
// card reads back as the same City/St/Zip.
TEST(VcardWrite, TheCountryGoesBackToItsPlaceInTheAddress) {
    const std::pair<const char*, const char*> cases[] = {
        {"Paris, 75001, France", "ADR:;;;Paris;;75001;France"},
        {"Austin, TX, USA", "ADR:;;;Austin;TX;;USA"},
        {"Springfield, IL 62704, USA", "ADR:;;;Springfield;IL;62704;USA"},
        {"Springfield, IL 62704", "ADR:;;;Springfield;IL;62704;"},
        {"Paris, France", "ADR:;;;Paris;France;;"},  // no code or state to tell it by
        {"Brooklyn, New York, NY", "ADR:;;;Brooklyn\\, New York;NY;;"},
        {"Oslo, 0155, Norge 2", "ADR:;;;Oslo\\, 0155;Norge;2;"},
        {"Oslo, 0155,  Norge",
         "ADR:;;;Oslo\\, 0155\\,  Norge;;;"},  // no country has blanks round it
    };
    for (const auto& [city, adr] : cases) {
        SCOPED_TRACE(city);
        Record r;
        set_field(r.fields[kName], "Doe, Jane");
        set_field(r.fields[kCityStateZip], city);
        std::string out;
        append_vcard(out, r, "", "");
        std::vector<std::string> lines = lines_of(out);
        EXPECT_NE(std::find(lines.begin(), lines.end(), adr), lines.end()) << out;
        std::vector<Contact> back = read_vcards(out);
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(record_texts(back[0]).fields[kCityStateZip], city);
    }
}

// The UIDs the phone's contacts keep are the FNV-1a hashes of every byte of
// the 32-byte fields, each field and the category closed by 0xFF: however the
// padding is hashed, it must come to the same.
RecordHash byte_by_byte_hash(const Record& r, std::string_view category) {
    // The second start value is the first with its 32-bit halves exchanged, so the two halves of
    // the hash differ though they take in the same bytes.
    uint64_t h[2] = {0xcbf29ce484222325ULL, 0x84222325cbf29ce4ULL};
    auto take = [&](std::string_view bytes) {
        for (int half = 0; half < 2; ++half) {
            // The bytes must be unsigned: where char is signed, 0xFF would be widened to a
            // negative number and change the upper bits of the hash too.
            for (unsigned char c : bytes)
                h[half] = (h[half] ^ c) * 0x100000001b3ULL;
            h[half] = (h[half] ^ 0xFF) * 0x100000001b3ULL;
        }
    };
    for (const Field& f : r.fields)
        take(field_text(f));
    take(category);
    return {{h[0], h[1]}};
}

TEST(VcardWrite, UidHashesCoverEveryByteOfTheFields) {
    // Chosen for the padding: nothing but blanks, fields filled to the last byte, blanks inside
    // and at the end of a text, and bytes of 0x00, 0x01 and 0xFF. The text with a zero byte needs
    // its length given, or it would end at "a".
    const std::string texts[] = {"",
                                 " ",
                                 "x",
                                 "Doe, Jane",
                                 std::string(31, 'a'),
                                 std::string(32, 'b'),
                                 std::string("a\0b", 3),
                                 "ends in a space then \x01",
                                 "\xFF\x80 \x20\x20z",
                                 std::string(32, '\xFF')};
    std::vector<Record> records;
    // Steps of 3 through ten texts give the fields of a record different ones: record 0 takes
    // texts 0, 3, 6, 9, 2, 5 and so on. Over the ten records each field meets each text.
    for (size_t k = 0; k < std::size(texts); ++k) {
        Record r;
        for (int f = 0; f < kFieldCount; ++f)
            set_field(r.fields[f], texts[(k + static_cast<size_t>(f) * 3) % std::size(texts)]);
        records.push_back(r);
    }
    records.push_back(Record{});
    auto same = [](RecordHash a, RecordHash b) {
        return a.halves[0] == b.halves[0] && a.halves[1] == b.halves[1];
    };
    for (const Record& a : records) {
        EXPECT_TRUE(same(record_hash(a, "Family"), byte_by_byte_hash(a, "Family")));
        // Also pairs a record with itself. Hashing two together must give what each gives alone,
        // in the order of the arguments, even when their categories differ in length.
        for (const Record& b : records) {
            auto pair = record_hashes(a, "", b, "W\xC3\xA9rk");
            EXPECT_TRUE(same(pair[0], byte_by_byte_hash(a, "")));
            EXPECT_TRUE(same(pair[1], byte_by_byte_hash(b, "W\xC3\xA9rk")));
        }
    }
}

}  // namespace
