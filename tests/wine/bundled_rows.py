"""Rows of run_wine.py for the downloads as a learner meets them: the installer run
silently in the rows' Wine prefix and the zip unpacked into a folder with a blank in its
name, each editor started with no gcc on Wine's search path, so that F5 finds the GCC in
the gcc folder beside ravo.exe; and with TinyCC as gcc.exe on the search path, which
then comes first."""

import glob
import os
import subprocess

from run_wine import (COMPILE_WAIT, OTHER_DIALOGS, NO_SEMICOLON, SOURCE, expect_alive,
                      expect_outcome, scratch_files, set_text)
from driver import wait_for
from wine_driver import Failure

INSTALL_WAIT = 300.0  # the installer unpacks the compiler too
HELLO = '#include <stdio.h>\nint main(void){printf("hello\\n");return 0;}'
C99_PRINTF = ('#include <stdio.h>\nint main(void){printf("%zu %lld %.1Lf %hhd\\n",'
              'sizeof(int),1LL<<40,2.5L,300);return 0;}')
BEEP = '#include <stdio.h>\n#include <windows.h>\nint main(void){MessageBeep(0);puts("beeped");return 0;}'
GCC_VERSION = "14.2.0"
# Mistakes that GCC 14 no longer compiles with a warning, as GCC 12 did: the start of the
# message a learner then gets in "Error".
NO_INCLUDE = 'int main(void){printf("hi\\n");return 0;}'
INT_FROM_POINTER = 'int main(void){int x="a";return x;}'


def gcc14_says(line, at, what, mark):
    """The start of GCC's message for an error at the text at of the scratch source's one
    line: the error, the line, and the mark under the text."""
    column = line.index(at) + 1
    return (f"Error info:\n{SOURCE}: In function 'main':\n{SOURCE}:1:{column}: error: {what}\n"
            f"    1 | {line}\n      | {' ' * (column - 1)}{mark}\n")


GCC14_ERRORS = {
    "printf without #include <stdio.h>": (NO_INCLUDE, gcc14_says(
        NO_INCLUDE, "printf", "implicit declaration of function 'printf' "
        "[-Wimplicit-function-declaration]", "^~~~~~") +
        f"{SOURCE}:1:1: note: include '<stdio.h>' or provide a declaration of 'printf'\n"
        "  +++ |+#include <stdio.h>\n"),
    "an int from a pointer": (INT_FROM_POINTER, gcc14_says(
        INT_FROM_POINTER, '"a"', "initialization of 'int' from 'char *' makes integer from "
        "pointer without a cast [-Wint-conversion]", "^~~")),
}


def gcc_says(line, column, source=SOURCE):
    """GCC's message for the line of the scratch source that misses a semicolon before the
    column, as the "Error" dialog shows it."""
    pointer = "      | " + " " * (column - 1)
    return (f"Error info:\n{source}: In function 'main':\n"
            f"{source}:1:{column}: error: expected ';' before '}}' token\n"
            f"    1 | {line}\n{pointer}^\n{pointer};\n")


GCC_SAYS = gcc_says(NO_SEMICOLON, NO_SEMICOLON.index("}") + 1)
TCC_SAYS = f"Error info:\n{SOURCE}:1: error: ';' expected (got \"}}\")\n"


def downloads(s, ending):
    found = glob.glob(os.path.join(s.downloads, f"ravo-*-{ending}"))
    if len(found) != 1:
        raise Failure(f"not one ravo-*-{ending} in {s.downloads}: {found}")
    return found[0]


def installed(s):
    """The editor installed for all users by the silent installer, once per prefix."""
    if "installed" not in s.binaries:
        # No menu entries for the Linux desktop from the Start-menu shortcut.
        env = dict(s.wine.env, WINEDLLOVERRIDES=s.wine.env["WINEDLLOVERRIDES"] +
                   ";winemenubuilder.exe=d")
        setup = subprocess.run(["wine", downloads(s, "setup.exe"), "/S", "/AllUsers"],
                               env=env, capture_output=True, timeout=INSTALL_WAIT)
        if setup.returncode != 0:
            raise Failure(f"the installer ended with status {setup.returncode}")
        folder = os.path.join(s.wine.prefix, "drive_c", "Program Files", "RAVO")
        if not os.path.isfile(os.path.join(folder, "gcc", "bin", "gcc.exe")):
            raise Failure(f"no gcc\\bin\\gcc.exe in {folder}")
        s.binaries["installed"] = os.path.join(folder, "ravo.exe")
    return s.binaries["installed"]


def unzipped(s):
    """The editor of the zip, unpacked into a folder named "My Programs", once."""
    if "zip" not in s.binaries:
        folder = os.path.join(s.work, "My Programs")
        os.makedirs(folder, exist_ok=True)
        subprocess.run(["unzip", "-q", downloads(s, "windows.zip"), "-d", folder],
                       check=True, timeout=INSTALL_WAIT)
        found = glob.glob(os.path.join(folder, "ravo-*-windows", "ravo.exe"))
        if not found:
            raise Failure("the zip holds no ravo-<version>-windows/ravo.exe")
        s.binaries["zip"] = found[0]
    return s.binaries["zip"]


def editor_of(s, download, compiler=None):
    """An editor of the download, with nothing but compiler's folder on the search path."""
    binary = installed(s) if download == "installed" else unzipped(s)
    name = f"{download} with {compiler}" if compiler else download
    s.compilers[name] = ([s.tcc] if compiler == "TinyCC" else [], {})
    s.binaries[name] = binary
    return s.use(name)


def hello(s, download):
    editor = editor_of(s, download)
    set_text(editor, HELLO)
    expect_outcome(s, editor, "RAVO-run", "hello\n", ["ravo.c", "ravo.exe"])
    expect_alive(editor)


def gcc_message(s, download):
    editor = editor_of(s, download)
    set_text(editor, NO_SEMICOLON)
    expect_outcome(s, editor, "Error", GCC_SAYS, ["ravo.c"])
    expect_alive(editor)


def first_on_path_wins(s):
    editor = editor_of(s, "installed", "TinyCC")
    set_text(editor, NO_SEMICOLON)
    expect_outcome(s, editor, "Error", TCC_SAYS, ["ravo.c"])
    expect_alive(editor)


def prompt_finds_it(s):
    """A command at the prompt searches the path that F5 searches."""
    editor = editor_of(s, "installed")
    editor.press("alt+F5")
    editor.answer_prompt("run-command", "gcc --version")
    editor.wait_window("from Shell", COMPILE_WAIT, not_instead=OTHER_DIALOGS)
    shown = editor.dialog_text("from Shell")
    if not shown.startswith(f"gcc (GCC) {GCC_VERSION}\n"):
        raise Failure(f'"gcc --version" shows {shown!r}')
    editor.answer_dialog("from Shell", "Return")
    expect_alive(editor)


def imports_of(program):
    dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", program], capture_output=True,
                          text=True, timeout=60, check=True)
    return [line.split("DLL Name:")[1].strip().lower()
            for line in dump.stdout.splitlines() if "DLL Name:" in line]


def c99_and_ucrt(s):
    """C99's printf results, which the UCRT's own printf does not give (it prints 2.5L as
    0.0); the imports are read while the dialog holds ravo.exe, since Wine's C runtime
    would run a program that needs msvcrt.dll just as well."""
    editor = editor_of(s, "installed")
    set_text(editor, C99_PRINTF)
    editor.press("F5")
    editor.wait_window("RAVO-run", COMPILE_WAIT, not_instead=OTHER_DIALOGS)
    imports = imports_of(os.path.join(s.scratch(), "ravo.exe"))
    if "msvcrt.dll" in imports or not (
            "ucrtbase.dll" in imports or any(i.startswith("api-ms-win-crt-") for i in imports)):
        raise Failure(f"ravo.exe imports {imports}")
    editor.answer_dialog("RAVO-run", "Return", text="4 1099511627776 2.5 44\n")
    expect_alive(editor)


def gcc14_error(s, case):
    """GCC 14's error for a mistake that GCC 12 let through with a warning: "Error"
    shows it, and no program is left to run."""
    program, start = GCC14_ERRORS[case]
    editor = editor_of(s, "installed")
    set_text(editor, program)
    editor.press("F5")
    editor.wait_window("Error", COMPILE_WAIT, not_instead=OTHER_DIALOGS)
    if scratch_files(s) != ["ravo.c"]:
        raise Failure(f'while "Error" is open the scratch folder holds {scratch_files(s)}')
    shown = editor.dialog_text("Error")
    if not shown.startswith(start):
        raise Failure(f'"Error" shows {shown!r}')
    editor.answer_dialog("Error", "Return")
    wait_for("the scratch files to go", lambda: not scratch_files(s), 10)
    expect_alive(editor)


def windows_h(s):
    editor = editor_of(s, "installed")
    set_text(editor, BEEP)
    expect_outcome(s, editor, "RAVO-run", "beeped\n", ["ravo.c", "ravo.exe"])
    expect_alive(editor)


# name, check, its arguments, whether it needs an editor just started
ROWS = [
    ('installed silently, no gcc on the search path: F5 shows "RAVO-run" with hello', hello,
     ("installed",), False),
    ("installed: a missing semicolon shows GCC's message", gcc_message, ("installed",), False),
    ('installed: Alt+F5 "gcc --version" finds the same GCC', prompt_finds_it, (), False),
    ("installed: C99 printf results, and the program imports the UCRT", c99_and_ucrt, (),
     False),
    ("installed: windows.h and MessageBeep(0) compile and run", windows_h, (), False),
    *((f"installed: GCC 14's error for {case}", gcc14_error, (case,), False)
      for case in GCC14_ERRORS),
    ("installed, TinyCC as gcc.exe on the search path: TinyCC's message", first_on_path_wins,
     (), False),
    ('the zip in a folder with a blank: F5 shows "RAVO-run" with hello', hello, ("zip",),
     False),
    ("the zip in a folder with a blank: a missing semicolon shows GCC's message", gcc_message,
     ("zip",), False),
]
