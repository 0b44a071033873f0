// The terminal backend's look at the keyboard in passing: at most every few
// milliseconds, so that work looking once per step makes no system call per
// step, yet a key typed meanwhile is seen at once by human measure.
#include "platform/platform.h"
#include "platform/wait_loop.h"

namespace platform {
namespace {

constexpr double kPollInterval = 0.01;
double next_poll = 0;

}  // namespace

std::string poll_key() {
    double now = wait_loop::monotonic_now();
    if (now < next_poll) return {};
    next_poll = now + kPollInterval;
    return read_key();
}

}  // namespace platform
