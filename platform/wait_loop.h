// The terminal backend's one place of waiting: it blocks on the signal pipe,
// the keyboard and any device that has something to hand in, for no longer
// than the next clock tick, so an idle program sleeps in the kernel. Signal
// handlers only note the signal and wake the wait; the waiting code acts on
// it between the steps of whatever runs.
#pragma once

#include <ctime>

namespace platform::wait_loop {

// Creates the signal pipe and installs the handlers: stop signals end the
// session, SIGWINCH notes a resize, SIGTSTP asks the program to stop (the
// terminal is given back first), SIGCONT notes that it runs again, fatal
// signals run `restore_terminal` (it must be async-signal-safe) and re-raise.
void install(void (*restore_terminal)());
void uninstall();

// A descriptor to watch while waiting: `ready` runs inside block() whenever
// it can be read. One callback per descriptor.
void watch(int fd, void (*ready)());
void unwatch(int fd);

// Blocks for at most `seconds` (never past the next tick) on the signal pipe,
// the watched descriptors and, when it is 0 or more, `keyboard_fd`; then runs
// the callbacks of the watched descriptors that can be read and serves the
// tick when its second has come.
void block(double seconds, int keyboard_fd);

double monotonic_now();
// The real-time clock the tick is aligned to; the clock line reads the time
// of day from it too, so a tick always shows the second it was armed for
// (the coarse clock behind time() reaches a new second a few milliseconds
// late).
timespec realtime_now();

// The tick runs once at every change of the wall-clock second while armed.
void arm_tick(void (*handler)());
void disarm_tick();

// The signal that asked the session to end (SIGHUP, SIGTERM, ...), or 0.
int stop_signal();
// The terminal went away without a signal: treated as a hang-up.
void note_hangup();
// True once after each change of the terminal's size.
bool take_resize();
// True once after each SIGTSTP: the caller gives the terminal back, calls
// stop_process() and takes the terminal again once it returns.
bool take_stop_request();
// Stops the process as SIGTSTP would; returns once it is continued.
void stop_process();
// True once after a SIGCONT that did not end a stop_process() (a SIGSTOP
// from outside): whatever ran meanwhile may have changed the terminal.
bool take_continue();

}  // namespace platform::wait_loop
