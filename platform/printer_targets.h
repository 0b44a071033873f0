// Printer ports that send their jobs to real targets: a printer device or a
// file, written directly (a file is appended to, job after job, as paper
// would be), or "|command", a spooler started through /bin/sh for each job
// with the job's bytes on its standard input. The terminal backend's
// printer ports are these; the headless backend uses them for a port given
// a target.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace platform::printer_targets {

// An empty target is the system's print queue, which gets the jobs as a
// PDF. "text:TARGET" sends a job to TARGET as plain UTF-8 text instead of
// its bytes (platform/escp_text.h), "pdf:TARGET" as a PDF of its pages
// (platform/pdf_pages.h); a PDF for a file is written beside it and
// renamed over it once the job is complete.
void set(int port, const std::string& target);
// As platform::printer_port: open port 1..4, write, send, flush, close,
// abandon. Every failure of the target is a printer failure; nothing blocks
// for longer than the progress timeout, and a write waits for a slow target
// only until a key is typed.
// A text target ends each page of a list's continuous paper with a form
// feed; a print queue's command (lp, lpr) is told the job's pitch or paper
// (platform/queue_options.h).
int open(int port, const PrinterJob& job);
void write(int handle, std::string_view bytes);
bool send(int handle, bool until_key);
void flush(int handle);
// A spooler that has the whole job but has not ended within a moment goes
// on in the background: the screen does not wait for it.
void close(int handle);
// Drops what the job still holds and stops its spooler.
void abandon(int handle);
// The last failure of a target in this run, as lines for the user; empty
// when none failed.
std::string failure_report();

// Looks after the spoolers still running after their jobs: one that ended
// is reaped with what is left of its group, one whose time is up is ended
// with its group, and a failure is kept for the report. Returns the seconds
// until it wants to look again, infinity when none runs. Each backend calls
// it whenever it waits for a key.
double look_after_spoolers();
// At the end of the run: waits for each spooler still running until it ends
// or its time is up, then ends its group. None outlives the program.
void end_spoolers();

// What ended a wait for a printer target.
enum class Wake {
    kReady,    // the target can take bytes, or its spooler said something
    kKey,      // a key was typed (only when asked for)
    kTimeout,  // the time was up
    kFailed,   // the wait itself failed (errno says why)
};
// Provided by each backend: waits until `fd` can take more bytes, `errors`
// (unless -1) has bytes to read, a key is ready when `until_key`, or
// `timeout_ms` pass, taking in the keys typed meanwhile as they arrive. A
// key typed while a printer holds the job up is thus seen at once, as with
// a printer that keeps up.
Wake wait_for_room(int fd, int errors, int timeout_ms, bool until_key);

}  // namespace platform::printer_targets
