#include "platform/input_queue.h"

#include <algorithm>

#include "platform/keys.h"

namespace platform {
namespace {

// PC scan codes of the letters A to Z, for Alt+letter.
constexpr unsigned char kLetterScanCodes[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                                49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

constexpr int kAltDigitOneScanCode = 120;
constexpr int kAltDigitZeroScanCode = 129;

// The key text of Alt with a typed key: Alt+letter and Alt+digit are
// extended keys; any other key stays as typed.
std::string alt_key(const std::string& key) {
    if (key.size() != 1) return key;
    char c = key[0];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return keys::extended(kLetterScanCodes[c - 'A']);
    if (c >= '1' && c <= '9') return keys::extended(kAltDigitOneScanCode + (c - '1'));
    if (c == '0') return keys::extended(kAltDigitZeroScanCode);
    return key;
}

// Starts the tap in front counting, or removes it once its time is over.
// Returns whether a tap is still in front.
bool settle_front_tap(InputQueue& q, double now) {
    while (!q.events.empty() && q.events.front().kind == KeyEvent::kAltTap) {
        if (q.tap_started < 0) q.tap_started = now;
        if (now - q.tap_started < kAltTapSeconds) return true;
        bool seen = q.tap_seen;
        q.events.pop_front();
        q.tap_started = -1;
        q.tap_seen = false;
        if (!seen && !q.events.empty() && q.events.front().kind == KeyEvent::kKey) {
            q.events.front().text = alt_key(q.events.front().text);
        }
    }
    return false;
}

}  // namespace

void push_event(InputQueue& q, KeyEvent event) {
    q.events.push_back(std::move(event));
}

std::string take_key(InputQueue& q, double now) {
    // Settling can remove a tap that was the last entry.
    if (settle_front_tap(q, now) || q.events.empty()) return {};
    std::string key = std::move(q.events.front().text);
    q.events.pop_front();
    return key;
}

bool alt_tap_held(InputQueue& q, double now) {
    bool held = settle_front_tap(q, now);
    if (held) q.tap_seen = true;
    return held;
}

void discard_queued_keys(InputQueue& q) {
    bool front_tap = !q.events.empty() && q.events.front().kind == KeyEvent::kAltTap;
    bool any_tap = std::any_of(q.events.begin(), q.events.end(),
                               [](const KeyEvent& e) { return e.kind == KeyEvent::kAltTap; });
    q.events.clear();
    if (any_tap) q.events.push_back({KeyEvent::kAltTap, {}});
    if (!front_tap) {
        q.tap_started = -1;
        q.tap_seen = false;
    }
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
