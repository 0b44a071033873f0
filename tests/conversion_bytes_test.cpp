// The bytes the conversions write, compared with files the program wrote
// before any change to its speed: a faster writer or reader must give the
// same PH.DAT, vCards, CSV and reports to the byte. The fixture holds
// duplicates (UIDs by duplicate count), code page 437 letters and box
// drawing, lines folded inside UTF-8 sequences, escapes, quoting, a nameless
// and an empty record, and contacts that lose text on the way in.
#include <sstream>

#include "cards/contact_import.h"
#include "convert/export_command.h"
#include "convert/import_command.h"
#include "data/data_file.h"
#include "tests/harness.h"

namespace {

const std::string kFixtures = TELBINDER_CONVERSION_FIXTURES;

std::string fixture(const std::string& name) {
    std::ifstream in(kFixtures + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ConversionBytes : public InDirectory {
protected:
    void SetUp() override {
        InDirectory::SetUp();
        book_ = fixture("book.dat");
        ASSERT_FALSE(book_.empty()) << "no fixture in " << kFixtures;
        write_file(kDataFileName, book_);
    }
    std::string book_;
    std::ostringstream out_, err_;
};

TEST_F(ConversionBytes, ExportsToAFileAndToStandardOutput) {
    const std::string report = "telbinder: record 6 not exported: it has no name\n";
    struct Case {
        ExportFormat format;
        const char* expected;
    };
    for (auto [format, expected] :
         {Case{ExportFormat::kVcard, "book.vcf"}, Case{ExportFormat::kCsv, "book.csv"}}) {
        SCOPED_TRACE(expected);
        err_.str("");
        EXPECT_EQ(export_phone_book(format, "out", out_, err_), kConversionLossy);
        EXPECT_EQ(read_file("out"), fixture(expected));
        EXPECT_EQ(err_.str(), report);

        out_.str("");
        err_.str("");
        EXPECT_EQ(export_phone_book(format, "-", out_, err_), kConversionLossy);
        EXPECT_EQ(out_.str(), fixture(expected));
        EXPECT_EQ(err_.str(), report);
        EXPECT_EQ(read_file(kDataFileName), book_);
    }
}

TEST_F(ConversionBytes, ImportAddsToThePhoneBookWithTheSameReport) {
    write_file("contacts.vcf", fixture("contacts.vcf"));
    write_file("contacts.csv", fixture("contacts.csv"));
    std::istringstream in;
    EXPECT_EQ(import_contact_files({"contacts.vcf", "contacts.csv"}, in, err_), kConversionLossy);
    EXPECT_EQ(read_file(kDataFileName), fixture("imported.dat"));
    EXPECT_EQ(err_.str(), fixture("import_report.txt"));
}

}  // namespace
