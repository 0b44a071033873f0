/*
 * Sleeps in poll() until a signal, a key, a watched descriptor or the next wall-clock second needs
 * attention. The signal handlers set a flag and write a byte to a pipe that block() polls, so a
 * signal arriving just before the poll still ends it. Callers collect the flags afterwards through
 * stop_signal() and the take_ functions. install() creates the pipe, so it has to run before a
 * block() that signals are meant to wake.
 */
#include "platform/wait_loop.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace platform::wait_loop {
namespace {

// The keyboard, the signal pipe and up to this many devices.
constexpr int kMaxWatched = 4;

struct Watched {
    int fd = -1;
    void (*ready)() = nullptr;
};

struct WaitLoop {
    Watched watched[kMaxWatched];
    void (*tick)() = nullptr;
    double next_tick = 0;
};

WaitLoop loop;
// uninstall() leaves the pipe open, and a later install() finds it here and uses it again.
int signal_pipe[2] = {-1, -1};
void (*restore_on_crash)() = nullptr;
// The handlers write these while ordinary code may be reading them, hence volatile sig_atomic_t.
// Nothing here resets the stop signal, and a later one replaces the earlier number.
volatile sig_atomic_t stop_signal_number = 0;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t stop_asked = 0;
volatile sig_atomic_t continued = 0;

constexpr int kStopSignals[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT};
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// A full pipe already wakes the wait.
void wake() {
    if (signal_pipe[1] < 0) return;
    [[maybe_unused]] ssize_t n = ::write(signal_pipe[1], "!", 1);
}

void on_stop_signal(int sig) {
    stop_signal_number = sig;
    wake();
}

void on_resize_signal(int) {
    resized = 1;
    wake();
}

void on_terminal_stop_signal(int) {
    stop_asked = 1;
    wake();
}

void on_continue_signal(int) {
    continued = 1;
    wake();
}

// A crash still gives the user a working terminal back.
void on_fatal_signal(int sig) {
    if (restore_on_crash) restore_on_crash();
    // The signal is blocked while its own handler runs, so the raised one is delivered on return,
    // and the default action then ends the process with the true cause in its exit status.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void install_handler(int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    // Interrupted reads and writes elsewhere carry on instead of failing with EINTR. poll() is not
    // restarted by this flag.
    sa.sa_flags = SA_RESTART;
    ::sigaction(sig, &sa, nullptr);
}

// The flags carry the news, so the number of bytes does not matter. The pipe is non-blocking: the
// read that finds it empty fails and ends the loop.
void drain_signal_pipe() {
    char buf[64];
    while (::read(signal_pipe[0], buf, sizeof buf) > 0) {
    }
}

// Monotonic time of the next change of the wall-clock second.
double next_second_boundary() {
    // At 0.25 s past a second this gives now + 0.75 s. The deadline is monotonic, so setting the
    // wall clock cannot stretch a wait already begun.
    return monotonic_now() + (1.0 - realtime_now().tv_nsec / 1e9);
}

void serve_tick() {
    if (loop.tick && monotonic_now() >= loop.next_tick) {
        // Set before the handler runs, so a handler that arms or disarms the tick has the last
        // word. Seconds missed during long work are not made up: one tick runs, and the next is
        // due at the coming boundary.
        loop.next_tick = next_second_boundary();
        loop.tick();
    }
}

}  // namespace

void install(void (*restore_terminal)()) {
    if (signal_pipe[0] < 0 && ::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("telbinder: pipe");
        std::exit(1);
    }
    restore_on_crash = restore_terminal;
    install_handler(SIGWINCH, on_resize_signal);
    install_handler(SIGTSTP, on_terminal_stop_signal);
    install_handler(SIGCONT, on_continue_signal);
    for (int sig : kStopSignals)
        install_handler(sig, on_stop_signal);
    for (int sig : kFatalSignals)
        install_handler(sig, on_fatal_signal);
    // A printer or spooler that went away is a failed write, not a crash.
    std::signal(SIGPIPE, SIG_IGN);
}

void uninstall() {
    std::signal(SIGWINCH, SIG_DFL);
    std::signal(SIGTSTP, SIG_DFL);
    std::signal(SIGCONT, SIG_DFL);
    for (int sig : kStopSignals)
        std::signal(sig, SIG_DFL);
    for (int sig : kFatalSignals)
        std::signal(sig, SIG_DFL);
}

void watch(int fd, void (*ready)()) {
    // Dropping the old entry first makes a second watch() on a descriptor replace its callback.
    unwatch(fd);
    for (auto& w : loop.watched) {
        if (w.fd < 0) {
            w = {fd, ready};
            return;
        }
    }
}

void unwatch(int fd) {
    for (auto& w : loop.watched) {
        if (w.fd == fd) w = {};
    }
}

void block(double seconds, int keyboard_fd) {
    if (loop.tick) seconds = std::min(seconds, loop.next_tick - monotonic_now());
    pollfd fds[2 + kMaxWatched];
    // The pipe and the keyboard have no owner: their input only ends the wait, and the keyboard's
    // is left for the caller to read.
    Watched* owners[2 + kMaxWatched] = {};
    nfds_t n = 0;
    fds[n++] = {signal_pipe[0], POLLIN, 0};
    if (keyboard_fd >= 0) fds[n++] = {keyboard_fd, POLLIN, 0};
    for (auto& w : loop.watched) {
        if (w.fd < 0) continue;
        owners[n] = &w;
        fds[n++] = {w.fd, POLLIN, 0};
    }
    // Rounded up, since a wait cut short would wake before the tick is due and poll again with 0
    // ms: 0.2504 s becomes 251 ms. A deadline already past counts as 0.
    int ms = static_cast<int>(std::ceil(std::max(0.0, seconds) * 1000));
    if (::poll(fds, n, ms) > 0) {
        for (nfds_t i = 0; i < n; ++i) {
            // A callback may unwatch; look the owner up again before calling.
            if (owners[i] && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) &&
                owners[i]->fd == fds[i].fd) {
                owners[i]->ready();
            }
        }
    }
    // Reached after a timeout or an interrupted poll too, so the tick is served whichever way the
    // wait ended.
    drain_signal_pipe();
    serve_tick();
}

timespec realtime_now() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts;
}

double monotonic_now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

void arm_tick(void (*handler)()) {
    loop.tick = handler;
    loop.next_tick = next_second_boundary();
}

void disarm_tick() {
    loop.tick = nullptr;
}

int stop_signal() {
    return stop_signal_number;
}

void note_hangup() {
    stop_signal_number = SIGHUP;
}

bool take_resize() {
    if (!resized) return false;
    // Cleared before the caller acts, so a resize during its redraw is reported again. Several
    // resizes before one call count as one.
    resized = 0;
    return true;
}

bool take_stop_request() {
    if (!stop_asked) return false;
    stop_asked = 0;
    return true;
}

void stop_process() {
    // With the handler in place the raise would only set stop_asked again. The default action is
    // what stops the process, and the signal must be unblocked for it to happen inside raise().
    std::signal(SIGTSTP, SIG_DFL);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
    ::raise(SIGTSTP);
    // Running again: the SIGCONT that woke the process is this resumption.
    install_handler(SIGTSTP, on_terminal_stop_signal);
    continued = 0;
}

bool take_continue() {
    if (!continued) return false;
    continued = 0;
    return true;
}

}  // namespace platform::wait_loop
