#!/usr/bin/env python3
"""The editor's peak memory while a program prints without end and is then stopped.

  runaway.py [--seconds 10,60] [--rounds 1] [--out FILE.json] NAME=RAVO [NAME=RAVO ...]

Each editor (the real program, as shipped) starts in an Xvfb of its own with openbox, as
the end-to-end rows drive it (tests/e2e/driver.py): i, a click into the text, the program
`#include <stdio.h>` + `int main(void) { for (;;) puts("hi"); }` typed, F5. So many
seconds after F5, Escape stops it in the running window; once the "Error" dialog is up,
the editor's peak resident memory (VmHWM in /proc) is read. The editors run in turns,
in a random order, for each duration, so that they see the same load. Its resident
memory is also sampled every half second while the program prints.

An editor whose resident memory passes --ceiling MiB while the program prints is
stopped there, so that an editor that keeps everything cannot take the machine; its row
says so. Nothing here is a test: no figure is asserted.
"""
import argparse
import json
import os
import random
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from driver import Display, Editor  # noqa: E402

PROGRAM = '#include <stdio.h>\nint main(void) { for (;;) puts("hi"); }'
SAMPLE_S = 0.5
DIALOG_WAIT_S = 600  # an editor that kept gigabytes decodes them before the dialog


def status_kb(pid, key):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def one_run(display, binary, work_dir, seconds, ceiling_kb):
    """F5 on the endless printer, Escape after the seconds; the figures of that run."""
    editor = Editor(display, binary, work_dir, "editor")
    try:
        pid = editor.process.pid
        idle_kb = status_kb(pid, "VmHWM")
        editor.press("i")
        editor.click_editor()
        editor.type_text(PROGRAM)
        editor.press("F5")
        pressed = time.monotonic()
        samples, ceiling_at = [], None
        while time.monotonic() - pressed < seconds:
            time.sleep(SAMPLE_S)
            rss = status_kb(pid, "VmRSS")
            samples.append([round(time.monotonic() - pressed, 1), rss])
            if rss > ceiling_kb:
                ceiling_at = samples[-1][0]
                break
        printed = time.monotonic()
        editor.focus_dialog("Running")
        editor.press("Escape")
        stopped = time.monotonic()
        editor.wait_window("Error", timeout=DIALOG_WAIT_S)
        shown = time.monotonic()
        return {"printed_s": round(printed - pressed, 1), "stop_to_dialog_s": round(shown - stopped, 2),
                "idle_hwm_kb": idle_kb, "hwm_kb": status_kb(pid, "VmHWM"),
                "rss_kb": status_kb(pid, "VmRSS"), "ceiling_at_s": ceiling_at, "samples": samples}
    finally:
        editor.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("editors", nargs="+", metavar="NAME=RAVO")
    parser.add_argument("--seconds", default="10,60")
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("--ceiling", type=int, default=1536, help="MiB")
    parser.add_argument("--out", default=None)
    args = parser.parse_args()
    editors = dict(entry.split("=", 1) for entry in args.editors)
    durations = [float(s) for s in args.seconds.split(",")]
    figures = {name: {str(s): [] for s in durations} for name in editors}
    with tempfile.TemporaryDirectory(prefix="ravo-runaway-") as work_dir:
        display = Display(work_dir)
        try:
            for _ in range(args.rounds):
                for seconds in durations:
                    for name in random.sample(list(editors), len(editors)):
                        run = one_run(display, os.path.abspath(editors[name]), work_dir, seconds,
                                      args.ceiling * 1024)
                        figures[name][str(seconds)].append(run)
                        capped = f", resident memory past {args.ceiling} MiB at {run['ceiling_at_s']} s" \
                            if run["ceiling_at_s"] is not None else ""
                        print(f"{name}: {run['printed_s']} s of printing{capped}: peak "
                              f"{run['hwm_kb'] / 1024:.1f} MiB (idle {run['idle_hwm_kb'] / 1024:.1f} MiB), "
                              f"Stop to the dialog {run['stop_to_dialog_s']} s", flush=True)
        finally:
            display.close()
    if args.out:
        with open(args.out, "w") as out:
            json.dump(figures, out, indent=1)


if __name__ == "__main__":
    main()
