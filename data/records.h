// The contact record, the record table that holds the phone book in memory,
// and the operations on the table as a whole.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/table_column.h"
#include "platform/bytes.h"

constexpr int kFieldCount = 9;
constexpr int kFieldWidth = 32;
constexpr int kCategoryCount = 16;
constexpr int kCategoryNameWidth = 16;

enum FieldIndex : int {
    kName = 0,
    kAddress = 1,
    kCityStateZip = 2,
    kPhone1 = 3,
    kPhone2 = 4,
    kNotes1 = 5,
    kNotes4 = 8,
};

using Field = std::array<char, kFieldWidth>;

constexpr Field blank_field() {
    Field f{};
    f.fill(' ');
    return f;
}

struct Record {
    std::array<Field, kFieldCount> fields{blank_field(), blank_field(), blank_field(),
                                          blank_field(), blank_field(), blank_field(),
                                          blank_field(), blank_field(), blank_field()};
    int16_t category = 0;
    int16_t selection = 0;  // 0 = selected, 1 = not selected
};

// Whether all 32 bytes of the field are printable ASCII (20 to 7E).
using platform::is_printable_ascii;

std::string_view field_text(const Field& field);
// Stores the text padded with spaces, or cut, to the field's 32 characters.
void set_field(Field& field, std::string_view text);
// The length of the field's text without the spaces that pad it.
inline size_t field_length(const Field& field) {
    return platform::unpadded_length(field);
}

struct RecordTable {
    TableColumn<Record> records;  // positions 0 to highest + 1
    TableColumn<int16_t> work_integer;
    TableColumn<std::string> work_text;
    int last = -1;    // the last record's position, -1 when empty
    int current = 0;  // the record under the list cursor
    int highest = 0;  // capacity - 1
    int data_changed = 0;
    int read_only = 0;
};

// Below this many bytes left the table stops growing.
constexpr long long kSizingReserve = 48000;
constexpr int kFirstHighest = 99;
constexpr int kSizingStep = 25;
// Positions are 16-bit: the capacity stays below 32767.
constexpr int kMaxHighest = 32766;

// Bytes one position of the table takes.
constexpr long long kBytesPerPosition = sizeof(Record) + sizeof(int16_t) + sizeof(std::string);
// The longest line a record takes in PH.DAT: a save builds the whole file in
// memory, so every record the table can hold needs this much more.
constexpr long long kSavedBytesPerRecord = 320;
// Memory the rest of a run needs, kept out of what the table may take: the
// chunk PH.DAT is read in (64 KiB), the heap's growth around it and the
// smaller buffers of printing, exporting and the screens. Kept well above
// the peak a run reaches over its size after start-up, which loading sets:
// the help, the print preview and the export add nothing beyond it.
constexpr long long kRunReserve = 512 * 1024;

// The highest index the sizing rule gives for the free memory left before
// the table is allocated: 99 and up in steps of 25, stopping at the first
// step after which less than 48000 bytes are left once the run's own needs
// and a save's buffer are set aside.
int highest_index_for(long long free_bytes);
// Sizes the table once at start-up from the free memory.
void size_record_table(RecordTable& table, long long free_bytes);
// Gives the table positions 0 to highest + 1, all empty.
void allocate_record_table(RecordTable& table, int highest);

// Removes every record whose Name is blank, keeping the others in order; an
// emptied table keeps one empty record at position 0.
void compact_table(RecordTable& table);

// "Doe, Jane" as "Jane Doe", 32 characters; names holding "INC." or no
// comma stay as they are.
Field first_name_first(const Field& name);
// Whether a Name holds "INC.", in any mix of capitals: a firm's.
bool names_a_firm(std::string_view name);
