#!/usr/bin/env bash
# The terminal backend in tmux: code page 437 glyphs, colours, control bytes
# kept off the terminal, keys decoded, a small terminal, a clean exit.
source "$(dirname "$0")/lib.sh"

# A Name with an accented letter, an Address holding ESC [2J (a terminal's
# clear-screen), category names, two records.
printf 'V2.52\r\n@uncategorized   \r\n@Friends         \r\n$\x14Doe, Jane\x14\x14\x1b[2J\x14\x14\x14\x14\x14555-1234\x14\x14\x14\x14\x14\x14\x31\x14\x14\x14\x14\x14\x14\x14\x14\r\n$\x14Ro\x82, Richard\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x30\x14\x14\x14\x14\x14\x14\x14\x14\r\n' > PH.DAT

start_program
expect_row 1 "  File   Edit   Print   Tools   Dial"
expect_row 5 "Name: Doe, Jane"
expect_row 5 "∙ Doe, Jane"
expect_row 6 "Address: ←[2J"
expect_row 6 "∙ Roé, Richard"
expect_row 14 "Category: Friends"
expect_row 20 "┌─────────────────── View ───────────────────┐"
expect_row 21 "│ ► ALL"
expect_row 25 "ALT menu bar   ↑↓ view   TAB to change view"
expect_row 5 "↑"
expect_row 6 "█"

# Colours: the menu bar black on white, the current list row bright white on
# black, the view marker yellow on blue.
screen_colours | sed -n 1p | grep -qF $'\e[30m\e[47m  File' || fail "menu bar colours"
screen_colours | sed -n 5p | grep -qF $'\e[97m\e[40m∙ Doe, Jane' || fail "current row colours"
screen_colours | sed -n 21p | grep -qF $'\e[93m►' || fail "view marker colour"

# Keys: Down, Alt+E opening the Edit menu with Add highlighted, Esc, Home.
send Down
expect_row 5 "Name: Roé, Richard"
send M-e
wait_for "Add           Ctrl+A"
screen_colours | sed -n 3p | grep -qF $'\e[97m\e[40m Add' || fail "Add is not highlighted"
send Escape
wait_gone "Add           Ctrl+A"
send Home
expect_row 5 "Name: Doe, Jane"
send F1  # the help, then back to the main screen
wait_for "OnLine HELP"
send Escape
expect_row 5 "Name: Doe, Jane"

# A terminal smaller than 80 x 25 gets a notice; the screen comes back.
tm resize-window -t t -x 60 -y 20
wait_for "Telbinder needs a terminal of at least"
# In the terminal's own colours, not black on black.
screen_colours | grep -qF $'\e[30m' && fail "the size notice is drawn black"
tm resize-window -t t -x 80 -y 25
wait_gone "Telbinder needs a terminal"
wait_for "Name: Doe, Jane"

send C-x
wait_for PROGRAM-ENDED
screen | grep -qF "INDEX" && fail "the program's screen was left behind"
screen | grep -qF "stand-ins" && fail "a note on stand-ins where every glyph was drawn"

# SIGTERM ends the program the normal way: PH.CFG written, terminal restored.
rm -f PH.CFG
restart_program
pid=$(pgrep -P "$(tm display -p -t t '#{pane_pid}')" -f telbinder)
kill -TERM "$pid"
wait_for PROGRAM-ENDED
[ -f PH.CFG ] || fail "SIGTERM did not write PH.CFG"
[ "$(tm display -p -t t '#{alternate_on}')" = 0 ] || fail "the terminal was left in the program's screen"

# SIGHUP while the terminal is still there: it is given back all the same.
restart_program
pid=$(pgrep -P "$(tm display -p -t t '#{pane_pid}')" -f telbinder)
kill -HUP "$pid"
wait_for PROGRAM-ENDED
[ "$(tm display -p -t t '#{alternate_on}')" = 0 ] || fail "SIGHUP left the terminal in the program's screen"
[ "$(tm display -p -t t '#{cursor_flag}')" = 1 ] || fail "SIGHUP left the cursor hidden"
echo "terminal: ok"
