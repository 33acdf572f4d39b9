#!/usr/bin/env python3
"""The editor under the window managers of Debian's desktops, each with its default key
bindings and a session bus of its own: GNOME's mutter, KDE Plasma's kwin_x11, Xfce's
xfwm4, Cinnamon's muffin and MATE's marco, each in an Xvfb of its own, side by side.

    window_managers.py --ravo build/ravo --out build [--wm NAME] [-k WORD]

Without --wm, runs itself once for each window manager at the same time and sums up;
screenshots go to OUT/window-managers/NAME/e2e-shots: the screen with each row's
dialog, the prompt and full-screen kept on purpose. Exit status 1 when a row failed."""

import argparse
import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from driver import (Failure, accessible_windows, descendants, os_name, stays,  # noqa: E402
                    wait_for)
from run_e2e import (OTHER_DIALOGS, Run, expect_mode, read_file,  # noqa: E402
                     run_chosen, start_typing)

# Each as its desktop starts it, with nothing configured: its default key bindings.
WINDOW_MANAGERS = {
    "mutter": ["mutter", "--x11", "--replace", "--sm-disable"],
    "kwin_x11": ["kwin_x11", "--replace"],
    "xfwm4": ["xfwm4", "--replace"],
    "muffin": ["muffin", "--replace", "--sm-disable"],
    "marco": ["marco", "--replace", "--sm-disable"],
}

PROMPT = "run-command"
PROMPT_TEXT = "Run this command: "
# The keys that open the prompt wherever a desktop takes Alt+F5, and what its line holds.
PROMPT_KEYS = [("colon", ":"), ("alt+shift+F5", "")]
MAXIMIZED = ("_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ")

# A program for each outcome of F5 after a compile, and what its dialog shows.
OUTCOMES = [
    ("runs", '#include <stdio.h>\nint main(void){puts("ran");return 0;}', "RAVO-run", "ran\n"),
    ("fails to compile", "int main(void){return x;}", "Error", None),
    ("fails", '#include <stdio.h>\nint main(void){fputs("broke\\n",stderr);return 3;}',
     "Error", "Error info:\nbroke\n"),
]
LOOP = '#include <unistd.h>\nint main(void){for(;;)pause();}'


def still_screen(c):
    """Waits until the screen stays the same for a moment: these window managers animate
    windows that come and go (muffin zooms a closed window out over the next one), and
    the rows read the labels from the screen."""
    last = [None]

    def same():
        time.sleep(0.15)
        now = c.display.screenshot().pixels
        settled, last[0] = now == last[0], now
        return settled
    wait_for("the screen to settle", same, 10)


def editor_of(c):
    """A new editor, once the last one's window has gone from the screen and the new one
    has come."""
    still_screen(c)
    started = c.editor()
    still_screen(c)
    return started


def maximized(c, editor):
    state = c.display.x("xprop", "-id", editor.window, "_NET_WM_STATE")
    return all(name in state for name in MAXIMIZED)


def set_maximized(c, editor, on):
    """Maximizes or restores the window as the window manager's title bar does, through
    the window manager."""
    c.display.x("wmctrl", "-i", "-r", editor.window, "-b",
                ("add," if on else "remove,") + ",".join(s[14:].lower() for s in MAXIMIZED),
                check=True)
    wait_for(f"the window to be {'maximized' if on else 'restored'}",
             lambda: maximized(c, editor) == on, 10)


def expect_prompt(editor, line):
    """The prompt is up with the keyboard, showing its text and the line; the order in
    which the accessibility interface lists the two is Qt's."""
    editor.focus_dialog(PROMPT)
    shown = editor.dialog_text(PROMPT).split("\n")
    if sorted(shown) != sorted(filter(None, [PROMPT_TEXT, line])):
        raise Failure(f'"{PROMPT}" shows {shown}, expected {PROMPT_TEXT!r} and {line!r}')


def close_dialog(editor, title, key, text=None):
    """The key closes the dialog, and the main window has the keyboard again."""
    editor.answer_dialog(title, key, text)
    wait_for(f"the main window to have the focus after {title}",
             lambda: editor.display.active_window() == editor.window, 10)


def type_program(editor, program):
    """A fresh text: Control+e and OK clear the last one, then i, a click and the text."""
    if editor.text_ink() is not None:
        editor.press("Escape", "ctrl+e")
        close_dialog(editor, "Empty content?", "Return",
                     "Are you sure you want to clear the content?")
    start_typing(editor, program)


# ---- the rows

ROWS = []


def row(name, only=None):
    def register(function):
        ROWS.append((name, function, only))
        return function
    return register


@row("i and Escape switch modes")
def modes(c):
    editor = editor_of(c)
    preview_width = editor.mode_label_width()
    editor.press("i")
    expect_mode(editor, "insert", preview_width, placeholder=False)
    editor.press("Escape")
    expect_mode(editor, "preview", preview_width, placeholder=False)


@row("F5 to each outcome, Return and Escape close it; Control+e clears")
def outcomes(c):
    editor = editor_of(c)
    for name, program, title, text in OUTCOMES:
        type_program(editor, program)
        for key in ("Return", "Escape"):
            editor.press("F5")
            editor.wait_window(title, not_instead=OTHER_DIALOGS)
            editor.focus_dialog(title)
            shown = editor.dialog_text(title)
            if name == "runs" and key == "Return":
                still_screen(c)
                c.keep_shot("run")
            if text is None and not shown.startswith("Error info:\n"):
                raise Failure(f"the program that {name}: {title} shows {shown!r}")
            close_dialog(editor, title, key, text)
    type_program(editor, "")
    for key in ("Return", "Escape"):
        editor.press("F5")
        close_dialog(editor, "Error", key, "No code to compile!")


@row("the prompt by : and by Alt+Shift+F5, maximized, restored, maximized again")
def prompt_keys(c):
    editor = editor_of(c)
    for on in (True, False, True):
        set_maximized(c, editor, on)
        for key, line in PROMPT_KEYS:
            editor.press(key)
            editor.wait_window(PROMPT, not_instead=OTHER_DIALOGS)
            expect_prompt(editor, line)
            if on and key == "colon":
                still_screen(c)
                c.keep_shot("prompt-maximized")
            close_dialog(editor, PROMPT, "Escape")
            if maximized(c, editor) != on:
                raise Failure(f"{key} {'restored' if on else 'maximized'} the window")


@row(": w q Return and a path save the text")
def colon_wq(c):
    text = "int saved; // café"
    target = c.path("saved.c")
    editor = editor_of(c)
    start_typing(editor, text)
    editor.press("Escape", "colon")
    expect_prompt(editor, ":")
    editor.answer_prompt(PROMPT, "wq")
    editor.answer_prompt("Save File?", target, prompt="Path:")
    wait_for("the saved file", lambda: os.path.exists(target)
             and read_file(target) == text.encode(), 10)
    if editor.titles() != ["RAVO | " + os_name()]:
        raise Failure(f"after :wq the windows are {editor.titles()}")


@row("F11 in and out of full-screen")
def full_screen(c):
    editor = editor_of(c)
    for full in (True, False):
        editor.press("F11")
        wait_for(f"F11 to turn full-screen {'on' if full else 'off'}",
                 lambda: c.display.is_fullscreen(editor.window) == full
                 and (editor.geometry()[2:] == c.display.screen) == full, 10)
        if full:
            c.keep_shot("full-screen")


@row("the Running window's Stop, clicked")
def running_stop(c):
    import pyatspi
    editor = editor_of(c)
    start_typing(editor, LOOP)
    editor.press("F5")
    editor.wait_window("Running", not_instead=("RAVO-run", "Error"), timeout=60)
    c.keep_shot("running")

    def stop_button():
        window = next((w for w in accessible_windows(editor.process.pid)
                       if w.name == "Running"), None)
        parts = list(descendants(window)) if window else []
        return next((p for p in parts if p.getRole() == pyatspi.ROLE_PUSH_BUTTON
                     and p.name == "Stop"), None)

    box = wait_for('"Stop" through the accessibility interface', stop_button).queryComponent() \
        .getExtents(pyatspi.DESKTOP_COORDS)
    c.display.click_at(box.x + box.width // 2, box.y + box.height // 2)
    editor.wait_window("Error", not_instead=("RAVO-run",))
    close_dialog(editor, "Error", "Return", "Error info:\n")


@row("Alt+F5 does not reach a focused editor", only=("mutter", "muffin", "marco"))
def alt_f5_taken(c):
    """GNOME, Cinnamon and MATE keep Alt+F5 for restoring a maximized window, as the
    README says. Should a later one give the key back, this row fails and the README
    changes with it."""
    editor = editor_of(c)
    start_typing(editor, "int kept;")
    for on in (False, True):
        set_maximized(c, editor, on)
        editor.press("alt+F5")
        if on:
            wait_for("Alt+F5 to restore the window", lambda: not maximized(c, editor), 10)
        stays(f"Alt+F5 opened the prompt ({'maximized' if on else 'restored'})",
              lambda: PROMPT in editor.titles(), 2.0)


@row("Alt+F5 opens the prompt", only=("kwin_x11", "xfwm4"))
def alt_f5_left(c):
    editor = editor_of(c)
    start_typing(editor, "int kept;")
    editor.press("alt+F5")
    expect_prompt(editor, "")
    close_dialog(editor, PROMPT, "Escape")


@row("Control+F5 does not reach the editor, F5 compiles", only=("xfwm4",))
def control_f5_taken(c):
    """Xfce keeps Control+F1 to Control+F12 for its workspaces, as the README says."""
    editor = editor_of(c)
    start_typing(editor, OUTCOMES[0][1])
    editor.press("ctrl+F5")
    stays("Control+F5 compiled", lambda: "RAVO-run" in editor.titles(), 2.0)
    desktops = [c.display.x("xprop", "-root", name).split("=")[-1].strip()
                for name in ("_NET_CURRENT_DESKTOP", "_NET_NUMBER_OF_DESKTOPS")]
    print(f"    after Control+F5: workspace {desktops[0]} of {desktops[1]}", flush=True)
    c.display.x("xdotool", "set_desktop", "0", check=True)
    editor.activate()
    editor.press("F5")
    close_dialog(editor, "RAVO-run", "Return", "ran\n")


# ---- running them

def rows_for(name):
    return [(label, function) for label, function, only in ROWS if only is None or name in only]


def run_one(args):
    run = Run(args.ravo, os.path.join(os.path.abspath(args.out), "window-managers", args.wm),
              window_manager=WINDOW_MANAGERS[args.wm])
    print(f"{args.wm} on :{run.display.number}", flush=True)
    return run_chosen(run, [(f"{args.wm}: {n}", f) for n, f in rows_for(args.wm)], args.k,
                      "rows")


def run_side_by_side(args):
    """Each window manager in a process of its own, since the accessibility interface
    reads one session bus per process; their reports one after the other."""
    began = time.monotonic()
    runs = {}
    for number, name in enumerate(WINDOW_MANAGERS):
        argv = [sys.executable, os.path.abspath(__file__), "--ravo", args.ravo,
                "--out", args.out, "--wm", name, "-k", args.k]
        env = dict(os.environ, RAVO_E2E_FIRST_DISPLAY=str(
            int(os.environ.get("RAVO_E2E_FIRST_DISPLAY", "20")) + 20 * (number + 1)))
        runs[name] = subprocess.Popen(argv, env=env, stdout=subprocess.PIPE,
                                      stderr=subprocess.STDOUT, text=True)
    failed = []
    for name, process in runs.items():
        output, _ = process.communicate()
        print(f"---- {name}\n{output}", end="", flush=True)
        if process.returncode != 0:
            failed.append(name)
    print(f"{len(runs) - len(failed)} of {len(runs)} window managers passed "
          f"({time.monotonic() - began:.0f} s)" + (f"; failed: {', '.join(failed)}" if failed
                                                   else ""))
    return 1 if failed else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--ravo", required=True, help="the editor's executable")
    parser.add_argument("--out", required=True, help="folder for screenshots and work")
    parser.add_argument("--wm", choices=sorted(WINDOW_MANAGERS), help="only this one")
    parser.add_argument("-k", default="", help="run only the rows whose name has this")
    args = parser.parse_args()
    return run_one(args) if args.wm else run_side_by_side(args)


if __name__ == "__main__":
    sys.exit(main())
