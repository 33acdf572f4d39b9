#!/usr/bin/env python3
"""The editor under a real Wayland compositor: Weston's headless backend, or Weston in a
window of an Xvfb where xdotool types into it.

    wayland_start.py --ravo build/ravo --out build

The editor starts with Qt's Wayland plugin, shows its window (seen in a screenshot that
Weston takes, kept in OUT/e2e-shots/wayland.png), stays up, and ends on SIGTERM with its
scratch directory gone. When the compositor goes away, while the editor idles or while a
program that F5 started runs, the editor ends with status 1, its scratch directory gone
and no process of the program left. Exit status 1 when a step fails."""

import atexit
import contextlib
import glob
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from driver import (START_WAIT, WAIT, Display, Editor, Failure, Shot,  # noqa: E402
                    editor_text, kill_program, looping_program, program_processes,
                    run_rows, spawn, stays, stop, text_area, wait_for)

OUTPUT = (1920, 1080)
SCRATCH = re.compile(r"/tmp/ravo-[A-Za-z0-9]{6}$")  # the editor's own, not the tests'


def scratch_dirs():
    return {d for d in glob.glob("/tmp/ravo-*") if SCRATCH.match(d)}


class Weston:
    """A Weston with a software renderer, so that its screenshots show what a screen
    would, on a socket of its own in a private runtime directory: headless, or with
    x_display in a window there, which passes on the keys and clicks it gets."""

    def __init__(self, work, x_display=None):
        self.runtime = tempfile.mkdtemp(prefix="weston-runtime-")  # mode 0700
        self.socket = f"ravo-test-{os.getpid()}"
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime, WAYLAND_DISPLAY=self.socket)
        for name in ("DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY"):
            self.env.pop(name, None)
        self.log = os.path.join(work, "weston.log")
        backend = "x11-backend.so" if x_display else "headless-backend.so"
        # --debug lets any client take screenshots.
        self.process = spawn(["weston", f"--backend={backend}", "--use-pixman",
                              f"--width={OUTPUT[0]}", f"--height={OUTPUT[1]}",
                              f"--socket={self.socket}", "--no-config", "--idle-time=0",
                              "--debug", f"--log={self.log}"],
                             env=dict(self.env, **(x_display.env if x_display else {})),
                             stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for("Weston's socket", self._ready)

    def _ready(self):
        if self.process.poll() is not None:
            raise Failure(f"weston ended with status {self.process.returncode}: "
                          + self.log_tail())
        return os.path.exists(os.path.join(self.runtime, self.socket))

    def log_tail(self):
        with open(self.log, errors="replace") as log:
            return " | ".join(log.read().strip().splitlines()[-5:])

    def screenshot(self, folder):
        """The output as Weston composed it."""
        os.makedirs(folder, exist_ok=True)
        for old in glob.glob(os.path.join(folder, "wayland-screenshot-*.png")):
            os.remove(old)
        taken = subprocess.run(["weston-screenshooter"], cwd=folder, env=self.env,
                               capture_output=True, text=True, timeout=WAIT)
        files = glob.glob(os.path.join(folder, "wayland-screenshot-*.png"))
        if taken.returncode != 0 or not files:
            raise Failure(f"weston-screenshooter: {taken.stderr.strip()}")
        ppm = subprocess.run(["convert", files[0], "-depth", "8", "ppm:-"],
                             capture_output=True, check=True, timeout=WAIT).stdout
        return files[0], Shot(ppm)

    def close(self):
        stop(self.process)
        shutil.rmtree(self.runtime, ignore_errors=True)


def label_rows(shot):
    """Rows of the screen with a stretch of the labels' background, as the window shows
    its heading, mode label and counter."""
    spans = ((y, shot.colour_span(y, 0, shot.width, Editor.LABEL)) for y in range(shot.height))
    return [y for y, span in spans if span and span[1] - span[0] > 10]


def start_editor(ravo, weston, work):
    """The editor's process and its scratch directory. Another editor starting at the same
    moment (another test) would make the directory ambiguous: then it starts again."""
    for _ in range(3):
        before = scratch_dirs()
        with open(os.path.join(work, "editor.stderr"), "wb") as err:
            # Read through the accessibility interface as a screen reader would, where a
            # session bus is at hand.
            env = dict(weston.env, QT_QPA_PLATFORM="wayland", LANG="C.UTF-8", LC_ALL="C.UTF-8",
                       QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
            editor = spawn([ravo], cwd=work, env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=err)
        made = wait_for("the scratch directory", lambda: editor.poll() is not None
                        or scratch_dirs() - before, START_WAIT)
        if editor.poll() is not None:
            raise Failure(f"the editor ended at start with status {editor.returncode}")
        if len(made) == 1:
            return editor, made.pop()
        stop(editor)
    raise Failure("other editors kept starting at the same time")


def work_folder(out, name):
    work = os.path.join(os.path.abspath(out), "e2e-work", name)
    shutil.rmtree(work, ignore_errors=True)  # no marker of an earlier run
    os.makedirs(work)
    return work


def wait_shown(editor, weston, work):
    """Waits for the window on Weston's screen; the screenshot and its label rows."""
    def shown():
        if editor.poll() is not None:
            raise Failure(f"the editor ended with status {editor.returncode}")
        path, shot = weston.screenshot(work)
        rows = label_rows(shot)
        return (path, rows) if rows else None
    return wait_for("the window on the screen", shown, START_WAIT)


def said(work):
    with open(os.path.join(work, "editor.stderr"), errors="replace") as err:
        return err.read().strip()


def run(ravo, out):
    work = work_folder(out, "wayland")
    shots = os.path.join(out, "e2e-shots")
    os.makedirs(shots, exist_ok=True)
    weston = Weston(work)
    try:
        editor, scratch = start_editor(ravo, weston, work)
        try:
            path, rows = wait_shown(editor, weston, work)
            shutil.copy(path, os.path.join(shots, "wayland.png"))
            print(f"window shown: label background on rows {rows[0]}..{rows[-1]}", flush=True)
            stays("the editor ended by itself", lambda: editor.poll() is not None, 2)
            print("still running", flush=True)

            editor.send_signal(signal.SIGTERM)
            wait_for("the editor to end", lambda: editor.poll() is not None)
            status = editor.returncode
        finally:
            stop(editor)
        print(f"ended with status {status}; standard error: {said(work) or '(nothing)'}",
              flush=True)
        if status not in (-signal.SIGTERM, 128 + signal.SIGTERM):
            raise Failure(f"status {status} after SIGTERM, not that of SIGTERM or 143")
        if any(line.startswith("ravo:") for line in said(work).splitlines()):
            raise Failure(f"the editor reported a failure: {said(work)}")
        if os.path.exists(scratch):
            shutil.rmtree(scratch, ignore_errors=True)
            raise Failure(f"its scratch directory {scratch} was left behind")
    finally:
        weston.close()


def expect_end_with_compositor(editor, weston, work, scratch, program=None):
    """Weston goes; the editor ends with status 1 and leaves no scratch directory, and
    no process of the program."""
    stop(weston.process)
    wait_for("the editor to end", lambda: editor.poll() is not None)
    print(f"ended with status {editor.returncode}; standard error: {said(work)}", flush=True)
    left = os.path.exists(scratch)
    shutil.rmtree(scratch, ignore_errors=True)
    remaining = []
    if program:
        with contextlib.suppress(Failure):
            wait_for("no process of the program", lambda: not program_processes(program), 5)
        remaining = program_processes(program)
    if editor.returncode != 1 or left or remaining:
        raise Failure(f"status {editor.returncode}, expected 1; scratch directory "
                      + ("left" if left else "gone")
                      + f"; {len(remaining)} processes of the program remain" * bool(program))


def type_into(display, weston_window, editor, program):
    """i, a click into the editor below its labels, then the program, as keys; the
    editor must then hold it. The text area takes the keyboard only from a click, and
    Weston passes a click on only to the surface it has given the pointer, which it may
    do after the click (it then sends the editor no button at all, and the keys go to the
    window's key map): so the click is made again until the text area has the keyboard."""
    import pyatspi  # only now: it reads the session bus's address on its first use
    display.x("xdotool", "windowactivate", "--sync", weston_window, check=True)
    display.press("i")
    x, y, w, h = display.geometry(weston_window)
    focused = lambda: (text_area(editor.pid) is not None and
                       text_area(editor.pid).getState().contains(pyatspi.STATE_FOCUSED))

    clicks = []

    def clicked():
        display.click_at(x + w // 2, y + h // 2)
        clicks.append(True)
        with contextlib.suppress(Failure):
            return wait_for("the click to take", focused, 1)
    wait_for("the text area to have the keyboard", clicked)
    print(f"the text area has the keyboard after {len(clicks)} clicks", flush=True)
    display.type_text(program)
    try:
        wait_for("the typed program in the editor", lambda: editor_text(editor.pid) == program,
                 10)
    except Failure:
        raise Failure(f"the editor holds {editor_text(editor.pid)!r}") from None


# Writes the path it was run from to a file; prints nothing.
MARKING = ('#include <stdio.h>\n'
           'int main(int c,char**v){FILE*f=fopen("%s","w");fputs(v[0],f);return fclose(f);}')


shared_display = []


def x_display(out):
    """The Xvfb that Weston's windows are shown in, one for all rows: the accessibility
    interface that this driver reads stays on the session bus it first met."""
    if not shared_display:
        shared_display.append(Display(work_folder(out, "wayland-x")))
        atexit.register(shared_display[0].close)
    return shared_display[0]


def compositor_gone(ravo, out, name, during_run):
    """Weston in an Xvfb window; F5 runs a program that says where it ran, which names
    the editor's own scratch directory (other editors may start meanwhile). Idle: the
    program ends and its dialog is closed; running: it loops, with children of its own.
    Then Weston goes."""
    work = work_folder(out, name)
    display = x_display(out)
    weston = Weston(work, display)
    program = None
    try:
        editor, _ = start_editor(ravo, weston, work)
        try:
            wait_shown(editor, weston, work)
            window = wait_for("Weston's window", lambda: re.findall(
                r"(0x[0-9a-f]+) \"Weston Compositor", display.x("xwininfo", "-root", "-tree")))[0]
            marker = os.path.join(work, "ran-from")
            type_into(display, window, editor, looping_program(marker, forks=2) if during_run
                      else MARKING % marker)
            display.press("F5")
            program = wait_for("the program to start", lambda: os.path.exists(marker)
                               and open(marker).read())
            scratch = os.path.dirname(program)
            if during_run:
                wait_for("3 processes of the program",
                         lambda: len(program_processes(program)) == 3)
                # Long enough for the running window to be up, whose event loop runs.
                stays("the editor ended by itself", lambda: editor.poll() is not None, 2)
            else:
                # Return closes "RAVO-run" once it is up; then the scratch files go.
                wait_for("its dialog closed", lambda: not os.listdir(scratch)
                         or display.press("Return"))
            expect_end_with_compositor(editor, weston, work, scratch,
                                       program if during_run else None)
        finally:
            stop(editor)
            if program:
                kill_program(program)
    finally:
        weston.close()


if __name__ == "__main__":
    sys.exit(run_rows(__doc__, [("start, stay up, SIGTERM", run),
                                ("compositor gone, editor idle", lambda ravo, out:
                                 compositor_gone(ravo, out, "wayland-gone-idle", False)),
                                ("compositor gone, program running", lambda ravo, out:
                                 compositor_gone(ravo, out, "wayland-gone-in-run", True))]))
