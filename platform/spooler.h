// A print spooler: a command run through /bin/sh in a process group of its
// own, the job fed to its standard input, its output discarded. Its standard
// error comes back through a pipe of which the first bytes are kept for the
// user and the rest is read and dropped, so a spooler that floods it costs
// no memory. Ending a spooler ends its whole group: no child it started
// outlives the job.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace platform::spooler {

struct Spooler {
    pid_t pid = -1;       // the shell, leader of the group; -1: none
    int errors = -1;      // its standard error, read without blocking
    bool ended = false;   // the shell ended; it is reaped by end() only, so
                          // the group's id stays its own until then
    int exit_status = 0;  // how it ended: its exit status,
    int signal = 0;       // or the signal that ended it
    std::string said;     // the first bytes of its standard error
};

// Starts `command`. Returns the write end of its standard input, without
// blocking and closed on exec, or -1 with errno set when it cannot start.
int start(Spooler& s, const std::string& command);
// Starts a program found on PATH with its words as they are, no shell
// between, its standard input empty: false, with errno set, when it cannot
// start. Otherwise the same as a spooler.
bool start_program(Spooler& s, const std::vector<std::string>& words);
// Reads what the spooler wrote on its standard error so far and notes
// whether the shell ended; never waits. Returns `s.ended`.
bool look(Spooler& s);
// Waits up to `timeout_ms` for the shell to end, reading its standard error
// meanwhile. Returns `s.ended`.
bool wait(Spooler& s, int timeout_ms);
// Asks the whole group to stop (SIGTERM).
void stop(Spooler& s);
// Kills what is left of the group, reaps the shell and closes the pipe:
// `s` is an empty Spooler afterwards.
void end(Spooler& s);
// Reaps a leader that ended and closes the pipe, leaving what it started
// running: a phone application a dial command opened lives on.
void release(Spooler& s);
// The first lines of what a spooler wrote on its standard error, each on a
// line of its own and indented, control characters shown as "?"; empty when
// it wrote none.
std::string complaint(std::string_view said);

}  // namespace platform::spooler
