#!/usr/bin/env python3
"""A screen reader's question for the line under the caret, over AT-SPI, as it reaches the
real editor: the line in the middle of 1 MB and of 10 MB of output, in the output box.

  atspi_line.py RAVO WORK_DIR [ROUNDS]

Starts the editor in Xvfb with openbox and a D-Bus session of its own (the end-to-end
driver's), runs a program that prints the output, and asks the box through AT-SPI, in
turns, for the line at an offset in the middle and, as the reference, for its caret
offset: the cheapest question there is, a round trip over D-Bus and the editor's event
loop. Prints the medians; needs what scripts/install-deps test installs.
"""
import os
import statistics
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from driver import Display, Editor, accessible_windows, descendants  # noqa: E402
from environment import type_program  # noqa: E402

# Lines of 64 characters with their line breaks; the number of lines goes in.
PROGRAM = ('#include <stdio.h>\nint main(void){for(int i=0;i<%d;i++)'
           'printf("%%06d: the quick brown fox jumps over the lazy dog line %%06d\\n",i,i);return 0;}')


def output_box(editor):
    window = next(w for w in accessible_windows(editor.process.pid) if w.name == "RAVO-run")
    return next(part for part in descendants(window) if part.getRoleName() == "text").queryText()


def timed(question):
    start = time.perf_counter()
    question()
    return (time.perf_counter() - start) * 1000


def measure(display, ravo, work, megabytes, rounds):
    import pyatspi
    lines = (megabytes << 20) // 64
    editor = Editor(display, ravo, work, f"editor-{megabytes}mb")
    try:
        type_program(editor, PROGRAM % lines)
        editor.press("F5")
        editor.wait_window("RAVO-run", timeout=300)
        box = output_box(editor)
        middle = lines // 2 * 64 + 10
        line, caret = [], []
        for _ in range(rounds):
            line.append(timed(lambda: box.getTextAtOffset(middle, pyatspi.TEXT_BOUNDARY_LINE_START)))
            caret.append(timed(lambda: box.caretOffset))
        print(f"{megabytes} MB: line at offset {statistics.median(line):.2f} ms, "
              f"caret offset {statistics.median(caret):.2f} ms (medians of {rounds})", flush=True)
    finally:
        editor.close()


def main():
    ravo, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 30
    os.makedirs(work, exist_ok=True)
    display = Display(work)
    try:
        for megabytes in (1, 10):
            measure(display, ravo, work, megabytes, rounds)
    finally:
        display.close()


if __name__ == "__main__":
    main()
