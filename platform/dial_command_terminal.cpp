// The terminal backend's dialing through a command: the command runs in a
// process group of its own, with nothing on its standard input and output
// (the screen is ours) and its standard error kept, up to a bound, to tell
// why it failed. The wait loop watches the process through a pidfd, so a
// wait for it blocks in the kernel until it ends.
#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "platform/dial_command.h"
#include "platform/failure.h"
#include "platform/platform.h"
#include "platform/wait_loop.h"

extern char** environ;

namespace platform {
namespace {

// What is kept of the command's standard error; the rest is read and
// dropped, so a command that says much never blocks on a full pipe.
constexpr size_t kMostSaidKept = 2048;

struct Running {
    pid_t pid = -1;
    int pidfd = -1;
    int said_fd = -1;
    int port = 0;
    std::string said;
    DialCommandState state = DialCommandState::kDialed;
};

std::array<std::string, 3> commands;  // [1..2]: COMMAND of "tel:COMMAND"
Running running;
std::string last_failure;

void read_said() {
    char chunk[4096];
    for (;;) {
        ssize_t n = ::read(running.said_fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        size_t room = kMostSaidKept - std::min(kMostSaidKept, running.said.size());
        running.said.append(chunk, std::min(room, static_cast<size_t>(n)));
    }
}

void nothing_to_do() {}

void close_descriptors() {
    if (running.said_fd >= 0) {
        read_said();
        wait_loop::unwatch(running.said_fd);
        ::close(running.said_fd);
    }
    if (running.pidfd >= 0) {
        wait_loop::unwatch(running.pidfd);
        ::close(running.pidfd);
    }
    running.said_fd = running.pidfd = -1;
}

void fail(std::string reason) {
    last_failure =
        dial_command::failure_report(running.port, commands[running.port], reason, running.said);
    running.state = DialCommandState::kFailed;
}

// The signals the program handles or ignores are the command's own again.
constexpr int kSignalsReset[] = {SIGHUP,  SIGINT,  SIGQUIT,  SIGTERM, SIGPIPE,
                                 SIGTSTP, SIGCONT, SIGWINCH, SIGCHLD, SIGTTOU};

pid_t spawn(const std::vector<std::string>& words, int said_write) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, said_write, STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : kSignalsReset)
        sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> argv;
    for (const auto& w : words)
        argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    int error = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return pid;
}

void end_process_group() {
    if (running.pid <= 0) return;
    ::kill(-running.pid, SIGTERM);
    int status = 0;
    // The command has a moment to end by itself; then it is ended.
    for (int tries = 0; tries < 50 && ::waitpid(running.pid, &status, WNOHANG) == 0; ++tries) {
        timespec step{0, 10'000'000};
        ::nanosleep(&step, nullptr);
    }
    ::kill(-running.pid, SIGKILL);
    while (::waitpid(running.pid, &status, 0) < 0 && errno == EINTR) {
    }
    running.pid = -1;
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
    if (words.empty()) {
        fail("no command to run");
        throw Failure{kFailureDeviceUnavailable};
    }
    words.push_back(uri);
    int said[2];
    if (::pipe2(said, O_CLOEXEC | O_NONBLOCK) != 0) {
        fail(std::string("no pipe for it: ") + std::strerror(errno));
        throw Failure{kFailureDeviceUnavailable};
    }
    pid_t pid = spawn(words, said[1]);
    int error = errno;
    ::close(said[1]);
    if (pid < 0) {
        ::close(said[0]);
        fail("cannot run " + words[0] + ": " + std::strerror(error));
        throw Failure{kFailureDeviceUnavailable};
    }
    running.pid = pid;
    running.said_fd = said[0];
    running.state = DialCommandState::kRunning;
    wait_loop::watch(running.said_fd, read_said);
    running.pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    // Without a pidfd (an old kernel) the wait still ends at each tick.
    if (running.pidfd >= 0) wait_loop::watch(running.pidfd, nothing_to_do);
}

DialCommandState dial_command_state() {
    if (running.state != DialCommandState::kRunning) return running.state;
    int status = 0;
    pid_t r = ::waitpid(running.pid, &status, WNOHANG);
    if (r == 0 || (r < 0 && errno == EINTR)) return running.state;
    running.pid = -1;
    close_descriptors();
    if (r < 0)
        fail(std::string("lost track of it: ") + std::strerror(errno));
    else if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        running.state = DialCommandState::kDialed;
    else if (WIFEXITED(status))
        fail("it ended with status " + std::to_string(WEXITSTATUS(status)));
    else
        fail(std::string("it was ended by signal ") + ::strsignal(WTERMSIG(status)));
    return running.state;
}

void stop_dial_command(bool timed_out) {
    if (running.state != DialCommandState::kRunning) return;
    end_process_group();
    close_descriptors();
    if (timed_out)
        fail("it had not ended after its time limit, so it was ended");
    else
        running.state = DialCommandState::kDialed;
}

std::string dial_failure_report() {
    return last_failure;
}

}  // namespace platform
