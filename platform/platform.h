// The machine as the rest of the program sees it: an 80 x 25 cell screen, a
// keyboard that yields key texts, clocks, a speaker, files in the current
// directory and the free memory. Two backends provide it: the terminal
// (platform/terminal.cpp) and the headless one used by tests
// (platform/headless.cpp). The program links exactly one of them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

constexpr int kRows = 25;
constexpr int kCols = 80;

// One screen cell: a code page 437 character and an attribute byte
// (background * 16 + foreground).
struct Cell {
    uint8_t ch = ' ';
    uint8_t attr = 0x07;
    bool operator==(const Cell&) const = default;
};

// The cells row by row, [row - 1][column - 1]; what present() shows.
using VideoMemory = std::array<std::array<Cell, kCols>, kRows>;

struct DateTime {
    int year = 2000, month = 1, day = 1;  // month 1..12
    int weekday = 6;                      // 0 = Sunday
    int hour = 0, minute = 0, second = 0;
};

// Screen. open() takes over the display in 80 x 25 text mode; close() gives
// it back as it was. Both may be called more than once.
void open();
void close();
VideoMemory& video();
void set_cursor(int row, int col);  // 1-based
// Shows the cells on the display. Waiting for input and sleeping present
// first, so callers rarely need it.
void present();

// Keyboard. read_key() never blocks: the next key text, or empty.
std::string read_key();
void discard_keys();
// The Alt bit of the shift state: held right now, or an Alt chord from a
// terminal that counts as a short press of Alt before its letter.
bool alt_held();

// Clock. Monotonic seconds for delays and timeouts; local date and time for
// display.
double monotonic_seconds();
DateTime local_time();
// Blocks until a key may be waiting, the timeout passes or the terminal
// changed, serving the once-a-second tick in the meantime. Throws Failure
// with kFailureHangup once the session is asked to end (hangup, SIGTERM).
void wait_for_input(double max_seconds);
// Waits without reading the keyboard; keys typed meanwhile stay buffered.
void sleep(double seconds);
// The tick handler runs at every change of the wall-clock second while armed,
// from inside wait_for_input() and sleep() only, never in between.
void arm_tick(void (*handler)());
void disarm_tick();

// Speaker: the short warning tone.
void beep();

// Bytes the process may still allocate.
long long free_memory_bytes();
// A block of `bytes` that reads as zero and takes memory only as its pages
// are first written; throws std::bad_alloc when there is no room for it.
void* reserve_zeroed(size_t bytes);
void release_reserved(void* block, size_t bytes);

// Files in the current directory. Failures throw Failure with the code of
// the kind of error (platform/failure.h).
bool file_exists(const std::string& name);
std::string read_file(const std::string& name);
// Reads a file a piece at a time: `use` gets the bytes not used yet and
// whether the file ends there, and returns how many of them it used (the
// rest comes again, with more bytes after it), or kStopReading.
constexpr size_t kStopReading = static_cast<size_t>(-1);
void read_file_in_pieces(const std::string& name,
                         const std::function<size_t(std::string_view, bool)>& use);
// Writes a temporary file beside `name`, flushes it to disk and renames it
// over `name`, so the old file stays whole until the new one is complete.
void replace_file(const std::string& name, std::string_view bytes);
void delete_file(const std::string& name);

}  // namespace platform
