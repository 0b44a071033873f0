// The Hayes-command modem on the COM port of the settings: the serial link,
// its commands, the initialisation at start-up and the reset at exit.
#pragma once

#include <string_view>

inline constexpr char kModemNotResponding[] = "     MODEM NOT RESPONDING     ";

// What the modem may answer to the dial command, in the order looked for in
// the modem response text, with the warning it gives (none: dialed).
struct ModemAnswer {
    const char* text;
    const char* warning;
};
inline constexpr ModemAnswer kModemAnswers[] = {
    {"OK", nullptr},
    {"BUSY", "   LINE BUSY   "},
    {"NO DIALTONE", "   NO DIALTONE!   "},
};

// Resets the modem and switches its speaker on, behind the "Initializing
// MODEM..." box; sets the modem-ready flag when that works and otherwise
// reports the modem as not responding for 2 seconds. Does nothing without a
// COM port. Leaves the port open.
void initialize_modem();

// Opens (or opens again) the port with the serial settings, with arriving
// characters appended to the modem response text. However much a modem
// sends, the text stays small: it keeps every answer it held and the last
// characters, where an answer may be arriving.
void open_modem_port();
void close_modem_port();
// The command followed by a carriage return.
void send_modem_command(std::string_view command);
// Back to command mode and a reset: "+++" with the pauses the modem needs
// around it, then "ATZ".
void escape_and_reset_modem();

// The reset at exit: "ATZ" through a freshly opened port when a COM port is
// set. Failures reach the caller.
void reset_modem_at_exit();
