// Printer ports that send their jobs to real targets: a printer device or a
// file, written directly (a file is appended to, job after job, as paper
// would be), or "|command", a spooler started through /bin/sh for each job
// with the job's bytes on its standard input. The terminal backend's
// printer ports are these; the headless backend uses them for a port given
// a target.
#pragma once

#include <string>
#include <string_view>

namespace platform::printer_targets {

// An empty target is the system's print queue, which gets the jobs as text.
// "text:TARGET" sends a job to TARGET as plain UTF-8 text instead of its
// bytes (platform/escp_text.h).
void set(int port, const std::string& target);
// As platform::printer_port: open port 1..4, write, flush, close, abandon. Every
// failure of the target is a printer failure; nothing blocks for longer
// than the progress timeout.
// A page of continuous paper has `page_lines` lines (0: no fixed length):
// a text target ends each such page with a form feed.
int open(int port, int page_lines);
void write(int handle, std::string_view bytes);
void flush(int handle);
void close(int handle);
void abandon(int handle);
// The last failure of a target in this run, as lines for the user; empty
// when none failed.
std::string failure_report();

// Provided by each backend: waits until `fd` can take more bytes or
// `timeout_ms` pass, as poll() does, taking in the keys typed meanwhile as
// they arrive. A key typed while a printer holds the job up is thus seen at
// the next line, as with a printer that keeps up.
int wait_for_room(int fd, int timeout_ms);

}  // namespace platform::printer_targets
