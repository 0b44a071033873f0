// The machine as the rest of the program sees it: an 80 x 25 cell screen, a
// keyboard that yields key texts, clocks, a speaker, files in the current
// directory, printer ports, a serial port and the free memory. Two backends provide it: the
// terminal (platform/terminal.cpp) and the headless one used by tests (platform/headless.cpp). The
// program links exactly one of them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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
// Ends the program with a message on standard error, before it has touched
// anything, when standard input or output is no terminal or TERM is not set.
// open() ends it the same way when the terminal's type is unknown or cannot
// show a full screen.
void require_terminal();
VideoMemory& video();
void set_cursor(int row, int col);  // 1-based
// Shows the cells on the display. Waiting for input and sleeping present
// first, so callers rarely need it.
void present();
// The next present() paints the whole screen anew, whatever the display is
// thought to show: a full redraw also mends a display that something else
// wrote on.
void repaint();

// Keyboard. read_key() never blocks: the next key text, or empty.
std::string read_key();
// read_key() for work that looks at the keyboard in passing, such as every
// printed line: the keyboard itself is read only every few milliseconds, so
// a busy loop makes no system call per pass while nothing is typed.
std::string poll_key();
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
// are first written; throws std::bad_alloc when it cannot be had.
void* reserve_zeroed(size_t bytes);
// The first `bytes` of such a block are about to be used: the kernel may
// give them in its large pages. Without this a block takes small pages only.
void expect_use(void* block, size_t bytes);
// The `bytes` of writable memory from `from` on (such a block, or one from
// the heap) are about to be written: their pages are made at once, not one
// page fault at a time. Only a hint; what it spans is left as it was.
void prepare_pages(void* from, size_t bytes);
void release_reserved(void* block, size_t bytes);

// Files in the current directory. Failures throw Failure with the code of
// the kind of error (platform/failure.h).
// Whether anything is there by that name: a folder or a file that cannot be
// read counts, and reading it then fails.
bool file_exists(const std::string& name);
std::string read_file(const std::string& name);
// Reads a file a chunk at a time: `use` gets the bytes not used yet and
// whether the file ends there, and returns how many of them it used (the
// rest comes again, with more bytes after it), or kStopReading.
constexpr size_t kStopReading = static_cast<size_t>(-1);
void read_file_in_pieces(const std::string& name,
                         const std::function<size_t(std::string_view, bool)>& use);
// Writes a temporary file beside `name`, flushes it to disk and renames it
// over `name`, so the old file stays whole until the new one is complete:
// the one-shot form of a replacing output.
void replace_file(const std::string& name, std::string_view bytes);
// The one-shot form of an export's output.
void export_file(const std::string& name, std::string_view bytes);
void delete_file(const std::string& name);
// The user's home folder, without a trailing slash.
std::string home_folder();
long long file_size(const std::string& name);
// `size` bytes from `offset`, fewer at the end of the file: a fixed-length
// record file is read a record, or a run of records, at a time.
std::string read_file_range(const std::string& name, long long offset, size_t size);

// A folder of card files, one contact each, as address-book programs keep
// them (the sync's folder). Names are file names inside the folder, never
// paths: nothing here reaches outside it, and a symbolic link is never
// followed.
bool is_folder(const std::string& path);
// The folder's path with every link resolved; the path itself when that fails.
std::string real_path(const std::string& path);
struct FolderListing {
    std::vector<std::string> files;  // regular files with the ending, sorted
    std::vector<std::string> links;  // names with the ending that are not regular files
};
// Names starting with a dot are hidden and left out.
FolderListing list_folder(const std::string& folder, std::string_view ending);
// The bytes of a file the listing found. The folder may have changed since:
// a name that is now a link, a FIFO, a device or a folder is not read but
// refused with kFailureNotAFile, without following the link or waiting for
// the FIFO.
std::string read_file_in(const std::string& folder, const std::string& name);
struct NamedBytes {
    std::string name;
    std::string bytes;
};
// Each file written as a temporary file in the folder, all of them made
// durable, then each renamed over its name: a file is always either its old
// or its new self. The rename replaces a link itself, never its target.
// `may_replace`, when given, is asked for each file (by its index) just
// before its rename: a file it refuses keeps its old self, its temporary
// file removed.
void replace_files_in(const std::string& folder, const std::vector<NamedBytes>& files,
                      const std::function<bool(size_t)>& may_replace = {});
// The same for `count` files made one at a time: each file's bytes are asked
// for just before its temporary file is written and may be dropped once it
// is, so that one file's bytes are held at a time, never all of them.
using FileNameOf = std::function<const std::string&(size_t)>;
using FileBytesOf = std::function<std::string_view(size_t)>;
void replace_files_in(const std::string& folder, size_t count, const FileNameOf& name_of,
                      const FileBytesOf& bytes_of,
                      const std::function<bool(size_t)>& may_replace = {});
void delete_file_in(const std::string& folder, const std::string& name);
// Removes the temporary files a killed replace_files_in() left in the folder
// for names with the ending.
void remove_stale_temporary_files_in(const std::string& folder, std::string_view ending);
// Folders beside the phone book: made when missing (a file of that name is
// kFailureNotAFile), the folders inside one, sorted (links and hidden ones
// left out), and one removed with its files.
void make_folder(const std::string& path);
std::vector<std::string> subfolders(const std::string& folder);
void remove_folder(const std::string& path);

// Files shipped with the program, such as CARDX.HLP: the copy installed
// with it (share/telbinder beside the executable's bin folder, or the
// executable's own folder in a build tree), or empty when there is none.
std::string shipped_file_path(const std::string& name);
// The file of that name in the current folder when it exists there, else the
// shipped copy; empty when neither exists.
std::string find_program_file(const std::string& name);

// The advisory lock on the current folder's phone book, held while the
// program runs (the kernel drops it if the process dies). Returns 0 when it
// is taken, or the process id of the Telbinder holding it (-1: unknown).
long lock_phone_book();
void unlock_phone_book();
// Removes the temporary files of replaced files that a run killed while
// saving left behind. Only for the holder of the lock.
void remove_stale_temporary_files();

// Output channels: a byte stream to a printer port or a file. Writes are
// buffered; a channel delivers everything when closed. Every call throws
// Failure when the target fails: a file with the file codes, a printer with
// the printer codes (24, 25, 27), never hanging on a printer that makes no
// progress.
using Output = int;
constexpr int kPrinterPorts = 4;  // LPT1 to LPT4
// A job as the print engine makes it, for a target that lays out pages
// itself (a PDF), or tells a print queue the job's paper and pitch. The
// printer bytes are the job; this is what the paper is like.
enum class PrinterJobKind { kList, kLabels, kEnvelope };
struct PrinterJob {
    PrinterJobKind kind = PrinterJobKind::kList;
    // Lines of 1/6 inch on a page: a list fills its pages of continuous
    // paper to this length, labels and envelopes end theirs with a form
    // feed. 0 when the pages have no fixed length.
    int page_lines = 66;
    // The paper in points (1/72 inch), as it lies under the print head: an
    // envelope on its side, the long edge across.
    int paper_width = 612;
    int paper_height = 792;
    // Characters per inch the job starts at: 15 for small print (ESC g).
    int pitch = 10;
};
Output open_printer(int port, const PrinterJob& job);  // port 1..4
// Created, or emptied when it exists.
Output open_output_file(const std::string& name);
// Written as a temporary file beside `name` that close_output() renames over
// it, so `name` stays as it was until the new file is complete; the new file
// keeps the old one's owner and mode. Only a file is replaced: a character
// device or a FIFO is written directly, anything else is refused
// (kFailureIsFolder, kFailureNotAFile).
Output open_replacing_file(const std::string& name);
// Whether open_replacing_file(name) writes a temporary file that
// close_output() renames over `name` (a new file or a regular one), rather
// than a device or a FIFO itself.
bool replaced_on_close(const std::string& name);
// An export's output: a replacing one, refused with kFailureProgramFile when
// `name` is the current folder's PH.DAT, PH.CFG, CARDX.LBL or PH.SYN, under
// whatever name or link.
Output open_export_file(const std::string& name);
// Throws kFailureProgramFile when standard output, opened by the shell, is
// one of those files (`>> PH.DAT`): an export written there would go into
// the phone book.
void check_export_to_standard_output();
// Writes `bytes` to standard output at once, past the stdio buffer; throws
// Failure with the code of what went wrong (a full disk, a closed pipe).
void write_standard_output(std::string_view bytes);
void write_output(Output out, std::string_view bytes);
// Hands everything written so far to the target itself, waiting for a
// printer as a write does: before the user is asked for anything, what was
// printed has left the program.
void flush_output(Output out);
// Hands a printer what it takes at once, without waiting for one that is
// slow.
void offer_output(Output out);
// Hands a printer the rest, waiting for it only while no key is typed: true
// once everything written has left the program, false when a key came
// first (it is ready to read). Esc is thus seen however slow the printer.
bool flush_output_until_key(Output out);
void close_output(Output out);
// Closes the channel without delivering, as abandon_outputs() does all of
// them; one already closed is left alone.
void abandon_output(Output out);
// Where printer port 1..4 sends its jobs: a printer device or a file (both
// written directly, a file appended to), or "|command", a spooler run for
// each job with the job on its standard input; "text:" before any of them
// sends the job as plain UTF-8 text instead of printer bytes, and "pdf:"
// as a PDF of its pages, which a file target gets whole at the job's end
// (replaced as an export's file is, and refused where an export is). By
// default a port sends a PDF to the system's print queue.
void set_printer_target(int port, const std::string& target);
// The last printer failure of the run, as lines to show on standard error
// once the full screen is left: the port, its target and what went wrong,
// in a spooler's own words where it said any. Empty when none failed.
std::string printer_failure_report();
// Closes every open channel without delivering: replacing files leave the
// old file as it was and no temporary file behind. The error handler's way
// of closing what a failed command left open.
void abandon_outputs();

// The serial port of the modem, COM1 or COM2, 8 data bits, no parity, 1 stop
// bit. Opening closes the port first when it is open, waits up to 100 ms for
// the modem's CTS and DSR lines and throws Failure, leaving the port closed,
// when it cannot be used; characters that arrived before the open are
// discarded. A write returns once the text has been sent, or throws Failure
// with the port still open. Characters that arrive while the port is open go
// to the armed receiver, from inside wait_for_input() and sleep() only, like
// the tick.
void open_serial(int port, int baud);
void write_serial(std::string_view text);
void close_serial();
bool serial_is_open();
void arm_serial_receiver(void (*receive)(std::string_view characters));
void disarm_serial_receiver();
// The device of COM1 or COM2, or "tel:COMMAND" for a port without a modem
// whose numbers go to COMMAND instead (dial_command() and what follows).
void set_serial_device(int port, const std::string& device);

// Dialing through the phone the user has today: a port whose device is
// "tel:COMMAND" hands each number to COMMAND (a desktop's phone application,
// a softphone) as one argument, a tel: URI, with no shell between. One
// command runs at a time.
bool dials_by_command(int port);
// Starts the port's command; throws Failure, with the reason kept for
// dial_failure_report(), when it cannot be started.
void start_dial_command(int port, const std::string& uri);
enum class DialCommandState { kRunning, kDialed, kFailed };
// Where the command is: while it runs, wait_for_input() wakes as it ends. A
// command that fails (a status other than 0, killed by a signal) is
// reported by dial_failure_report().
DialCommandState dial_command_state();
// Ends the command and everything it started (its process group) when it
// still runs: at its time limit (`timed_out`, reported) or when the user
// cancels the dial.
void stop_dial_command(bool timed_out);
// The last failed dial of the run, as lines to show on standard error once
// the full screen is left: the port, its command and what went wrong, in
// the command's own first words where it said any. Empty when none failed.
std::string dial_failure_report();

}  // namespace platform
