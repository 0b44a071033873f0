// The About box: the program's title and notice, also the start-up splash.
#pragma once

#include <string>

// Opens the About box and leaves it open; with the key prompt it carries the
// footer "PRESS ANY KEY".
void show_about_box(bool key_prompt);
// A stored notice line as shown: each character's code minus its position.
std::string unscramble(std::string_view stored);
