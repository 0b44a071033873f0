// The setup screen: a full-screen form over the setting texts.
#pragma once

void setup_screen();
