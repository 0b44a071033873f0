// The contacts of a file read a chunk at a time: the same as read at once
// wherever the chunks end, and bounded by the largest contact.
#include "cards/contact_reader.h"

#include <gtest/gtest.h>

#include "cards/contact_import.h"

namespace {

std::vector<RecordTexts> read_in_pieces(const std::string& text, size_t piece, bool& known) {
    std::vector<RecordTexts> contacts;
    ContactReader reader;
    known = true;
    for (size_t at = 0; at <= text.size() && known; at += piece) {
        known =
            read_contacts(reader, std::string_view(text).substr(std::min(at, text.size()), piece),
                          at + piece > text.size(), [&](RecordTexts& c) { contacts.push_back(c); });
    }
    return contacts;
}

// Every line end, fold, soft line break, quote and escape of these files
// falls on a chunk boundary for some chunk size.
TEST(ContactReader, PiecesGiveTheContactsOfTheWholeFile) {
    const std::string files[] = {
        "\xEF\xBB\xBF\r\nBEGIN:VCARD\r\nVERSION:2.1\r\n"
        "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=C3=BCr=\r\ngen;;;\r\n"
        "NOTE;ENCODING=QUOTED-PRINTABLE:one=0D=0Atwo=\r\n three\r\n"
        "PHOTO;ENCODING=BASE64;TYPE=JPEG:AAAA\r\nBBBB\r\n\r\n"
        "TEL;CELL:555\rEND:VCARD\nBEGIN:VCARD\r\nVERSION:3.0\r\nFN:Jane\r\n  Doe\r\n"
        "X-A:1\r\nX-B:2\r\nX-A:3\r\nEND:VCARD\r\nBEGIN:VCARD\r\nN:Cut;Off",
        "First Name,Last Name,Notes,Mystery\r\n"
        "Ana,\"Garc\xC3\xAD"
        "a\",\"said \"\"hi\"\"\r\nthen left\",x\r\n"
        "\r\nBo,\"Lee\"\r\nCy,Doe,,\"\"\"\"",
    };
    for (const auto& file : files) {
        std::vector<RecordTexts> whole;
        ASSERT_TRUE(read_contacts(file, whole));
        ASSERT_GE(whole.size(), 3u);
        for (size_t piece = 1; piece <= 13; ++piece) {
            bool known;
            std::vector<RecordTexts> pieces = read_in_pieces(file, piece, known);
            ASSERT_TRUE(known);
            ASSERT_EQ(pieces.size(), whole.size()) << piece;
            for (size_t k = 0; k < whole.size(); ++k) {
                EXPECT_EQ(pieces[k].fields, whole[k].fields) << piece;
                EXPECT_EQ(pieces[k].category, whole[k].category) << piece;
                EXPECT_EQ(pieces[k].not_kept, whole[k].not_kept) << piece;
            }
        }
    }
}

// The reader fills one contact and one record's texts card after card:
// whatever a full card held, the card after it reads as it does alone.
TEST(ContactReader, NothingOfACardIsLeftInTheNext) {
    const std::string full =
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;Jane;Q;Dr.;Jr.\r\nFN:Jane Doe\r\n"
        "ORG:Acme;Sales\r\nX-ABShowAs:COMPANY\r\nX-PHONETIC-LAST-NAME:Dou\r\n"
        "ADR:;;1 Main St;Town;ST;12345;USA\r\nADR:;;2 Side St;City;;;\r\n"
        "item1.TEL;TYPE=cell;PREF=1:555-1000\r\nitem1.X-ABLabel:Boat\r\nTEL:555-2000\r\n"
        "TEL;TYPE=fax:555-3000\r\nEMAIL:jane@example.com\r\nEMAIL:doe@example.com\r\n"
        "NOTE:first\\nsecond\\nthird\r\nCATEGORIES:Work,Golf\r\nUID:urn:uuid:ab-12\r\n"
        "BDAY:1980-01-01\r\nLABEL:1 Main St\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nKIND:group\r\nFN:Club\r\nMEMBER:urn:uuid:ab-12\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nN;CHARSET=SHIFT_JIS:\x93\xfa\r\nEND:VCARD\r\n";
    const std::string plain[] = {
        "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Lee;Bo\r\nEND:VCARD\r\n",
        "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Cy Doe\r\nTEL:555\r\nEND:VCARD\r\n",
        "BEGIN:VCARD\r\nORG:Firm\r\nEND:VCARD\r\n",
    };
    auto same = [](const RecordTexts& a, const RecordTexts& b) {
        return a.fields == b.fields && a.category == b.category && a.not_kept == b.not_kept &&
               a.refused == b.refused && a.group == b.group && a.members == b.members &&
               a.uid == b.uid;
    };
    for (const auto& card : plain) {
        std::vector<RecordTexts> alone, after;
        ASSERT_TRUE(read_contacts(card, alone));
        ASSERT_TRUE(read_contacts(full + card + full + card, after));
        ASSERT_EQ(alone.size(), 1u);
        ASSERT_EQ(after.size(), 8u);
        EXPECT_TRUE(same(after[3], alone[0])) << card;
        EXPECT_TRUE(same(after[7], alone[0])) << card;
        EXPECT_TRUE(same(after[0], after[4])) << card;
    }
}

// A line of millions of bytes is read up to kLongestValue bytes; its rest is
// named as not kept when it held anything but separators and blanks.
TEST(ContactReader, AHugeLineIsKeptUpToItsBound) {
    std::string semicolons(3'000'000, ';');
    std::string note(3'000'000, 'x');
    std::vector<RecordTexts> vcard;
    ASSERT_TRUE(read_contacts("BEGIN:VCARD\r\nN:Doe;Jane" + semicolons + "\r\nNOTE:" + note +
                                  "\r\nTEL:555\r\nEND:VCARD\r\n",
                              vcard));
    ASSERT_EQ(vcard.size(), 1u);
    EXPECT_EQ(vcard[0].fields[kName], "Doe, Jane");
    EXPECT_EQ(vcard[0].fields[kPhone1], "555");
    EXPECT_EQ(vcard[0].fields[kNotes1], std::string(kLongestValue - 5, 'x'));
    EXPECT_EQ(vcard[0].not_kept, std::vector<std::string>{"NOTE beyond its first 16384 bytes"});

    std::vector<RecordTexts> csv;
    ASSERT_TRUE(read_contacts(
        "Name,Phone1\r\n\"Doe, Jane\"" + std::string(3'000'000, ',') + "\r\nLee," + note + "\r\n",
        csv));
    ASSERT_EQ(csv.size(), 2u);
    EXPECT_EQ(csv[0].fields[kName], "Doe, Jane");
    EXPECT_EQ(csv[1].fields[kPhone1], std::string(kLongestValue, 'x'));
    EXPECT_EQ(csv[0].not_kept, std::vector<std::string>{});
    EXPECT_EQ(csv[1].not_kept, std::vector<std::string>{"Phone1 beyond its first 16384 bytes"});
}

}  // namespace
