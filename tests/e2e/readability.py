#!/usr/bin/env python3
"""Readable for everyone: the real editor in Xvfb with openbox, under a dark desktop theme
and through a screen reader's eyes.

    readability.py --ravo build/ravo --out build [-k WORD]

The labels' text is measured on the screen against their "#F3F3F3" boxes under the
default theme and under Adwaita-dark (GTK's dark theme through Qt's gtk3 platform theme);
the contrast of text to box must reach 4.5:1. Long outputs, the running window and its
Stop button are read through the accessibility interface (AT-SPI), as a screen reader
reads them. The rows run as the cases of run_e2e.py do; screenshots of both themes go to
OUT/readability/e2e-shots. Exit status 1 when a row fails."""

import os
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from driver import Editor, Failure, accessible_windows, descendants, wait_for  # noqa: E402
from environment import type_program  # noqa: E402
from run_e2e import rows_main  # noqa: E402

WCAG_AA = 4.5  # least contrast of normal text to its background
LABEL_BOX = (0xF3, 0xF3, 0xF3)
WINDOW = (0xFF, 0xFF, 0xFF)
LABELS = ("heading", "mode label", "counter")

# The environment of each theme; None takes a variable away.
THEMES = {
    "default": {"QT_QPA_PLATFORMTHEME": None, "GTK_THEME": None},
    "Adwaita-dark": {"QT_QPA_PLATFORMTHEME": "gtk3", "GTK_THEME": "Adwaita:dark"},
}


def start(c, env=None):
    editor = Editor(c.display, c.run.ravo, c.folder, f"editor{len(c.editors)}", env)
    c.editors.append(editor)
    return editor


# ---- colours as a person sees them (WCAG 2's relative luminance and contrast ratio)

def luminance(rgb):
    def linear(value):
        value /= 255
        return value / 12.92 if value <= 0.04045 else ((value + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(v) for v in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    light, dark = sorted((luminance(a), luminance(b)), reverse=True)
    return (light + 0.05) / (dark + 0.05)


def colours(shot, box):
    """The distinct colours of the pixels in box (x, y, width, height)."""
    pixels = shot.crop(box)
    return {pixels[i:i + 3] for i in range(0, len(pixels), 3)}


def text_contrast(shot, box):
    """The contrast of a label's text to its box: of the pixel that stands out most,
    the full colour of the glyphs' stems; their edges blend into the box."""
    return max((contrast(tuple(rgb), LABEL_BOX) for rgb in colours(shot, box)), default=1.0)


def pixel(shot, x, y):
    return tuple(shot.row(y, x, x + 1))


def labels_row(c, theme):
    """Each label's text reads on its box; the window's background stays white and the
    text area keeps the theme's own colours."""
    editor = start(c, THEMES[theme])
    shot = editor.display.screenshot()
    shot.save(os.path.join(c.run.shots, f"labels-{theme}.png"))
    measured = []
    for name, (x0, x1, top, bottom) in zip(LABELS, editor.label_boxes(shot)):
        measured.append((name, text_contrast(shot, (x0, top, x1 - x0 + 1, bottom - top + 1))))
    x, y, _, _ = editor.geometry()
    heading_top = editor.label_boxes(shot)[0][2]
    window = pixel(shot, x + 2, heading_top)
    ex, ey, ew, eh = editor.editor_box(shot)
    area = pixel(shot, ex + ew - 5, ey + eh - 5)
    print(f"    {theme}: " + ", ".join(f"{name} {ratio:.2f}:1" for name, ratio in measured)
          + f"; window #{bytes(window).hex()}, text area #{bytes(area).hex()}", flush=True)
    faint = [f"{name} {ratio:.2f}:1" for name, ratio in measured if ratio < WCAG_AA]
    if faint:
        raise Failure(f"text on the labels' boxes below {WCAG_AA}:1: {', '.join(faint)}")
    if window != WINDOW:
        raise Failure(f"the window's background is #{bytes(window).hex()}, not #ffffff")
    # Dark where the theme is dark: the labels' mend must leave the text area alone.
    if (luminance(area) < 0.2) != (theme == "Adwaita-dark"):
        raise Failure(f"the text area's background #{bytes(area).hex()} is not the theme's")


# ---- outputs, read as a screen reader reads them

def program_printing(body):
    return '#include <stdio.h>\nint main(void){%sreturn 0;}' % body


FIFTY_LINES = (program_printing(
    'for(int i=1;i<=50;i++)printf("line %d of fifty\\n",i);'),
    "".join(f"line {i} of fifty\n" for i in range(1, 51)))
LONG_LINE = (program_printing(
    'for(int i=0;i<300;i++)putchar("abcdefghijklmnopqrstuvwxyz0123456789"[i%36]);puts("");'),
    "".join("abcdefghijklmnopqrstuvwxyz0123456789"[i % 36] for i in range(300)) + "\n")
# 16,384 lines of 64 characters with their line breaks: 1 MiB.
MEGABYTE_LINES = 16384
MEGABYTE = (program_printing(
    'for(int i=0;i<%d;i++)printf("%%06d: the quick brown fox jumps over the lazy dog line %%06d\\n",i,i);'
    % MEGABYTE_LINES),
    "".join(f"{i:06d}: the quick brown fox jumps over the lazy dog line {i:06d}\n"
            for i in range(MEGABYTE_LINES)))


def run_program(c, program):
    """A fresh editor that has run the program and shows "RAVO-run"."""
    editor = start(c)
    type_program(editor, program)
    editor.press("F5")
    editor.wait_window("RAVO-run", not_instead=("Error",), timeout=60)
    return editor


def whole_text_row(c, printed):
    program, output = printed
    editor = run_program(c, program)
    shown = editor.dialog_text("RAVO-run")
    if shown != output:
        raise Failure(f'"RAVO-run" reads {shown[:120]!r}... ({len(shown)} characters), '
                      f'expected {output[:60]!r}... ({len(output)} characters)')
    editor.answer_dialog("RAVO-run", "Return")


def text_boxes(editor, title):
    """The dialog's parts with the text role, waiting for the dialog to be known."""
    def find():
        window = next((w for w in accessible_windows(editor.process.pid) if w.name == title), None)
        return window and [list(descendants(window))]
    parts = wait_for(f'"{title}" through the accessibility interface', find)[0]
    boxes = [part for part in parts if part.getRoleName() == "text"]
    if not boxes:
        roles = sorted({f"{part.getRoleName()} {part.name!r}" for part in parts})
        raise Failure(f'"{title}" has no text to read: {", ".join(roles)}')
    return boxes


def line_by_offset_row(c):
    """A line in the middle of 1 MB, read by an offset inside it, as a screen reader
    reads the line under the caret."""
    import pyatspi
    program, output = MEGABYTE
    editor = run_program(c, program)
    start_offset = len(output) // 2
    line = output[start_offset:output.index("\n", start_offset) + 1]
    box = text_boxes(editor, "RAVO-run")[0]
    answer = box.queryText().getTextAtOffset(start_offset + 10, pyatspi.TEXT_BOUNDARY_LINE_START)
    expected = (line, start_offset, start_offset + len(line))
    print(f"    offset {start_offset + 10}: {answer!r}", flush=True)
    if tuple(answer) != expected:
        raise Failure(f"the line at offset {start_offset + 10} reads {tuple(answer)!r}, "
                      f"expected {expected!r}")
    editor.answer_dialog("RAVO-run", "Return")


# F5 on a program that prints "中" six million times, 18 MB, then "end": past the cap
# the start and the end, each of whole characters, with one line between.
ZHONG_TIMES = 6000000
LONG_CHINESE = program_printing(
    'for(long i=0;i<%d;i++)fputs("\u4e2d",stdout);puts("end");' % ZHONG_TIMES)


def long_chinese_row(c):
    """The start, one "... N bytes not shown ..." line and the end, read by offsets."""
    import pyatspi
    editor = run_program(c, LONG_CHINESE)
    kept = 8 << 20  # bytes kept of the start, and of the end
    size = 3 * ZHONG_TIMES + len("end\n")
    head = kept // 3  # whole characters in the start
    tail_from = (size - kept + 2) // 3 * 3  # the first whole character of the end
    line = f"... {tail_from - 3 * head:,} bytes not shown ...\n"
    tail = (3 * ZHONG_TIMES - tail_from) // 3
    text = text_boxes(editor, "RAVO-run")[0].queryText()
    total = head + 1 + len(line) + tail + len("end\n")
    at = lambda offset: tuple(text.getTextAtOffset(offset, pyatspi.TEXT_BOUNDARY_LINE_START))
    shown = {"characters": text.characterCount, "start": text.getText(0, 4),
             "start's end": text.getText(head - 4, head + 1), "line": at(head + 3),
             "end": text.getText(total - 8, total)}
    expected = {"characters": total, "start": "\u4e2d" * 4, "start's end": "\u4e2d" * 4 + "\n",
                "line": (line, head + 1, head + 1 + len(line)), "end": "\u4e2d" * 4 + "end\n"}
    print(f"    reads {shown!r}", flush=True)
    if shown != expected:
        raise Failure(f'"RAVO-run" reads {shown!r}, expected {expected!r}')
    editor.answer_dialog("RAVO-run", "Return")


# ---- the running window, read and stopped without a look at the screen

RUNS_ON = '#include <unistd.h>\nint main(void){for(;;)pause();}'


def running_row(c):
    """Its text says what runs; Stop is a button by that name that stops it when the
    screen reader presses it. A button is known by its role, as a screen reader knows
    it: the role's name is "push button" in Debian 12's AT-SPI (2.46) and "button" in
    Debian 13's (2.56)."""
    import pyatspi
    editor = start(c)
    type_program(editor, RUNS_ON)
    editor.press("F5")
    editor.wait_window("Running", not_instead=("RAVO-run", "Error"), timeout=60)
    shown = wait_for('"Running" to say what runs',
                     lambda: "Running: the program" in editor.dialog_text("Running")
                     and editor.dialog_text("Running"))
    window = next(w for w in accessible_windows(editor.process.pid) if w.name == "Running")
    parts = list(descendants(window))
    buttons = [part for part in parts if part.getRole() == pyatspi.ROLE_PUSH_BUTTON]
    print(f"    reads {shown!r}; buttons {[part.name for part in buttons]}", flush=True)
    stop = next((part for part in buttons if part.name == "Stop"), None)
    if stop is None:
        roles = sorted(f"{part.getRoleName()} {part.name!r}" for part in parts)
        raise Failure(f'no button "Stop" in "Running": {", ".join(roles)}')
    action = stop.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if "Press" not in names:
        raise Failure(f'"Stop" offers the actions {names}, not "Press"')
    action.doAction(names.index("Press"))
    editor.wait_window("Error", not_instead=("RAVO-run",))
    editor.answer_dialog("Error", "Return", text="Error info:\n")


def all_rows():
    for theme in THEMES:
        yield f"labels' text, {theme} theme", lambda c, t=theme: labels_row(c, t)
    yield "output of 50 lines, whole text", lambda c: whole_text_row(c, FIFTY_LINES)
    yield "output of a 300-character line, whole text", lambda c: whole_text_row(c, LONG_LINE)
    yield "output of 1 MB, the middle line by offset", line_by_offset_row
    yield "output of 18 MB of Chinese, its start, the line and its end", long_chinese_row
    yield "running window and Stop", running_row


def main():
    return rows_main(__doc__, "readability", all_rows())


if __name__ == "__main__":
    sys.exit(main())
