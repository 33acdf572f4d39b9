#!/usr/bin/env python3
"""The real editor where desktop users start it and however it ends: in Xvfb with
openbox, started by launchers that set a locale or leave signals ignored or blocked,
then ended by signals or by the loss of its display.

    environment.py --ravo build/ravo --out build [-k WORD]

The rows run as the cases of run_e2e.py do, with their screenshots and working
folders in OUT/environment; ends through the window (its close control, ":q") are
cases there. The locales are made here with localedef, into OUT/environment/locales.
Dialog texts are read through the accessibility interface. Exit status 1 when a row fails."""

import os
import shutil
import signal
import stat
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from driver import (Display, Editor, Failure, editor_text, kill_program,  # noqa: E402
                    looping_program, program_processes, scratch_dirs, stays, stop,
                    wait_for)
from run_e2e import Run, case_arguments, run_chosen  # noqa: E402

# The locales the rows run in, as localedef makes them: name, source, codeset.
LOCALES = [("en_US.UTF-8", "en_US", "UTF-8"),
           ("en_US.ISO-8859-15", "en_US", "ISO-8859-15"),
           ("ru_RU.KOI8-R", "ru_RU", "KOI8-R"),
           ("ja_JP.EUC-JP", "ja_JP", "EUC-JP"),
           ("zh_CN.GBK", "zh_CN", "GBK")]

NOT_TEXT = None  # a row's expected text when the bytes are not text in the locale

# A launcher as a desktop or a script may be: it sets the locale, leaves signals ignored
# or blocked, and becomes the editor. Python ignores SIGPIPE and SIGXFSZ itself; a
# launcher leaves them so only where a row says.
LAUNCHER = """import os, signal, sys
for sig in (signal.SIGPIPE, signal.SIGXFSZ):
    signal.signal(sig, signal.SIG_DFL)
for sig in {ignored}:
    signal.signal(sig, signal.SIG_IGN)
signal.pthread_sigmask(signal.SIG_BLOCK, {blocked})
for fd, what in {extra_fds}:
    end = os.pipe()[1] if what == "pipe" else os.open(sys.argv[0], os.O_RDONLY)
    os.dup2(end, fd)  # inheritable, as a launcher's own descriptors may be
os.environ.update({env})
os.execv({ravo!r}, [{ravo!r}])
"""

PRINT_ARGV0 = '#include <stdio.h>\nint main(int c,char**v){puts(v[0]);return 0;}'


def make_locales(locpath):
    shutil.rmtree(locpath, ignore_errors=True)
    os.makedirs(locpath)
    for name, source, codeset in LOCALES:
        made = subprocess.run(["localedef", "-i", source, "-f", codeset,
                               os.path.join(locpath, name)], capture_output=True)
        env = dict(os.environ, LOCPATH=locpath, LC_ALL=name)
        charmap = subprocess.run(["locale", "charmap"], env=env, capture_output=True,
                                 text=True).stdout.strip()
        if charmap != codeset:
            raise Failure(f"localedef made no {name} ({made.stderr.decode()[-300:]})")


def write_launcher(c, name, ignored=(), blocked=(), locale=None, env=None, extra_fds=()):
    """A launcher that leaves these signals ignored and blocked, sets the locale (C.UTF-8
    when none) and the variables in env, leaves open the descriptors in extra_fds
    ((number, "pipe" or "file"), ...; the file is the launcher), and becomes the case's editor."""
    env = dict(env or {}, LANG=locale or "C.UTF-8", LC_ALL=locale or "C.UTF-8")
    if locale:
        env["LOCPATH"] = c.run.locpath
    as_list = lambda sigs: "[" + ", ".join(f"signal.{s.name}" for s in sigs) + "]"
    launcher = c.path(f"launch-{name}")
    with open(launcher, "w") as f:
        f.write(f"#!{sys.executable}\n" + LAUNCHER.format(
            ignored=as_list(ignored), blocked=as_list(blocked), env=env, ravo=c.run.ravo,
            extra_fds=list(extra_fds)))
    os.chmod(launcher, 0o755)
    return launcher


def launch(c, ignored=(), blocked=(), locale=None, display=None, extra_fds=()):
    """The case's editor, started by a launcher that leaves these signals ignored and
    blocked, sets the locale (C.UTF-8 when none) and leaves extra_fds open."""
    name = f"editor{len(c.editors)}"
    launcher = write_launcher(c, name, ignored, blocked, locale, extra_fds=extra_fds)
    editor = Editor(display or c.display, launcher, c.folder, name)
    c.editors.append(editor)
    return editor


# ---- what a person does and sees

def dialog_text(editor, title):
    """The text of the editor's message box with this title."""
    editor.wait_window(title)
    return editor.dialog_text(title)


def paste_line(editor, title, line):
    """Puts a line into a line query through the clipboard, then presses Return."""
    editor.focus_dialog(title)
    # xclip stays to serve the clipboard, until the X server ends: nothing must wait for it.
    subprocess.run(["xclip", "-selection", "clipboard"], input=line.encode(),
                   env=editor.display.env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True, timeout=30)
    editor.press("ctrl+v")
    editor.answer_dialog(title, "Return")


def type_program(editor, program):
    """Types it into the editor; no key may have been lost on the way."""
    editor.press("i")
    editor.click_editor()
    editor.type_text(program)
    try:
        wait_for("the typed program in the editor", lambda: editor_text(editor.process.pid) == program,
                 10)
    except Failure:
        raise Failure(f"the editor holds {editor_text(editor.process.pid)!r}") from None


def expect_dialog(editor, title, text):
    """The dialog comes, with exactly this text; Return closes it."""
    editor.wait_window(title, not_instead=("RAVO-run", "Error", "from Shell"))
    shown = dialog_text(editor, title)
    if shown != text:
        raise Failure(f'"{title}" shows {shown!r}, expected {text!r}')
    editor.answer_dialog(title, "Return")


def expect_output(editor, title, what, text):
    """The dialog with exactly this text; or, for bytes that are not text, no dialog
    and one line on standard error that says so of what wrote them."""
    if text is not NOT_TEXT:
        expect_dialog(editor, title, text)
        return
    line = f"the output of {what} is not text".encode()
    wait_for("the report on standard error", lambda: line in editor.stderr())
    stays("a dialog showed", lambda: len(editor.titles()) > 1, 1.0)


# ---- Locale: locale, what a shell command prints (printf's escapes), the text shown

def shell_output_row(c, locale, printed, text):
    editor = launch(c, locale=locale)
    editor.press("alt+F5")
    editor.focus_dialog("run-command")
    editor.type_text(f"printf '{printed}'")
    editor.answer_dialog("run-command", "Return")
    expect_output(editor, "from Shell", "the shell", text)


def program_output_row(c, locale, printed, text):
    """The same through F5: a C program prints the bytes."""
    editor = launch(c, locale=locale)
    type_program(editor, '#include <stdio.h>\nint main(void){fputs("%s",stdout);return 0;}'
                 % printed)
    editor.press("F5")
    expect_output(editor, "RAVO-run", "the program", text)


def command_line_row(c, locale, command, text):
    """A command line with characters the keyboard lacks, pasted as a person would."""
    editor = launch(c, locale=locale)
    editor.press("alt+F5")
    paste_line(editor, "run-command", command)
    expect_dialog(editor, "from Shell", text)


LOCALE_ROWS = [
    ("UTF-8, valid", shell_output_row, "en_US.UTF-8", r"caf\303\251 \342\202\254", "café €"),
    ("UTF-8, invalid", shell_output_row, "en_US.UTF-8", r"caf\351", NOT_TEXT),
    ("ISO-8859-15", shell_output_row, "en_US.ISO-8859-15", r"caf\351 \244", "café €"),
    ("ISO-8859-15, F5", program_output_row, "en_US.ISO-8859-15", r"caf\351 latin\n",
     "café latin\n"),
    ("ISO-8859-15, command line", command_line_row, "en_US.ISO-8859-15",
     "printf %s café | od -An -tx1", " 63 61 66 e9\n"),
    ("KOI8-R", shell_output_row, "ru_RU.KOI8-R", r"\360\322\311\327\305\324", "Привет"),
    ("EUC-JP, unfinished character", shell_output_row, "ja_JP.EUC-JP", r"\244\242\244",
     NOT_TEXT),
    # In a locale that is not UTF-8, Qt 6.5 and later switch the editor's own process to
    # C.UTF-8 (Debian 13's Qt says so on standard error), while the shell and the program
    # still write in the user's GBK. 81 40 is "丂", whose trail byte is ASCII's "@".
    ("GBK", shell_output_row, "zh_CN.GBK", r"\201@\326\320\316\304", "丂中文"),
    ("GBK, F5", program_output_row, "zh_CN.GBK", r"\326\320\316\304\n", "中文\n"),
    ("C locale, UTF-8", shell_output_row, "C", r"caf\303\251", "café"),
    ("C locale, invalid UTF-8", shell_output_row, "C", r"caf\351", NOT_TEXT),
]


# ---- Inherited state: what the launcher left, the program F5 runs, what is shown

def inherited_row(c, ignored, blocked, program, stop_it, title, text, extra_fds=()):
    editor = launch(c, ignored=ignored, blocked=blocked, extra_fds=extra_fds)
    type_program(editor, program)
    editor.press("F5")
    if stop_it:
        editor.answer_dialog("Running", "Escape")
    expect_dialog(editor, title, text)


HELLO = '#include <stdio.h>\nint main(void){puts("hello");return 0;}'
# Writes into a pipe whose reader is gone; status 0 only where SIGPIPE does not end it.
BROKEN_PIPE = ('#include <unistd.h>\n'
               'int main(void){int p[2];pipe(p);close(p[0]);write(p[1],"x",1);return 0;}')
# Runs until a stop, and says so on standard error when SIGTERM reaches it.
RUNAWAY = ('#include <signal.h>\n#include <unistd.h>\n'
           'void on_term(int s){write(2,"got SIGTERM\\n",12);_exit(1);}\n'
           'int main(void){signal(SIGTERM,on_term);for(;;)pause();}')

# Says whether SIGHUP reaches it at its default action or is ignored.
SIGHUP_ACTION = ('#include <signal.h>\n#include <stdio.h>\n'
                 'int main(void){struct sigaction a;sigaction(SIGHUP,0,&a);'
                 'puts(a.sa_handler==SIG_IGN?"ignored":"default");return 0;}')

# Names the descriptors from 3 to 64 that it finds open.
OPEN_DESCRIPTORS = ('#include <fcntl.h>\n#include <stdio.h>\n'
                    'int main(void){printf("open:");for(int fd=3;fd<=64;++fd)'
                    'if(fcntl(fd,F_GETFD)!=-1)printf(" %d",fd);puts("");return 0;}')

INHERITED_ROWS = [
    ("SIGCHLD ignored", [signal.SIGCHLD], [], HELLO, False, "RAVO-run", "hello\n"),
    ("SIGHUP ignored (nohup)", [signal.SIGHUP], [], SIGHUP_ACTION, False, "RAVO-run",
     "ignored\n"),
    ("SIGPIPE ignored", [signal.SIGPIPE], [], BROKEN_PIPE, False, "Error", "Error info:\n"),
    ("SIGTERM blocked", [], [signal.SIGTERM], RUNAWAY, True, "Error",
     "Error info:\ngot SIGTERM\n"),
    ("a pipe and a file on descriptors 5 and 9", [], [], OPEN_DESCRIPTORS, False,
     "RAVO-run", "open:\n", [(5, "pipe"), (9, "file")]),
]


# ---- Ends: how the editor is ended while "RAVO-run" is up, with both scratch files
# there; the status it ends with, as a return code (minus: by that signal)

def running_with_scratch_files(c, display=None):
    """An editor showing "RAVO-run", and its scratch directory."""
    editor = launch(c, display=display)
    type_program(editor, PRINT_ARGV0)
    editor.press("F5")
    editor.wait_window("RAVO-run", not_instead=("Error",))
    scratch = editor.learn_scratch_dir(dialog_text(editor, "RAVO-run").strip())
    if sorted(os.listdir(scratch)) != ["ravo", "ravo.c"]:
        raise Failure(f"the scratch directory holds {sorted(os.listdir(scratch))}")
    return editor, scratch


def expect_end(editor, scratch, status):
    returncode = editor.wait_exit()
    left = os.path.exists(scratch)
    if left:
        shutil.rmtree(scratch)  # not to be counted against the next run
    if returncode != status or left:
        raise Failure(f"status {returncode}, expected {status}; scratch directory "
                      + ("left" if left else "gone"))


def signal_row(c, sig):
    editor, scratch = running_with_scratch_files(c)
    os.kill(editor.process.pid, sig)
    expect_end(editor, scratch, -sig)


# ---- Ends during a run: a program that loops for ever, with children of its own that
# wait, each also ended; none of them may outlive the editor.

def running_loop(c, forks=0, window=False, display=None):
    """An editor whose F5 runs the looping program, once it runs (and, with window, once
    the running window shows); its scratch directory and the program's path."""
    editor = launch(c, display=display)
    marker = c.path("ran-from")
    type_program(editor, looping_program(marker, forks))
    editor.press("F5")
    program = wait_for("the program to start", lambda: os.path.exists(marker)
                       and open(marker).read())
    scratch = editor.learn_scratch_dir(program)
    c.leftovers = program
    wait_for(f"{forks + 1} processes of the program",
             lambda: len(program_processes(program)) == forks + 1)
    if window:
        editor.wait_window("Running", not_instead=("Error", "RAVO-run"))
    elif "Running" in editor.titles():
        print("  (the running window was up already: gcc took over a second)", flush=True)
    return editor, scratch, program


def end_leftovers(c):
    """Whatever of a row's program is still there, so that no loop runs on after it."""
    if getattr(c, "leftovers", None):
        kill_program(c.leftovers)


def expect_program_gone(program):
    try:
        wait_for("no process of the program", lambda: not program_processes(program), 5)
    except Failure:
        raise Failure(f"{len(program_processes(program))} processes of the program remain")


def end_in_run_row(c, sig, window, forks=0):
    editor, scratch, program = running_loop(c, forks, window)
    os.kill(editor.process.pid, sig)
    expect_end(editor, scratch, -sig)
    expect_program_gone(program)


def killed_in_run_row(c):
    """Killed outright, the editor cleans nothing up: the program it started still ends."""
    editor, scratch, program = running_loop(c)
    os.kill(editor.process.pid, signal.SIGKILL)
    editor.wait_exit()
    shutil.rmtree(scratch, ignore_errors=True)
    expect_program_gone(program)


def display_lost_row(c, during_run=False):
    bus = "DBUS_SESSION_BUS_ADDRESS"
    display = Display(c.folder)
    # Its editor on the run's session bus, where this script reads the accessibility tree.
    display.env[bus] = os.environ[bus] = c.display.env[bus]
    try:
        if during_run:
            editor, scratch, program = running_loop(c, window=True, display=display)
        else:
            editor, scratch = running_with_scratch_files(c, display)
        stop(display.processes[0])  # the X server
        expect_end(editor, scratch, 1)
        if b"X11 connection broke" not in editor.stderr():
            raise Failure(f"standard error: {editor.stderr()[-500:]!r}")
        if during_run:
            expect_program_gone(program)
    finally:
        display.close()


# ---- The scratch directory taken away or taken over between two runs: as a cleaner of
# /tmp or another user might. "other" is a folder of the row's own that must stay as it is.

def remove_it(c, scratch, other):
    shutil.rmtree(scratch)


def impostor_0777(c, scratch, other):
    """A directory of the same name that anyone may write, with a program where F5's
    would be and a link where its source would be written."""
    shutil.rmtree(scratch)
    os.mkdir(scratch)
    os.chmod(scratch, 0o777)
    with open(os.path.join(scratch, "ravo"), "w") as f:
        f.write("#!/bin/sh\necho impostor\n")
    os.chmod(os.path.join(scratch, "ravo"), 0o755)
    os.symlink(os.path.join(other, "victim"), os.path.join(scratch, "ravo.c"))


def link_to_other(c, scratch, other):
    shutil.rmtree(scratch)
    os.symlink(other, scratch)


def mode_changed(c, scratch, other):
    os.chmod(scratch, 0o755)


def listing(folder):
    """What a folder holds, links not followed, with each file's bytes."""
    if not os.path.lexists(folder):
        return None
    if os.path.islink(folder):
        return ("link", os.readlink(folder))
    found = {}
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        found[name] = os.readlink(path) if os.path.islink(path) else read_bytes(path)
    return found


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def scratch_row(c, meddle, someone_elses):
    """F5 runs, the directory is meddled with, F5 runs again in a new private directory,
    and SIGTERM ends the editor: the new one goes, what stands at the old name stays."""
    other = c.path("other")
    os.mkdir(other)
    with open(os.path.join(other, "victim"), "w") as f:
        f.write("not the editor's\n")
    editor, first = running_with_scratch_files(c)
    editor.answer_dialog("RAVO-run", "Return")
    wait_for("the scratch files to go", lambda: not os.listdir(first), 10)
    meddle(c, first, other)
    at_old_name, in_other = listing(first), listing(other)
    editor.press("F5")
    editor.wait_window("RAVO-run", not_instead=("Error",))
    second = os.path.dirname(dialog_text(editor, "RAVO-run").strip())
    made = os.lstat(second)
    if (second == first or second not in scratch_dirs() or not stat.S_ISDIR(made.st_mode)
            or stat.S_IMODE(made.st_mode) != 0o700 or made.st_uid != os.geteuid()):
        raise Failure(f"the second run ran in {second}, mode {oct(made.st_mode)}")
    editor.answer_dialog("RAVO-run", "Return")
    os.kill(editor.process.pid, signal.SIGTERM)
    try:
        expect_end(editor, second, -signal.SIGTERM)
        if listing(other) != in_other:
            raise Failure(f"the other folder holds {listing(other)}, not {in_other}")
        now = listing(first)
        if (now is not None) != someone_elses or (someone_elses and now != at_old_name):
            raise Failure(f"at the old name: {now}, before the run {at_old_name}")
    finally:
        if os.path.islink(first):
            os.remove(first)
        shutil.rmtree(first, ignore_errors=True)


SCRATCH_ROWS = [
    ("removed", remove_it, False),
    ("replaced by a 0777 directory of the same name", impostor_0777, True),
    ("replaced by a link to another directory", link_to_other, True),
    ("its mode changed", mode_changed, False),
]


# ---- No display: the one line on standard error names it, whatever else Qt says

def no_display_row(c, env, locale=None):
    launcher = write_launcher(c, "without-display", locale=locale, env=env)
    bare = {k: v for k, v in os.environ.items()
            if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    ended = subprocess.run([launcher], cwd=c.folder, env=bare, capture_output=True,
                           timeout=60)
    lines = [line for line in ended.stderr.decode(errors="replace").splitlines()
             if line.startswith("ravo:")]
    if ended.returncode != 1 or len(lines) != 1 or "display" not in lines[0]:
        raise Failure(f"status {ended.returncode}, lines from the editor: {lines}")


END_ROWS = [
    ("SIGTERM", signal_row, signal.SIGTERM),
    ("SIGHUP", signal_row, signal.SIGHUP),
    ("SIGINT", signal_row, signal.SIGINT),
    ("display lost", display_lost_row),
    ("SIGTERM, run before its window", end_in_run_row, signal.SIGTERM, False),
    ("SIGTERM, run in its window", end_in_run_row, signal.SIGTERM, True),
    ("SIGHUP, run before its window", end_in_run_row, signal.SIGHUP, False),
    ("SIGHUP, run in its window", end_in_run_row, signal.SIGHUP, True),
    ("SIGINT, run before its window", end_in_run_row, signal.SIGINT, False),
    ("SIGINT, run in its window", end_in_run_row, signal.SIGINT, True),
    ("SIGTERM, run with children of its own", end_in_run_row, signal.SIGTERM, False, 3),
    ("SIGKILL, run", killed_in_run_row),
    ("display lost, run in its window", display_lost_row, True),
    ("no display", no_display_row, {}),
    ("no display, QT_DEBUG_PLUGINS=1", no_display_row, {"QT_DEBUG_PLUGINS": "1"}),
    ("no display, Latin-9", no_display_row, {}, "en_US.ISO-8859-15"),
]


def all_rows():
    for name, row, *args in LOCALE_ROWS:
        yield f"locale: {name}", lambda c, r=row, a=args: r(c, *a)
    for name, *args in INHERITED_ROWS:
        yield f"inherited: {name}", lambda c, a=args: inherited_row(c, *a)
    for name, *args in SCRATCH_ROWS:
        yield f"scratch: {name}", lambda c, a=args: scratch_row(c, *a)
    for name, row, *args in END_ROWS:
        yield f"end: {name}", lambda c, r=row, a=args: cleaned_up(c, r, a)


def cleaned_up(c, row, args):
    try:
        row(c, *args)
    finally:
        end_leftovers(c)


def main():
    args = case_arguments(__doc__, "rows")
    out = os.path.join(os.path.abspath(args.out), "environment")
    locpath = os.path.join(out, "locales")
    make_locales(locpath)
    run = Run(args.ravo, out)
    run.locpath = locpath
    return run_chosen(run, all_rows(), args.k, "rows")


if __name__ == "__main__":
    sys.exit(main())
