// The keyboard buffer both backends share: keys in the order typed, and Alt
// taps. A terminal sends no event for Alt alone, so an Alt chord arrives as a
// tap followed by its letter. The tap reads as "Alt held" for a short time
// once it reaches the front of the buffer, and holds back the keys behind it
// until then, so the program sees what a PC keyboard would give: Alt held,
// Alt released, then the letter typed. A program that does not watch the
// shift state meanwhile (the field editor) gets the chord as the PC's Alt
// key instead: Alt+F is character 0 and scan code 33.
#pragma once

#include <deque>
#include <string>

#include "platform/key_decoder.h"

namespace platform {

constexpr double kAltTapSeconds = 0.15;

struct InputQueue {
    std::deque<KeyEvent> events;
    double tap_started = -1;  // when the tap at the front began to count
    bool tap_seen = false;    // the program asked for the shift state meanwhile
};

void push_event(InputQueue& queue, KeyEvent event);
// The next key text, or empty while there is none or a tap is in front.
std::string take_key(InputQueue& queue, double now);
bool alt_tap_held(InputQueue& queue, double now);
// Drops every key; a pending tap (at most one) stays, as a held Alt would.
void discard_queued_keys(InputQueue& queue);
bool has_key_ready(const InputQueue& queue);
// Seconds until the tap in front stops counting as held, or a negative
// number when there is none.
double tap_remaining(const InputQueue& queue, double now);

}  // namespace platform
