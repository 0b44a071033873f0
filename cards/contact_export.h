// A phone book written as vCards, CSV or LDIF, a chunk at a time as it is
// made. Nothing here touches the screen or a file.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "data/categories.h"
#include "data/data_file.h"
#include "data/records.h"

enum class ExportFormat { kVcard, kCsv, kLdif };
// The phone book as a vCard, CSV or LDIF file, handed to `write` a chunk at
// a time as it is made; records without a name are left out and named in
// `report`.
using ExportWriter = std::function<void(std::string_view)>;
void write_exported(const RecordTable& table, const CategoryTable& categories, ExportFormat format,
                    const ExportWriter& write, std::vector<std::string>& report);
// The same text whole.
std::string exported_text(const RecordTable& table, const CategoryTable& categories,
                          ExportFormat format, std::vector<std::string>& report);
// The records `read` hands to `take` a batch at a time, exported as they
// come; `categories` are read by the time the first batch comes. When
// `read` returns true the export is finished (an LDIF file's lists, the
// last chunk). `expected`: about how many records there are.
void export_record_batches(ExportFormat format, const CategoryTable& categories, size_t expected,
                           const ExportWriter& write, std::vector<std::string>& report,
                           const std::function<bool(const RecordBatches& take)>& read);
