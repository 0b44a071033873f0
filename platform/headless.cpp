#include "platform/headless.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <variant>
#include <vector>

#include "platform/cp437.h"
#include "platform/dial_command.h"
#include "platform/failure.h"
#include "platform/file_faults.h"
#include "platform/files_internal.h"
#include "platform/input_queue.h"
#include "platform/key_decoder.h"
#include "platform/printer_port.h"
#include "platform/printer_targets.h"

namespace {

// The seconds are counted down in place as waits use them up, so one pause can span several waits.
struct Pause {
    double seconds;
};
struct HangUp {};
struct Burst {
    std::vector<platform::KeyEvent> events;
};
struct BusyKey {
    std::string text;
};
using Check = std::function<void()>;
// Wraps a Check in a type of its own, so that the variant can tell a step that also runs on a poll
// from one that runs only on a wait.
struct BusyCheck {
    Check check;
};
struct PrinterWaitKey {
    std::string text;
};
using Step = std::variant<platform::KeyEvent, Burst, Pause, HangUp, Check, BusyKey, BusyCheck,
                          PrinterWaitKey>;

struct Printer {
    std::string printed;  // every byte that reached the paper
    int jobs = 0;         // jobs ended by a close
    bool in_job = false;
    int writes = 0;  // writes of the job in progress
    int fail_code = 0;
    int fail_at = 0;           // see headless::printer_fails
    bool has_target = false;   // jobs go to a real target instead of the paper
    platform::PrinterJob job;  // what the last job said of itself
};

// Once its time is reached, the text is handed to the receiver whole, in one call.
struct Arrival {
    double time;
    std::string characters;
};

// The counts of opens and writes run on across closing and reopening; only a reset puts them back
// to zero.
struct Modem {
    bool open = false;
    int port = 0, baud = 0;
    int opens = 0;
    int open_failure = 0, failing_from_open = 1;
    int writes = 0;
    int write_failure = 0, failing_write = 0;
    std::vector<headless::SerialWrite> received;
    std::vector<headless::ModemRule> rules;
    std::deque<Arrival> arrivals;  // in time order
    void (*receive)(std::string_view) = nullptr;
};

struct DialCommand {
    std::array<std::string, 3> commands;  // [1..2]
    headless::DialHandler handler;
    std::vector<std::string> uris;
    int port = 0;
    double end = INFINITY;   // while it runs, when it ends
    double wake = INFINITY;  // the wait it ends has yet to wake
    bool ended_by_program = false;
    platform::DialCommandState state = platform::DialCommandState::kDialed;
    std::string report;
};

struct SleepCheck {
    int sleeps_left;
    Check check;
};

struct FileFault {
    std::string name;
    int code;
    int step;
};

struct Headless {
    platform::VideoMemory video{};
    int cursor_row = 1, cursor_col = 1;
    std::deque<Step> script;
    std::vector<SleepCheck> sleep_checks;
    platform::InputQueue queue;
    platform::DateTime start;
    double time = 0;
    long long free_memory = 1LL << 30;
    int beeps = 0;
    bool hung_up = false;
    double hang_up_time = INFINITY;
    std::function<void()> on_present;
    void (*tick)() = nullptr;
    double next_tick = 0;
    std::array<Printer, platform::kPrinterPorts + 1> printers;  // [1..4]
    Modem modem;
    DialCommand dial;
    std::vector<FileFault> file_faults;
    std::function<void(const std::string&)> on_listed_file_open;
    long idle_looks = 0, idle_limit = 0;
    std::chrono::steady_clock::time_point printer_wait_key_time;
};

Headless h;

// Strictly later than t: both 3.0 and 3.7 give 4. A tick served at 3.0 therefore moves on to 4,
// where rounding up would give 3 again and the loop in advance_to would never end.
double next_second_after(double t) {
    return std::floor(t) + 1;
}

// The next thing that wakes a wait: the modem's characters, or the dial
// command ending.
double next_arrival() {
    double modem = h.modem.arrivals.empty() ? INFINITY : h.modem.arrivals.front().time;
    return std::min(modem, h.dial.wake);
}

// Moves the virtual clock on to `end`, serving the tick at every second it
// passes. Characters arriving from the modem stop it early, as they wake a
// real wait.
void advance_to(double end) {
    if (end > h.time) h.idle_looks = 0;
    if (end >= h.hang_up_time) {
        end = std::max(h.time, h.hang_up_time);
        h.hung_up = true;
    }
    for (;;) {
        double tick = h.tick ? h.next_tick : INFINITY;
        double arrival = next_arrival();
        if (tick > end && arrival > end) break;
        if (arrival <= tick) {
            h.time = std::max(h.time, arrival);
            if (arrival == h.dial.wake) {
                h.dial.wake = INFINITY;
                return;
            }
            Arrival a = std::move(h.modem.arrivals.front());
            h.modem.arrivals.pop_front();
            if (h.modem.receive) h.modem.receive(a.characters);
            return;
        }
        h.time = tick;
        h.next_tick = next_second_after(h.time);
        h.tick();
    }
    h.time = std::max(h.time, end);
}

void advance(double seconds) {
    advance_to(h.time + std::max(0.0, seconds));
}

void check_stop() {
    if (h.hung_up) throw platform::Failure{platform::kFailureHangup};
}

}  // namespace

namespace headless {

void reset(const platform::DateTime& start, long long free_memory) {
    platform::abandon_outputs();
    platform::printer_targets::end_spoolers();
    for (int port = 1; port <= platform::kPrinterPorts; ++port)
        platform::printer_targets::set(port, "");
    platform::set_program_folder({});
    h = Headless{};
    h.start = start;
    h.free_memory = free_memory;
}

void type(std::string_view keys) {
    for (char c : keys)
        h.script.push_back(platform::KeyEvent{platform::KeyEvent::kKey, std::string(1, c)});
}
void key(std::string key_text) {
    h.script.push_back(platform::KeyEvent{platform::KeyEvent::kKey, std::move(key_text)});
}
void key_while_busy(std::string key_text) {
    h.script.push_back(BusyKey{std::move(key_text)});
}
void key_while_printer_waits(std::string key_text) {
    h.script.push_back(PrinterWaitKey{std::move(key_text)});
}
std::chrono::steady_clock::time_point printer_wait_key_time() {
    return h.printer_wait_key_time;
}
void check_while_busy(std::function<void()> check) {
    h.script.push_back(BusyCheck{std::move(check)});
}
void alt_tap() {
    h.script.push_back(platform::KeyEvent{platform::KeyEvent::kAltTap, {}});
}
void terminal_bytes(std::string_view bytes) {
    platform::KeyDecoder decoder;
    Burst burst;
    platform::feed_keys(decoder, bytes, burst.events);
    platform::flush_keys(decoder, burst.events);
    h.script.push_back(std::move(burst));
}
void pause(double seconds) {
    h.script.push_back(Pause{seconds});
}
void hang_up() {
    h.script.push_back(HangUp{});
}
void hang_up_at(double seconds) {
    h.hang_up_time = seconds;
}
void on_present(std::function<void()> look) {
    h.on_present = std::move(look);
}
void check(std::function<void()> check) {
    h.script.push_back(std::move(check));
}

void at_sleep(int nth, std::function<void()> check) {
    h.sleep_checks.push_back({nth, std::move(check)});
}

double now() {
    return h.time;
}

// Rows and columns count from 1, the video array from 0. Cells past the right edge are left out:
// with 80 columns, ten cells from column 78 give three characters.
std::string text(int row, int col, int length) {
    std::string bytes;
    for (int c = col; c < col + length && c <= platform::kCols; ++c)
        bytes += static_cast<char>(h.video[row - 1][c - 1].ch);
    return platform::cp437_to_utf8(bytes);
}

std::string row_text(int row) {
    return text(row, 1, platform::kCols);
}

platform::Cell cell(int row, int col) {
    return h.video[row - 1][col - 1];
}
int beep_count() {
    return h.beeps;
}
int cursor_row() {
    return h.cursor_row;
}
int cursor_col() {
    return h.cursor_col;
}

std::string printed(int port) {
    return h.printers.at(port).printed;
}
platform::PrinterJob printer_job(int port) {
    return h.printers.at(port).job;
}

int printer_jobs(int port) {
    return h.printers.at(port).jobs;
}
void printer_fails(int port, int code, int at_write) {
    auto& p = h.printers.at(port);
    p.fail_code = code;
    p.fail_at = at_write;
}

void limit_idle_looks(long limit) {
    h.idle_limit = limit;
}

void file_fails(const std::string& name, int code, int at_step) {
    h.file_faults.push_back({name, code, at_step});
}

void on_listed_file_open(std::function<void(const std::string& path)> change) {
    h.on_listed_file_open = std::move(change);
}

void modem_rule(ModemRule rule) {
    h.modem.rules.push_back(std::move(rule));
}
void modem_fails_to_open(int code, int from_open) {
    h.modem.open_failure = code;
    h.modem.failing_from_open = from_open;
}
void modem_fails_at_write(int code, int nth) {
    h.modem.write_failure = code;
    h.modem.failing_write = nth;
}
void dial_handler(DialHandler handler) {
    h.dial.handler = std::move(handler);
}
const std::vector<std::string>& dialed_uris() {
    return h.dial.uris;
}
bool dial_command_ended_by_program() {
    return h.dial.ended_by_program;
}
const std::vector<SerialWrite>& modem_received() {
    return h.modem.received;
}
int serial_port() {
    return h.modem.port;
}
int serial_baud() {
    return h.modem.baud;
}
bool serial_open_now() {
    return h.modem.open;
}

void set_program_folder(const std::string& folder) {
    platform::set_program_folder(folder);
}

}  // namespace headless

namespace platform {

void open() {}
void require_terminal() {}
void close() {
    printer_targets::end_spoolers();
}
VideoMemory& video() {
    return h.video;
}
void set_cursor(int row, int col) {
    h.cursor_row = row;
    h.cursor_col = col;
}
void present() {
    if (h.on_present) h.on_present();
}
void repaint() {}

// Counts the looks at the keyboard that find nothing while neither time nor
// the script moves on: a program that keeps looking spins.
void note_idle_look() {
    // A limit of 0 turns the count off. With a limit of 3, three fruitless looks in a row pass and
    // the fourth throws.
    if (h.idle_limit > 0 && ++h.idle_looks > h.idle_limit) throw headless::Spinning{};
}

std::string read_key() {
    std::string key = take_key(h.queue, h.time);
    if (key.empty())
        note_idle_look();
    else
        h.idle_looks = 0;
    return key;
}
// One step of the script for each look in passing.
std::string poll_key() {
    // Keys already queued are taken first; the script is looked at only when none are left. Other
    // kinds of step at its front stay there for a wait, and hold back the busy steps behind them.
    if (h.queue.events.empty() && !h.script.empty()) {
        if (auto* busy = std::get_if<BusyKey>(&h.script.front())) {
            push_event(h.queue, KeyEvent{KeyEvent::kKey, std::move(busy->text)});
            h.script.pop_front();
        } else if (auto* busy_check = std::get_if<BusyCheck>(&h.script.front())) {
            // Moved out and its step removed before it runs, so the check sees the script without
            // itself and may add steps.
            Check check = std::move(busy_check->check);
            h.script.pop_front();
            check();
        }
    }
    return read_key();
}
// Drops only what has reached the queue; steps still in the script are typed later all the same.
void discard_keys() {
    discard_queued_keys(h.queue);
}
bool alt_held() {
    note_idle_look();
    return alt_tap_held(h.queue, h.time);
}

double monotonic_seconds() {
    return h.time;
}

DateTime local_time() {
    // The start date and time plus the whole seconds passed; the date does not
    // roll over, which no test needs.
    long long secs = h.start.hour * 3600LL + h.start.minute * 60 + h.start.second +
                     static_cast<long long>(std::floor(h.time));
    DateTime t = h.start;
    secs %= 86400;
    t.hour = static_cast<int>(secs / 3600);
    t.minute = static_cast<int>(secs / 60 % 60);
    t.second = static_cast<int>(secs % 60);
    return t;
}

// The patient typist: the next step of the script happens only when the
// program has read everything typed so far and waits for more.
void wait_for_input(double max_seconds) {
    present();
    check_stop();
    // The spoolers run in real time, whatever the virtual clock says.
    printer_targets::look_after_spoolers();
    if (has_key_ready(h.queue)) {
        note_idle_look();
        return;
    }
    h.idle_looks = 0;
    if (double tap = tap_remaining(h.queue, h.time); tap >= 0) {
        advance(std::min(max_seconds, std::max(tap, 1e-3)));
        return;
    }
    while (!h.script.empty()) {
        Check check;
        if (auto* c = std::get_if<Check>(&h.script.front()))
            check = std::move(*c);
        else if (auto* busy = std::get_if<BusyCheck>(&h.script.front()))
            check = std::move(busy->check);
        else
            break;
        h.script.pop_front();
        check();
    }
    if (h.script.empty()) {
        // Nothing more will be typed, but the modem may still answer.
        if (next_arrival() < INFINITY) {
            advance(std::min(max_seconds, next_arrival() - h.time));
            return;
        }
        throw headless::ScriptEnded{};
    }
    Step& step = h.script.front();
    if (auto* event = std::get_if<KeyEvent>(&step)) {
        // An Alt chord arrives whole, as a terminal sends it: the tap with
        // the key after it.
        bool chord = event->kind == KeyEvent::kAltTap;
        push_event(h.queue, std::move(*event));
        h.script.pop_front();
        if (chord && !h.script.empty()) {
            if (auto* next = std::get_if<KeyEvent>(&h.script.front());
                next && next->kind == KeyEvent::kKey) {
                push_event(h.queue, std::move(*next));
                h.script.pop_front();
            }
        }
    } else if (auto* burst = std::get_if<Burst>(&step)) {
        for (auto& e : burst->events)
            push_event(h.queue, std::move(e));
        h.script.pop_front();
    } else if (auto* pause = std::get_if<Pause>(&step)) {
        double before = h.time;
        advance(std::min(pause->seconds, max_seconds));
        pause->seconds -= h.time - before;
        // What rounding leaves over is no pause.
        if (pause->seconds <= 1e-9) h.script.pop_front();
    } else if (auto* busy = std::get_if<BusyKey>(&step)) {
        push_event(h.queue, KeyEvent{KeyEvent::kKey, std::move(busy->text)});
        h.script.pop_front();
    } else if (auto* late = std::get_if<PrinterWaitKey>(&step)) {
        // No printer held the program up: the key is typed now.
        push_event(h.queue, KeyEvent{KeyEvent::kKey, std::move(late->text)});
        h.script.pop_front();
    } else if (std::holds_alternative<HangUp>(step)) {
        h.script.pop_front();
        h.hung_up = true;
    }
    check_stop();
}

void sleep(double seconds) {
    present();
    std::vector<Check> due;
    // Every sleep counts all the checks down by one. Those due are gathered first and run
    // afterwards, because a check may add another and so change the list being walked.
    std::erase_if(h.sleep_checks, [&](SleepCheck& c) {
        if (--c.sleeps_left > 0) return false;
        due.push_back(std::move(c.check));
        return true;
    });
    for (auto& check : due)
        check();
    // An arrival ends an advance early, but a sleep must last its full time, so it goes on until
    // the end. The hang-up test is needed because the clock stops at the hang-up time and might
    // never reach that end.
    for (double end = h.time + seconds; h.time < end && !h.hung_up;)
        advance_to(end);
    check_stop();
}

void arm_tick(void (*handler)()) {
    h.tick = handler;
    // Ticks fall on whole seconds of the virtual clock, not a second after arming: armed at 2.3,
    // the first comes at 3.
    h.next_tick = next_second_after(h.time);
}

void disarm_tick() {
    h.tick = nullptr;
}

void beep() {
    ++h.beeps;
}

long long free_memory_bytes() {
    return h.free_memory;
}

std::string printer_failure_report() {
    return printer_targets::failure_report();
}

void set_printer_target(int port, const std::string& target) {
    printer_targets::set(port, target);
    // The flag decides whether the port's calls go to the real target or to the recorded paper; an
    // empty target brings the paper back. A port out of range gets no flag, as it would index past
    // the array.
    if (port >= 1 && port <= kPrinterPorts) h.printers[port].has_target = !target.empty();
}

// The first entry matching both name and step wins; 0 means that this step does not fail.
int file_fault(const std::string& name, int step) {
    for (const auto& f : h.file_faults) {
        if (f.name == name && f.step == step) return f.code;
    }
    return 0;
}

void before_listed_file_opens(const std::string& path) {
    if (h.on_listed_file_open) h.on_listed_file_open(path);
}

void set_serial_device(int port, const std::string& device) {
    if (port != 1 && port != 2) return;
    bool command = device.starts_with(dial_command::kPrefix);
    dial_command::set(port, command ? device.substr(dial_command::kPrefix.size()) : "");
}

namespace dial_command {

void set(int port, std::string_view command) {
    h.dial.commands[port] = command;
}

}  // namespace dial_command

// The scripted dial command: takes the URI, and ends as its handler says.
bool dials_by_command(int port) {
    return (port == 1 || port == 2) && !h.dial.commands[port].empty();
}

namespace {

void dial_failed(std::string_view reason) {
    const auto& handler = h.dial.handler;
    h.dial.report = dial_command::failure_report(h.dial.port, h.dial.commands[h.dial.port], reason,
                                                 handler.said);
    h.dial.state = DialCommandState::kFailed;
}

}  // namespace

void start_dial_command(int port, const std::string& uri) {
    h.dial.port = port;
    h.dial.ended_by_program = false;
    if (h.dial.handler.cannot_start) {
        dial_failed("cannot run it");
        throw Failure{kFailureDeviceUnavailable};
    }
    h.dial.uris.push_back(uri);
    h.dial.state = DialCommandState::kRunning;
    h.dial.end = h.dial.handler.hangs ? INFINITY : h.time + h.dial.handler.after_seconds;
    h.dial.wake = h.dial.end;
}

DialCommandState dial_command_state() {
    auto& dial = h.dial;
    if (dial.state != DialCommandState::kRunning || h.time < dial.end) return dial.state;
    dial.end = dial.wake = INFINITY;
    if (dial.handler.status == 0)
        dial.state = DialCommandState::kDialed;
    else
        dial_failed("it ended with status " + std::to_string(dial.handler.status));
    return dial.state;
}

void stop_dial_command(bool timed_out) {
    if (h.dial.state != DialCommandState::kRunning) return;
    h.dial.end = h.dial.wake = INFINITY;
    h.dial.ended_by_program = true;
    if (timed_out)
        dial_failed("it had not ended after its time limit, so it was ended");
    else
        h.dial.state = DialCommandState::kDialed;
}

std::string dial_failure_report() {
    return h.dial.report;
}

// The scripted modem: remembers what it was sent and when, and answers by
// its rules after their delays.
void open_serial(int port, int baud) {
    // Opening again starts afresh, as on the terminal backend.
    h.modem.open = false;
    h.modem.arrivals.clear();
    // The open is counted even when it fails. A failed open leaves the port closed, with the
    // number and speed of the last one that succeeded.
    if (++h.modem.opens >= h.modem.failing_from_open && h.modem.open_failure)
        throw Failure{h.modem.open_failure};
    h.modem.open = true;
    h.modem.port = port;
    h.modem.baud = baud;
}

void write_serial(std::string_view text) {
    if (!h.modem.open) throw Failure{kFailureDeviceUnavailable};
    // A failing write is counted but neither recorded nor answered. The test is for equality, so
    // the writes after it go through again.
    if (++h.modem.writes == h.modem.failing_write) throw Failure{h.modem.write_failure};
    h.modem.received.push_back({h.time, std::string(text)});
    // Every rule whose text occurs in the write answers, not just the first.
    for (const auto& rule : h.modem.rules) {
        if (std::string_view(text).find(rule.when_sent) == std::string_view::npos) continue;
        Arrival a{h.time + rule.after_seconds, rule.answer};
        // Keeps the queue in time order, which next_arrival relies on. Among equal times the new
        // answer goes last, so rules with the same delay answer in the order they were added.
        auto at = std::upper_bound(h.modem.arrivals.begin(), h.modem.arrivals.end(), a.time,
                                   [](double t, const Arrival& other) { return t < other.time; });
        h.modem.arrivals.insert(at, std::move(a));
    }
}

void close_serial() {
    h.modem.open = false;
    h.modem.arrivals.clear();
}

bool serial_is_open() {
    return h.modem.open;
}

void arm_serial_receiver(void (*receive)(std::string_view)) {
    h.modem.receive = receive;
}

void disarm_serial_receiver() {
    h.modem.receive = nullptr;
}

}  // namespace platform

// The printer ports: bytes go straight to the paper, and a port set to fail
// fails where it was told to; a port given a target sends its jobs there.
namespace platform::printer_port {
namespace {

Printer& printer(int port) {
    if (port < 1 || port > kPrinterPorts) throw Failure{kFailureBadName};
    return h.printers[port];
}

void fail_if_due(Printer& p, int at) {
    if (p.fail_code && p.fail_at == at) {
        p.in_job = false;
        throw Failure{p.fail_code};
    }
}

}  // namespace

int open(int port, const PrinterJob& job) {
    Printer& p = printer(port);
    p.job = job;
    if (p.has_target) return printer_targets::open(port, job);
    fail_if_due(p, 0);
    p.in_job = true;
    p.writes = 0;
    return port;
}

void write(int port, std::string_view bytes) {
    Printer& p = printer(port);
    if (p.has_target) return printer_targets::write(port, bytes);
    // Counted from 1 within each job, since opening sets the count to zero. The failing write
    // throws before its bytes reach the paper; those of earlier writes stay there.
    fail_if_due(p, ++p.writes);
    p.printed += bytes;
}

bool send(int port, bool until_key) {
    return !printer(port).has_target || printer_targets::send(port, until_key);
}

void flush(int port) {
    if (printer(port).has_target) printer_targets::flush(port);
}

void close(int port) {
    Printer& p = printer(port);
    if (p.has_target) return printer_targets::close(port);
    p.in_job = false;
    // A job whose close fails is not counted as ended, though its bytes remain on the paper.
    fail_if_due(p, -1);
    ++p.jobs;
}

void abandon(int port) {
    Printer& p = printer(port);
    if (p.has_target) return printer_targets::abandon(port);
    p.in_job = false;
}

}  // namespace platform::printer_port

namespace platform::printer_targets {

// A key the script types while the program waits on a printer arrives
// during the wait.
Wake wait_for_room(int fd, int errors, int timeout_ms, bool until_key) {
    if (!h.script.empty()) {
        if (auto* key = std::get_if<PrinterWaitKey>(&h.script.front())) {
            push_event(h.queue, KeyEvent{KeyEvent::kKey, std::move(key->text)});
            h.script.pop_front();
            h.printer_wait_key_time = std::chrono::steady_clock::now();
        }
    }
    if (until_key && has_key_ready(h.queue)) return Wake::kKey;
    pollfd p[2] = {{fd, POLLOUT, 0}, {errors, POLLIN, 0}};
    int ready = ::poll(p, 2, timeout_ms);
    if (ready < 0) return Wake::kFailed;
    return ready == 0 ? Wake::kTimeout : Wake::kReady;
}

}  // namespace platform::printer_targets
