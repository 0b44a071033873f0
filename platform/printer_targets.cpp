// A target that cannot be opened, fails or makes no progress for a while is
// reported as a printer failure; nothing here ever blocks for longer, and a
// job waits for a slow target only until a key is typed. What went wrong,
// with a spooler's own words, is kept for the user.
#include "platform/printer_targets.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/escp_text.h"
#include "platform/failure.h"
#include "platform/files_internal.h"
#include "platform/pdf_pages.h"
#include "platform/platform.h"
#include "platform/queue_options.h"
#include "platform/spooler.h"

namespace platform::printer_targets {
namespace {

using Clock = std::chrono::steady_clock;

// Today's printers print PDF, not ESC/P: the system's print queue gets the
// jobs as PDFs of their pages, laid out as the engine made them.
constexpr char kDefaultTarget[] = "pdf:|lp -s";
constexpr std::string_view kTextTarget = "text:";
constexpr std::string_view kPdfTarget = "pdf:";
// How long a printer may make no progress before it counts as not ready,
// and how long a spooler that has the whole job may take to end.
constexpr int kProgressTimeoutMs = 10'000;
// How long the screen waits for a spooler that has the whole job to say
// how it went; one that takes longer ends in the background.
constexpr int kVerdictWaitMs = 1'000;
// How long a spooler may take to end, once given up, before it is killed.
constexpr int kAbandonTimeoutMs = 1'000;
// How often the spoolers left running are looked at.
constexpr double kLookIntervalSeconds = 0.1;
// Bytes gathered before they go to the target, in as few writes as it
// takes them.
constexpr size_t kChunk = 64 * 1024;
// Devices are opened, never created: a missing printer is not a new file.
constexpr std::string_view kDeviceFolder = "/dev/";
// Spoolers that may still run after their jobs; one more waits for the
// first of them to end.
constexpr int kMaxLeftRunning = 8;
constexpr std::string_view kStoppedTaking = "it stopped taking the job";

struct Job {
    int fd = -1;
    spooler::Spooler spooler;  // for a "|command" target
    bool text = false;         // the bytes go out as plain text
    EscpText filter;
    std::unique_ptr<PdfPages> pdf;  // the bytes go out as a PDF
    Output file = -1;               // a PDF's file, replaced once the job is complete
    std::string buffer;
};

// A spooler that had its job and still runs, until it ends or `deadline`.
struct LeftRunning {
    spooler::Spooler spooler;
    int port = 0;  // whose failure it is; 0 for a job the user gave up
    Clock::time_point deadline;
};

// How long sending waits for a target that takes nothing.
enum class Patience {
    kNone,      // not at all
    kUntilKey,  // until a key is typed
    kAll,       // until the bytes are out
};

std::array<std::string, kPrinterPorts + 1> targets;
std::array<Job, kPrinterPorts + 1> jobs;
std::array<LeftRunning, kMaxLeftRunning> left_running;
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

std::string joined(const std::string& first, const std::string& second) {
    if (first.empty() || second.empty()) return first + second;
    return first + "; " + second;
}

int milliseconds_until(Clock::time_point when) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()).count();
    return static_cast<int>(std::max<long long>(left, 0));
}

// Sends the front of the job's bytes until no more than `keep` are left,
// waiting for the target as `patience` allows and as long as it makes
// progress, and reading what a spooler says meanwhile. Returns whether no
// more than `keep` are left. A slow printer thus holds the job up only while
// more than `keep` bytes wait for it, and never the keyboard.
bool drain(Job& job, size_t keep, Patience patience) {
    size_t sent = 0;
    bool done = true;
    auto deadline = Clock::now() + std::chrono::milliseconds(kProgressTimeoutMs);
    while (job.buffer.size() - sent > keep) {
        ssize_t n = ::write(job.fd, job.buffer.data() + sent, job.buffer.size() - sent);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            deadline = Clock::now() + std::chrono::milliseconds(kProgressTimeoutMs);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            not_ready(errno == EPIPE ? std::string(kStoppedTaking)
                                     : system_error("writing failed"));
        if (patience == Patience::kNone) {
            done = false;
            break;
        }
        Wake wake = wait_for_room(job.fd, job.spooler.errors, milliseconds_until(deadline),
                                  patience == Patience::kUntilKey);
        if (wake == Wake::kTimeout)
            not_ready(
                "it took nothing for " + std::to_string(kProgressTimeoutMs / 1000) + " seconds",
                kFailureDeviceTimeout);
        if (wake == Wake::kFailed && errno != EINTR)
            not_ready(system_error("waiting for it failed"));
        if (wake == Wake::kKey) {
            done = false;
            break;
        }
        // A spooler that fills its standard error would stop taking the job.
        spooler::look(job.spooler);
    }
    job.buffer.erase(0, sent);
    return done;
}

// How a spooler that had its job ended, when that was a failure, with its
// complaint; empty when it went through.
std::string verdict(const spooler::Spooler& s) {
    std::string what;
    if (!s.ended)
        what = "the spooler did not end";
    else if (s.signal != 0)
        what = "the spooler was ended by signal " + std::to_string(s.signal);
    else if (s.exit_status != 0)
        what = "the spooler ended with status " + std::to_string(s.exit_status);
    else
        return {};
    return what + spooler::complaint(s.said);
}

void note_failure(int port, const std::string& what) {
    last_failure = "telbinder: printing on LPT" + std::to_string(port) + " failed (target " +
                   target_of(port) + ")\n  " + what + "\n";
}

// A spooler left running is done: its failure, if it is one that counts,
// is kept for the report, and its group ended.
void finish(LeftRunning& left) {
    if (left.port > 0) {
        if (std::string wrong = verdict(left.spooler); !wrong.empty())
            note_failure(left.port, wrong);
    }
    spooler::end(left.spooler);
    left = LeftRunning{};
}

void finish_in_time(LeftRunning& left) {
    spooler::wait(left.spooler, milliseconds_until(left.deadline));
    finish(left);
}

// Lets the spooler end in the background within `timeout_ms`.
void leave_running(spooler::Spooler& s, int port, int timeout_ms) {
    LeftRunning* slot = &left_running[0];
    for (auto& left : left_running) {
        if (left.spooler.pid <= 0) {
            slot = &left;
            break;
        }
        if (left.deadline < slot->deadline) slot = &left;
    }
    if (slot->spooler.pid > 0) finish_in_time(*slot);
    slot->spooler = s;
    slot->port = port;
    slot->deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    s = spooler::Spooler{};
}

enum class Ending {
    kDelivered,  // everything was sent: the spooler's verdict counts
    kFailed,     // the target failed: the spooler ends as its input does
    kAbandoned,  // the user gave the job up: the spooler is stopped
};

// Closes the job's target and ends its spooler, or leaves it to end in the
// background. Returns what went wrong, with the spooler's complaint; empty
// when the job went through (or its spooler is still at it).
std::string end_job(int port, Job& job, Ending ending) {
    std::string wrong;
    if (job.fd >= 0 && ::close(job.fd) != 0 && errno != EINTR)
        wrong = system_error("closing failed");
    job.fd = -1;
    spooler::Spooler& s = job.spooler;
    if (s.pid > 0 && ending == Ending::kAbandoned) {
        spooler::stop(s);
        leave_running(s, 0, kAbandonTimeoutMs);
    } else if (s.pid > 0) {
        bool delivered = ending == Ending::kDelivered;
        if (!spooler::wait(s, delivered ? kVerdictWaitMs : kAbandonTimeoutMs) && delivered) {
            leave_running(s, port, kProgressTimeoutMs - kVerdictWaitMs);
        } else {
            wrong = joined(wrong, verdict(s));
        }
        spooler::end(s);
    }
    abandon_output(job.file);
    job = Job{};
    return wrong;
}

bool in_job(const Job& job) {
    return job.fd >= 0 || job.file >= 0;
}

Job& job_of(int port) {
    if (port < 1 || port > kPrinterPorts || !in_job(jobs[port])) throw Failure{kFailureDeviceFault};
    return jobs[port];
}

void start_pdf(Job& job, const PrinterJob& shape) {
    std::string why;
    std::optional<PdfFont> font = load_pdf_font(why);
    if (!font) not_ready("no PDF can be made: " + why);
    job.pdf = std::make_unique<PdfPages>(start_pdf_pages(shape, std::move(*font), job.buffer));
}

// A PDF's file is refused where an export's would be, with the same
// failure.
void open_pdf_file(Job& job, const std::string& name) {
    try {
        job.file = open_export_file(name);
    } catch (const Failure& failure) {
        const char* why = failure.code == kFailureProgramFile ? "it belongs to the phone book"
                          : failure.code == kFailureIsFolder  ? "it is a folder"
                          : failure.code == kFailureNotAFile  ? "it is not a file"
                                                              : "it cannot be written";
        not_ready(why, failure.code);
    }
}

// A file target appended to is none of the phone book's own files.
void refuse_phone_book(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return;
    try {
        refuse_phone_book_file(st);
    } catch (const Failure& failure) {
        not_ready("it belongs to the phone book", failure.code);
    }
}

// The file takes the bytes as they come, beside its name: a file never
// makes the job wait.
void write_pdf_file(Job& job) {
    try {
        write_output(job.file, job.buffer);
    } catch (const Failure& failure) {
        job.file = -1;  // given up with the failure
        not_ready("it could not be written", failure.code);
    }
    job.buffer.clear();
}

// Sends the job's bytes down to `keep`; a target that fails ends the job.
bool deliver(int port, size_t keep, Patience patience) {
    Job& job = job_of(port);
    try {
        if (job.file < 0) return drain(job, keep, patience);
        write_pdf_file(job);
        return true;
    } catch (const Failure&) {
        std::string what = trouble;
        // A spooler that stopped taking the job as it failed says why: the
        // same whether it ended before the job reached it or after.
        if (what == kStoppedTaking && spooler::wait(job.spooler, kAbandonTimeoutMs) &&
            !verdict(job.spooler).empty())
            what.clear();
        note_failure(port, joined(what, end_job(port, job, Ending::kFailed)));
        throw;
    }
}

}  // namespace

void set(int port, const std::string& target) {
    if (port >= 1 && port <= kPrinterPorts) targets[port] = target;
}

int open(int port, const PrinterJob& shape) {
    if (port < 1 || port > kPrinterPorts) throw Failure{kFailureDeviceFault};
    Job& job = jobs[port];
    if (in_job(job)) end_job(port, job, Ending::kAbandoned);
    std::string_view target = target_of(port);
    const bool pdf = target.starts_with(kPdfTarget);
    if (target.starts_with(kTextTarget)) {
        target.remove_prefix(kTextTarget.size());
        job.text = true;
        // Only a list fills its pages of continuous paper.
        job.filter = start_escp_text(shape.kind == PrinterJobKind::kList ? shape.page_lines : 0);
    } else if (pdf) {
        target.remove_prefix(kPdfTarget.size());
    }
    try {
        if (pdf) start_pdf(job, shape);
        if (target.starts_with('|')) {
            std::string command(target.substr(1));
            if (job.text || pdf) command = with_queue_options(command, shape, pdf);
            job.fd = spooler::start(job.spooler, command);
            if (job.fd < 0) not_ready(system_error("the spooler could not be started"));
        } else if (pdf && !target.starts_with(kDeviceFolder)) {
            open_pdf_file(job, std::string(target));
        } else {
            int create = target.starts_with(kDeviceFolder) ? 0 : O_CREAT;
            job.fd = ::open(std::string(target).c_str(),
                            O_WRONLY | O_APPEND | create | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
            if (job.fd < 0) not_ready(system_error("it cannot be opened"));
            refuse_phone_book(job.fd);
        }
    } catch (const Failure&) {
        end_job(port, job, Ending::kAbandoned);
        note_failure(port, trouble);
        throw;
    }
    return port;
}

void write(int port, std::string_view bytes) {
    Job& job = job_of(port);
    if (job.pdf)
        escp_to_pdf(*job.pdf, bytes, job.buffer);
    else if (job.text)
        escp_to_text(job.filter, bytes, job.buffer);
    else
        job.buffer += bytes;
    if (job.buffer.size() > kChunk) deliver(port, kChunk, Patience::kUntilKey);
}

bool send(int port, bool until_key) {
    return deliver(port, 0, until_key ? Patience::kUntilKey : Patience::kNone);
}

void flush(int port) {
    deliver(port, 0, Patience::kAll);
}

void close(int port) {
    Job& job = job_of(port);
    if (job.text) end_escp_text(job.filter, job.buffer);
    if (job.pdf) end_pdf_pages(*job.pdf, job.buffer);
    deliver(port, 0, Patience::kAll);
    if (job.file >= 0) {
        // The file is complete: it is renamed over its name.
        try {
            close_output(std::exchange(job.file, -1));
        } catch (const Failure&) {
            end_job(port, job, Ending::kFailed);
            note_failure(port, "it could not be written");
            throw;
        }
    }
    if (std::string wrong = end_job(port, job, Ending::kDelivered); !wrong.empty()) {
        note_failure(port, wrong);
        throw Failure{kFailureDeviceFault};
    }
}

void abandon(int port) {
    if (port >= 1 && port <= kPrinterPorts && in_job(jobs[port]))
        end_job(port, jobs[port], Ending::kAbandoned);
}

std::string failure_report() {
    return last_failure;
}

double look_after_spoolers() {
    bool any = false;
    for (auto& left : left_running) {
        if (left.spooler.pid <= 0) continue;
        if (spooler::look(left.spooler) || Clock::now() >= left.deadline)
            finish(left);
        else
            any = true;
    }
    return any ? kLookIntervalSeconds : INFINITY;
}

void end_spoolers() {
    for (auto& left : left_running) {
        if (left.spooler.pid > 0) finish_in_time(left);
    }
}

}  // namespace platform::printer_targets
