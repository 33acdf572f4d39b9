#!/usr/bin/env python3
"""F5 on a hello world in the Windows editor under Wine, compiled by the GCC that the
downloads carry (gcc/bin beside ravo.exe, found with no gcc on Wine's search path), from
the key press to the "RAVO-run" dialog on the screen; beside it, in turns in the same
run, the floor: bench/windows/f5_floor.cpp, a Qt program built with the same Qt that on
F5 starts the same gcc.exe and then the program with CreateProcessW and shows the output
in a message box titled "RAVO-run", measured the same way; and the bare row, the same
compiler and program started from Linux: `wine gcc.exe hello.c -o hello` and then
`wine hello.exe` (two starts of Wine, which the editor's children do not pay).

  wine_f5.py build-windows/ravo/ravo.exe WORK_DIR [ROUNDS] [--floor EXE] [--also EXE]...
             [--trace]

The floor is build-windows/ravo-bench/f5_floor.exe unless --floor names another. Each
--also names another build of the editor (in the same folder, with the same compiler),
measured in the same turns: an editor before and after a change, in one run. With
--trace, Wine writes its process starts and ends with timestamps (WINEDEBUG=
+timestamp,+process) to WORK_DIR/ravo.stderr and WORK_DIR/floor.stderr, and each round
prints where its time went: the key press, each process created, each process's end,
and the dialog seen; tracing slows Wine, so those rounds' totals are not the figures.

Uses the Wine rows' driver: Xvfb with openbox and a Wine prefix of its own in WORK_DIR.
The dialog counts as shown once it is in the window list, polled every 20 ms (and a
window-list query), so each program's figure is late by up to that much; the key press
itself, through xdotool, is in it too. Before each press the program's window is
activated, clicked in its middle (Wine may keep its keyboard focus elsewhere until a
click) and left alone for 0.3 s. Prints the medians and the medians of the rounds'
ratios, with their middle half, and the load average before and after; each round's
figures go to WORK_DIR/figures.json."""
import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "wine"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from driver import spawn, stop, wait_for  # noqa: E402
from driver import Display  # noqa: E402
from wine_driver import Wine, WineEditor, windows_path  # noqa: E402

HELLO = '#include <stdio.h>\nint main(void){printf("hello\\n");return 0;}'
TRACE = "+timestamp,+process"
LOST_S = 60  # no dialog this long after F5: the key press counts as lost


def wine_clock():
    """Wine's timestamps count milliseconds of the raw monotonic clock."""
    return time.clock_gettime(time.CLOCK_MONOTONIC_RAW)


class Floor:
    """The floor program under Wine, with its main window."""

    def __init__(self, display, wine, exe, gcc, scratch, stderr_path, env):
        self.display = display
        with open(stderr_path, "wb") as err:
            self.process = spawn(["wine", exe, windows_path(gcc), windows_path(scratch)],
                                 cwd=os.path.dirname(stderr_path), env=dict(wine.env, **env),
                                 stdin=subprocess.DEVNULL, stdout=err, stderr=err)
        self.window = wait_for("the floor's window", lambda: next(
            (w for w, t in display.windows(self.process.pid) if t == "F5 floor"), None), 120)

    def close(self):
        stop(self.process)


def activate(display, window, click=False):
    # Asked again now and then: on a loaded machine Wine may miss the first request.
    def active():
        if display.active_window() == window:
            return True
        display.x("xdotool", "windowactivate", window)
        time.sleep(0.2)
        return display.active_window() == window
    wait_for("the window to have the focus", active, 60)
    # Now and then Wine keeps its keyboard focus elsewhere although X made the window
    # active, and every key is lost until a click inside it (seen with the floor and the
    # editor alike): a click in the middle of the main window settles it.
    if click:
        x, y, w, h = display.geometry(window)
        display.click_at(x + w // 2, y + h // 2)
    time.sleep(0.3)


def f5_to_dialog(display, pid, window):
    """Seconds from F5 to "RAVO-run" in the window list, and the press's Wine time."""
    activate(display, window, click=True)
    pressed = wine_clock()
    began = time.monotonic()
    display.press("F5")
    dialog = None
    while dialog is None:
        dialog = next((w for w, t in display.windows(pid) if t == "RAVO-run"), None)
        if time.monotonic() - began > LOST_S:
            return None, pressed  # the key was lost: Wine moved the focus meanwhile
        if dialog is None:
            time.sleep(0.02)
    took = time.monotonic() - began
    activate(display, dialog)
    display.press("Return")
    wait_for('"RAVO-run" to close', lambda: dialog not in (w for w, _ in display.windows(pid)))
    return took, pressed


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


# Wine's +process lines: "760.037:0158:trace:process:NtCreateUserProcess L"\\??\\C:\\x.exe"
# ... pid 0164 tid 0168 ..." once a process is made; its main thread (tid) then writes
# lines of its own as it starts programs and reads its environment.
EVENT = re.compile(r"^\s*(\d+\.\d+):([0-9a-f]+):[^:]*:process:(\w+)(.*)$")
MADE = re.compile(r'L"[^"]*?([\w.-]+\.exe)".* pid ([0-9a-f]+) tid ([0-9a-f]+)', re.I)


def trace_events(path, since, until):
    """(ms after since, what) for each process made in [since, until], and the last line
    its main thread wrote there, a lower bound for its end."""
    made, last = [], {}
    with open(path, errors="replace") as f:
        for line in f:
            m = EVENT.match(line)
            if not m or not since - 0.05 <= float(m.group(1)) <= until:
                continue
            at = (float(m.group(1)) - since) * 1000
            last[m.group(2)] = at
            created = MADE.search(m.group(4)) if m.group(3) == "NtCreateUserProcess" else None
            if created:
                made.append((at, created.group(1), created.group(3)))
    events = [(at, f"{exe} made") for at, exe, _ in made]
    events += [(last[tid], f"{exe}: its last line") for _, exe, tid in made if tid in last]
    return sorted(events)


def print_trace(label, path, pressed, took):
    # Wine's clock ticks in milliseconds, updated now and then: a margin of some ms.
    print(f"  {label}: F5 at 0, dialog seen at {took * 1000:.0f} ms")
    for at, what in trace_events(path, pressed, pressed + took + 0.05):
        print(f"    {at:7.0f} ms  {what}")


def quartiles(values):
    q = statistics.quantiles(values, n=4)
    return f"{statistics.median(values):.3f} ({q[0]:.3f}-{q[2]:.3f})"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("ravo")
    parser.add_argument("work")
    parser.add_argument("rounds", nargs="?", type=int, default=10)
    parser.add_argument("--floor")
    parser.add_argument("--also", action="append", default=[])
    parser.add_argument("--trace", action="store_true")
    args = parser.parse_args()
    ravo = os.path.abspath(args.ravo)
    work = os.path.abspath(args.work)
    floor_exe = os.path.abspath(args.floor or os.path.join(
        os.path.dirname(ravo), "..", "ravo-bench", "f5_floor.exe"))
    gcc = os.path.join(os.path.dirname(ravo), "gcc", "bin", "gcc.exe")
    env = {"WINEDEBUG": TRACE} if args.trace else {}
    os.makedirs(work, exist_ok=True)
    load_before = os.getloadavg()
    display = Display(work)
    wine = Wine(display, work)
    editors = {"editor": ravo}
    editors.update((os.path.basename(exe), os.path.abspath(exe)) for exe in args.also)
    times = {name: [] for name in ["floor", *editors, "bare"]}
    running = []
    try:
        scratch = os.path.join(wine.user_folder(), "AppData", "Local", "tmp")
        os.makedirs(scratch, exist_ok=True)
        programs = {}
        for name, exe in editors.items():
            editor = WineEditor(display, wine, exe, work, os.path.splitext(name)[0], [], env)
            running.append(editor)
            editor.press("i")
            editor.click_editor()
            editor.type_text(HELLO)
            programs[name] = (editor.process.pid, editor.window, editor.stderr_path)
        floor_scratch = os.path.join(work, "floor")
        os.makedirs(floor_scratch, exist_ok=True)
        floor = Floor(display, wine, floor_exe, gcc, floor_scratch,
                      os.path.join(work, "floor.stderr"), env)
        running.append(floor)
        programs["floor"] = (floor.process.pid, floor.window, os.path.join(work, "floor.stderr"))
        for name, (pid, window, _) in programs.items():  # the first compile warms the caches
            f5_to_dialog(display, pid, window)
        bare(wine, gcc, work)
        for n in range(args.rounds):
            names = list(programs)
            order = names[n % len(names):] + names[:n % len(names)]
            for name in (order if n % 2 == 0 else order[::-1]):
                pid, window, stderr_path = programs[name]
                took, pressed = f5_to_dialog(display, pid, window)
                times[name].append(took)
                if took is None:
                    print(f"round {n + 1}, {name}: no dialog in {LOST_S} s, left out")
                elif args.trace:
                    print_trace(f"round {n + 1}, {name}", stderr_path, pressed, took)
            times["bare"].append(bare(wine, gcc, work))
            time.sleep(0.3)
        for program in running:
            program.close()
    finally:
        wine.close()
        display.close()
    load_after = os.getloadavg()
    with open(os.path.join(work, "figures.json"), "w") as f:  # each round's, for pooling runs
        json.dump({"load": [load_before[0], load_after[0]], "seconds": times}, f)
    print(f"rounds: {args.rounds}, floor and editors in turns; load average "
          f"{load_before[0]:.1f} before, {load_after[0]:.1f} after"
          + (" (traced: Wine writing every process start slows both)" if args.trace else ""))
    kept = lambda name: [t for t in times[name] if t is not None]
    for name in editors:
        print(f"{name}, F5 to \"RAVO-run\" on the screen, s: {quartiles(kept(name))}")
    print(f"floor (f5_floor.exe), F5 to \"RAVO-run\" on the screen, s: {quartiles(kept('floor'))}")
    print(f"bare: wine gcc.exe hello.c -o hello + wine hello.exe, s: {quartiles(kept('bare'))}")
    ratio = lambda a, b: [x / y for x, y in zip(times[a], times[b]) if x and y]
    for name in editors:
        print(f"{name} / floor: {quartiles(ratio(name, 'floor'))}")
    print(f"editor / bare: {quartiles(ratio('editor', 'bare'))}")


if __name__ == "__main__":
    main()
