// The terminal backend's serial ports: COM1 and COM2 on the devices the
// command line names, raw 8N1 at the chosen rate without flow control.
// Nothing here blocks for long: the device is opened without waiting for
// carrier, writes give up when the device takes nothing for a while, and
// arriving characters are read by the wait loop whenever it waits.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <ctime>
#include <string>

#include "platform/dial_command.h"
#include "platform/failure.h"
#include "platform/platform.h"
#include "platform/wait_loop.h"

namespace platform {
namespace {

// How long the modem has to raise CTS and DSR after the open.
constexpr double kModemLinesWait = 0.1;
constexpr long kLinePollNanoseconds = 10'000'000;
// How long a write may make no progress before the port counts as not ready.
constexpr int kWriteTimeoutMs = 2000;
// Time allowed beyond what the characters need on the line to leave it.
constexpr double kDrainMargin = 0.5;

struct BaudRate {
    int baud;
    speed_t speed;
};
constexpr BaudRate kBaudRates[] = {{300, B300},   {600, B600},   {1200, B1200},
                                   {2400, B2400}, {4800, B4800}, {9600, B9600}};

struct SerialPort {
    int fd = -1;
    int baud = 0;
    void (*receive)(std::string_view) = nullptr;
};

std::array<std::string, 3> devices = {"", "/dev/ttyS0", "/dev/ttyS1"};
SerialPort serial;

double now() {
    return wait_loop::monotonic_now();
}

void pause_briefly() {
    timespec step{0, kLinePollNanoseconds};
    ::nanosleep(&step, nullptr);
}

// A port that fails while it is being opened is closed again.
[[noreturn]] void fail(int code) {
    close_serial();
    throw Failure{code};
}

[[noreturn]] void fail_with_errno() {
    fail(failure_code_for_errno(errno));
}

void configure(int fd, int baud) {
    speed_t speed = 0;
    for (const auto& rate : kBaudRates) {
        if (rate.baud == baud) speed = rate.speed;
    }
    if (speed == 0) fail(kFailureBadName);
    termios t{};
    if (::tcgetattr(fd, &t) != 0) fail_with_errno();
    ::cfmakeraw(&t);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CREAD | CLOCAL;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // With nothing to read a read then fails with EAGAIN, and returns 0 only
    // once the device has hung up.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0) fail(kFailureBadName);
    if (::tcsetattr(fd, TCSANOW, &t) != 0) fail_with_errno();
}

// Waits for the modem to raise CTS and DSR. A device without modem-control
// lines, such as a pseudo-terminal, has nothing to wait for.
void wait_for_modem_lines(int fd) {
    double deadline = now() + kModemLinesWait;
    for (;;) {
        int lines = 0;
        if (::ioctl(fd, TIOCMGET, &lines) != 0) {
            if (errno == ENOTTY || errno == EINVAL) return;
            fail_with_errno();
        }
        if ((lines & TIOCM_CTS) && (lines & TIOCM_DSR)) return;
        if (now() >= deadline) fail(kFailureDeviceTimeout);
        pause_briefly();
    }
}

// Hands everything that has arrived to the receiver. A device that hung up
// is no longer watched, so the wait does not wake for it again; the next
// write reports it.
void read_arrived() {
    char buf[256];
    for (;;) {
        ssize_t n = ::read(serial.fd, buf, sizeof buf);
        if (n > 0) {
            if (serial.receive) serial.receive(std::string_view(buf, static_cast<size_t>(n)));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) wait_loop::unwatch(serial.fd);
        return;
    }
}

// Waits until the characters written have left the port, so that the pauses
// the modem needs around "+++" are measured from the end of what was sent.
void wait_until_sent(size_t characters) {
    double deadline = now() + static_cast<double>(characters) * 10 / serial.baud + kDrainMargin;
    for (int queued = 0; now() < deadline; pause_briefly()) {
        if (::ioctl(serial.fd, TIOCOUTQ, &queued) != 0 || queued == 0) return;
    }
}

}  // namespace

void set_serial_device(int port, const std::string& device) {
    if (port != 1 && port != 2) return;
    bool command = device.starts_with(dial_command::kPrefix);
    dial_command::set(port, command ? device.substr(dial_command::kPrefix.size()) : "");
    if (!command) devices[port] = device;
}

void open_serial(int port, int baud) {
    close_serial();
    if (port != 1 && port != 2) throw Failure{kFailureBadName};
    int fd = ::open(devices[port].c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw Failure{failure_code_for_errno(errno)};
    serial.fd = fd;
    serial.baud = baud;
    if (!::isatty(fd)) fail(kFailureDeviceUnavailable);
    configure(fd, baud);
    wait_for_modem_lines(fd);
    // What came in while nobody listened is no answer to what comes next.
    ::tcflush(fd, TCIFLUSH);
    wait_loop::watch(fd, read_arrived);
}

void write_serial(std::string_view text) {
    if (serial.fd < 0) throw Failure{kFailureDeviceUnavailable};
    size_t length = text.size();
    while (!text.empty()) {
        ssize_t n = ::write(serial.fd, text.data(), text.size());
        if (n > 0) {
            text.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            throw Failure{failure_code_for_errno(errno)};
        pollfd p{serial.fd, POLLOUT, 0};
        int ready = ::poll(&p, 1, kWriteTimeoutMs);
        if (ready == 0) throw Failure{kFailureDeviceTimeout};
        if (ready < 0 && errno != EINTR) throw Failure{failure_code_for_errno(errno)};
        if (ready > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)))
            throw Failure{kFailureIoError};
    }
    wait_until_sent(length);
}

void close_serial() {
    if (serial.fd < 0) return;
    wait_loop::unwatch(serial.fd);
    ::close(serial.fd);
    serial.fd = -1;
}

bool serial_is_open() {
    return serial.fd >= 0;
}

void arm_serial_receiver(void (*receive)(std::string_view characters)) {
    serial.receive = receive;
}

void disarm_serial_receiver() {
    serial.receive = nullptr;
}

}  // namespace platform
