#!/usr/bin/env python3
"""End-to-end cases: the real editor in Xvfb with openbox, driven with xdotool.

    run_e2e.py --ravo build/ravo --out build [-k WORD]

Screenshots for a person to look at go to OUT/e2e-shots (one per case that fails, and a
few kept on purpose), the cases' working folders to OUT/e2e-work. Exit status 1 when a
case fails."""

import argparse
import os
import shutil
import stat
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from driver import (SCREEN, START_WAIT, Display, Editor, Failure, outcome_of,  # noqa: E402
                    close_with_alt_f4, os_name, scratch_dirs, stays, wait_for)

WINDOW_SIZE = (1400, 1100)
NBSP = "\u00a0"
# Dialogs that, shown while an outcome of F5 is awaited, end the wait at once.
OTHER_DIALOGS = ("RAVO-run", "Error", "Empty content?", "run-command")


# ---- C programs that leave a file behind: proof that they were typed, built and run

def marker_program(path, also=None):
    """Writes the path it was run from (its argv[0]) to path; also=(file, text) writes
    a text, as typed in the C string, to a second file."""
    more = 'fclose(f);f=fopen("%s","w");fputs("%s",f);' % also if also else ""
    return ('#include <stdio.h>\n'
            'int main(int c,char**v){FILE*f=fopen("%s","w");'
            'fputs(v[0],f);%sputs("ran");return fclose(f);}' % (path, more))


def meeting_program(me, other):
    """Leaves me.started, waits up to 30 s for other.started, then writes me.ran with the
    path it was run from and whether it met the other."""
    return ('#include <stdio.h>\n#include <unistd.h>\n'
            'int main(int c,char**v){fclose(fopen("%s.started","w"));int n=0;'
            'while(access("%s.started",0)&&n++<300)usleep(100000);'
            'FILE*f=fopen("%s.ran","w");fprintf(f,"%%s\\n%%d",v[0],n<300);'
            'puts("%s");return fclose(f);}' % (me, other, me, os.path.basename(me)))


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


class Case:
    """What one case gets: a fresh working folder, the display, editors it starts (all
    stopped when the case ends, however it ends) and a place for screenshots."""

    def __init__(self, run, name, folder):
        self.run, self.name, self.folder = run, name, folder
        self.display = run.display
        self.editors = []

    def editor(self):
        editor = Editor(self.display, self.run.ravo, self.folder, f"editor{len(self.editors)}")
        self.editors.append(editor)
        return editor

    def path(self, name):
        return os.path.join(self.folder, name)

    def keep_shot(self, label):
        self.display.screenshot().save(os.path.join(self.run.shots, f"{label}.png"))

    def close(self):
        for editor in self.editors:
            editor.close()
        self.display.release_keys()


# ---- steps that many cases share

def start_typing(editor, text):
    """i, a click into the editor, then the text."""
    editor.press("i")
    editor.click_editor()
    editor.type_text(text)


def expect_run(case, editor, key="F5", marker=None):
    """The key compiles and runs the marker program: its file appears, "RAVO-run" is
    shown while both scratch files exist, Return closes it, and then neither is left."""
    marker = marker or case.path("marker")
    editor.press(key)
    editor.wait_window("RAVO-run", not_instead=OTHER_DIALOGS)
    ran_from = wait_for("the program's marker file", lambda: os.path.exists(marker)
                        and read_file(marker).decode())
    scratch = editor.learn_scratch_dir(ran_from)
    left = sorted(os.listdir(scratch))
    if left != ["ravo", "ravo.c"]:
        raise Failure(f"while RAVO-run is open the scratch folder holds {left}")
    editor.answer_dialog("RAVO-run", "Return", text="ran\n")
    wait_for("the scratch files to go", lambda: not os.listdir(scratch), 10)
    os.remove(marker)
    return scratch


def expect_nothing_to_compile(case, editor):
    """F5 shows the "Error" dialog and starts nothing."""
    editor.press("F5")
    editor.wait_window("Error", not_instead=OTHER_DIALOGS)
    editor.answer_dialog("Error", "Return", text="No code to compile!")
    if os.path.exists(case.path("marker")):
        raise Failure("a program ran although the editor should hold nothing to compile")


def expect_mode(editor, mode, preview_width, placeholder):
    """The mode label and the editor as a person sees them."""
    shot = editor.display.screenshot()
    shown = "preview" if editor.mode_label_width(shot) == preview_width else "insert"
    if shown != mode:
        raise Failure(f"the mode label shows {shown} mode, expected {mode}")
    if (editor.text_ink(shot) is not None) != placeholder:
        raise Failure("the placeholder is " + ("gone" if placeholder else "still shown"))


# ---- the cases

CASES = []


def case(name, rows=None):
    """Registers a case; with rows, one case per row, named after the row's first item."""
    def register(function):
        for row in rows or [None]:
            label = f"{name}: {row[0]}" if row else name
            CASES.append((label, function if row is None else
                          (lambda c, f=function, r=row: f(c, *r))))
        return function
    return register


@case("start")
def start(c):
    before = scratch_dirs()
    editor = c.editor()
    title = dict(c.display.windows(editor.process.pid))[editor.window]
    if title != "RAVO | " + os_name():
        raise Failure(f'title "{title}"')
    size = editor.geometry()[2:]
    if size != WINDOW_SIZE or c.display.is_fullscreen(editor.window):
        raise Failure(f"window {size}, full-screen {c.display.is_fullscreen(editor.window)}")
    shot = c.display.screenshot()
    shot.save(os.path.join(c.run.shots, "start.png"))
    x, _, width, _ = editor.geometry()
    labels = editor.label_boxes(shot)  # the heading, the mode label, the counter
    widths = [x1 - x0 for x0, x1, _, _ in labels]
    if not widths[0] > max(widths[1:]) or any(
            abs((x0 + x1) / 2 - (x + width / 2)) > 2 for x0, x1, _, _ in labels):
        raise Failure(f"the three labels are not stacked and centred: {labels}")
    if editor.text_ink(shot) is None:
        raise Failure("no placeholder text in the editor")
    made = [d for d in scratch_dirs() - before if private_and_empty(d)]
    if not made:
        raise Failure("no new private, empty scratch folder /tmp/ravo-*")


def private_and_empty(directory):
    """Only the owner may enter it, and it holds nothing. Another editor's directory,
    made while this one started, may be gone again already."""
    try:
        return stat.S_IMODE(os.stat(directory).st_mode) == 0o700 and not os.listdir(directory)
    except FileNotFoundError:
        return False


@case("focus: keys before a click switch modes but type nothing")
def focus(c):
    editor = c.editor()
    preview_width = editor.mode_label_width()
    editor.press("i")
    editor.type_text("abc")
    expect_mode(editor, "insert", preview_width, placeholder=False)
    c.keep_shot("insert-before-click")
    editor.click_editor()
    editor.type_text(marker_program(c.path("marker")))
    expect_run(c, editor)


# name, keys before the click, mode then, placeholder then, does typing reach the text
MODE_ROWS = [
    ("i", ["i"], "insert", False, True),
    ("i, Escape", ["i", "Escape"], "preview", False, False),
    ("i, Escape, i", ["i", "Escape", "i"], "insert", False, True),
    ("Escape", ["Escape"], "preview", True, False),
    ("Shift+i", ["shift+i"], "preview", True, False),
    ("i with Caps Lock on", ["Caps_Lock", "i", "Caps_Lock"], "preview", True, False),
]


@case("modes", MODE_ROWS)
def modes(c, _, keys, mode, placeholder, typed):
    editor = c.editor()
    preview_width = editor.mode_label_width()
    editor.press(*keys)
    expect_mode(editor, mode, preview_width, placeholder)
    editor.click_editor()
    if typed:
        editor.type_text(marker_program(c.path("marker")))
        expect_run(c, editor)
    else:
        # Without an i, which would enter insert mode from the editor too. Had it reached
        # the text, gcc would complain of a missing main.
        editor.type_text("char c;")
        expect_nothing_to_compile(c, editor)


@case("Escape makes the text read-only")
def escape_read_only(c):
    editor = c.editor()
    start_typing(editor, marker_program(c.path("marker")))
    editor.press("Escape")
    editor.type_text("junk that must not reach the program")
    editor.press("BackSpace", "Delete", "Return")
    expect_run(c, editor)


# name, keys, the question's answer (None: no question), is the text still there
CLEAR_ROWS = [
    ("Control+e, OK", ["ctrl+e"], "Return", False),
    ("Control+e, Cancel", ["ctrl+e"], "Escape", True),
    ("Control+e with Caps Lock on", ["Caps_Lock", "ctrl+e", "Caps_Lock"], None, True),
]


@case("clear", CLEAR_ROWS)
def clear(c, _, keys, answer, kept):
    editor = c.editor()
    start_typing(editor, marker_program(c.path("marker")))
    editor.press(*keys)
    if answer:
        editor.answer_dialog("Empty content?", answer,
                             text="Are you sure you want to clear the content?")
    if kept:
        expect_run(c, editor)
    else:
        expect_nothing_to_compile(c, editor)


@case("compile and run", [("F5",), ("ctrl+F5",), ("shift+F5",)])
def compile_and_run(c, key):
    editor = c.editor()
    start_typing(editor, marker_program(c.path("marker")))
    expect_run(c, editor, key)
    expect_run(c, editor, key)  # again, from scratch files that the first run removed


@case("F5 compiles the text as typed, blank ends trimmed")
def compile_as_typed(c):
    # A no-break space outside a string would stop gcc: those at the ends must go.
    words = f"café{NBSP}naïve привет 你好"
    program = marker_program(c.path("marker"), also=(c.path("words"), words))
    editor = c.editor()
    start_typing(editor, f"{NBSP}\n{program}\n{NBSP}\u3000")
    expect_run(c, editor)
    if read_file(c.path("words")) != words.encode("utf-8"):
        raise Failure(f"the program wrote {read_file(c.path('words'))!r}")


@case("Alt+F5 opens the prompt and compiles nothing")
def alt_f5(c):
    editor = c.editor()
    start_typing(editor, marker_program(c.path("marker")))
    scratch = expect_run(c, editor)  # this editor's own scratch folder, among others
    editor.press("alt+F5")
    editor.wait_window("run-command")
    c.keep_shot("prompt")
    if os.listdir(scratch) or os.path.exists(c.path("marker")):
        raise Failure(f"Alt+F5 compiled: {os.listdir(scratch)}")
    editor.answer_dialog("run-command", "Escape")
    stays("RAVO-run shown after Alt+F5", lambda: "RAVO-run" in editor.titles(), 1.0)
    expect_run(c, editor)


def prompt(editor, line):
    editor.press("alt+F5")
    editor.answer_prompt("run-command", line, prompt="Run this command: ")


@case("prompt: :wq saves the text as typed")
def prompt_save(c):
    # Two no-break spaces, Latin, Cyrillic and Chinese letters, three lines.
    text = f"int ok;\n// café{NBSP}naïve привет 你好{NBSP}\n  end"
    target = c.path("saved.c")
    editor = c.editor()
    start_typing(editor, text)
    prompt(editor, ":wq")
    editor.answer_prompt("Save File?", target, prompt="Path:")
    expect_saved(target, text.encode("utf-8"))
    if editor.process.poll() is not None or editor.titles() != ["RAVO | " + os_name()]:
        raise Failure(f"after :wq the windows are {editor.titles()}")


def expect_saved(target, expected):
    try:
        wait_for("the saved file", lambda: os.path.exists(target)
                 and read_file(target) == expected, 10)
    except Failure:
        raise Failure(f"saved {read_file(target) if os.path.exists(target) else 'nothing'}, "
                      f"expected {expected}") from None


@case("prompt: :wq after a middle-click paste saves what the window shows")
def prompt_save_after_middle_click(c):
    typed, pasted = "int typed;", f"\nint pasted; // café{NBSP}\n"
    target = c.path("saved.c")
    editor = c.editor()
    start_typing(editor, typed)
    # The primary selection, as another program's selected text holds it; xclip stays to
    # hand it out until the display ends.
    subprocess.run(["xclip", "-selection", "primary", "-i"], input=pasted.encode(),
                   env=editor.display.env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=30, check=True)
    # Below the text, so it lands at the end. The editor fetches the selection while it
    # handles the click, before the keys that follow; no key is released in it after.
    editor.click_editor(button=2)
    prompt(editor, ":wq")
    editor.answer_prompt("Save File?", target, prompt="Path:")
    expect_saved(target, (typed + pasted).encode("utf-8"))


@case("prompt: :q then Cancel keeps the window")
def prompt_quit_cancel(c):
    editor = c.editor()
    start_typing(editor, marker_program(c.path("marker")))
    prompt(editor, ":q")
    editor.answer_dialog("Confirm Exit?", "Escape", text="Do you want to exit?")
    stays("the editor ended after Cancel", lambda: editor.process.poll() is not None, 1.0)
    expect_run(c, editor)


def expect_clean_end(editor, scratch):
    status = editor.wait_exit()
    if status != 0:
        raise Failure(f"exit status {status}; standard error: {editor.stderr()[-2000:]!r}")
    wait_for("the scratch folder to go", lambda: not os.path.exists(scratch), 10)


@case("prompt: :q then OK ends with status 0")
def prompt_quit(c):
    editor = c.editor()
    start_typing(editor, marker_program(c.path("marker")))
    scratch = expect_run(c, editor)
    prompt(editor, ":q")
    editor.answer_dialog("Confirm Exit?", "Return", text="Do you want to exit?")
    expect_clean_end(editor, scratch)


# name, command (FILE stands for a file in the case's folder), what FILE then holds, the
# dialog's text: the standard output after a success, the standard error after a failure
SHELL_ROWS = [
    ("a command that succeeds", "printf made > FILE; echo out; echo err >&2", b"made", "out\n"),
    ("a command that fails", "printf made > FILE; echo out; echo err >&2; exit 3", b"made",
     "err\n"),
]


@case("prompt: shell command", SHELL_ROWS)
def prompt_shell(c, _, command, content, shown):
    editor = c.editor()
    target = c.path("from-shell")
    prompt(editor, command.replace("FILE", target))
    editor.wait_window("from Shell")
    if not os.path.exists(target) or read_file(target) != content:
        raise Failure("the command did not write its file")
    editor.answer_dialog("from Shell", "Return", text=shown)
    if editor.process.poll() is not None:
        raise Failure("the editor ended")


# The editor's text at one size after another, one click each: "smaller" and "larger"
# than the size before, "same" as before, "start" as at the start size of 16 points.
DOWN_TO_LIMIT = [("down", "smaller")] * 5 + [("down", "same")]  # 16 to 11, then no further
UP_TO_START = [("up", "larger")] * 4 + [("up", "start")]

# name, where the pointer is, modifiers, the clicks
ZOOM_ROWS = [
    ("Control+wheel over the editor", "editor", ["ctrl"], DOWN_TO_LIMIT + UP_TO_START),
    ("Control+wheel over the heading", "heading", ["ctrl"],
     [("up", "larger"), ("down", "start"), ("down", "smaller"), ("up", "start")]),
    ("wheel without Control", "editor", [], [("up", "same"), ("down", "same")]),
]


@case("zoom", ZOOM_ROWS)
def zoom(c, _, where, modifiers, clicks):
    editor = c.editor()
    start_typing(editor, "M" * 30 + "\nint zoom;")
    editor.press("Escape")  # read-only: no blinking cursor in the pictures
    click = editor.click_editor if where == "editor" else editor.click_heading
    heading = editor.label_boxes()[0]

    def text(unlike=None):
        """The text's bounding box and the editor's pixels, once they differ from unlike."""
        shot = c.display.screenshot()
        seen = (editor.text_ink(shot), shot.crop(editor.editor_box(shot)))
        return seen if seen[0] and seen != unlike else None

    def width(seen):
        return seen[0][2] - seen[0][0]

    start = previous = wait_for("the text in the editor", text)
    for number, (direction, expected) in enumerate(clicks, 1):
        click(button=4 if direction == "up" else 5, modifiers=modifiers)
        if expected == "same":
            stays(f"click {number} ({direction}) changed the text",
                  lambda: text(previous), 1.0)
            continue
        now = wait_for(f"click {number} ({direction}) to change the text",
                       lambda: text(previous), 10)
        if expected == "start" and now != start:
            raise Failure(f"click {number} did not bring back the start size")
        if expected == "smaller" and not width(now) < width(previous):
            raise Failure(f"click {number} did not make the text smaller")
        if expected == "larger" and not width(now) > width(previous):
            raise Failure(f"click {number} did not make the text larger")
        previous = now
    if editor.label_boxes()[0] != heading:
        raise Failure("the heading changed size")


@case("F11 and Control+F11 toggle full-screen")
def full_screen(c):
    editor = c.editor()
    start_typing(editor, "int full;")
    editor.press("Escape")  # read-only: no blinking cursor in the pictures
    before = editor.text_ink()
    for number, (key, full) in enumerate([("F11", True), ("F11", False),
                                          ("ctrl+F11", True), ("F11", False)]):
        editor.press(key)
        size = SCREEN if full else WINDOW_SIZE
        wait_for(f"{key} to turn full-screen {'on' if full else 'off'}",
                 lambda: c.display.is_fullscreen(editor.window) == full
                 and editor.geometry()[2:] == size, 10)
        if number == 0:
            c.keep_shot("full-screen")
    x, y, _, _ = editor.geometry()
    relative = lambda box: (box[0] - x, box[1] - y, box[2] - x, box[3] - y)
    after = wait_for("the text", editor.text_ink)
    if relative(after) != relative(before):
        raise Failure("the text looks different after full-screen on and off")


def close_button(editor, ended):
    editor.click_close_button()
    wait_for("the editor to end", ended)


def alt_f4(editor, ended):
    if not close_with_alt_f4(editor.window, ended, editor.display.env):
        raise Failure("the editor did not end after three presses of Alt+F4")


@case("the window manager's close control ends at once",
      [("title bar close button", close_button), ("Alt+F4", alt_f4)])
def wm_close(c, _, gesture):
    editor = c.editor()
    start_typing(editor, marker_program(c.path("marker")))
    scratch = expect_run(c, editor)
    editor.type_text("\n// not saved")

    def ended_without_asking():
        asked = [t for t in editor.titles() if not t.startswith("RAVO | ")]
        if asked:
            raise Failure(f"it asked: {asked}")
        return editor.process.poll() is not None

    gesture(editor, ended_without_asking)
    expect_clean_end(editor, scratch)


@case("two editors compiling at the same moment")
def two_editors(c):
    names = ["one", "two"]
    editors = []
    for me, other in (names, names[::-1]):
        editor = c.editor()
        start_typing(editor, meeting_program(c.path(me), c.path(other)))
        editors.append(editor)
    for editor in editors:  # each one's F5 while the other's program still waits
        editor.activate()
        editor.press("F5")
    folders = set()
    for editor, me in zip(editors, names):
        editor.wait_window("RAVO-run", START_WAIT)
        ran_from, met = read_file(c.path(me + ".ran")).decode().split("\n")
        if met != "1":
            raise Failure(f"program {me} ran alone")
        folders.add(editor.learn_scratch_dir(ran_from))
    if len(folders) != 2:
        raise Failure(f"both ran from {folders}")
    for editor in editors:
        editor.answer_dialog("RAVO-run", "Return")
        wait_for("the scratch files to go", lambda: not os.listdir(editor.scratch_dir), 10)


# ---- the runner

class Run:
    def __init__(self, ravo, out, window_manager=("openbox",)):
        self.ravo = os.path.abspath(ravo)
        self.shots = os.path.join(os.path.abspath(out), "e2e-shots")
        self.work = os.path.join(os.path.abspath(out), "e2e-work")
        for folder in (self.shots, self.work):
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
        self.display = Display(self.work, window_manager=window_manager)

    def run_case(self, number, name, function):
        folder = os.path.join(self.work, f"{number:02d}")
        os.makedirs(folder)
        c = Case(self, name, folder)
        began = time.monotonic()
        outcome = outcome_of(lambda: function(c), self.display,
                             os.path.join(self.shots, f"{number:02d}-failed.png"),
                             lambda: c.editors)
        c.close()
        print(f"{number:2d} {name}: {outcome} ({time.monotonic() - began:.1f} s)", flush=True)
        return outcome == "ok"


def case_arguments(doc, what="cases"):
    """The command line of a script of cases: the editor, the output folder and -k."""
    parser = argparse.ArgumentParser(description=doc.split("\n")[0])
    parser.add_argument("--ravo", required=True, help="the editor's executable")
    parser.add_argument("--out", required=True, help="folder for screenshots and work")
    parser.add_argument("-k", default="", help=f"run only the {what} whose name has this")
    return parser.parse_args()


def run_chosen(run, cases, pattern, what="cases"):
    """Runs the cases whose name holds pattern, closes the display and sums them up;
    the exit status is 1 when one failed."""
    try:
        chosen = [(n, name, f) for n, (name, f) in enumerate(cases, 1) if pattern in name]
        failed = [name for n, name, f in chosen if not run.run_case(n, name, f)]
    finally:
        run.display.close()
    print(f"{len(chosen) - len(failed)} of {len(chosen)} {what} passed")
    for name in failed:
        print(f"failed: {name}")
    return 1 if failed else 0


def rows_main(doc, folder, rows):
    """The main of a script of rows: its screenshots and work in OUT/folder."""
    args = case_arguments(doc, "rows")
    run = Run(args.ravo, os.path.join(os.path.abspath(args.out), folder))
    return run_chosen(run, list(rows), args.k, "rows")


def main():
    args = case_arguments(__doc__)
    run = Run(args.ravo, args.out)
    print(f"Xvfb on :{run.display.number}; screenshots in {run.shots}", flush=True)
    return run_chosen(run, CASES, args.k)


if __name__ == "__main__":
    sys.exit(main())
