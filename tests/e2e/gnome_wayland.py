#!/usr/bin/env python3
"""The editor as a Wayland client of GNOME's own compositor: a headless mutter with one
virtual monitor, keys and the pointer sent through its remote-desktop interface on a
session bus of its own, windows and dialogs read through the accessibility interface.

    gnome_wayland.py --ravo build/ravo --out build

The prompt opens on : and on Alt+Shift+F5 with the window maximized, restored and
maximized again; F5 shows each outcome's dialog, which Return and Escape close; Alt+F5
does not reach the editor. Exit status 1 when a row fails."""

import contextlib
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from driver import (START_WAIT, WAIT, Failure, accessible_windows, descendants,  # noqa: E402
                    own_settings, run_rows, shown_text, spawn, start_session_bus, stays,
                    stop, wait_for)

MONITOR = (2560, 1440)
PROMPT, PROMPT_TEXT = "run-command", "Run this command: "
# Key symbols of the keys the rows press; a printable ASCII character is its own.
KEYSYMS = {"Return": 0xff0d, "Escape": 0xff1b, "F5": 0xffc2, "Up": 0xff52, "Down": 0xff54,
           "shift": 0xffe1, "ctrl": 0xffe3, "alt": 0xffe9, "super": 0xffeb, "colon": 0x3a}
BUTTON_LEFT = 0x110  # BTN_LEFT of the kernel's input codes
RD = "org.gnome.Mutter.RemoteDesktop"
OUTCOMES = [
    ('#include <stdio.h>\nint main(void){puts("ran");return 0;}', "RAVO-run", "ran\n"),
    ("int main(void){return x;}", "Error", None),
]


class Mutter:
    """mutter --wayland --headless on a socket of its own in a private runtime folder,
    with a session bus of its own and a remote-desktop session that holds a virtual
    keyboard and pointer for as long as it lives."""

    def __init__(self, work):
        from gi.repository import Gio, GLib  # Debian's python3-gi, which pyatspi needs too
        self.GLib = GLib
        self.processes = []
        # Short, as a socket's path must be, and private (mode 0700).
        self.runtime = tempfile.mkdtemp(prefix="mutter-runtime-")
        self.socket = f"ravo-mutter-{os.getpid()}"
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY")}
        self.env = own_settings(dict(self.env, XDG_RUNTIME_DIR=self.runtime), work)
        self.work = work
        try:
            self.env["DBUS_SESSION_BUS_ADDRESS"] = start_session_bus(
                self.env, os.path.join(work, "dbus.log"), self.processes)
            with open(os.path.join(work, "mutter.log"), "wb") as log:
                self.processes.append(spawn(
                    ["mutter", "--wayland", "--headless", "--no-x11", "--wayland-display",
                     self.socket, "--virtual-monitor", "x".join(map(str, MONITOR))],
                    env=self.env, stdout=log, stderr=log, stdin=subprocess.DEVNULL))
            self.bus = Gio.DBusConnection.new_for_address_sync(
                self.env["DBUS_SESSION_BUS_ADDRESS"],
                Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
                | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
            wait_for("mutter's remote-desktop interface", self._offers_remote_desktop)
            self.session = self._call("/org/gnome/Mutter/RemoteDesktop", RD, "CreateSession",
                                      reply="(o)")[0]
            self._call(self.session, RD + ".Session", "Start")
        except BaseException:
            self.close()
            raise

    def _offers_remote_desktop(self):
        if self.processes[-1].poll() is not None:
            with open(os.path.join(self.work, "mutter.log"), errors="replace") as log:
                raise Failure(f"mutter ended: {log.read()[-2000:]}")
        names = self._call("/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames",
                           reply="(as)", service="org.freedesktop.DBus")[0]
        return RD in names and os.path.exists(os.path.join(self.runtime, self.socket))

    def _call(self, path, interface, method, args=None, reply=None, service=RD):
        GLib = self.GLib
        result = self.bus.call_sync(service, path, interface, method, args,
                                    GLib.VariantType(reply) if reply else None, 0, 10000, None)
        return result.unpack() if result else None

    def _key(self, keysym, down):
        self._call(self.session, RD + ".Session", "NotifyKeyboardKeysym",
                   self.GLib.Variant("(ub)", (keysym, down)))

    def press(self, *keys):
        """Each key, with + between keys held together, as xdotool names them."""
        for key in keys:
            syms = [KEYSYMS.get(part) or ord(part) for part in key.split("+")]
            for sym in syms:
                self._key(sym, True)
            time.sleep(0.04)
            for sym in reversed(syms):
                self._key(sym, False)
            time.sleep(0.04)

    def type_text(self, text):
        for char in text:
            self.press("Return" if char == "\n" else char)

    def click_centre(self):
        """The pointer to the monitor's centre, from its top left corner, and a click.
        Without a screen-cast stream only relative moves are taken: a move far up and
        left ends in the corner, and twice, as the first move of a new pointer may be
        lost as the first key is."""
        session = RD + ".Session"
        for move in [(-4.0 * MONITOR[0], -4.0 * MONITOR[1])] * 2 + [(MONITOR[0] / 2,
                                                                    MONITOR[1] / 2)]:
            self._call(self.session, session, "NotifyPointerMotionRelative",
                       self.GLib.Variant("(dd)", move))
            time.sleep(0.1)
        for down in (True, False):
            self._call(self.session, session, "NotifyPointerButton",
                       self.GLib.Variant("(ib)", (BUTTON_LEFT, down)))
            time.sleep(0.04)

    def close(self):
        for process in reversed(self.processes):
            stop(process)
        shutil.rmtree(self.runtime, ignore_errors=True)


class WaylandEditor:
    """The editor as a Wayland client of that mutter, its windows known by their names
    in the accessibility interface."""

    def __init__(self, mutter, ravo, work, name):
        self.mutter = mutter
        env = dict(mutter.env, WAYLAND_DISPLAY=mutter.socket, QT_QPA_PLATFORM="wayland",
                   LANG="C.UTF-8", LC_ALL="C.UTF-8", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        self.stderr_path = os.path.join(work, f"{name}.stderr")
        with open(self.stderr_path, "wb") as err:
            self.process = spawn([ravo], cwd=work, env=env, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=err)
        try:
            self.wait_active("RAVO | Linux", START_WAIT)
            # The first key after a window comes is lost on the way to it: a Shift.
            mutter.press("shift")
        except BaseException:
            self.close()
            raise

    def windows(self):
        """(name, active, what it shows) of each window on the screen."""
        import pyatspi
        seen = []
        for window in accessible_windows(self.process.pid):
            with contextlib.suppress(Exception):
                state = window.getState()
                if state.contains(pyatspi.STATE_SHOWING):
                    texts = [t for t in map(shown_text, descendants(window)) if t]
                    seen.append((window.name, state.contains(pyatspi.STATE_ACTIVE), texts))
        return seen

    def wait_active(self, title, timeout=WAIT):
        def find():
            if self.process.poll() is not None:
                raise Failure(f"the editor ended (status {self.process.returncode})")
            return next((w for w in self.windows() if w[0] == title and w[1]), None)
        try:
            return wait_for(f'"{title}" to have the keyboard', find, timeout)
        except Failure as failure:
            raise Failure(f"{failure}; on the screen: {self.windows()}") from None

    def size(self):
        import pyatspi
        main = next(w for w in accessible_windows(self.process.pid) if w.name.startswith("RAVO"))
        box = main.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
        return box.width, box.height

    def answer(self, title, key, texts=None):
        """The dialog has the keyboard and shows the texts; the key closes it and the main
        window has the keyboard again."""
        _, _, shown = self.wait_active(title)
        if texts is not None and sorted(shown) != sorted(texts):
            raise Failure(f'"{title}" shows {shown}, expected {texts}')
        self.mutter.press(key)
        wait_for(f'"{title}" to close', lambda: title not in [w[0] for w in self.windows()])
        self.wait_active("RAVO | Linux")

    def close(self):
        stop(self.process)


SHARED = {}  # the one mutter of all rows: the accessibility interface reads one bus


def with_editor(check):
    """A row with a new editor of its own under the rows' one mutter."""
    def row(ravo, out):
        work = os.path.join(out, "e2e-work", "gnome-wayland")
        os.makedirs(work, exist_ok=True)
        if "mutter" not in SHARED:
            SHARED["mutter"] = Mutter(work)
        mutter = SHARED["mutter"]
        editor = WaylandEditor(mutter, ravo, work, check.__name__)
        try:
            check(mutter, editor)
        except Failure as failure:
            with open(editor.stderr_path, "rb") as err:
                raise Failure(f"{failure}; editor's standard error: {err.read()[-1500:]!r}")
        finally:
            editor.close()
    return row


@with_editor
def prompt_keys(mutter, editor):
    """Super+Up and Super+Down are GNOME's keys for maximizing and restoring."""
    restored = editor.size()
    for key, gesture in (("super+Up", "maximized"), ("super+Down", "restored"),
                         ("super+Up", "maximized")):
        mutter.press(key)
        wait_for(f"the window to be {gesture}",
                 lambda: (editor.size() == restored) == (gesture == "restored"), 10)
        for key, line in (("colon", ":"), ("alt+shift+F5", "")):
            mutter.press(key)
            editor.answer(PROMPT, "Escape", list(filter(None, [PROMPT_TEXT, line])))
        if (editor.size() == restored) != (gesture == "restored"):
            raise Failure(f"the prompt's keys left the window {editor.size()}, not {gesture}")


@with_editor
def outcomes(mutter, editor):
    mutter.press("i")
    mutter.click_centre()
    for number, (program, title, text) in enumerate(OUTCOMES):
        if number:
            mutter.press("Escape", "ctrl+e")
            editor.answer("Empty content?", "Return")
            mutter.press("i")
        mutter.type_text(program)
        # The counter shows the text's length once the last key is released in the editor.
        wait_for("the typed text in the editor", lambda: str(len(program)) in next(
            (w[2] for w in editor.windows() if w[0].startswith("RAVO")), []), 10)
        for key in ("Return", "Escape"):
            mutter.press("F5")
            _, _, shown = editor.wait_active(title)
            if text is None and not (shown and shown[0].startswith("Error info:\n")):
                raise Failure(f'"{title}" shows {shown}')
            editor.answer(title, key, None if text is None else [text])
    mutter.press("Escape", "ctrl+e")
    editor.answer("Empty content?", "Return")
    for key in ("Return", "Escape"):
        mutter.press("F5")
        editor.answer("Error", key, ["No code to compile!"])


@with_editor
def alt_f5_taken(mutter, editor):
    """GNOME keeps Alt+F5 for restoring a maximized window, on Wayland as on X11."""
    restored = editor.size()
    mutter.press("super+Up")
    wait_for("the window to be maximized", lambda: editor.size() != restored, 10)
    mutter.press("alt+F5")
    wait_for("Alt+F5 to restore the window", lambda: editor.size() == restored, 10)
    mutter.press("alt+F5")
    stays("Alt+F5 opened the prompt", lambda: PROMPT in [w[0] for w in editor.windows()], 2.0)


ROWS = [
    ("the prompt by : and by Alt+Shift+F5, maximized, restored, maximized again", prompt_keys),
    ("F5 to each outcome, Return and Escape close it", outcomes),
    ("Alt+F5 restores the maximized window and does not reach the editor", alt_f5_taken),
]

def main():
    try:
        return run_rows(__doc__, ROWS)
    finally:
        if "mutter" in SHARED:
            SHARED["mutter"].close()


if __name__ == "__main__":
    sys.exit(main())
