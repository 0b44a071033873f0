#!/usr/bin/env python3
"""A Hayes-command modem on a pseudo-terminal, for the end-to-end tests.

Writes the path of the terminal's device to DEVICE_FILE, then answers what
the program sends: "OK" to every AT command line, and to a dial command "OK"
(or "BUSY" for a number containing 5550000) after a delay, as a real modem
does once dialing is over, a few characters at a time. Characters before "AT" on a line are dropped, as
"+++" is in command mode. A character arriving while a number is being dialed
aborts the dial, as on a real modem. Everything received goes to LOG; every
answer, and every aborted dial, is a line in EVENTS. Runs until killed.

Usage: fake_modem.py DEVICE_FILE LOG EVENTS [DIAL_SECONDS]
"""
import os
import select
import sys
import time
import tty


def main():
    device_file, log_name, events_name = sys.argv[1:4]
    dial_seconds = float(sys.argv[4]) if len(sys.argv) > 4 else 1.0
    master, slave = os.openpty()
    # The modem keeps its own end of the line open, so that what it sends
    # while the program has the port closed waits in the terminal's buffer.
    tty.setraw(slave)
    with open(device_file + ".tmp", "w") as f:
        f.write(os.ttyname(slave))
    os.rename(device_file + ".tmp", device_file)
    log = open(log_name, "ab", buffering=0)
    events = open(events_name, "a", buffering=1)
    line = b""
    dialing = None  # (command, answer time)
    while True:
        timeout = None if dialing is None else max(0.0, dialing[1] - time.monotonic())
        ready, _, _ = select.select([master], [], [], timeout)
        if ready:
            data = os.read(master, 1024)
            log.write(data)
            if dialing is not None:
                events.write("aborted " + dialing[0] + "\n")
                os.write(master, b"\r\nNO CARRIER\r\n")
                dialing = None
            line += data
            while b"\r" in line:
                command, line = line.split(b"\r", 1)
                at = command.upper().find(b"AT")
                if at < 0:
                    continue
                command = command[at:].decode("ascii", "replace")
                if command.upper().startswith(("ATTD", "ATPD")):
                    dialing = (command, time.monotonic() + dial_seconds)
                else:
                    events.write("OK " + command + "\n")
                    os.write(master, b"\r\nOK\r\n")
        elif dialing is not None:
            answer = "BUSY" if "5550000" in dialing[0] else "OK"
            events.write(answer + " " + dialing[0] + "\n")
            # In chunks, as a slow line delivers it.
            for piece in ("\r\n", answer[:1], answer[1:] + "\r\n"):
                os.write(master, piece.encode())
                time.sleep(0.05)
            dialing = None


if __name__ == "__main__":
    main()
