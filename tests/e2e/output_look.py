"""What a shown output looks like to a person, read from a dialog's pixels, and what a
person copies out of it: the steps that the Linux rows (output_text.py) and the Wine
rows (tests/wine) share.

The sample's three lines each end in a bar at column 10: after ten narrow i's, after ten
wide M's, and after a tab and two blanks. In a fixed-width face with tab stops every 8
columns the three bars stand one above the other; in a proportional one, or with other
tab stops, they do not. Empty lines between them keep the bars from touching."""

import re
import subprocess

from driver import WAIT, Failure, wait_for

SAMPLE = "iiiiiiiiii|\n\nMMMMMMMMMM|\n\n\t  |\n"
LONG_LINES = 3000  # far more than any screen holds
WHITE = bytes(1 if value == 0xFF else 0 for value in range(256))  # the text area's red
INK = 128  # a pixel whose red part is below this is ink


def sample_text(long):
    """The sample, followed by many numbered lines when long."""
    return SAMPLE + "".join(f"line {n}\n" for n in range(LONG_LINES if long else 0))


def sample_program(stream, status, long):
    """A C program that prints sample_text(long) on stream and ends with status."""
    more = (f'for(int n=0;n<{LONG_LINES};n++)fprintf({stream},"line %d\\n",n);'
            if long else "")
    sample = SAMPLE.replace("\n", "\\n").replace("\t", "\\t")
    return (f'#include <stdio.h>\nint main(void){{fputs("{sample}",{stream});{more}'
            f'return {status};}}')


def clipboard(env):
    got = subprocess.run(["xclip", "-selection", "clipboard", "-o"], env=env,
                         capture_output=True, timeout=WAIT)
    return got.stdout.decode("utf-8", "replace") if got.returncode == 0 else ""


def text_area(shot):
    """(x0, y0, x1, y1) of the dialog's text area: the rows of the shot whose longest run
    of white, the text area's background, spans a third of the shot or more; an icon's
    white stands apart from it."""
    rows = []
    for y in range(shot.height):
        whites = shot.row(y, 0, shot.width)[0::3].translate(WHITE)
        run = max(re.finditer(rb"\x01+", whites), key=lambda m: m.end() - m.start(),
                  default=None)
        if run and run.end() - run.start() > shot.width // 3:
            rows.append((y, run.start(), run.end() - 1))
    if not rows:
        raise Failure("no text area in the dialog")
    return (min(r[1] for r in rows), rows[0][0], max(r[2] for r in rows), rows[-1][0])


def text_rows(shot, area):
    """(top, bottom, left, right) of the ink of each line of text in the area, from the
    top down; the area's own frame is left out."""
    x0, y0, x1, y1 = area
    bands, band = [], None
    for y in range(y0 + 2, y1 - 1):
        reds = shot.row(y, x0 + 2, x1 - 1)[0::3]
        dark = [x for x, red in enumerate(reds) if red < INK]
        if dark:
            left, right = x0 + 2 + dark[0], x0 + 2 + dark[-1]
            band = ([y, y, left, right] if band is None else
                    [band[0], y, min(band[2], left), max(band[3], right)])
        elif band is not None:
            bands.append(tuple(band))
            band = None
    if band is not None:
        bands.append(tuple(band))
    return bands


def check_columns(shot, skip):
    """The three bars of the sample, which starts after skip lines, end at one x."""
    rows = text_rows(shot, text_area(shot))[skip:skip + 3]
    if len(rows) < 3:
        raise Failure(f"the dialog shows {len(rows)} lines of the sample")
    rights = [right for _, _, _, right in rows]
    if max(rights) - min(rights) > 1:
        raise Failure(f"the bars after i's, M's and a tab end at x = {rights}: "
                      "not one column")
    return rows


def check_caret(shot, columns=28):
    """gcc's source line, its caret line and its fix-it line, the last three, end within
    half a column of each other: the caret and the ";" stand under the place, columns
    right of gcc's "|". That "|" down the left may join the three lines, and a ";" is
    two runs of ink, so each line is taken as one line's height, the lines' pitch, up
    from the top of the last, and measured by what lies right of their middle."""
    area = text_area(shot)
    rows = text_rows(shot, area)
    top, _, left, right = rows[-1]
    pitch = min(b[0] - a[0] for a, b in zip(rows[:3], rows[1:4]))
    middle = (left + right) // 2
    ends = []
    for line_top in (top - 2 * pitch, top - pitch, top):
        inks = []
        for y in range(line_top, min(line_top + pitch, area[3])):
            reds = shot.row(y, middle, right + 1)[0::3]
            inks += [middle + x for x, red in enumerate(reds) if red < INK]
        if not inks:
            raise Failure(f"no ink right of x = {middle} in the line at y = {line_top}")
        ends.append(max(inks))
    column = (right - left) / columns  # the fix-it line spans them, from the "|"
    if max(ends) - min(ends) > column / 2 + 1:
        raise Failure(f"the source line, the caret and the fix-it end at x = {ends}: "
                      "not one column")


def copy_with_mouse_and_keys(display, wid, rows, sample, text):
    """Drags over the sample's three lines, then Control+C: the clipboard holds them;
    then Control+A and Control+C: the clipboard holds the whole text."""
    x, y, _, _ = display.geometry(wid)
    (top, _, left, _), (_, _, _, _), (last_top, last_bottom, _, last_right) = rows
    display.drag(x + left - 1, y + top + 1, x + last_right + 6,
                 y + (last_top + last_bottom) // 2)
    display.press("ctrl+c")
    expected = sample.rstrip("\n")
    try:
        wait_for("the dragged lines on the clipboard", lambda: clipboard(display.env) == expected, 10)
    except Failure:
        raise Failure(f"a drag and Control+C copied {clipboard(display.env)!r}, "
                      f"not {expected!r}") from None
    display.press("ctrl+a", "ctrl+c")
    try:
        wait_for("the whole text on the clipboard", lambda: clipboard(display.env) == text, 10)
    except Failure:
        got = clipboard(display.env)
        raise Failure(f"Control+A, Control+C copied {len(got)} characters, {got[:80]!r}…, "
                      f"not the {len(text)} shown") from None


def check_output_dialog(editor, title, text, skip, shot_path=None):
    """The dialog titled title shows text as a terminal does and lets it be copied; the
    sample starts after skip lines. Return closes it at the end."""
    display = editor.display
    wid = editor.focus_dialog(title)
    shot = wait_for(f'"{title}" drawn', lambda: drawn(display, wid))
    if shot_path:
        shot.save(shot_path)
    rows = check_columns(shot, skip)
    if text.count("\n") < 50:
        check_whole(shot, text)
    check_on_screen(display, wid)
    copy_with_mouse_and_keys(display, wid, rows, SAMPLE, text)
    editor.answer_dialog(title, "Return")


def check_whole(shot, text):
    """A short text shows whole, with no need to scroll: a line of ink for each line that
    is not empty, and below the last one the room of the empty line after its line
    break."""
    area = text_area(shot)
    rows = text_rows(shot, area)
    shown = [n for n, line in enumerate(text.split("\n")) if line]
    lines = [text.split("\n")[n] for n in shown]
    pitch = (rows[-1][0] - rows[0][0]) // max(1, shown[-1] - shown[0])
    room = area[3] - rows[-1][1]
    if len(rows) != len(lines) or room < pitch:
        raise Failure(f"{len(rows)} lines of ink for the {len(lines)} lines of {text!r}, "
                      f"{room} pixels below the last, lines {pitch} pixels apart")


def drawn(display, wid):
    """The window's picture once its text area is drawn, else None."""
    shot = display.window_shot(wid)
    try:
        return shot if text_rows(shot, text_area(shot)) else None
    except Failure:
        return None


def check_on_screen(display, wid):
    """The dialog and its frame lie inside the screen's work area."""
    x, y, w, h = display.geometry(wid)
    left, right, top, bottom = display.frame_extents(wid)
    ax, ay, aw, ah = display.work_area()
    if x - left < ax or y - top < ay or x + w + right > ax + aw or y + h + bottom > ay + ah:
        raise Failure(f"the dialog at {(x, y, w, h)} with its frame leaves the work area "
                      f"{(ax, ay, aw, ah)}")
