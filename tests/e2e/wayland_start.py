#!/usr/bin/env python3
"""The editor under a real Wayland compositor: Weston's headless backend.

    wayland_start.py --ravo build/ravo --out build

The editor starts with Qt's Wayland plugin, shows its window (seen in a screenshot that
Weston takes, kept in OUT/e2e-shots/wayland.png), stays up, and ends on SIGTERM with its
scratch directory gone. Exit status 1 when a step fails."""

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
from driver import (START_WAIT, WAIT, Editor, Failure, Shot, run_rows, spawn,  # noqa: E402
                    stays, stop, wait_for)

OUTPUT = (1920, 1080)
SCRATCH = re.compile(r"/tmp/ravo-[A-Za-z0-9]{6}$")  # the editor's own, not the tests'


def scratch_dirs():
    return {d for d in glob.glob("/tmp/ravo-*") if SCRATCH.match(d)}


class Weston:
    """A headless Weston with a software renderer, so that its screenshots show what a
    screen would, on a socket of its own in a private runtime directory."""

    def __init__(self, work):
        self.runtime = tempfile.mkdtemp(prefix="weston-runtime-")  # mode 0700
        self.socket = f"ravo-test-{os.getpid()}"
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime, WAYLAND_DISPLAY=self.socket)
        for name in ("DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY"):
            self.env.pop(name, None)
        self.log = os.path.join(work, "weston.log")
        # --debug lets any client take screenshots.
        self.process = spawn(["weston", "--backend=headless-backend.so", "--use-pixman",
                              f"--width={OUTPUT[0]}", f"--height={OUTPUT[1]}",
                              f"--socket={self.socket}", "--no-config", "--idle-time=0",
                              "--debug", f"--log={self.log}"],
                             env=self.env, stdin=subprocess.DEVNULL,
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
            env = dict(weston.env, QT_QPA_PLATFORM="wayland", LANG="C.UTF-8", LC_ALL="C.UTF-8")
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


def run(ravo, out):
    work = os.path.join(out, "e2e-work", "wayland")
    shots = os.path.join(out, "e2e-shots")
    os.makedirs(work, exist_ok=True)
    os.makedirs(shots, exist_ok=True)
    weston = Weston(work)
    try:
        editor, scratch = start_editor(ravo, weston, work)
        try:
            def shown():
                if editor.poll() is not None:
                    raise Failure(f"the editor ended with status {editor.returncode}")
                path, shot = weston.screenshot(work)
                rows = label_rows(shot)
                return (path, rows) if rows else None
            path, rows = wait_for("the window on the screen", shown, START_WAIT)
            shutil.copy(path, os.path.join(shots, "wayland.png"))
            print(f"window shown: label background on rows {rows[0]}..{rows[-1]}", flush=True)
            stays("the editor ended by itself", lambda: editor.poll() is not None, 2)
            print("still running", flush=True)

            editor.send_signal(signal.SIGTERM)
            wait_for("the editor to end", lambda: editor.poll() is not None)
            status = editor.returncode
        finally:
            stop(editor)
        with open(os.path.join(work, "editor.stderr"), errors="replace") as err:
            said = err.read().strip()
        print(f"ended with status {status}; standard error: {said or '(nothing)'}", flush=True)
        if status not in (-signal.SIGTERM, 128 + signal.SIGTERM):
            raise Failure(f"status {status} after SIGTERM, not that of SIGTERM or 143")
        if any(line.startswith("ravo:") for line in said.splitlines()):
            raise Failure(f"the editor reported a failure: {said}")
        if os.path.exists(scratch):
            shutil.rmtree(scratch, ignore_errors=True)
            raise Failure(f"its scratch directory {scratch} was left behind")
    finally:
        weston.close()


if __name__ == "__main__":
    sys.exit(run_rows(__doc__, [("start, stay up, SIGTERM", run)]))
