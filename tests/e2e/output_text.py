#!/usr/bin/env python3
"""Output as a terminal shows it: the real editor in Xvfb with openbox, each dialog that
shows what a child printed read from its pixels and copied out of as a person does.

    output_text.py --ravo build/ravo --out build [-k WORD]

For "RAVO-run", "Error" (a program's and gcc's) and both kinds of "from Shell", short and
long: the bars after ten i's, ten M's and a tab end at one x; the dialog lies on the
screen; a drag over the sample and Control+C copy those lines, Control+A and Control+C the
whole text; Return closes it. gcc's caret and fix-it stand under the place they mark.
Pictures of the dialogs go to OUT/output-text/e2e-shots. Exit status 1 when a row fails."""

import os
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from driver import wait_for  # noqa: E402
from environment import type_program  # noqa: E402
from output_look import (check_caret, check_output_dialog, drawn, sample_program,  # noqa: E402
                         sample_text)
from run_e2e import rows_main  # noqa: E402

NO_SEMICOLON = "int main(void){return 0}"


def program_row(c, title, long):
    """F5 on a program that prints the sample: on standard output with status 0 for
    "RAVO-run", on standard error with status 1 for "Error"."""
    failing = title == "Error"
    editor = c.editor()
    type_program(editor, sample_program("stderr" if failing else "stdout", int(failing), long))
    editor.press("F5")
    editor.wait_window(title, not_instead=("RAVO-run", "Error"), timeout=60)
    text = ("Error info:\n" if failing else "") + sample_text(long)
    check_output_dialog(editor, title, text, int(failing), shot_path(c, title, long))


def shell_row(c, failing, long):
    """Alt+F5 with a line that prints a file holding the sample: "from Shell" with the
    command's standard output, or its standard error when it fails."""
    with open(c.path("sample.txt"), "w", encoding="utf-8") as sample:
        sample.write(sample_text(long))
    editor = c.editor()
    editor.press("alt+F5")
    line = "cat sample.txt >&2; exit 1" if failing else "cat sample.txt"
    editor.answer_prompt("run-command", line)
    editor.wait_window("from Shell", timeout=60)
    check_output_dialog(editor, "from Shell", sample_text(long), 0,
                        shot_path(c, "from Shell failing" if failing else "from Shell", long))


def caret_row(c):
    editor = c.editor()
    type_program(editor, NO_SEMICOLON)
    editor.press("F5")
    wid = editor.wait_window("Error", not_instead=("RAVO-run",), timeout=60)
    shot = wait_for('"Error" drawn', lambda: drawn(editor.display, wid))
    shot.save(os.path.join(c.run.shots, "gcc-caret.png"))
    check_caret(shot)
    editor.answer_dialog("Error", "Return")


def shot_path(c, title, long):
    name = f"{title.replace(' ', '-')}-{'long' if long else 'short'}.png"
    return os.path.join(c.run.shots, name)


def all_rows():
    for long in (False, True):
        size = "long" if long else "short"
        yield f'"RAVO-run", {size}', lambda c, n=long: program_row(c, "RAVO-run", n)
        yield f'"Error" of a program, {size}', lambda c, n=long: program_row(c, "Error", n)
        yield f'"from Shell", {size}', lambda c, n=long: shell_row(c, False, n)
        yield f'"from Shell" of a failing command, {size}', lambda c, n=long: shell_row(c, True, n)
    yield "gcc's caret and fix-it under the place they mark", caret_row


def main():
    return rows_main(__doc__, "output-text", all_rows())


if __name__ == "__main__":
    sys.exit(main())
