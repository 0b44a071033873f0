// The terminal backend's dialing through a command: the command runs as a
// spooler does (platform/spooler.h), in a process group of its own with its
// standard error kept up to a bound, but with its words as they are, no
// shell, and nothing on its standard input. The wait loop watches it
// through a pidfd, so a wait for it blocks in the kernel until it ends.
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/dial_command.h"
#include "platform/failure.h"
#include "platform/platform.h"
#include "platform/spooler.h"
#include "platform/wait_loop.h"

namespace platform {
namespace {

// How long a command asked to end has before it is killed.
constexpr int kStopGraceMs = 500;

struct Running {
    spooler::Spooler child;
    int watched_errors = -1;
    int pidfd = -1;
    int port = 0;
    DialCommandState state = DialCommandState::kDialed;
};

std::array<std::string, 3> commands;  // [1..2]: COMMAND of "tel:COMMAND"
Running running;
std::string last_failure;

void unwatch_errors() {
    if (running.watched_errors >= 0) wait_loop::unwatch(running.watched_errors);
    running.watched_errors = -1;
}

// What the command says is read as it comes, so that it never blocks on a
// full pipe; once it closed its end, the pipe is no longer watched.
void read_said() {
    spooler::look(running.child);
    if (running.child.errors != running.watched_errors) unwatch_errors();
}

void nothing_to_do() {}

void unwatch_all() {
    unwatch_errors();
    if (running.pidfd >= 0) {
        wait_loop::unwatch(running.pidfd);
        ::close(running.pidfd);
    }
    running.pidfd = -1;
}

void fail(std::string reason) {
    last_failure = dial_command::failure_report(running.port, commands[running.port], reason,
                                                running.child.said);
    running.state = DialCommandState::kFailed;
}

}  // namespace

namespace dial_command {

void set(int port, std::string_view command) {
    if (port == 1 || port == 2) commands[port] = command;
}

}  // namespace dial_command

bool dials_by_command(int port) {
    return (port == 1 || port == 2) && !commands[port].empty();
}

void start_dial_command(int port, const std::string& uri) {
    stop_dial_command(false);
    running = Running{};
    running.port = port;
    std::vector<std::string> words = dial_command::words(commands[port]);
    words.push_back(uri);
    if (!spooler::start_program(running.child, words)) {
        fail("cannot run " + words[0] + ": " + std::strerror(errno));
        throw Failure{kFailureDeviceUnavailable};
    }
    running.state = DialCommandState::kRunning;
    running.watched_errors = running.child.errors;
    wait_loop::watch(running.watched_errors, read_said);
    running.pidfd = static_cast<int>(::syscall(SYS_pidfd_open, running.child.pid, 0));
    // Without a pidfd (an old kernel) the wait still ends at each tick.
    if (running.pidfd >= 0) wait_loop::watch(running.pidfd, nothing_to_do);
}

DialCommandState dial_command_state() {
    if (running.state != DialCommandState::kRunning) return running.state;
    if (!spooler::look(running.child)) return running.state;
    unwatch_all();
    int status = running.child.exit_status, signal = running.child.signal;
    if (signal != 0)
        fail(std::string("it was ended by signal ") + ::strsignal(signal));
    else if (status != 0)
        fail("it ended with status " + std::to_string(status));
    else
        running.state = DialCommandState::kDialed;
    // What it started (the phone application) goes on.
    spooler::release(running.child);
    return running.state;
}

void stop_dial_command(bool timed_out) {
    if (running.state != DialCommandState::kRunning) return;
    unwatch_all();
    spooler::stop(running.child);
    spooler::wait(running.child, kStopGraceMs);
    if (timed_out)
        fail("it had not ended after its time limit, so it was ended");
    else
        running.state = DialCommandState::kDialed;
    spooler::end(running.child);
}

std::string dial_failure_report() {
    return last_failure;
}

}  // namespace platform
