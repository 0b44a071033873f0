// The terminal backend: the terminal's description (terminfo) gives the
// control sequences, the program sets the terminal's modes itself, the cell
// screen goes out as one write per update (platform/screen_output.h), keys
// are decoded from the raw bytes of standard input, the clock comes from the
// system.
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/failure.h"
#include "platform/file_faults.h"
#include "platform/input_queue.h"
#include "platform/local_time.h"
#include "platform/platform.h"
#include "platform/printer_targets.h"
#include "platform/screen_output.h"
#include "platform/terminal_check.h"
#include "platform/terminal_description.h"
#include "platform/terminal_glyphs.h"
#include "platform/wait_loop.h"

namespace platform {
namespace {

// How long a lone ESC waits for the rest of a sequence before it counts as
// the Esc key.
constexpr double kEscapeDelay = 0.04;
// The kernel lets a timed wait of t end up to t * kTimerSlack late, and at
// least kMinTimerSlack (2 ms on the 2-second splash): a long sleep goes in
// steps that end before the deadline, and only its last short step, rounded
// up to the millisecond, may end after it.
constexpr double kTimerSlack = 0.001;
constexpr double kMinTimerSlack = 50e-6;
// How often the Linux console's shift state is read while waiting.
constexpr double kShiftPollInterval = 0.03;
// The Alt bit of the Linux console's shift state.
constexpr int kConsoleAltBit = 1 << 3;
constexpr char kRestoreSequence[] = "\x1b[?2004l\x1b[0m\x1b[?25h\x1b[?1049l\r\n";

struct Terminal {
    bool open = false;
    bool lost = false;                     // the terminal hung up: never draw again
    bool too_small = false;                // showing the size notice instead of the screen
    int rows = kRows, cols = kCols;        // the terminal's size
    int notice_rows = 0, notice_cols = 0;  // the size the notice was drawn for
    VideoMemory video{};
    TerminalControls controls;
    TerminalScreen shown;
    std::string output;  // bytes of the update being built, sent in one write
    // The bell goes out with the program's own output, in its place among
    // the screen's bytes.
    std::string bell;
    int cursor_row = 1, cursor_col = 1;
    bool console_shift = false;  // the Linux console reports the shift state
    KeyDecoder decoder;
    InputQueue queue;
    double escape_deadline = -1;
    int stdin_flags = 0;
    termios saved_termios{};    // the modes the program found
    termios program_termios{};  // raw: every key arrives as its bytes
    bool have_termios = false;
    // What gives the terminal back from a crash: switches the alternate
    // character set off where the screen uses it, then kRestoreSequence.
    std::string crash_restore = kRestoreSequence;
    std::string enable_alternate;  // lets the alternate character set be switched on (enacs)
    // The code points of bytes 80h to FFh typed in a single-byte locale.
    std::array<char32_t, 128> typed_high_bytes{};
};

Terminal term;

// Gives the terminal back from inside a crash: async-signal-safe calls only.
void restore_after_crash() {
    if (term.have_termios) ::tcsetattr(STDIN_FILENO, TCSANOW, &term.saved_termios);
    [[maybe_unused]] ssize_t n =
        ::write(STDOUT_FILENO, term.crash_restore.data(), term.crash_restore.size());
}

// The PC numbers colours blue = 1, red = 4; ANSI the other way round.
short ansi_colour(int pc) {
    return static_cast<short>(((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2) | (pc & 8));
}

// 16 foreground colours where the terminal has them and room for one pair
// per foreground and background; 8 (bright ones shown bold) where it has
// fewer, 0 where it has no colours one can set.
int colour_count() {
    namespace d = terminal_description;
    int colours = d::number("colors");
    if (colours < 8 || d::sequence("setaf").empty() || d::sequence("setab").empty()) return 0;
    return colours >= 16 && d::number("pairs") >= 128 ? 16 : 8;
}

std::string cursor_address(int row, int col) {
    return terminal_description::move_to(row, col);
}

// A character in the locale's encoding; none where the locale lacks it or
// takes more than four bytes for it.
size_t encode_in_locale(char32_t code_point, char* bytes) {
    char encoded[MB_LEN_MAX];
    std::mbstate_t state{};
    size_t n = std::wcrtomb(encoded, static_cast<wchar_t>(code_point), &state);
    if (n == static_cast<size_t>(-1) || n > 4) return 0;
    std::copy_n(encoded, n, bytes);
    return n;
}

// The glyphs in the locale's encoding, those it lacks through the
// terminal's alternate character set or by plain stand-ins; the sequences
// of that set only where a glyph is drawn in it.
void choose_terminal_glyphs(TerminalControls& c) {
    namespace d = terminal_description;
    c.glyphs = choose_glyphs(encode_in_locale, d::sequence("acsc"));
    bool alternate = std::any_of(c.glyphs.begin(), c.glyphs.end(),
                                 [](const Glyph& glyph) { return glyph.alternate; });
    if (!alternate) return;
    c.enter_alternate = d::sequence("smacs");
    c.leave_alternate = d::sequence("rmacs");
    term.enable_alternate = d::sequence("enacs");
    term.crash_restore = c.leave_alternate + kRestoreSequence;
}

// A single-byte locale's characters from 80h up, as typed; UTF-8 where the
// locale is UTF-8, multi-byte or has no such characters (C, POSIX), since a
// terminal that sends those bytes there most likely sends UTF-8.
void read_typed_character_set() {
    if (MB_CUR_MAX != 1) return;
    bool any = false;
    for (int byte = 0x80; byte < 0x100; ++byte) {
        char ch = static_cast<char>(byte);
        wchar_t code_point = 0;
        std::mbstate_t state{};
        if (std::mbrtowc(&code_point, &ch, 1, &state) != 1) continue;
        term.typed_high_bytes[byte - 0x80] = static_cast<char32_t>(code_point);
        any = true;
    }
    if (any) term.decoder.single_byte_set = &term.typed_high_bytes;
}

// Told once the screen is given back, where some glyph could not be drawn
// as itself.
void tell_about_stand_ins() {
    std::fprintf(stderr,
                 "telbinder: the locale's character set (%s) is not UTF-8:\n"
                 "some characters were shown by stand-ins. For the full screen, run it in a\n"
                 "UTF-8 locale, such as LANG=C.UTF-8.\n",
                 ::nl_langinfo(CODESET));
}

void read_controls() {
    namespace d = terminal_description;
    TerminalControls& c = term.controls;
    c.clear = d::sequence("clear");
    c.reset = d::sequence("sgr0");
    c.bold = d::sequence("bold");
    c.reverse = d::sequence("rev");
    c.colours = colour_count();
    for (int pc = 0; pc < c.colours; ++pc) {
        c.foreground[pc] = d::sequence("setaf", ansi_colour(pc));
        if (pc < 8) c.background[pc] = d::sequence("setab", ansi_colour(pc));
    }
    join_sgr_sequences(c);
    c.last_cell_scrolls = d::flag("am") && !d::flag("xenl");
    choose_terminal_glyphs(c);
    c.move_to = cursor_address;
    term.bell = d::sequence("bel");
}

// The modes of the program's screen, made from those the program found: no
// echo, no line editing, no signals or flow control from keys, no newline
// translation either way. Output goes out as it is written, which also
// spares the kernel looking at each byte of every screen for a newline.
termios raw_modes(termios modes) {
    modes.c_iflag &= ~static_cast<tcflag_t>(IXON | BRKINT | PARMRK | ICRNL | INLCR | IGNCR);
    modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG | IEXTEN | ECHO | ECHONL);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    return modes;
}

// The terminal's size as the kernel knows it; unchanged when it cannot tell.
void read_window_size() {
    winsize ws{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        term.rows = ws.ws_row;
        term.cols = ws.ws_col;
    }
}

// Sends the update built so far in one write, waiting while the terminal
// is not ready for more.
void send_output() {
    size_t sent = 0;
    while (sent < term.output.size()) {
        ssize_t n = ::write(STDOUT_FILENO, term.output.data() + sent, term.output.size() - sent);
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            if (wait_loop::stop_signal()) {
                term.shown.valid = false;  // the rest is lost: paint everything next time
                break;
            }
            pollfd out{STDOUT_FILENO, POLLOUT, 0};
            ::poll(&out, 1, -1);
        } else {
            term.lost = true;
            wait_loop::note_hangup();
            break;
        }
    }
    term.output.clear();
}

// The notice on a cleared screen in the terminal's own colours, centred;
// what does not fit is cut off.
void show_size_notice(int rows, int cols) {
    constexpr std::string_view kNotice[] = {"Telbinder needs a terminal of at least",
                                            "80 columns by 25 rows.",
                                            "Please enlarge this window."};
    leave_alternate_set(term.controls, term.shown, term.output);
    term.output += term.controls.reset;
    term.output += term.controls.clear;
    for (int i = 0; i < 3; ++i) {
        int row = std::max(0, rows / 2 - 1 + i);
        if (row >= rows) break;
        int len = static_cast<int>(kNotice[i].size());
        term.output += cursor_address(row, std::max(0, (cols - len) / 2));
        term.output += kNotice[i].substr(0, static_cast<size_t>(cols));
    }
    send_output();
}

void handle_resize() {
    read_window_size();
    term.shown.valid = false;
}

double now_monotonic() {
    return wait_loop::monotonic_now();
}

void check_stop() {
    if (int sig = wait_loop::stop_signal()) {
        if (sig == SIGHUP) term.lost = true;
        throw Failure{kFailureHangup};
    }
}

// The program's modes, descriptor flags and screen, set up at open and again
// whenever the program runs on after a stop: a shell that ran meanwhile put
// back its own modes, may have made standard input blocking (the flags
// belong to the open file it shares with the program) and wrote on the
// screen.
void take_terminal() {
    namespace d = terminal_description;
    if (term.have_termios) ::tcsetattr(STDIN_FILENO, TCSADRAIN, &term.program_termios);
    ::fcntl(STDIN_FILENO, F_SETFL, term.stdin_flags | O_NONBLOCK);
    // The alternate screen, all of it the scrolling region, no insert mode,
    // automatic margins, the keypad's normal mode, the cursor hidden.
    term.output += d::sequence("smcup");
    term.output += d::sequence("csr", 0, term.rows - 1);
    term.output += d::sequence("rmir");
    term.output += d::sequence("smam");
    term.output += d::sequence("rmkx");
    term.output += d::sequence("civis");
    term.output += term.enable_alternate;
    term.output += "\x1b[?2004h";  // bracketed paste: pasted text never acts as keys
    term.shown.valid = false;
    term.too_small = false;  // a notice shown before is painted anew too
}

// Gives the terminal back as it was before the program started.
void give_terminal_back() {
    namespace d = terminal_description;
    leave_alternate_set(term.controls, term.shown, term.output);
    term.output += term.controls.reset;
    term.output += "\x1b[?2004l";
    // The cursor on the bottom line, shown again, the alternate screen left:
    // the shell's prompt comes below whatever a terminal without one shows.
    term.output += cursor_address(term.rows - 1, 0);
    term.output += d::sequence("cnorm");
    term.output += d::sequence("rmcup");
    term.output += '\r';
    send_output();
    ::fcntl(STDIN_FILENO, F_SETFL, term.stdin_flags);
    if (term.have_termios) ::tcsetattr(STDIN_FILENO, TCSADRAIN, &term.saved_termios);
}

// A stop asked for (SIGTSTP) leaves the shell a clean terminal; the program
// takes it again and redraws everything once continued, after its own stop
// or one it could not see coming (SIGSTOP).
void serve_job_control() {
    if (!term.open || term.lost) return;
    if (wait_loop::take_stop_request()) {
        give_terminal_back();
        wait_loop::stop_process();
        take_terminal();
        present();
    } else if (wait_loop::take_continue()) {
        take_terminal();
        present();
    }
}

// Whether standard input has bytes (or news of a hang-up) to read now: a
// read is never tried otherwise, so it cannot block even when standard input
// was made blocking behind the program's back.
bool input_ready() {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    return ::poll(&in, 1, 0) == 1 && in.revents != 0;
}

// Reads whatever bytes standard input holds, without waiting.
void pump_input() {
    serve_job_control();
    if (!term.open || term.lost) return;
    char buf[4096];
    std::vector<KeyEvent> events;
    while (input_ready()) {
        ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n > 0) {
            feed_keys(term.decoder, std::string_view(buf, static_cast<size_t>(n)), events);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            term.lost = true;  // the terminal is gone
            wait_loop::note_hangup();
        }
        break;
    }
    double now = now_monotonic();
    if (term.decoder.pending.empty()) {
        term.escape_deadline = -1;
    } else if (term.escape_deadline < 0) {
        term.escape_deadline = now + kEscapeDelay;
    } else if (now >= term.escape_deadline) {
        flush_keys(term.decoder, events);
        term.escape_deadline = term.decoder.pending.empty() ? -1 : now + kEscapeDelay;
    }
    for (auto& e : events)
        push_event(term.queue, std::move(e));
}

// After a hang-up the terminal may still be there (kill -HUP, say); one that
// really hung up reports it to poll().
bool terminal_still_there() {
    pollfd out{STDOUT_FILENO, POLLOUT, 0};
    return ::isatty(STDOUT_FILENO) && ::poll(&out, 1, 0) == 1 &&
           !(out.revents & (POLLHUP | POLLERR | POLLNVAL));
}

// A small file of the kernel's, read whole into `buf` with a terminating
// NUL; empty when it cannot be read. Read directly: it is read at every
// start, and a stream would parse it line by line.
std::string_view read_proc_file(const char* path, char* buf, size_t size) {
    size_t length = 0;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ssize_t n;
        while (length < size - 1 && (n = ::read(fd, buf + length, size - 1 - length)) > 0)
            length += static_cast<size_t>(n);
        ::close(fd);
    }
    buf[length] = '\0';
    return {buf, length};
}

// Blocks for at most `seconds`, on the keyboard too when `watch_input`.
void block(double seconds, bool watch_input) {
    wait_loop::block(seconds, watch_input && !term.lost ? STDIN_FILENO : -1);
    serve_job_control();
    if (wait_loop::take_resize()) handle_resize();
}

}  // namespace

void open() {
    if (term.open) return;
    // Only the character encoding matters here (the glyphs and the keys); the
    // other categories would be loaded, file by file, for nothing.
    std::setlocale(LC_CTYPE, "");
    terminal_description::read();
    if (::tcgetattr(STDIN_FILENO, &term.saved_termios) == 0) {
        term.have_termios = true;
        term.program_termios = raw_modes(term.saved_termios);
    }
    read_window_size();
    term.stdin_flags = ::fcntl(STDIN_FILENO, F_GETFL);
    char shift_query = 6;
    term.console_shift = ::ioctl(STDIN_FILENO, TIOCLINUX, &shift_query) == 0;
    read_controls();
    read_typed_character_set();
    wait_loop::install(restore_after_crash);
    take_terminal();
    term.open = true;
    std::atexit(close);
}

void close() {
    if (!term.open) return;
    term.open = false;
    bool restore = !term.lost || terminal_still_there();
    if (restore)
        give_terminal_back();
    else
        ::fcntl(STDIN_FILENO, F_SETFL, term.stdin_flags);
    wait_loop::uninstall();
    if (restore && term.shown.stand_ins_shown) tell_about_stand_ins();
    // With the terminal given back: a spooler still at a job may take the
    // rest of its time.
    printer_targets::end_spoolers();
}

// Files fail here only as the system makes them.
int file_fault(const std::string&, int) {
    return 0;
}

void before_listed_file_opens(const std::string&) {}

VideoMemory& video() {
    return term.video;
}

void set_cursor(int row, int col) {
    term.cursor_row = row;
    term.cursor_col = col;
}

void present() {
    if (!term.open || term.lost) return;
    int rows = term.rows, cols = term.cols;
    if (rows < kRows || cols < kCols) {
        // Drawn once per size; the screen is painted anew once it fits again.
        if (!term.too_small || rows != term.notice_rows || cols != term.notice_cols) {
            show_size_notice(rows, cols);
            term.notice_rows = rows;
            term.notice_cols = cols;
        }
        term.too_small = true;
        term.shown.valid = false;
        return;
    }
    term.too_small = false;
    render_screen(term.controls, term.video, std::clamp(term.cursor_row, 1, kRows) - 1,
                  std::clamp(term.cursor_col, 1, kCols) - 1, term.shown, term.output);
    send_output();
}

void repaint() {
    term.shown.valid = false;
}

std::string read_key() {
    pump_input();
    return take_key(term.queue, now_monotonic());
}

void discard_keys() {
    pump_input();
    discard_queued_keys(term.queue);
}

bool alt_held() {
    if (term.console_shift && term.open && !term.lost) {
        char state = 6;
        if (::ioctl(STDIN_FILENO, TIOCLINUX, &state) == 0 && (state & kConsoleAltBit)) return true;
    }
    return alt_tap_held(term.queue, now_monotonic());
}

double monotonic_seconds() {
    return now_monotonic();
}

DateTime local_time() {
    return local_date_time(wait_loop::realtime_now());
}

void wait_for_input(double max_seconds) {
    present();
    check_stop();
    pump_input();
    if (has_key_ready(term.queue)) return;
    double now = now_monotonic();
    double timeout = max_seconds;
    if (double tap = tap_remaining(term.queue, now); tap >= 0) timeout = std::min(timeout, tap);
    if (term.escape_deadline >= 0) timeout = std::min(timeout, term.escape_deadline - now);
    if (term.console_shift) timeout = std::min(timeout, kShiftPollInterval);
    timeout = std::min(timeout, printer_targets::look_after_spoolers());
    block(timeout, true);
    pump_input();
    present();
    check_stop();
}

void sleep(double seconds) {
    double end = now_monotonic() + seconds;
    present();
    for (double now = now_monotonic(); now < end; now = now_monotonic()) {
        double left = end - now;
        double slack = left * kTimerSlack;
        if (slack > kMinTimerSlack) {
            // Whole milliseconds that end before the deadline even when late.
            block((std::floor((left - slack) * 1000) - 0.5) / 1000, false);
        } else {
            block(left, false);
        }
        present();
        check_stop();
    }
}

void arm_tick(void (*handler)()) {
    wait_loop::arm_tick(handler);
}

void disarm_tick() {
    wait_loop::disarm_tick();
}

void beep() {
    if (!term.open || term.lost) return;
    term.output += term.bell;
    send_output();
}

long long free_memory_bytes() {
    char buf[4096];
    long long available = LLONG_MAX;
    std::string_view meminfo = read_proc_file("/proc/meminfo", buf, sizeof buf);
    constexpr std::string_view kAvailable = "\nMemAvailable:";  // never the first line
    if (size_t at = meminfo.find(kAvailable); at != std::string_view::npos) {
        long long kb;
        if (std::sscanf(meminfo.data() + at + kAvailable.size(), "%lld", &kb) == 1)
            available = kb * 1024;
    }
    long long pages_total = 0, pages_data = 0;
    std::string_view statm = read_proc_file("/proc/self/statm", buf, sizeof buf);
    long long resident, shared, text, lib;
    if (std::sscanf(statm.data(), "%lld %lld %lld %lld %lld %lld", &pages_total, &resident, &shared,
                    &text, &lib, &pages_data) != 6) {
        pages_total = pages_data = 0;
    }
    long long page = ::sysconf(_SC_PAGESIZE);
    rlimit rl{};
    if (::getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) {
        available = std::min(available, static_cast<long long>(rl.rlim_cur) - pages_total * page);
    }
    if (::getrlimit(RLIMIT_DATA, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) {
        available = std::min(available, static_cast<long long>(rl.rlim_cur) - pages_data * page);
    }
    return std::max(0LL, available);
}

}  // namespace platform

namespace platform::printer_targets {

// The keyboard is read as keys arrive, so a lone ESC counts as Esc after
// the escape delay, not only once the printer has taken the job.
Wake wait_for_room(int fd, int errors, int timeout_ms, bool until_key) {
    const double end = now_monotonic() + timeout_ms / 1000.0;
    for (;;) {
        if (until_key && has_key_ready(term.queue)) return Wake::kKey;
        const bool keyboard = term.open && !term.lost;
        pollfd fds[3] = {{fd, POLLOUT, 0}, {errors, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        double now = now_monotonic();
        double wait = end - now;
        if (term.escape_deadline >= 0) wait = std::min(wait, term.escape_deadline - now);
        int ready =
            ::poll(fds, keyboard ? 3 : 2, static_cast<int>(std::ceil(std::max(wait, 0.0) * 1000)));
        if (ready < 0) return Wake::kFailed;
        if (keyboard) pump_input();
        if (fds[0].revents != 0 || fds[1].revents != 0) return Wake::kReady;
        if (now_monotonic() >= end) return Wake::kTimeout;
    }
}

}  // namespace platform::printer_targets
