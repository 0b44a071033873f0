// File/Export to database: the whole phone book as a dBASE III table that
// database and spreadsheet programs open.
#pragma once

#include <string>
#include <string_view>

// The name the prompt offers first each time.
inline constexpr char kDefaultExportName[] = "CARDX.DBF";

// Asks for a file name and writes every record to it; silent in read-only
// mode, a warning for an empty table.
void export_to_database();

// What a typed name becomes: spaces around it removed, cut at its first
// ".", then ".DBF".
std::string export_file_name(std::string_view typed);

// Writes the table file `name`, replacing it whole when it exists.
void write_dbase_table(const std::string& name);
