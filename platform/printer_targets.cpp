// A target that cannot be opened, fails or makes no progress for a while is
// reported as a printer failure; nothing here ever blocks for longer. What
// went wrong, with a spooler's own words, is kept for the user.
#include "platform/printer_targets.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "platform/escp_text.h"
#include "platform/failure.h"
#include "platform/platform.h"

namespace platform::printer_targets {
namespace {

// Today's printers print text, not ESC/P: the system's print queue gets the
// jobs as text.
constexpr char kDefaultTarget[] = "text:|lp -s";
constexpr std::string_view kTextTarget = "text:";
// How long a printer may make no progress before it counts as not ready.
constexpr int kProgressTimeoutMs = 10'000;
// How long a spooler may take to end, once given up, before it is killed.
constexpr int kAbandonTimeoutMs = 1'000;
// Bytes gathered before they go to the target, in as few writes as it
// takes them.
constexpr size_t kChunk = 64 * 1024;
// Devices are opened, never created: a missing printer is not a new file.
constexpr std::string_view kDeviceFolder = "/dev/";
// The spooler's complaint the user is shown: its first lines.
constexpr int kComplaintLines = 3;
constexpr size_t kComplaintBytes = 2048;

struct Job {
    int fd = -1;
    pid_t spooler = -1;
    int complaints = -1;  // the spooler's standard error, kept in memory
    bool text = false;    // the bytes go out as plain text
    EscpText filter;
    std::string buffer;
};

std::array<std::string, kPrinterPorts + 1> targets;
std::array<Job, kPrinterPorts + 1> jobs;
// What went wrong with the job failing now, and the last failure's report.
std::string trouble;
std::string last_failure;

const std::string& target_of(int port) {
    static const std::string fallback = kDefaultTarget;
    return targets[port].empty() ? fallback : targets[port];
}

[[noreturn]] void not_ready(std::string what, int code = kFailureDeviceFault) {
    trouble = std::move(what);
    throw Failure{code};
}

std::string system_error(const char* doing) {
    return std::string(doing) + ": " + std::strerror(errno);
}

// Runs the spooler with a pipe to its standard input, its output discarded
// and its standard error kept.
void start_spooler(Job& job, const std::string& command) {
    // A spooler that ended early makes the write fail, instead of the
    // signal ending the program.
    ::signal(SIGPIPE, SIG_IGN);
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) not_ready(system_error("no pipe to the spooler"));
    job.complaints = ::memfd_create("telbinder-spooler-errors", MFD_CLOEXEC);
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        not_ready(system_error("the spooler could not be started"));
    }
    if (pid == 0) {
        ::dup2(pipe_fds[0], STDIN_FILENO);
        int null_fd = ::open("/dev/null", O_WRONLY);
        if (null_fd >= 0) ::dup2(null_fd, STDOUT_FILENO);
        int errors = job.complaints >= 0 ? job.complaints : null_fd;
        if (errors >= 0) ::dup2(errors, STDERR_FILENO);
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
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            not_ready(errno == EPIPE ? "it stopped taking the job"
                                     : system_error("writing failed"));
        int ready = wait_for_room(job.fd, kProgressTimeoutMs);
        if (ready == 0)
            not_ready(
                "it took nothing for " + std::to_string(kProgressTimeoutMs / 1000) + " seconds",
                kFailureDeviceTimeout);
        if (ready < 0 && errno != EINTR) not_ready(system_error("waiting for it failed"));
    }
    job.buffer.erase(0, sent);
}

// The spooler's wait status once it ended, for no longer than `timeout_ms`;
// nothing when it had to be killed.
std::optional<int> spooler_status(pid_t pid, int timeout_ms) {
    timespec step{0, 10'000'000};
    for (int waited = 0; waited < timeout_ms; waited += 10) {
        int status = 0;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return status;
        if (r < 0 && errno != EINTR) return std::nullopt;
        ::nanosleep(&step, nullptr);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return std::nullopt;
}

std::string spooler_end(std::optional<int> status) {
    if (!status) return "the spooler did not end";
    if (WIFEXITED(*status))
        return "the spooler ended with status " + std::to_string(WEXITSTATUS(*status));
    return "the spooler was ended by signal " + std::to_string(WTERMSIG(*status));
}

// The first lines the spooler wrote on its standard error, each on a line of
// its own, indented; control characters show as "?".
std::string complaint(int fd) {
    if (fd < 0) return {};
    std::string bytes(kComplaintBytes, '\0');
    ssize_t n = ::pread(fd, bytes.data(), bytes.size(), 0);
    bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
    std::string lines;
    int count = 0;
    size_t start = 0;
    while (start < bytes.size() && count < kComplaintLines) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(start, end - start);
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

enum class Ending {
    kDelivered,  // everything was sent: the spooler's verdict counts
    kFailed,     // the target failed: the spooler ends as its input does
    kAbandoned,  // the user gave the job up: the spooler is stopped
};

// Closes the job's target and waits for its spooler. Returns what went
// wrong, with the spooler's complaint; empty when the job went through.
std::string end_job(Job& job, Ending ending) {
    std::string wrong;
    if (job.fd >= 0 && ::close(job.fd) != 0 && errno != EINTR)
        wrong = system_error("closing failed");
    if (job.spooler > 0) {
        if (ending == Ending::kAbandoned) ::kill(job.spooler, SIGTERM);
        std::optional<int> status = spooler_status(
            job.spooler, ending == Ending::kDelivered ? kProgressTimeoutMs : kAbandonTimeoutMs);
        if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
            if (!wrong.empty()) wrong += "; ";
            wrong += spooler_end(status);
        }
        wrong += complaint(job.complaints);
    }
    if (job.complaints >= 0) ::close(job.complaints);
    job = Job{};
    return wrong;
}

void note_failure(int port, const std::string& what) {
    last_failure = "telbinder: printing on LPT" + std::to_string(port) + " failed (target " +
                   target_of(port) + ")\n  " + what + "\n";
}

Job& job_of(int port) {
    if (port < 1 || port > kPrinterPorts || jobs[port].fd < 0) throw Failure{kFailureDeviceFault};
    return jobs[port];
}

// Sends the job's bytes down to `keep`; a target that fails ends the job.
void deliver(int port, size_t keep) {
    Job& job = job_of(port);
    try {
        drain(job, keep);
    } catch (const Failure&) {
        std::string what = trouble;
        std::string spooler = end_job(job, Ending::kFailed);
        note_failure(port, spooler.empty() ? what : what + "; " + spooler);
        throw;
    }
}

}  // namespace

void set(int port, const std::string& target) {
    if (port >= 1 && port <= kPrinterPorts) targets[port] = target;
}

int open(int port, int page_lines) {
    if (port < 1 || port > kPrinterPorts) throw Failure{kFailureDeviceFault};
    Job& job = jobs[port];
    if (job.fd >= 0) end_job(job, Ending::kAbandoned);
    std::string_view target = target_of(port);
    if (target.starts_with(kTextTarget)) {
        target.remove_prefix(kTextTarget.size());
        job.text = true;
        job.filter = start_escp_text(page_lines);
    }
    try {
        if (target.starts_with('|')) {
            start_spooler(job, std::string(target.substr(1)));
        } else {
            int create = target.starts_with(kDeviceFolder) ? 0 : O_CREAT;
            job.fd = ::open(std::string(target).c_str(),
                            O_WRONLY | O_APPEND | create | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
            if (job.fd < 0) not_ready(system_error("it cannot be opened"));
        }
    } catch (const Failure&) {
        end_job(job, Ending::kAbandoned);
        note_failure(port, trouble);
        throw;
    }
    return port;
}

void write(int port, std::string_view bytes) {
    Job& job = job_of(port);
    if (job.text)
        escp_to_text(job.filter, bytes, job.buffer);
    else
        job.buffer += bytes;
    if (job.buffer.size() > kChunk) deliver(port, kChunk);
}

void flush(int port) {
    deliver(port, 0);
}

void close(int port) {
    Job& job = job_of(port);
    if (job.text) end_escp_text(job.filter, job.buffer);
    deliver(port, 0);
    if (std::string wrong = end_job(job, Ending::kDelivered); !wrong.empty()) {
        note_failure(port, wrong);
        throw Failure{kFailureDeviceFault};
    }
}

void abandon(int port) {
    if (port >= 1 && port <= kPrinterPorts && jobs[port].fd >= 0)
        end_job(jobs[port], Ending::kAbandoned);
}

std::string failure_report() {
    return last_failure;
}

}  // namespace platform::printer_targets
