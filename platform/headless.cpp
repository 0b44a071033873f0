#include "platform/headless.h"

#include <cmath>
#include <deque>
#include <variant>
#include <vector>

#include "platform/cp437.h"
#include "platform/failure.h"
#include "platform/input_queue.h"
#include "platform/key_decoder.h"

namespace {

struct Pause {
    double seconds;
};
struct HangUp {};
struct Burst {
    std::vector<platform::KeyEvent> events;
};
using Check = std::function<void()>;
using Step = std::variant<platform::KeyEvent, Burst, Pause, HangUp, Check>;

struct Headless {
    platform::VideoMemory video{};
    int cursor_row = 1, cursor_col = 1;
    std::deque<Step> script;
    platform::InputQueue queue;
    platform::DateTime start;
    double time = 0;
    long long free_memory = 1LL << 30;
    int beeps = 0;
    bool hung_up = false;
    void (*tick)() = nullptr;
    double next_tick = 0;
};

Headless h;

double next_second_after(double t) {
    return std::floor(t) + 1;
}

// Moves the virtual clock on, serving the tick at every second it passes.
void advance(double seconds) {
    double end = h.time + std::max(0.0, seconds);
    while (h.tick && h.next_tick <= end) {
        h.time = h.next_tick;
        h.next_tick = next_second_after(h.time);
        h.tick();
    }
    h.time = end;
}

void check_stop() {
    if (h.hung_up) throw platform::Failure{platform::kFailureHangup};
}

}  // namespace

namespace headless {

void reset(const platform::DateTime& start, long long free_memory) {
    h = Headless{};
    h.start = start;
    h.free_memory = free_memory;
}

void type(std::string_view keys) {
    for (char c : keys)
        h.script.push_back(platform::KeyEvent{platform::KeyEvent::kKey, std::string(1, c)});
}
void key(std::string key_text) {
    h.script.push_back(platform::KeyEvent{platform::KeyEvent::kKey, std::move(key_text)});
}
void alt_tap() {
    h.script.push_back(platform::KeyEvent{platform::KeyEvent::kAltTap, {}});
}
void terminal_bytes(std::string_view bytes) {
    platform::KeyDecoder decoder;
    Burst burst;
    platform::feed_keys(decoder, bytes, burst.events);
    platform::flush_keys(decoder, burst.events);
    h.script.push_back(std::move(burst));
}
void pause(double seconds) {
    h.script.push_back(Pause{seconds});
}
void hang_up() {
    h.script.push_back(HangUp{});
}
void check(std::function<void()> check) {
    h.script.push_back(std::move(check));
}

double now() {
    return h.time;
}

std::string text(int row, int col, int length) {
    std::string bytes;
    for (int c = col; c < col + length && c <= platform::kCols; ++c)
        bytes += static_cast<char>(h.video[row - 1][c - 1].ch);
    return platform::cp437_to_utf8(bytes);
}

std::string row_text(int row) {
    return text(row, 1, platform::kCols);
}

platform::Cell cell(int row, int col) {
    return h.video[row - 1][col - 1];
}
int beep_count() {
    return h.beeps;
}
int cursor_row() {
    return h.cursor_row;
}
int cursor_col() {
    return h.cursor_col;
}

}  // namespace headless

namespace platform {

void open() {}
void close() {}
VideoMemory& video() {
    return h.video;
}
void set_cursor(int row, int col) {
    h.cursor_row = row;
    h.cursor_col = col;
}
void present() {}

std::string read_key() {
    return take_key(h.queue, h.time);
}
void discard_keys() {
    discard_queued_keys(h.queue);
}
bool alt_held() {
    return alt_tap_held(h.queue, h.time);
}

double monotonic_seconds() {
    return h.time;
}

DateTime local_time() {
    // The start date and time plus the whole seconds passed; the date does not
    // roll over, which no test needs.
    long long secs = h.start.hour * 3600LL + h.start.minute * 60 + h.start.second +
                     static_cast<long long>(std::floor(h.time));
    DateTime t = h.start;
    secs %= 86400;
    t.hour = static_cast<int>(secs / 3600);
    t.minute = static_cast<int>(secs / 60 % 60);
    t.second = static_cast<int>(secs % 60);
    return t;
}

// The patient typist: the next step of the script happens only when the
// program has read everything typed so far and waits for more.
void wait_for_input(double max_seconds) {
    check_stop();
    if (has_key_ready(h.queue)) return;
    if (double tap = tap_remaining(h.queue, h.time); tap >= 0) {
        advance(std::min(max_seconds, std::max(tap, 1e-3)));
        return;
    }
    while (!h.script.empty() && std::holds_alternative<Check>(h.script.front())) {
        Check check = std::move(std::get<Check>(h.script.front()));
        h.script.pop_front();
        check();
    }
    if (h.script.empty()) throw headless::ScriptEnded{};
    Step& step = h.script.front();
    if (auto* event = std::get_if<KeyEvent>(&step)) {
        // An Alt chord arrives whole, as a terminal sends it: the tap with
        // the key after it.
        bool chord = event->kind == KeyEvent::kAltTap;
        push_event(h.queue, std::move(*event));
        h.script.pop_front();
        if (chord && !h.script.empty()) {
            if (auto* next = std::get_if<KeyEvent>(&h.script.front());
                next && next->kind == KeyEvent::kKey) {
                push_event(h.queue, std::move(*next));
                h.script.pop_front();
            }
        }
    } else if (auto* burst = std::get_if<Burst>(&step)) {
        for (auto& e : burst->events)
            push_event(h.queue, std::move(e));
        h.script.pop_front();
    } else if (auto* pause = std::get_if<Pause>(&step)) {
        double dt = std::min(pause->seconds, max_seconds);
        pause->seconds -= dt;
        if (pause->seconds <= 0) h.script.pop_front();
        advance(dt);
    } else if (std::holds_alternative<HangUp>(step)) {
        h.script.pop_front();
        h.hung_up = true;
    }
    check_stop();
}

void sleep(double seconds) {
    advance(seconds);
    check_stop();
}

void arm_tick(void (*handler)()) {
    h.tick = handler;
    h.next_tick = next_second_after(h.time);
}

void disarm_tick() {
    h.tick = nullptr;
}

void beep() {
    ++h.beeps;
}

long long free_memory_bytes() {
    return h.free_memory;
}

}  // namespace platform
