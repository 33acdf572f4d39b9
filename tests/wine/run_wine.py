#!/usr/bin/env python3
"""The Windows editor under Wine in Xvfb with openbox, driven with xdotool as a person
would, compiling with TinyCC (a Windows C compiler named gcc.exe) found on Wine's search
path, and with the GCC laid out beside ravo.exe (gcc/bin) where it writes ravo.exe. With
--downloads, also the installer and the zip in that folder (bundled_rows.py), and the
installer run by users whose names have letters outside ASCII (user_name_rows.py).

    run_wine.py --ravo build-windows/ravo/ravo.exe --out build-windows [--tcc FOLDER]
                [--downloads FOLDER] [-k WORD]

One Wine prefix, booted once, in OUT/wine-rows/prefix, and one per such user beside it,
booted side by side on the first of their rows; the rows share one editor and start a new
one only where a row needs it or the row before failed. Screenshots of failed rows
go to OUT/wine-rows/shots. The last line says how many rows passed and failed; exit
status 1 when one failed."""

import argparse
import os
import shutil
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from wine_driver import (Failure, Wine, WineEditor, login_name,  # noqa: E402
                         windows_path)
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from driver import DARK, Display, outcome_of, wait_for  # noqa: E402
from output_look import (check_caret, check_output_dialog, drawn, sample_program,  # noqa: E402
                         sample_text)
from output_cells import SHARED_ROWS, dialog_of  # noqa: E402

TITLE = "RAVO | Windows"
HEADING = "RAVO 0.1.0723 | Windows"
# Dialogs that, shown while an outcome of F5 is awaited, end the wait at once.
OTHER_DIALOGS = ("RAVO-run", "Error", "Empty content?", "run-command", "from Shell")
SOURCE = f"C:/Users/{login_name()}/AppData/Local/tmp/ravo.c"  # the scratch source file
COMPILE_WAIT = 60.0  # TinyCC and the program under Wine, on a loaded machine

# Programs the rows compile. Windows turns each line feed of the output into CR LF.
TWO_LINES = 'int puts(const char*);int main(void){puts("first line");puts("second");return 0;}'
TWO_LINES_SHOWN = "first line\nsecond\n"
NO_SEMICOLON = "int main(void){return 0}"
ENDLESS = "int main(void){for(;;);}"
# Runs well past the Running window's one-second delay, then prints.
SLEEPER = ('#include <stdio.h>\n#include <windows.h>\n'
           'int main(void){Sleep(2500);puts("slept");return 0;}')
README = os.path.join(HERE, "..", "..", "README.md")


def readme_recipe(name):
    """One block of the README's section on programs that read input: the indented lines
    after the marker "<!-- input recipe: NAME -->", so the row runs exactly what a reader
    is told to type."""
    with open(README, encoding="utf-8") as readme:
        lines = readme.read().split("\n")
    marker = f"<!-- input recipe: {name} -->"
    if marker not in lines:
        raise Failure(f"the README has no {marker}")
    at = lines.index(marker) + 1
    while at < len(lines) and not lines[at]:
        at += 1
    block = []
    while at < len(lines) and lines[at].startswith("    "):
        block.append(lines[at][4:])
        at += 1
    return "\n".join(block)


class Session:
    """What the rows share: the display, the Wine prefix, the compilers' folders and the
    editor of the moment, started again where a row needs it."""

    def __init__(self, args):
        self.ravo = os.path.abspath(args.ravo)
        self.folder = os.path.join(os.path.abspath(args.out), "wine-rows")
        self.work = os.path.join(self.folder, "work")
        self.shots = os.path.join(self.folder, "shots")
        for folder in (self.work, self.shots):
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
        # A program in a folder with a blank in its name, as one in "Program Files".
        self.program_with_blank = os.path.join(self.work, "Program Files", "helper.exe")
        os.makedirs(os.path.dirname(self.program_with_blank))
        shutil.copy(args.child_helper, self.program_with_blank)
        # name: the folders first on the search path, the environment beside Wine's
        self.compilers = {"TinyCC": ([args.tcc], {}),
                          "adds .exe": self.compiler_adding_exe(args)}
        self.binaries = {}  # name: another ravo.exe than --ravo for that name's editor
        self.wines = {}  # name: another Wine than the rows' own for that name's editor
        self.other_wines = {}  # tag: the Wines of wine_of_user
        self.tcc = args.tcc
        self.downloads = args.downloads
        self.editor = None
        self.started = 0
        self.display = Display(self.work)
        try:
            self.wine = Wine(self.display, self.folder)
        except BaseException:
            self.display.close()
            raise
        self.current = self.wine  # the Wine of the editor of the moment

    def compiler_adding_exe(self, args):
        """MinGW-w64 gcc adds ".exe" to the name after -o: the GCC beside ravo.exe where
        it is, else the tests' stand-in as gcc.exe first on the path, which runs TinyCC
        with "-o <tmp_v>.exe"."""
        gcc = os.path.join(os.path.dirname(self.ravo), "gcc", "bin")
        self.gcc = os.path.isfile(os.path.join(gcc, "gcc.exe"))
        if self.gcc:
            return ([gcc], {})
        adding_exe = os.path.join(self.folder, "gcc-adding-exe")
        os.makedirs(adding_exe, exist_ok=True)
        shutil.copy(args.gcc_adding_exe, os.path.join(adding_exe, "gcc.exe"))
        return ([adding_exe, args.tcc],
                {"RAVO_REAL_GCC": windows_path(os.path.join(args.tcc, "gcc.exe"))})

    def scratch(self):
        """The Unix folder behind C:/Users/<login name>/AppData/Local/tmp, in the Wine
        of the editor of the moment."""
        return os.path.join(self.current.user_folder(), "AppData", "Local", "tmp")

    def wine_of_user(self, user, lang, tag):
        """A Wine prefix whose Windows user is named user, under the locale lang; booted
        once, on the first row that asks for it."""
        if tag not in self.other_wines:
            self.other_wines[tag] = Wine(self.display, self.folder, user, lang, tag)
        return self.other_wines[tag]

    def use(self, compiler):
        """The editor for a row: the one there is, unless it has another compiler or has
        ended; the runner drops it where a row wants a fresh one or one failed."""
        if self.editor and (self.editor.compiler != compiler
                            or self.editor.process.poll() is not None):
            self.drop_editor()
        if not self.editor:
            self.started += 1
            binary = self.binaries.get(compiler, self.ravo)
            self.current = self.wines.get(compiler, self.wine)
            self.editor = WineEditor(self.display, self.current, binary, self.work,
                                     f"editor{self.started}", *self.compilers[compiler])
            self.editor.compiler = compiler
            self.editor.activate()
        os.makedirs(self.scratch(), exist_ok=True)
        return self.editor

    def drop_editor(self):
        if self.editor:
            self.editor.close()
            self.editor = None

    def close(self):
        self.drop_editor()
        for wine in self.other_wines.values():
            wine.close()
        self.wine.close()
        self.display.close()


# ---- steps that rows share

def set_text(editor, text):
    """Insert mode, a click into the editor, its text replaced by text."""
    editor.press("Escape", "i")
    editor.click_editor()
    editor.press("ctrl+a", "BackSpace")
    editor.type_text(text)


def scratch_files(s):
    return sorted(os.listdir(s.scratch())) if os.path.isdir(s.scratch()) else []


def expect_outcome(s, editor, title, text, files, key="F5"):
    """The key compiles: the dialog shows the text while the scratch folder holds files;
    Return closes it and then both files are gone."""
    editor.press(key)
    editor.wait_window(title, COMPILE_WAIT, not_instead=OTHER_DIALOGS)
    if scratch_files(s) != files:
        raise Failure(f'while "{title}" is open the scratch folder holds {scratch_files(s)}')
    editor.answer_dialog(title, "Return", text=text)
    wait_for("the scratch files to go", lambda: not scratch_files(s), 10)


def expect_nothing_to_compile(s, editor):
    expect_outcome(s, editor, "Error", "No code to compile!", [])


def expect_alive(editor):
    if editor.process.poll() is not None:
        raise Failure(f"the editor ended with status {editor.process.returncode}")
    if editor.titles() != [TITLE]:
        raise Failure(f"windows left open: {editor.titles()}")


# ---- the rows

def key_leaves_preview(s, keys):
    """Keys that must not enter insert mode: the text typed after them goes nowhere, so
    F5 finds only the placeholder. Had they switched modes, TinyCC would complain of the
    missing main."""
    editor = s.use("TinyCC")
    editor.press(*keys)
    editor.click_editor()
    editor.type_text("char c;")  # no i, which would enter insert mode from the editor
    expect_nothing_to_compile(s, editor)


def keys_ask_nothing(s, keys):
    """Keys bound to nothing: F5 after them meets the placeholder, and no other dialog
    shows first."""
    editor = s.use("TinyCC")
    editor.press(*keys)
    expect_nothing_to_compile(s, editor)


def control_e_asks(s):
    editor = s.use("TinyCC")
    editor.press("ctrl+e")
    editor.answer_dialog("Empty content?", "Escape",
                         text="Are you sure you want to clear the content?")
    expect_alive(editor)


def titles(s):
    editor = s.use("TinyCC")
    title = dict(s.display.windows(editor.process.pid))[editor.window]
    if title != TITLE:
        raise Failure(f'the window title is "{title}"')
    heading_shows(s, editor, HEADING)


def heading_shows(s, editor, text):
    """The heading looks exactly as the text does, typed into the editor at the
    heading's 18 points: the same family, zoomed from 16 by two steps."""
    x0, x1, top, bottom = editor.label_boxes()[0]
    shot = s.display.screenshot()
    heading = shot.ink((x0, top, x1 - x0 + 1, bottom - top + 1))
    set_text(editor, text)
    for _ in range(2):
        editor.click_editor(button=4, modifiers=["ctrl"])
    editor.press("Escape")  # read-only: no blinking cursor in the picture
    typed = wait_for("the typed text at 18 points", lambda: ink_shape(
        s.display.screenshot(), editor.text_ink()) if editor.text_ink() else None)
    if ink_shape(shot, heading) != typed:
        shot.save(os.path.join(s.shots, "heading.png"))
        raise Failure(f"the heading does not look like {text!r} (picture: heading.png)")
    for _ in range(2):
        editor.click_editor(button=5, modifiers=["ctrl"])


def ink_shape(shot, box):
    """Which pixels of the box are ink, row by row, relative to its corner."""
    x0, y0, x1, y1 = box
    return [shot.row(y, x0, x1 + 1)[0::3].translate(DARK) for y in range(y0, y1 + 1)]


def alt_f5_compiles_nothing(s):
    editor = s.use("TinyCC")
    set_text(editor, TWO_LINES)
    # Twice: a compile after the first prompt closed would show its dialog before the
    # second prompt.
    for _ in range(2):
        editor.press("alt+F5")
        editor.wait_window("run-command", not_instead=OTHER_DIALOGS)
        if scratch_files(s):
            raise Failure(f"Alt+F5 compiled: the scratch folder holds {scratch_files(s)}")
        editor.answer_dialog("run-command", "Escape")
    expect_alive(editor)


def runs(s, compiler, files):
    editor = s.use(compiler)
    set_text(editor, TWO_LINES)
    expect_outcome(s, editor, "RAVO-run", TWO_LINES_SHOWN, files)
    expect_alive(editor)


def compile_error(s, compiler):
    editor = s.use(compiler)
    set_text(editor, NO_SEMICOLON)
    # Both compilers name the source as the editor gave it.
    from bundled_rows import GCC_SAYS, TCC_SAYS
    says = GCC_SAYS if compiler == "adds .exe" and s.gcc else TCC_SAYS
    expect_outcome(s, editor, "Error", says, ["ravo.c"])
    expect_alive(editor)


def stop_endless_loop(s):
    editor = s.use("TinyCC")
    set_text(editor, ENDLESS)
    editor.press("F5")
    running = editor.wait_window("Running", COMPILE_WAIT, not_instead=OTHER_DIALOGS)
    program = "\\AppData\\Local\\tmp\\ravo"
    wait_for("the program to run", lambda: s.wine.processes(program))
    x, y, w, h = s.display.geometry(running)
    s.display.click_at(x + w - 40, y + h - 22)  # the Stop button at the bottom right
    editor.wait_window("Error", COMPILE_WAIT, not_instead=OTHER_DIALOGS)
    left = s.wine.processes(program)
    if left:
        raise Failure(f"after Stop the program still runs: {left}")
    editor.answer_dialog("Error", "Return", text="Error info:\n")
    wait_for("the scratch files to go", lambda: not scratch_files(s), 10)
    expect_alive(editor)


def long_runs_hand_over(s):
    """Twice a run that brings up "Running": then "RAVO-run" has the keyboard by itself
    (no activating it from outside), "Running" is gone, and Return closes the dialog."""
    editor = s.use("TinyCC")
    set_text(editor, SLEEPER)
    for _ in range(2):
        editor.press("F5")
        editor.wait_window("Running", COMPILE_WAIT, not_instead=OTHER_DIALOGS)
        others = tuple(title for title in OTHER_DIALOGS if title != "RAVO-run")
        dialog = editor.wait_window("RAVO-run", COMPILE_WAIT, not_instead=others)
        wait_for('"RAVO-run" to have the keyboard',
                 lambda: s.display.active_window() == dialog, 10)
        wait_for('"Running" to go', lambda: "Running" not in editor.titles(), 10)
        editor.press("Return")
        wait_for('"RAVO-run" to close on Return, typed with no activating',
                 lambda: "RAVO-run" not in editor.titles(), 10)
    expect_alive(editor)


def scratch_folder_missing(s):
    editor = s.use("TinyCC")
    set_text(editor, TWO_LINES)
    os.rmdir(s.scratch())
    # Keys are handled in order: the prompt comes up once F5 is done, and no dialog of
    # F5's may come first.
    editor.press("F5", "alt+F5")
    editor.wait_window("run-command", COMPILE_WAIT, not_instead=OTHER_DIALOGS)
    editor.answer_dialog("run-command", "Escape")
    expect_alive(editor)
    if SOURCE.encode() not in editor.stderr():
        raise Failure(f"no report of the failed write on standard error: {editor.stderr()!r}")
    os.makedirs(s.scratch())
    expect_outcome(s, editor, "RAVO-run", TWO_LINES_SHOWN, ["ravo", "ravo.c"])


def shell_echo(s):
    editor = s.use("TinyCC")
    editor.press("alt+F5")
    editor.answer_prompt("run-command", "echo hi")
    editor.wait_window("from Shell", COMPILE_WAIT)
    editor.answer_dialog("from Shell", "Return", text="hi\n")
    expect_alive(editor)


def shell_quoted_path(s):
    """A line that starts with a quoted path and holds four quotes reaches cmd.exe whole:
    the program runs and gets its arguments."""
    editor = s.use("TinyCC")
    editor.press("alt+F5")
    line = f'"{windows_path(s.program_with_blank)}" args "a & b" "--format=%h %s"'
    editor.answer_prompt("run-command", line)
    editor.wait_window("from Shell", COMPILE_WAIT)
    editor.answer_dialog("from Shell", "Return", text="[a & b][--format=%h %s]")
    expect_alive(editor)


def save_crlf(s):
    editor = s.use("TinyCC")
    text = "int a;\n// café 你好\nint b;"
    target = os.path.join(s.work, "saved.c")
    set_text(editor, text)
    editor.press("alt+F5")
    editor.answer_prompt("run-command", ":wq")
    editor.answer_prompt("Save File?", windows_path(target))
    expected = text.replace("\n", "\r\n").encode("utf-8")
    read = lambda: open(target, "rb").read() if os.path.exists(target) else None
    try:
        wait_for("the saved file", lambda: read() == expected, 10)
    except Failure:
        raise Failure(f"saved {read()!r}, expected {expected!r}") from None
    expect_alive(editor)


def input_recipe(s):
    """The README's lines for a program that reads input, on Windows: the program saved
    with :wq as prog.c, then the one cmd line that compiles it (the GCC beside ravo.exe
    writes prog.exe) and pipes it "3 4"; "from Shell" shows the sum."""
    program, line = readme_recipe("program"), readme_recipe("windows")
    if "scanf" not in program or not line or "\n" in line:
        raise Failure(f"the README's recipe is not a program and one line: {line!r}")
    editor = s.use("adds .exe")
    for name in ("prog.c", "prog", "prog.exe"):
        if os.path.exists(os.path.join(s.work, name)):
            os.remove(os.path.join(s.work, name))
    set_text(editor, program)
    editor.press("alt+F5")
    editor.answer_prompt("run-command", ":wq")
    editor.answer_prompt("Save File?", "prog.c")
    saved = os.path.join(s.work, "prog.c")
    expected = program.replace("\n", "\r\n").encode("utf-8")
    wait_for("prog.c saved in the working folder",
             lambda: os.path.exists(saved) and open(saved, "rb").read() == expected, 10)
    editor.press("alt+F5")
    editor.answer_prompt("run-command", line)
    editor.wait_window("from Shell", COMPILE_WAIT, not_instead=OTHER_DIALOGS)
    editor.answer_dialog("from Shell", "Return", text="7\n")
    if not os.path.isfile(os.path.join(s.work, "prog.exe")):
        raise Failure(f"the compiler wrote no prog.exe: {sorted(os.listdir(s.work))}")
    expect_alive(editor)


def output_as_in_a_terminal(s, title, long):
    """F5 on a program that prints the sample, on standard output with status 0 for
    "RAVO-run", on standard error with status 1 for "Error": the bars stand in one
    column, a drag and Control+C copy the sample, Control+A and Control+C everything."""
    editor = s.use("TinyCC")
    failing = title == "Error"
    set_text(editor, sample_program("stderr" if failing else "stdout", int(failing), long))
    editor.press("F5")
    editor.wait_window(title, COMPILE_WAIT, not_instead=OTHER_DIALOGS)
    text = ("Error info:\n" if failing else "") + sample_text(long)
    check_output_dialog(editor, title, text, int(failing), output_shot(s, title, long))
    wait_for("the scratch files to go", lambda: not scratch_files(s), 10)
    expect_alive(editor)


def shell_output_as_in_a_terminal(s, failing, long):
    """cmd's type of a file that holds the sample, to standard output, or to standard
    error with status 1: "from Shell" shows it as in a terminal."""
    with open(os.path.join(s.work, "sample.txt"), "w", encoding="utf-8", newline="") as f:
        f.write(sample_text(long))
    editor = s.use("TinyCC")
    editor.press("alt+F5")
    editor.answer_prompt("run-command", "type sample.txt 1>&2 & exit 1" if failing
                         else "type sample.txt")
    editor.wait_window("from Shell", COMPILE_WAIT, not_instead=OTHER_DIALOGS)
    check_output_dialog(editor, "from Shell", sample_text(long), 0,
                        output_shot(s, "from Shell failing" if failing else "from Shell", long))
    expect_alive(editor)


def gcc_caret(s):
    """The GCC beside ravo.exe (else the stand-in, whose TinyCC draws no caret): its
    caret and fix-it stand under the place they mark."""
    if not s.gcc:
        raise Failure("no GCC beside ravo.exe, whose caret this row reads")
    editor = s.use("adds .exe")
    set_text(editor, NO_SEMICOLON)
    editor.press("F5")
    wid = editor.wait_window("Error", COMPILE_WAIT, not_instead=OTHER_DIALOGS)
    shot = wait_for('"Error" drawn', lambda: drawn(s.display, wid))
    shot.save(os.path.join(s.shots, "gcc-caret.png"))
    check_caret(shot)
    editor.answer_dialog("Error", "Return")
    wait_for("the scratch files to go", lambda: not scratch_files(s), 10)
    expect_alive(editor)


# Prints shown.txt byte for byte, to standard error with status 1 when given "err": cmd's
# own type stops at a NUL under Wine.
SHOW_PROGRAM = ('#include <stdio.h>\nint main(int argc,char**argv){FILE*f=fopen("shown.txt","rb");'
                'FILE*o=argc>1?stderr:stdout;int c;while((c=getc(f))!=EOF)putc(c,o);'
                'return argc>1;}\n')


class WineShows:
    """The Windows side of output_cells.Shows: a program TinyCC compiled once prints the
    text, the GCC beside ravo.exe compiles; no screen reader reads along."""
    screen_reader = False

    def __init__(self, s):
        self.s = s

    def shell(self, editor, line):
        editor.press("alt+F5")
        editor.answer_prompt("run-command", line)
        editor.wait_window("from Shell", COMPILE_WAIT, not_instead=OTHER_DIALOGS)

    def text(self, text, failing=False):
        with open(os.path.join(self.s.work, "shown.txt"), "w", encoding="utf-8", newline="") as f:
            f.write(text)
        editor = self.s.use("TinyCC")
        if not os.path.exists(os.path.join(self.s.work, "show.exe")):
            with open(os.path.join(self.s.work, "show.c"), "w") as f:
                f.write(SHOW_PROGRAM)
            self.shell(editor, "gcc show.c -o show.exe")
            editor.answer_dialog("from Shell", "Return")
        self.shell(editor, "show.exe err" if failing else "show.exe")
        return dialog_of(editor, "from Shell")

    def compile_error(self, program):
        if not self.s.gcc:
            raise Failure("no GCC beside ravo.exe, whose caret this row reads")
        editor = self.s.use("adds .exe")
        set_text(editor, program)
        editor.press("F5")
        editor.wait_window("Error", COMPILE_WAIT, not_instead=OTHER_DIALOGS)
        return dialog_of(editor, "Error")

    def save(self, shot, name):
        shot.save(os.path.join(self.s.shots, f"{name}.png"))


def cells_row(s, row):
    row(WineShows(s))
    expect_alive(s.editor)


def output_shot(s, title, long):
    return os.path.join(s.shots, f"{title.replace(' ', '-')}-{'long' if long else 'short'}.png")


def terminal_rows():
    for long in (False, True):
        size = "long" if long else "short"
        yield (f'"RAVO-run" as in a terminal, {size}', output_as_in_a_terminal,
               ("RAVO-run", long), False)
        yield (f'"Error" of a program as in a terminal, {size}', output_as_in_a_terminal,
               ("Error", long), False)
        yield (f'"from Shell" as in a terminal, {size}', shell_output_as_in_a_terminal,
               (False, long), False)
        yield (f'"from Shell" of a failing command as in a terminal, {size}',
               shell_output_as_in_a_terminal, (True, long), False)
    yield ("gcc's caret and fix-it under the place they mark", gcc_caret, (), False)
    for name, row in SHARED_ROWS:
        yield (name, cells_row, (row,), False)


# name, check, its arguments, whether it needs an editor just started
ROWS = [
    ("Shift+i does not enter insert mode", key_leaves_preview, (["shift+i"],), True),
    ("i with Caps Lock on does not enter insert mode", key_leaves_preview,
     (["Caps_Lock", "i", "Caps_Lock"],), False),
    ("Control+e with Caps Lock on asks nothing", keys_ask_nothing,
     (["Caps_Lock", "ctrl+e", "Caps_Lock"],), False),
    ('Control+e asks "Empty content?"', control_e_asks, (), False),
    (f'titles "{TITLE}" and "{HEADING}"', titles, (), False),
    ("Alt+F5 opens the prompt and compiles nothing", alt_f5_compiles_nothing, (), False),
    ('F5 shows "RAVO-run"; TinyCC writes ravo, gone after the run', runs,
     ("TinyCC", ["ravo", "ravo.c"]), False),
    ('a compile error shows "Error" with TinyCC\'s message', compile_error, ("TinyCC",),
     False),
    ("Stop ends an endless loop", stop_endless_loop, (), False),
    ('a long run\'s "RAVO-run" takes the keyboard from "Running", twice', long_runs_hand_over,
     (), False),
    ("no scratch folder: F5 shows nothing, the editor goes on", scratch_folder_missing,
     (), False),
    ('Alt+F5 "echo hi" shows "from Shell"', shell_echo, (), False),
    ("Alt+F5 runs a line that starts with a quoted path, as typed", shell_quoted_path, (),
     False),
    (":wq writes CRLF", save_crlf, (), False),
    ('a compiler that adds ".exe": ravo.exe runs and goes', runs,
     ("adds .exe", ["ravo.c", "ravo.exe"]), False),
    ('a compiler that adds ".exe": its compile error shows', compile_error, ("adds .exe",),
     False),
    ("the README's input recipe: :wq prog.c, then gcc and echo 3 4 | prog", input_recipe,
     (), False),
    *terminal_rows(),
]


def run_row(s, number, name, check, arguments, fresh):
    began = time.monotonic()
    if fresh:
        s.drop_editor()
    outcome = outcome_of(lambda: check(s, *arguments), s.display,
                         os.path.join(s.shots, f"{number:02d}-failed.png"),
                         lambda: [s.editor] if s.editor else [])
    if outcome != "ok":
        s.drop_editor()  # in doubt: the next row starts a new one, with no scratch files
        shutil.rmtree(s.scratch(), ignore_errors=True)
    s.display.release_keys()
    print(f"{number:2d} {name}: {outcome} ({time.monotonic() - began:.1f} s)", flush=True)
    return outcome == "ok"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--ravo", required=True, help="the Windows editor, ravo.exe")
    parser.add_argument("--out", required=True, help="folder for the prefix and the work")
    parser.add_argument("--tcc", default=os.environ.get("RAVO_TCC_WINDOWS", os.path.join(
        HERE, "..", "..", "..", "shared", "tcc-windows")),
        help="the folder of TinyCC's gcc.exe (RAVO_TCC_WINDOWS, else ../shared/tcc-windows)")
    parser.add_argument("--gcc-adding-exe", help="the Windows test program that stands in "
                        "for MinGW-w64 gcc (else gcc_adding_exe.exe in ravo-tests/ beside "
                        "the editor's folder)")
    parser.add_argument("--child-helper", help="the Windows test program that prints its "
                        "arguments (else child_helper.exe in ravo-tests/ beside the "
                        "editor's folder)")
    parser.add_argument("--downloads", help="the folder of ravo-<version>-setup.exe and "
                        "ravo-<version>-windows.zip, whose rows run too")
    parser.add_argument("-k", default="", help="run only the rows whose name has this")
    args = parser.parse_args()
    args.tcc = os.path.abspath(args.tcc)
    args.gcc_adding_exe = os.path.abspath(args.gcc_adding_exe or os.path.join(
        os.path.dirname(args.ravo), "..", "ravo-tests", "gcc_adding_exe.exe"))
    args.child_helper = os.path.abspath(args.child_helper or os.path.join(
        os.path.dirname(args.ravo), "..", "ravo-tests", "child_helper.exe"))
    began = time.monotonic()
    s = Session(args)
    print(f"Xvfb on :{s.display.number}; Wine prefix booted in "
          f"{time.monotonic() - began:.0f} s", flush=True)
    try:
        rows = ROWS
        if args.downloads:
            import bundled_rows
            import user_name_rows
            rows = ROWS + bundled_rows.ROWS + user_name_rows.ROWS
        chosen = [(n, row) for n, row in enumerate(rows, 1) if args.k in row[0]]
        passed = sum(run_row(s, n, *row) for n, row in chosen)
    finally:
        s.close()
    print(f"{passed} passed, {len(chosen) - passed} failed")
    return 0 if passed == len(chosen) else 1


if __name__ == "__main__":
    sys.exit(main())
