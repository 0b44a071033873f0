#include "cards/contact_export.h"

#include <array>
#include <optional>
#include <span>
#include <unordered_map>

#include "cards/csv.h"
#include "cards/ldif.h"
#include "cards/record_index.h"
#include "cards/vcard.h"
#include "cards/vcard_writer.h"
#include "platform/bytes.h"

namespace {

// Chunks of an export handed to its target at a time.
constexpr size_t kExportChunk = 64 * 1024;

// How many records with the same first UID came before, for each record in
// turn: the UIDs seen and their counts in flat arrays, by a flat index.
struct DuplicateCounts {
    platform::FlatIndex index;
    std::vector<UidBits> seen;
    std::vector<int> counts;  // of each UID seen

    // Room for `expected` UIDs without growing: growing moves every slot to
    // memory of its own, and each look-up there waits for the memory.
    explicit DuplicateCounts(size_t expected) {
        platform::reserve_flat_index(index, expected);
        seen.reserve(expected);
        counts.reserve(expected);
    }

    // The bits are already hash bits.
    static uint64_t hash(const UidBits& bits) { return bits.high ^ bits.low; }
    // Where the look-up of `bits` starts: asked of the cache a little before
    // it, as the index is larger than the cache and each look-up would
    // otherwise wait for the memory.
    const void* first_place(const UidBits& bits) const {
        return &index.slots[platform::first_slot(index, hash(bits))];
    }
    // The number of earlier records with `first`, counting this one in.
    int earlier(const UidBits& first) {
        int k = platform::find_in_flat_index(index, hash(first),
                                             [&](int seen_at) { return seen[seen_at] == first; });
        if (k >= 0) return counts[k]++;
        platform::add_to_flat_index(index, hash(first), static_cast<int>(seen.size()));
        seen.push_back(first);
        counts.push_back(1);
        return 0;
    }
};

// An export under way: the records go out a batch at a time, each card or
// row made straight into the chunk that goes to the writer when full.
struct ExportRun {
    ExportFormat format;
    const ExportWriter& write;
    std::vector<std::string>& report;
    std::array<std::string, kCategoryCount> category_texts;
    // Records alike in every field share their first UID; each duplicate after
    // the first gets its own from the count of those before it.
    DuplicateCounts duplicates;
    std::vector<const Record*> exported;  // of a batch
    std::vector<RecordHash> hashes;
    std::vector<UidBits> first_uids;                             // of the hashes
    ExportedParts parts;                                         // of a card or an LDIF entry
    std::unordered_map<std::string, int> dns;                    // LDIF: how often each was given
    std::array<std::vector<std::string>, kCategoryCount> lists;  // LDIF: each category's dns
    std::string rows;                                            // the CSV or LDIF chunk
    std::vector<char> cards;  // the vCard chunk, with room for one more card
    size_t cards_used = 0;

    // `expected`: about how many records there are.
    ExportRun(ExportFormat f, const CategoryTable& categories, size_t expected,
              const ExportWriter& w, std::vector<std::string>& r)
        : format(f), write(w), report(r), duplicates(f == ExportFormat::kVcard ? expected : 0) {
        for (int c = 0; c < kCategoryCount; ++c) {
            Record of_category;
            of_category.category = static_cast<int16_t>(c);
            category_texts[c] = category_text(of_category, categories);
        }
        if (format == ExportFormat::kCsv) {
            rows.reserve(kExportChunk + kExportChunk / 4);
            append_csv_row(rows, csv_header());
        } else {
            cards.resize(kExportChunk + kLongestRecordCard);
        }
    }
    const std::string& category_of(const Record& r) const {
        bool categorized = r.category >= 0 && r.category < kCategoryCount;
        return category_texts[categorized ? r.category : 0];
    }
};

void write_card(ExportRun& run, const Record& r, RecordHash hash, UidBits first) {
    int earlier = run.duplicates.earlier(first);
    char uid[kUidTextLength];
    put_uid_text(uid, earlier == 0 ? first : uid_bits(hash, earlier));
    set_exported_parts(run.parts, r);
    char* end = put_vcard(run.cards.data() + run.cards_used, run.parts, run.category_of(r),
                          std::string_view(uid, kUidTextLength));
    run.cards_used = static_cast<size_t>(end - run.cards.data());
    if (run.cards_used >= kExportChunk) {
        run.write(std::string_view(run.cards.data(), run.cards_used));
        run.cards_used = 0;
    }
}

void export_records(ExportRun& run, std::span<const Record> records, int first_position) {
    run.exported.clear();
    for (size_t k = 0; k < records.size(); ++k) {
        const Record& r = records[k];
        if (empty_record(r)) continue;
        if (blank(r.fields[kName])) {
            run.report.push_back("record " + std::to_string(first_position + k + 1) +
                                 " not exported: it has no name");
            continue;
        }
        run.exported.push_back(&r);
    }
    if (run.format == ExportFormat::kLdif) {
        for (const Record* r : run.exported) {
            const std::string& category = run.category_of(*r);
            set_exported_parts(run.parts, *r);
            std::string dn = ldif_dn(run.parts);
            if (int earlier = run.dns[ldif_dn_key(dn)]++; earlier > 0)
                dn = ldif_dn(run.parts, earlier);
            append_ldif_entry(run.rows, run.parts, dn);
            if (!category.empty()) run.lists[r->category].push_back(std::move(dn));
            if (run.rows.size() >= kExportChunk) {
                run.write(run.rows);
                run.rows.clear();
            }
        }
        return;
    }
    if (run.format == ExportFormat::kCsv) {
        for (const Record* r : run.exported) {
            append_csv_record(run.rows, *r, run.category_of(*r));
            if (run.rows.size() >= kExportChunk) {
                run.write(run.rows);
                run.rows.clear();
            }
        }
        return;
    }
    // The vCards' UIDs hash each record's content, two records at a time.
    const std::vector<const Record*>& e = run.exported;
    run.hashes.resize(e.size());
    size_t k = 0;
    for (; k + 1 < e.size(); k += 2) {
        auto pair =
            record_hashes(*e[k], run.category_of(*e[k]), *e[k + 1], run.category_of(*e[k + 1]));
        run.hashes[k] = pair[0];
        run.hashes[k + 1] = pair[1];
    }
    if (k < e.size()) run.hashes[k] = record_hash(*e[k], run.category_of(*e[k]));
    run.first_uids.resize(e.size());
    for (k = 0; k < e.size(); ++k)
        run.first_uids[k] = uid_bits(run.hashes[k], 0);
    constexpr size_t kAhead = 8;  // cards made while a duplicate count's slot comes in
    for (k = 0; k < e.size(); ++k) {
        // Inline here: a function that only prefetches counts as doing
        // nothing, and the compiler leaves out the call.
        if (k + kAhead < e.size())
            __builtin_prefetch(run.duplicates.first_place(run.first_uids[k + kAhead]));
        write_card(run, *e[k], run.hashes[k], run.first_uids[k]);
    }
}

void finish_export(ExportRun& run) {
    // A category is a mailing list of its records, as Thunderbird keeps one.
    for (int c = 0; c < kCategoryCount; ++c)
        if (!run.lists[c].empty()) append_ldif_list(run.rows, run.category_texts[c], run.lists[c]);
    if (!run.rows.empty()) run.write(run.rows);
    if (run.cards_used > 0) run.write(std::string_view(run.cards.data(), run.cards_used));
}

}  // namespace

void write_exported(const RecordTable& table, const CategoryTable& categories, ExportFormat format,
                    const ExportWriter& write, std::vector<std::string>& report) {
    ExportRun run(format, categories, static_cast<size_t>(table.last + 1), write, report);
    std::vector<Record> batch;
    for (int p = 0; p <= table.last; ++p)
        batch.push_back(table.records[p]);
    export_records(run, batch, 0);
    finish_export(run);
}

std::string exported_text(const RecordTable& table, const CategoryTable& categories,
                          ExportFormat format, std::vector<std::string>& report) {
    std::string text;
    write_exported(
        table, categories, format, [&](std::string_view chunk) { text += chunk; }, report);
    return text;
}

void export_record_batches(ExportFormat format, const CategoryTable& categories, size_t expected,
                           const ExportWriter& write, std::vector<std::string>& report,
                           const std::function<bool(const RecordBatches& take)>& read) {
    // The run is made with the first batch, once the categories are read.
    std::optional<ExportRun> run;
    bool whole = read([&](std::span<const Record> records, int first) {
        if (!run) run.emplace(format, categories, expected, write, report);
        export_records(*run, records, first);
    });
    if (!whole) return;
    if (!run) run.emplace(format, categories, expected, write, report);
    finish_export(*run);
}
