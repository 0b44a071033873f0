// The headless backend's controls, for tests and benchmarks: scripted keys
// that are typed whenever the program waits for one, a virtual clock that
// moves only while the program waits or sleeps, and a view of the screen and
// of what the speaker did.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace headless {

// Thrown by the wait for input once the script is used up and nothing is
// left to read: the test has driven the program as far as it wanted.
struct ScriptEnded {};

// Starts afresh: empty script and keyboard, blank screen, the clock at
// `start`, the given free memory.
void reset(const platform::DateTime& start = {}, long long free_memory = 1LL << 30);

// Script steps, carried out in order, each when the program waits for input
// with nothing left to read.
void type(std::string_view keys);  // one key per character
void key(std::string key_text);    // one key text, such as an extended key
void alt_tap();                    // an Alt chord's Alt: held briefly, then released
// Bytes as a terminal sends them in one read, decoded as the terminal
// backend decodes them once the escape delay has passed: every key they
// make arrives at once.
void terminal_bytes(std::string_view bytes);
void pause(double seconds);  // nothing typed for a while
void hang_up();              // the terminal closes
// Runs `check` when the program gets this far in the script and waits for
// a key: lets a test look at the screen between keys.
void check(std::function<void()> check);

double now();                                    // seconds of virtual time since reset
std::string row_text(int row);                   // UTF-8, 80 characters
std::string text(int row, int col, int length);  // UTF-8, `length` cells from (row, col)
platform::Cell cell(int row, int col);
int beep_count();
int cursor_row();
int cursor_col();

}  // namespace headless
