// PH.DAT: the version line, 16 category lines and one line per record.
#pragma once

#include <string>
#include <string_view>

#include "data/categories.h"
#include "data/records.h"

inline constexpr char kDataFileName[] = "PH.DAT";
inline constexpr char kDataVersion[] = "V2.52";
inline constexpr char kFieldSeparator = '\x14';

// Reads the file's bytes into an empty table by the reader rules. Returns
// false when the file holds more records than the table: the table then
// keeps exactly its capacity.
bool parse_data_file(std::string_view bytes, RecordTable& table, CategoryTable& categories);
std::string data_file_bytes(const RecordTable& table, const CategoryTable& categories);

// Empties the table and reads PH.DAT into it when the file exists.
void load_data();
// Writes PH.CFG, then PH.DAT; does nothing in read-only mode.
void save_data();
