// PH.DAT: the version line, 16 category lines and one line per record.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "data/categories.h"
#include "data/records.h"

inline constexpr char kDataFileName[] = "PH.DAT";
// Where the records go when they cannot be saved and nobody can be asked.
inline constexpr char kRescueFileName[] = "PH.DAT.save";
inline constexpr char kDataVersion[] = "V2.52";
inline constexpr char kFieldSeparator = '\x14';

// Reads the file's bytes into an empty table by the reader rules. Returns
// false when the file holds more records than the table: the table then
// keeps exactly its capacity.
bool parse_data_file(std::string_view bytes, RecordTable& table, CategoryTable& categories);
// The same, reading the file `name` a chunk at a time, never whole.
bool read_data_file(const std::string& name, RecordTable& table, CategoryTable& categories);
// The records of the file `name` handed to `take` a batch at a time, each
// batch with the position of its first record, read a chunk at a time and
// never held whole; the category names are all read before the first batch
// is handed over. Returns false, having stopped, when the file holds records
// beyond position `highest`: what was handed over is then not the whole
// phone book.
using RecordBatches = std::function<void(std::span<const Record> records, int first_position)>;
bool read_data_file_records(const std::string& name, CategoryTable& categories, int highest,
                            const RecordBatches& take);
std::string data_file_bytes(const RecordTable& table, const CategoryTable& categories);
// The same bytes handed to `write` a chunk at a time, for a writer that
// never holds them whole.
void write_data_file(const RecordTable& table, const CategoryTable& categories,
                     const std::function<void(std::string_view)>& write);

// Empties the table and reads PH.DAT into it when the file exists. A file
// that cannot be read puts the table in read-only mode and throws the
// failure.
void load_data();
// What the user is shown while save_data() writes the files, drawn by its
// caller: `start` runs before the first file is written, `end` once PH.DAT
// is. A PH.DAT that cannot be written leaves what `start` drew for the
// error box to cover.
struct SaveProgress {
    void (*start)();
    void (*end)();
};
// Writes PH.CFG, then PH.DAT, even when PH.CFG fails (that failure is thrown
// afterwards); does nothing in read-only mode. The data-changed flag is
// cleared once PH.DAT is written.
void save_data(const SaveProgress& progress);
// Writes the records as PH.DAT.save in the current folder, or in the home
// folder when that fails.
void save_rescue_copy();
