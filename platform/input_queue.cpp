#include "platform/input_queue.h"

#include <algorithm>

namespace platform {
namespace {

// Starts the tap in front counting, or removes it once its time is over.
// Returns whether a tap is still in front.
bool settle_front_tap(InputQueue& q, double now) {
    while (!q.events.empty() && q.events.front().kind == KeyEvent::kAltTap) {
        if (q.tap_started < 0) q.tap_started = now;
        if (now - q.tap_started < kAltTapSeconds) return true;
        q.events.pop_front();
        q.tap_started = -1;
    }
    return false;
}

}  // namespace

void push_event(InputQueue& q, KeyEvent event) {
    q.events.push_back(std::move(event));
}

std::string take_key(InputQueue& q, double now) {
    if (q.events.empty() || settle_front_tap(q, now)) return {};
    std::string key = std::move(q.events.front().text);
    q.events.pop_front();
    return key;
}

bool alt_tap_held(InputQueue& q, double now) {
    return settle_front_tap(q, now);
}

void discard_queued_keys(InputQueue& q) {
    bool front_tap = !q.events.empty() && q.events.front().kind == KeyEvent::kAltTap;
    bool any_tap = std::any_of(q.events.begin(), q.events.end(),
                               [](const KeyEvent& e) { return e.kind == KeyEvent::kAltTap; });
    q.events.clear();
    if (any_tap) q.events.push_back({KeyEvent::kAltTap, {}});
    if (!front_tap) q.tap_started = -1;
}

bool has_key_ready(const InputQueue& q) {
    return !q.events.empty() && q.events.front().kind == KeyEvent::kKey;
}

double tap_remaining(const InputQueue& q, double now) {
    if (q.events.empty() || q.events.front().kind != KeyEvent::kAltTap) return -1;
    if (q.tap_started < 0) return kAltTapSeconds;
    return std::max(0.0, kAltTapSeconds - (now - q.tap_started));
}

}  // namespace platform
