// The current folder's phone book belongs to one Telbinder at a time: the
// full-screen program and the command line's import both take it first.
#pragma once

#include <string>

// Takes the current folder's phone book for this process, and clears away
// what a killed save of an earlier run left. When another Telbinder has the
// phone book, returns the message that says so instead.
std::string take_phone_book();
// The same without the clearing away: the full-screen program opens its
// terminal in between, so that a terminal it refuses leaves the folder as
// it was.
std::string hold_phone_book();
