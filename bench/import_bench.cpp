// The import of a full phone book from vCards (32,750 contacts as a phone
// would export them) and from our own CSV export, into a folder without
// PH.DAT, with PH.DAT written; and the CSV once more into the phone book
// that already holds every contact.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>

#include "bench/bench_common.h"
#include "cards/contact_import.h"
#include "cards/contact_reader.h"
#include "cards/vcard.h"
#include "convert/import_command.h"
#include "platform/headless.h"
#include "platform/platform.h"

namespace {

std::string full_vcard_file() {
    std::string out;
    for (int k = 0; k < kFullTable; ++k) {
        std::string n = std::to_string(k);
        out +=
            "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//Apple Inc.//iPhone OS 17.0//EN\r\n"
            "N:M\xC3\xBCller" +
            n + ";J\xC3\xBCrgen;Maria;;\r\nFN:J\xC3\xBCrgen Maria M\xC3\xBCller" + n +
            "\r\nORG:Acme Corporation;\r\n"
            "item1.EMAIL;type=INTERNET;type=pref:juergen" +
            n +
            "@example.com\r\n"
            "TEL;type=CELL;type=VOICE;type=pref:+49 170 555 " +
            n +
            "\r\n"
            "TEL;type=HOME;type=VOICE:+49 30 555 " +
            n +
            "\r\n"
            "item2.ADR;type=HOME;type=pref:;;Hauptstra\xC3\x9F"
            "e " +
            n +
            ";Berlin;;10115;\r\nitem2.X-ABADR:de\r\n"
            "NOTE:Met at the fair\\nCalls after six\r\nCATEGORIES:Friends\r\n"
            "UID:" +
            n + "-5AD380FD-B2DE-4261-BA99\r\nEND:VCARD\r\n";
    }
    return out;
}

// Our CSV export's rows: quoted names and cities, an empty Notes4, three
// categories in turn.
std::string full_csv_file() {
    constexpr const char* kCategories[] = {"Family", "", "Work"};
    std::string out =
        "Name,Address,City/St/Zip,Phone1,Phone2,Notes1,Notes2,Notes3,Notes4,Category\r\n";
    for (int k = 0; k < kFullTable; ++k) {
        std::string n = std::to_string(k);
        out += "\"Martinez" + n + ", David\"," + n + " Pine St,\"Albany, NY 12268\",(296) 574-" +
               n + ",(259) 719-3517,Met at conference,Prefers calls after 6pm,note " + n + ",," +
               kCategories[k % 3] + "\r\n";
    }
    return out;
}

// Imports `text` as the file `name` into a folder whose PH.DAT is `before`
// ("" for none); the report must say `expected`.
void import_file(benchmark::State& state, const std::string& name, const std::string& text,
                 const std::string& before, const char* expected) {
    enter_scratch_directory();
    headless::reset();  // free memory for the full table of 32,750 records
    platform::replace_file(name, text);
    std::ostringstream err;
    std::istringstream in;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove("PH.DAT");
        if (!before.empty()) platform::replace_file("PH.DAT", before);
        err.str("");
        state.ResumeTiming();
        int status = import_contact_files({name}, in, err);
        if (status != kConversionExact) state.SkipWithError(err.str().c_str());
    }
    if (err.str().find(expected) == std::string::npos) state.SkipWithError(err.str().c_str());
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(name));
}

void BM_ImportFullPhoneBookFromVcards(benchmark::State& state) {
    import_file(state, "contacts.vcf", full_vcard_file(), "", "32,750 contacts added");
}

void BM_ImportFullPhoneBookFromCsv(benchmark::State& state) {
    import_file(state, "contacts.csv", full_csv_file(), "", "32,750 contacts added");
}

void BM_ImportCsvIntoThePhoneBookHoldingIt(benchmark::State& state) {
    enter_scratch_directory();
    headless::reset();
    platform::replace_file("contacts.csv", full_csv_file());
    std::filesystem::remove("PH.DAT");
    std::ostringstream err;
    std::istringstream in;
    import_contact_files({"contacts.csv"}, in, err);
    import_file(state, "contacts.csv", full_csv_file(), platform::read_file("PH.DAT"),
                "0 contacts added to PH.DAT; 32,750 already there");
}

void BM_ReadVcardsOnly(benchmark::State& state) {
    std::string text = full_vcard_file();
    for (auto _ : state) {
        auto contacts = read_vcards(text);
        benchmark::DoNotOptimize(contacts.data());
    }
}

// The contacts' record texts as the import reads them, a chunk of the file
// at a time: the reading alone, without the phone book they go into.
void BM_ReadRecordTextsFromVcards(benchmark::State& state) {
    std::string text = full_vcard_file();
    constexpr size_t kPiece = 256 * 1024;  // as the import reads a file
    for (auto _ : state) {
        ContactReader reader;
        size_t contacts = 0;
        for (size_t at = 0; at < text.size(); at += kPiece) {
            std::string_view piece = std::string_view(text).substr(at, kPiece);
            read_contacts(reader, piece, at + kPiece >= text.size(),
                          [&](RecordTexts& texts) { contacts += !texts.fields[kName].empty(); });
        }
        if (contacts != kFullTable) state.SkipWithError("not every contact was read");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// One card with `state.range(0)` properties that no field takes, each of its
// own name, as a broken or hostile exporter may write: the time grows with
// their number, not with its square.
void BM_CardWithManyUnknownProperties(benchmark::State& state) {
    std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;Jane;;;\r\n";
    for (int k = 0; k < state.range(0); ++k)
        card += "X-UNKNOWN-" + std::to_string(k) + ":value\r\n";
    card += "END:VCARD\r\n";
    for (auto _ : state) {
        auto contacts = read_vcards(card);
        if (contacts.size() != 1 ||
            contacts[0].not_kept.size() != static_cast<size_t>(state.range(0)))
            state.SkipWithError("the unknown properties were not each named once");
        benchmark::DoNotOptimize(contacts.data());
    }
    state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(BM_ImportFullPhoneBookFromVcards)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadVcardsOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRecordTextsFromVcards)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportFullPhoneBookFromCsv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportCsvIntoThePhoneBookHoldingIt)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_CardWithManyUnknownProperties)
    ->RangeMultiplier(4)
    ->Range(1 << 12, 1 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
