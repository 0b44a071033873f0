// A target that cannot be opened, fails or makes no progress for a while is
// reported as a printer failure; nothing here ever blocks for longer.
#include "platform/printer_targets.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/failure.h"
#include "platform/platform.h"

namespace platform::printer_targets {
namespace {

constexpr char kDefaultTarget[] = "|lp -s -o raw";
// How long a printer may make no progress before it counts as not ready.
constexpr int kProgressTimeoutMs = 10'000;
// How long an abandoned spooler may take to end before it is killed.
constexpr int kAbandonTimeoutMs = 1'000;
// Bytes gathered before they go to the target, in as few writes as it
// takes them.
constexpr size_t kChunk = 64 * 1024;
// Devices are opened, never created: a missing printer is not a new file.
constexpr std::string_view kDeviceFolder = "/dev/";

struct Job {
    int fd = -1;
    pid_t spooler = -1;
    std::string buffer;
};

std::array<std::string, kPrinterPorts + 1> targets;
std::array<Job, kPrinterPorts + 1> jobs;

const std::string& target_of(int port) {
    static const std::string fallback = kDefaultTarget;
    return targets[port].empty() ? fallback : targets[port];
}

[[noreturn]] void not_ready(int code = kFailureDeviceFault) {
    throw Failure{code};
}

// Runs the spooler with a pipe to its standard input and its output
// discarded.
void start_spooler(Job& job, const std::string& command) {
    // A spooler that ended early makes the write fail, instead of the
    // signal ending the program.
    ::signal(SIGPIPE, SIG_IGN);
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) not_ready();
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        not_ready();
    }
    if (pid == 0) {
        ::dup2(pipe_fds[0], STDIN_FILENO);
        int null_fd = ::open("/dev/null", O_WRONLY);
        if (null_fd >= 0) {
            ::dup2(null_fd, STDOUT_FILENO);
            ::dup2(null_fd, STDERR_FILENO);
        }
        ::signal(SIGPIPE, SIG_DFL);
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipe_fds[0]);
    ::fcntl(pipe_fds[1], F_SETFL, O_NONBLOCK);
    job.fd = pipe_fds[1];
    job.spooler = pid;
}

// Sends the front of the job's bytes until no more than `keep` are left,
// waiting for the target as long as it makes progress. A slow printer thus
// holds the job up only while more than `keep` bytes wait for it, and the
// program gets back to the keyboard between lines.
void drain(Job& job, size_t keep) {
    size_t sent = 0;
    while (job.buffer.size() - sent > keep) {
        ssize_t n = ::write(job.fd, job.buffer.data() + sent, job.buffer.size() - sent);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) not_ready();
        int ready = wait_for_room(job.fd, kProgressTimeoutMs);
        if (ready == 0) not_ready(kFailureDeviceTimeout);
        if (ready < 0 && errno != EINTR) not_ready();
    }
    job.buffer.erase(0, sent);
}

// Waits for the spooler to end, for no longer than `timeout_ms`; true when
// it ended with status 0.
bool spooler_succeeded(pid_t pid, int timeout_ms) {
    timespec step{0, 10'000'000};
    for (int waited = 0; waited < timeout_ms; waited += 10) {
        int status = 0;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (r < 0 && errno != EINTR) return false;
        ::nanosleep(&step, nullptr);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return false;
}

void end_job(Job& job, bool report) {
    bool ok = true;
    if (job.fd >= 0 && ::close(job.fd) != 0 && errno != EINTR) ok = false;
    if (job.spooler > 0) {
        if (!report) ::kill(job.spooler, SIGTERM);
        ok = spooler_succeeded(job.spooler, report ? kProgressTimeoutMs : kAbandonTimeoutMs) && ok;
    }
    job = Job{};
    if (report && !ok) not_ready();
}

Job& job_of(int port) {
    if (port < 1 || port > kPrinterPorts || jobs[port].fd < 0) not_ready();
    return jobs[port];
}

// Sends the job's bytes down to `keep`; a target that fails ends the job.
void deliver(Job& job, size_t keep) {
    try {
        drain(job, keep);
    } catch (...) {
        end_job(job, false);
        throw;
    }
}

}  // namespace

void set(int port, const std::string& target) {
    if (port >= 1 && port <= kPrinterPorts) targets[port] = target;
}

int open(int port) {
    if (port < 1 || port > kPrinterPorts) not_ready();
    Job& job = jobs[port];
    if (job.fd >= 0) end_job(job, false);
    const std::string& target = target_of(port);
    if (target[0] == '|') {
        start_spooler(job, target.substr(1));
    } else {
        int create = target.starts_with(kDeviceFolder) ? 0 : O_CREAT;
        job.fd = ::open(target.c_str(),
                        O_WRONLY | O_APPEND | create | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
        if (job.fd < 0) not_ready();
    }
    return port;
}

void write(int port, std::string_view bytes) {
    Job& job = job_of(port);
    job.buffer += bytes;
    if (job.buffer.size() > kChunk) deliver(job, kChunk);
}

void flush(int port) {
    deliver(job_of(port), 0);
}

void close(int port) {
    Job& job = job_of(port);
    deliver(job, 0);
    end_job(job, true);
}

void abandon(int port) {
    if (port >= 1 && port <= kPrinterPorts && jobs[port].fd >= 0) end_job(jobs[port], false);
}

}  // namespace platform::printer_targets
