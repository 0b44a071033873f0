// The headless backend's controls, for tests and benchmarks: scripted keys
// that are typed whenever the program waits for one, a virtual clock that
// moves only while the program waits or sleeps, a view of the screen and of
// what the speaker did, printers that record what they print and a modem
// that answers from rules.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace headless {

// Thrown by the wait for input once the script is used up and nothing is
// left to read: the test has driven the program as far as it wanted.
struct ScriptEnded {};

// Starts afresh: empty script and keyboard, blank screen, the clock at
// `start`, the given free memory, shipped files looked for beside the
// running executable.
void reset(const platform::DateTime& start = {}, long long free_memory = 1LL << 30);

// Script steps, carried out in order, each when the program waits for input
// with nothing left to read.
void type(std::string_view keys);  // one key per character
void key(std::string key_text);    // one key text, such as an extended key
void alt_tap();                    // an Alt chord's Alt: held briefly, then released
// Bytes as a terminal sends them in one read, decoded as the terminal
// backend decodes them once the escape delay has passed: every key they
// make arrives at once.
void terminal_bytes(std::string_view bytes);
// A key typed while the program works without waiting: it arrives the next
// time the program looks at the keyboard in passing (poll_key), or when it
// waits, whichever comes first.
void key_while_busy(std::string key_text);
// A key typed while the program waits for a printer target to take more of
// the job: it arrives during that wait.
void key_while_printer_waits(std::string key_text);
// When the last such key arrived, in real time: a printer target takes the
// job in real time, whatever the virtual clock says.
std::chrono::steady_clock::time_point printer_wait_key_time();
// Runs `check` the next time the program looks at the keyboard in passing,
// or waits: lets a test look at the screen while the program works.
void check_while_busy(std::function<void()> check);
void pause(double seconds);  // nothing typed for a while
void hang_up();              // the terminal closes
// The terminal closes at this virtual time, whatever the program is doing:
// the wait or sleep that gets there ends the session.
void hang_up_at(double seconds);
// Runs `look` whenever the screen is sent to the terminal: at present(), and
// at every wait and sleep, which present first as the terminal backend does.
void on_present(std::function<void()> look);
// Runs `check` when the program gets this far in the script and waits for
// a key: lets a test look at the screen between keys.
void check(std::function<void()> check);
// Runs `check` as the program starts its n-th sleep from now (1: the next):
// lets a test look at what stays on the screen during a pause.
void at_sleep(int nth, std::function<void()> check);

double now();                                    // seconds of virtual time since reset
std::string row_text(int row);                   // UTF-8, 80 characters
std::string text(int row, int col, int length);  // UTF-8, `length` cells from (row, col)
platform::Cell cell(int row, int col);
int beep_count();
int cursor_row();
int cursor_col();

// The printer ports 1..4: every byte printed so far, the jobs closed (not
// those given up).
std::string printed(int port);
int printer_jobs(int port);
// What the port's last job told it of itself when it opened.
platform::PrinterJob printer_job(int port);
// Makes the printer fail with `code`: at the open (`at_write` 0), at the
// n-th write of a job (n >= 1) or at the close (-1).
void printer_fails(int port, int code, int at_write = 0);

// Thrown when the program looks at the keyboard `limit` times in a row
// without waiting, taking a key or the script moving on: a loop that spins.
struct Spinning {};
void limit_idle_looks(long limit);

// Makes the output to file `name` fail with `code`: at the open (`at_step`
// 0), at its n-th write (n >= 1) or at the close (-1).
void file_fails(const std::string& name, int code, int at_step = 0);
// Runs `change` with a file's path each time a file found by listing a
// folder (a card of the sync's folder) is about to be opened: lets a test
// change the folder at that moment, after the listing.
void on_listed_file_open(std::function<void(const std::string& path)> change);

// The modem on the serial port. It answers `answer` `after_seconds` after
// each write that contains `when_sent`.
struct ModemRule {
    std::string when_sent;
    std::string answer;
    double after_seconds = 0.1;
};
struct SerialWrite {
    double time;  // virtual seconds since reset
    std::string text;
    bool operator==(const SerialWrite&) const = default;
};
void modem_rule(ModemRule rule);
// Makes the `from_open`-th open of the port (counting from 1) and every one
// after it fail with `code`.
void modem_fails_to_open(int code, int from_open = 1);
// Makes the n-th write to the modem (counting from 1) fail with `code`.
void modem_fails_at_write(int code, int nth);
const std::vector<SerialWrite>& modem_received();
int serial_port();  // of the last open
int serial_baud();
bool serial_open_now();

// The command of a port set to "tel:COMMAND": each number handed to it ends,
// `after_seconds` later, with `status` (0: dialed), having said `said` on
// its standard error; one that `cannot_start` fails at once, one that
// `hangs` never ends by itself.
struct DialHandler {
    int status = 0;
    double after_seconds = 0.2;
    std::string said = {};
    bool cannot_start = false;
    bool hangs = false;
};
void dial_handler(DialHandler handler);
// The tel: URIs handed to the command, in order, and whether the last one
// was ended by the program (its time limit, or the user cancelled).
const std::vector<std::string>& dialed_uris();
bool dial_command_ended_by_program();

// Looks for the shipped files (CARDX.HLP...) as if the executable lay in
// `folder`, so a test controls what is installed.
void set_program_folder(const std::string& folder);

}  // namespace headless
