#!/usr/bin/env python3
"""Closes a window with Alt+F4 as a person does: pressed again when a press was lost.

    alt_f4.py WINDOW PID

Presses Alt+F4 on the X window WINDOW (the display from DISPLAY) until the process PID
has ended; exit status 0 once it has, 1 when it is still there after the last press."""

import subprocess
import sys
import time

PRESSES = 3
WAIT_EACH = 5.0  # seconds for the process to end after one press
POLL = 0.1


def process_ended(pid):
    """Ended, or ended and not yet waited for."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] in ("Z", "X")
    except FileNotFoundError:
        return True


def close_with_alt_f4(window, ended, env=None):
    """Presses Alt+F4 on the window until ended() is true; the number of presses that
    took, or None when ended() is still false after the last one.

    A person's keystroke lasts a while: pressed and released within xdotool's default few
    milliseconds, openbox misses Alt+F4 about one time in five, so each press is held
    40 ms. On a loaded machine a press can still be lost; a person would press again."""
    for presses in range(1, PRESSES + 1):
        try:
            subprocess.run(["xdotool", "windowactivate", "--sync", window, "key",
                            "--clearmodifiers", "--delay", "40", "alt+F4"],
                           env=env, capture_output=True, timeout=30)
        except subprocess.TimeoutExpired:
            pass
        deadline = time.monotonic() + WAIT_EACH
        while time.monotonic() < deadline:
            if ended():
                return presses
            time.sleep(POLL)
    return None


if __name__ == "__main__":
    window, pid = sys.argv[1], int(sys.argv[2])
    sys.exit(0 if close_with_alt_f4(window, lambda: process_ended(pid)) else 1)
