#!/usr/bin/env python3
"""F5 on a hello world in the Windows editor under Wine, compiled by the GCC that the
downloads carry (gcc/bin beside ravo.exe, found with no gcc on Wine's search path), from
the key press to the "RAVO-run" dialog on the screen; beside it, in turns in the same
run, the same compiler and program run bare: `wine gcc.exe hello.c -o hello` and then
`wine hello.exe`, each started from Linux.

  wine_f5.py build-windows/ravo/ravo.exe WORK_DIR [ROUNDS]

Uses the Wine rows' driver: Xvfb with openbox and a Wine prefix of its own in WORK_DIR.
The dialog counts as shown once it is in the window list, polled every 20 ms (and a
window-list query), so the editor's figure is late by up to that much; the key press
itself, through xdotool, is in it too. Prints the medians and the median of the rounds' ratios, with their
middle half."""
import os
import statistics
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "wine"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from driver import Display  # noqa: E402
from wine_driver import Wine, WineEditor  # noqa: E402

HELLO = '#include <stdio.h>\nint main(void){printf("hello\\n");return 0;}'


def f5_to_dialog(editor):
    began = time.monotonic()
    editor.press("F5")
    while not any(title == "RAVO-run" for _, title in editor.display.windows(editor.process.pid)):
        if time.monotonic() - began > 120:
            raise RuntimeError("no \"RAVO-run\" in 120 s")
        time.sleep(0.02)
    took = time.monotonic() - began
    editor.answer_dialog("RAVO-run", "Return")
    return took


def bare(wine, gcc, folder):
    source = os.path.join(folder, "hello.c")
    with open(source, "w") as f:
        f.write(HELLO + "\n")
    began = time.monotonic()
    subprocess.run(["wine", gcc, source, "-o", os.path.join(folder, "hello")], env=wine.env,
                   check=True, capture_output=True)
    out = subprocess.run(["wine", os.path.join(folder, "hello.exe")], env=wine.env,
                         check=True, capture_output=True).stdout
    took = time.monotonic() - began
    assert out.strip() == b"hello", out
    return took


def quartiles(values):
    q = statistics.quantiles(values, n=4)
    return f"{statistics.median(values):.3f} ({q[0]:.3f}-{q[2]:.3f})"


def main():
    ravo = os.path.abspath(sys.argv[1])
    work = os.path.abspath(sys.argv[2])
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 10
    gcc = os.path.join(os.path.dirname(ravo), "gcc", "bin", "gcc.exe")
    os.makedirs(work, exist_ok=True)
    display = Display(work)
    wine = Wine(display, work)
    try:
        editor = WineEditor(display, wine, ravo, work, "bench", [])
        scratch = os.path.join(wine.user_folder(), "AppData", "Local", "tmp")
        os.makedirs(scratch, exist_ok=True)
        editor.press("i")
        editor.click_editor()
        editor.type_text(HELLO)
        f5_to_dialog(editor)  # the first compile warms the file cache
        bare(wine, gcc, work)
        editor_times, bare_times = [], []
        for n in range(rounds):
            pair = [lambda: editor_times.append(f5_to_dialog(editor)),
                    lambda: bare_times.append(bare(wine, gcc, work))]
            for step in (pair if n % 2 == 0 else pair[::-1]):
                step()
                time.sleep(0.3)
        editor.close()
    finally:
        wine.close()
        display.close()
    ratios = [e / b for e, b in zip(editor_times, bare_times)]
    print(f"rounds: {rounds}; load average {os.getloadavg()[0]:.1f}")
    print(f"F5 to \"RAVO-run\" on the screen, s: {quartiles(editor_times)}")
    print(f"wine gcc.exe hello.c -o hello + wine hello.exe, s: {quartiles(bare_times)}")
    print(f"ratio: {quartiles(ratios)}")


if __name__ == "__main__":
    main()
