// The exports of a full table: the dBASE table file streamed through a
// replacing output, flushed to disk before it takes the old file's place;
// and the vCard and CSV exports of a PH.DAT of 32,750 contacts, read and
// written a chunk at a time as the command line runs them.
#include <benchmark/benchmark.h>

#include <sstream>

#include "bench/bench_common.h"
#include "cards/contact_import.h"
#include "convert/export_command.h"
#include "core/app_state.h"
#include "data/data_file.h"
#include "export/dbase_export.h"
#include "platform/platform.h"

namespace {

void BM_ExportFullTable(benchmark::State& state) {
    enter_scratch_directory();
    fill_full_table();
    for (auto _ : state)
        write_dbase_table("CARDX.DBF");
    long long size = platform::file_size("CARDX.DBF");
    if (size != 353 + 321LL * kFullTable + 1) state.SkipWithError("wrong table size");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}
BENCHMARK(BM_ExportFullTable)->Unit(benchmark::kMillisecond);

// A phone book as people fill one: "Last, First", a street, "City, ST Zip",
// two numbers, three notes, a few categories; fields mostly half empty.
void write_realistic_phone_book() {
    const char* first[] = {"James", "Mary", "John", "Patricia", "Robert", "Jennifer", "Michael"};
    const char* last[] = {"Smith", "Johnson", "Williams", "Brown", "Jones", "Garcia", "Miller"};
    const char* cities[] = {"Springfield, IL 627", "Portland, OR 972", "Austin, TX 787"};
    RecordTable table;
    allocate_record_table(table, kFullTable - 1);
    CategoryTable categories;
    categories.names[1] = "Friends";
    categories.names[2] = "Work";
    for (int p = 0; p < kFullTable; ++p) {
        Record& r = table.records[p];
        auto number = [&](int salt) {
            return "(" + std::to_string(200 + (p * 7 + salt) % 800) + ") 555-" +
                   std::to_string(1000 + (p * 13 + salt) % 9000);
        };
        set_field(r.fields[kName], std::string(last[p % 7]) + ", " + first[(p / 7) % 7]);
        set_field(r.fields[kAddress], std::to_string(1 + p % 9999) + " Main St");
        set_field(r.fields[kCityStateZip], cities[p % 3] + std::to_string(10 + p % 90));
        set_field(r.fields[kPhone1], number(1));
        set_field(r.fields[kPhone2], number(2));
        set_field(r.fields[kNotes1], "Met at conference");
        set_field(r.fields[kNotes1 + 1], "Prefers calls after 6pm");
        set_field(r.fields[kNotes1 + 2], "note " + std::to_string(p));
        r.category = static_cast<int16_t>(p % 3);
    }
    table.last = kFullTable - 1;
    platform::replace_file(kDataFileName, data_file_bytes(table, categories));
}

void export_contacts(benchmark::State& state, ExportFormat format, const char* file) {
    enter_scratch_directory();
    write_realistic_phone_book();
    std::ostringstream out, err;
    for (auto _ : state) {
        if (export_phone_book(format, file, out, err) != kConversionExact)
            state.SkipWithError(err.str().c_str());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFullTable);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * platform::file_size(file));
}

void BM_ExportVcards(benchmark::State& state) {
    export_contacts(state, ExportFormat::kVcard, "out.vcf");
}
BENCHMARK(BM_ExportVcards)->Unit(benchmark::kMillisecond);

void BM_ExportCsv(benchmark::State& state) {
    export_contacts(state, ExportFormat::kCsv, "out.csv");
}
BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond);

}  // namespace
