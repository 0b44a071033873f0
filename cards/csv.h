// CSV files (RFC 4180): the rows, the contacts of the address-book exports
// whose columns are known by name, and the rows the export writes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cards/contact.h"

using CsvRow = std::vector<std::string>;
// A row's cells as the reader hands them on, views valid until the next row.
using CsvCells = std::vector<std::string_view>;

// The rows of a CSV text: quoted cells with doubled quotes, separators and
// line breaks inside; a quote elsewhere than at a cell's start is a character
// of the cell; CR LF, CR or LF between rows; a UTF-8 byte-order mark skipped.
// The separator is the one the first row has most of, as below.
std::vector<CsvRow> read_csv_rows(std::string_view text);
// The row with CR LF after it; cells holding a comma, semicolon, tab, quote
// or line break, with an outer space or starting with a byte-order mark are
// quoted.
void append_csv_row(std::string& out, const CsvRow& row);

// The columns the export writes: the record's field names and Category.
const CsvRow& csv_header();
// The row of a record, its category's text last, as append_csv_row()
// writes it.
void append_csv_record(std::string& out, const Record& record, std::string_view category);

// The contacts of a CSV file with a header row: one of ours, or the export
// of Google Contacts, Outlook or Thunderbird. False when the header names
// no column known here.
bool read_csv_contacts(std::string_view text, std::vector<RecordTexts>& contacts);

// The same, for a text that arrives a chunk at a time: `take` gets each
// row's contact as the row is read, as views that hold until it returns.
// The separator (comma, semicolon or tab) is the one the header row has
// most of. False once the header is read and names no column known here.
struct CsvStream {
    struct State;
    std::unique_ptr<State> state;
    CsvStream();
    ~CsvStream();
};
bool read_csv_contacts(CsvStream& stream, std::string_view chunk, bool end,
                       const std::function<void(RecordTexts&)>& take);
bool csv_header_read(const CsvStream& stream);
