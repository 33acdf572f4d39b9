#!/usr/bin/env python3
"""Output as a terminal's cell grid shows it: the real editor in Xvfb with openbox, each
row a dialog read from its pixels, copied from with the keys and read over AT-SPI.

    output_cells.py --ravo build/ravo --out build [-k WORD]

A line of Chinese reaches its last character with End; gcc's caret stands under its
column after a Chinese string literal; a line of 10,000 characters is one line; Shift
with the arrows and End selects and Control+C copies, the whole text when nothing is
selected; red text is drawn red while Control+C gives the escape sequences back; a NUL is
drawn as its symbol and the whole text is read past it; an error is an alert. Pictures go
to OUT/output-cells/e2e-shots. Exit status 1 when a row fails. The Wine rows
(tests/wine/run_wine.py) run the same rows, but for what only AT-SPI reads, through a
Windows side of Shows."""

import os
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from driver import Failure, accessible_windows, descendants, wait_for  # noqa: E402
from environment import type_program  # noqa: E402
from output_look import INK, check_caret, clipboard, drawn, text_area, text_rows  # noqa: E402
from readability import text_boxes  # noqa: E402
from run_e2e import rows_main  # noqa: E402

CHINESE_LINE = "中文" * 100  # 400 columns, wider than the screen
LONG_LINE = "x" * 10000 + "END"
SELECTED = "first line\nsecond line\nthird line\n"
RED = "\x1b[31mred\x1b[0m plain\n"
NUL = "before\0after\nbefore\u2400after\n"  # the NUL and its symbol, one above the other
CHINESE_LITERAL = '#include <stdio.h>\nint main(void){puts("中文字符串");return 0}'



class Shows:
    """What the rows need of the Linux editor: a "from Shell" dialog showing a text, a
    compile error's dialog, a place for pictures, and a screen reader's view."""
    screen_reader = True

    def __init__(self, c):
        self.c = c

    def text(self, text, failing=False):
        """Alt+F5 with a line that prints a file holding text: (editor, window, picture)."""
        with open(self.c.path("shown.txt"), "w", encoding="utf-8", newline="") as shown:
            shown.write(text)
        editor = self.c.editor()
        editor.press("alt+F5")
        editor.answer_prompt("run-command",
                             "cat shown.txt >&2; exit 1" if failing else "cat shown.txt")
        return dialog_of(editor, "from Shell")

    def compile_error(self, program):
        editor = self.c.editor()
        type_program(editor, program)
        editor.press("F5")
        editor.wait_window("Error", not_instead=("RAVO-run",), timeout=60)
        return dialog_of(editor, "Error")

    def save(self, shot, name):
        shot.save(os.path.join(self.c.run.shots, f"{name}.png"))


def dialog_of(editor, title):
    """The dialog, once it has the focus and its text is drawn: (editor, window, picture)."""
    wid = editor.focus_dialog(title)
    return editor, wid, wait_for(f'"{title}" drawn', lambda: drawn(editor.display, wid))


def ink_right(shot, band):
    """The last x of ink in the band's rows of the text area."""
    x0, _, x1, _ = text_area(shot)
    top, bottom = band
    rights = []
    for y in range(top, bottom + 1):
        reds = shot.row(y, x0 + 2, x1 - 1)[0::3]
        dark = [x for x, red in enumerate(reds) if red < INK]
        if dark:
            rights.append(x0 + 2 + dark[-1])
    return max(rights, default=None)


def chinese_end_row(shows):
    """The line is cut at the box's edge; after End its last character stands whole
    inside the box, blank room after it."""
    editor, wid, before = shows.text(CHINESE_LINE + "\n")
    shows.save(before, "chinese-before-end")
    area = text_area(before)
    top, bottom, _, right = text_rows(before, area)[0]
    if area[2] - right > 16:
        raise Failure(f"the line of 200 Chinese characters ends at x = {right}, inside the "
                      f"box (to {area[2]}): it should need scrolling")
    editor.display.press("End")
    after = wait_for("the view scrolled", lambda: (lambda s: s if s.pixels != before.pixels else None)(
        editor.display.window_shot(wid)))
    shows.save(after, "chinese-after-end")
    end = ink_right(after, (top, bottom))
    if end is None or area[2] - end < 6:
        raise Failure(f"after End the line's ink ends at x = {end}, the box's text area at "
                      f"{area[2]}: its last character is not whole on the screen")
    editor.answer_dialog("from Shell", "Return")


def chinese_caret_row(shows):
    """gcc counts each Chinese character as two columns; so does the view."""
    editor, wid, shot = shows.compile_error(CHINESE_LITERAL)
    shows.save(shot, "gcc-caret-chinese")
    # From gcc's "|" to the caret: "int main(void){puts(\"" (21), five characters of two
    # columns each (10), "\");return 0" (11), and the blank after the "|" (1).
    check_caret(shot, 21 + 10 + 11 + 1)
    editor.answer_dialog("Error", "Return")


def long_line_row(shows):
    """One line of ink for the 10,003 characters, one for the line after; the screen
    reader reads the line whole."""
    editor, wid, shot = shows.text(LONG_LINE + "\nnext\n")
    shows.save(shot, "long-line")
    rows = text_rows(shot, text_area(shot))
    if len(rows) != 2:
        raise Failure(f"{len(rows)} lines of ink for a line of {len(LONG_LINE)} characters "
                      "and one after it")
    if shows.screen_reader:
        read_long_line(editor)
    editor.answer_dialog("from Shell", "Return")


def read_long_line(editor):
    import pyatspi
    text = text_boxes(editor, "from Shell")[0].queryText()
    line = tuple(text.getTextAtOffset(5000, pyatspi.TEXT_BOUNDARY_LINE_START))
    if line != (LONG_LINE + "\n", 0, len(LONG_LINE) + 1):
        raise Failure(f"the line at offset 5000 reads {line[0][:20]!r}… from {line[1]} to {line[2]}")


def keyboard_selection_row(shows):
    """Control+C with nothing selected copies the whole text; Shift+Down, Shift+End
    select the first two lines, and Control+C copies them."""
    editor, wid, _ = shows.text(SELECTED)
    display = editor.display
    display.press("ctrl+c")
    try:
        wait_for("the whole text on the clipboard", lambda: clipboard(display.env) == SELECTED, 10)
    except Failure:
        raise Failure(f"Control+C with nothing selected copied {clipboard(display.env)!r}") from None
    display.press("shift+Down", "shift+End", "ctrl+c")
    try:
        wait_for("two lines on the clipboard",
                 lambda: clipboard(display.env) == "first line\nsecond line", 10)
    except Failure:
        raise Failure(f"Shift+Down, Shift+End, Control+C copied {clipboard(display.env)!r}") from None
    editor.answer_dialog("from Shell", "Return")


def red_pixels(shot):
    x0, y0, x1, y1 = text_area(shot)
    count = 0
    for y in range(y0, y1):
        row = shot.row(y, x0, x1)
        count += sum(1 for i in range(0, len(row), 3)
                     if row[i] > 140 and row[i + 1] < 90 and row[i + 2] < 90)
    return count


def red_row(shows):
    editor, wid, shot = shows.text(RED)
    shows.save(shot, "red")
    if red_pixels(shot) < 10:
        raise Failure(f"{red_pixels(shot)} red pixels in the text area of {RED!r}")
    rows = text_rows(shot, text_area(shot))
    if len(rows) != 1:
        raise Failure(f"{len(rows)} lines of ink for one line")
    display = editor.display
    display.press("ctrl+a", "ctrl+c")
    try:
        wait_for("the escape sequences on the clipboard", lambda: clipboard(display.env) == RED, 10)
    except Failure:
        raise Failure(f"Control+A, Control+C copied {clipboard(display.env)!r}, not {RED!r}") from None
    editor.answer_dialog("from Shell", "Return")


def nul_row(shows):
    """The NUL's cell looks as the symbol's, in the line below; over AT-SPI the whole
    text, the NUL as its symbol at its offset."""
    editor, wid, shot = shows.text(NUL)
    shows.save(shot, "nul")
    (top0, _, left, right0), (top1, _, _, right1) = text_rows(shot, text_area(shot))[:2]
    if right0 != right1:
        raise Failure(f"the line with a NUL ends at x = {right0}, the one with its symbol "
                      f"at {right1}")
    # Right of the caret, which stands before the first line's first character.
    pitch, left = top1 - top0, left + 4
    first = [shot.row(y, left, right0 + 1) for y in range(top0, top0 + pitch)]
    second = [shot.row(y + pitch, left, right0 + 1) for y in range(top0, top0 + pitch)]
    if first != second:
        raise Failure("the line with a NUL is drawn otherwise than the line with its symbol")
    if shows.screen_reader:
        text = text_boxes(editor, "from Shell")[0].queryText()
        read = (text.characterCount, text.getText(0, -1))
        expected = (len(NUL), NUL.replace("\0", "\u2400"))
        if read != expected:
            raise Failure(f"over AT-SPI: {read!r}, expected {expected!r}")
    editor.answer_dialog("from Shell", "Return")


def role_and_icon(editor, title):
    """The window's role, and the names of the pictures in it."""
    window = wait_for(f'"{title}" through the accessibility interface',
                      lambda: next((w for w in accessible_windows(editor.process.pid)
                                    if w.name == title), None))
    icons = [part.name for part in descendants(window) if part.getRoleName() in ("image", "icon")]
    return window.getRoleName(), icons


def alert_row(shows):
    """A failing command's "from Shell" is an alert, a succeeding one's a dialog; the
    icon says which."""
    for failing, wanted in ((True, ("alert", ["Error"])), (False, ("dialog", ["Information"]))):
        editor, wid, _ = shows.text("said\n", failing)
        told = role_and_icon(editor, "from Shell")
        if told != wanted:
            raise Failure(f'"from Shell" of a {"failing" if failing else "succeeding"} command '
                          f"is announced as {told[0]!r} with pictures {told[1]!r}, not "
                          f"{wanted[0]!r} with {wanted[1]!r}")
        editor.answer_dialog("from Shell", "Return")
        editor.close()


# The rows that the Wine rows run too; the alert is AT-SPI's alone.
SHARED_ROWS = [
    ("a Chinese line's last character on screen after End", chinese_end_row),
    ("gcc's caret under its column after a Chinese string literal", chinese_caret_row),
    ("a 10,000-character line as one line", long_line_row),
    ("keyboard selection copied", keyboard_selection_row),
    ("red text drawn red, Control+C gives the escapes back", red_row),
    ("a NUL drawn as its symbol; on Linux the whole text over AT-SPI", nul_row),
]


def all_rows():
    for name, row in SHARED_ROWS + [("an error announced as an alert", alert_row)]:
        yield name, lambda c, row=row: row(Shows(c))


def main():
    return rows_main(__doc__, "output-cells", all_rows())


if __name__ == "__main__":
    sys.exit(main())
