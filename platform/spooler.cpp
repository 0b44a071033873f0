#include "platform/spooler.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string_view>

extern char** environ;

namespace platform::spooler {
namespace {

// The spooler's complaint the user is shown: its first lines.
constexpr int kComplaintLines = 3;
constexpr size_t kKeptBytes = 2048;
// A line longer than this is cut: one without an end (bytes, not words)
// would bury the rest of the report.
constexpr size_t kComplaintLineBytes = 200;
// Reads of its standard error per look: a spooler that floods it cannot
// keep a look going for ever.
constexpr int kReadsPerLook = 16;
// How often a wait looks whether the shell ended.
constexpr int kWaitStepMs = 10;

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

void read_errors(Spooler& s) {
    static char scratch[64 * 1024];
    for (int i = 0; i < kReadsPerLook && s.errors >= 0; ++i) {
        ssize_t n = ::read(s.errors, scratch, sizeof scratch);
        if (n > 0) {
            size_t room = kKeptBytes - std::min(kKeptBytes, s.said.size());
            s.said.append(scratch, std::min(room, static_cast<size_t>(n)));
        } else if (n == 0) {
            close_fd(s.errors);  // every writer closed it: nothing more to read
        } else if (errno != EINTR) {
            if (errno != EAGAIN && errno != EWOULDBLOCK) close_fd(s.errors);
            return;
        }
    }
}

// Whether the shell ended, without reaping it: while it is a zombie, no
// other process can take its id, so the group's id names this group alone.
void note_end(Spooler& s) {
    if (s.ended || s.pid <= 0) return;
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(s.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        info.si_pid != s.pid)
        return;
    s.ended = true;
    if (info.si_code == CLD_EXITED)
        s.exit_status = info.si_status;
    else
        s.signal = info.si_status;
}

// The line's first bytes, not ending inside a UTF-8 character.
std::string cut(std::string_view line) {
    if (line.size() <= kComplaintLineBytes) return std::string(line);
    size_t at = kComplaintLineBytes;
    while (at > 0 && (static_cast<unsigned char>(line[at]) & 0xC0) == 0x80)
        --at;
    return std::string(line.substr(0, at));
}

// Runs `path` (found on PATH when `search`) with `argv` in a group of its own, the
// signals as a new program expects them, with `input` as its standard input
// (-1: /dev/null) and its standard error into a pipe of `s`.
bool spawn(Spooler& s, const char* path, char* const argv[], bool search, int input) {
    // A child that ended early makes a write to it fail, instead of the
    // signal ending the program.
    ::signal(SIGPIPE, SIG_IGN);
    int errors[2];
    if (::pipe2(errors, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input >= 0)
        posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigaddset(&signals, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    pid_t pid = -1;
    int failed = search ? ::posix_spawnp(&pid, path, &actions, &attributes, argv, environ)
                        : ::posix_spawn(&pid, path, &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(errors[1]);
    if (failed != 0) {
        ::close(errors[0]);
        errno = failed;
        return false;
    }
    ::fcntl(errors[0], F_SETFL, O_NONBLOCK);
    s = Spooler{};
    s.pid = pid;
    s.errors = errors[0];
    return true;
}

}  // namespace

int start(Spooler& s, const std::string& command) {
    int input[2];
    if (::pipe2(input, O_CLOEXEC) != 0) return -1;
    char sh[] = "sh", dash_c[] = "-c";
    char* argv[] = {sh, dash_c, const_cast<char*>(command.c_str()), nullptr};
    bool started = spawn(s, "/bin/sh", argv, false, input[0]);
    int saved = errno;
    ::close(input[0]);
    if (!started) {
        ::close(input[1]);
        errno = saved;
        return -1;
    }
    ::fcntl(input[1], F_SETFL, O_NONBLOCK);
    return input[1];
}

bool start_program(Spooler& s, const std::vector<std::string>& words) {
    if (words.empty()) {
        errno = ENOENT;
        return false;
    }
    std::vector<char*> argv;
    for (const std::string& word : words)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    return spawn(s, argv[0], argv.data(), true, -1);
}

bool look(Spooler& s) {
    read_errors(s);
    note_end(s);
    return s.ended;
}

bool wait(Spooler& s, int timeout_ms) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (s.pid > 0 && !look(s)) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) break;
        // Woken early by what it writes on its standard error, which is read
        // at once: a spooler that has more to say is not held up.
        pollfd p{s.errors, POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(std::min<long long>(left, kWaitStepMs)));
    }
    return s.ended;
}

void stop(Spooler& s) {
    if (s.pid > 0) ::kill(-s.pid, SIGTERM);
}

void end(Spooler& s) {
    if (s.pid > 0) {
        ::kill(-s.pid, SIGKILL);
        while (::waitpid(s.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    close_fd(s.errors);
    s = Spooler{};
}

void release(Spooler& s) {
    if (s.pid > 0) {
        while (::waitpid(s.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    close_fd(s.errors);
    s = Spooler{};
}

std::string complaint(std::string_view bytes) {
    std::string lines;
    int count = 0;
    size_t start = 0;
    while (start < bytes.size() && count < kComplaintLines) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string line = cut(std::string_view(bytes).substr(start, end - start));
        start = end + 1;
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        for (char& c : line) {
            if (static_cast<unsigned char>(c) < ' ' || c == '\x7f') c = c == '\t' ? ' ' : '?';
        }
        lines += "\n  " + line;
        ++count;
    }
    return lines;
}

}  // namespace platform::spooler
