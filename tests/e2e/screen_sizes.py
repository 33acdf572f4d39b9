#!/usr/bin/env python3
"""The window at start on screens of several sizes, in Xvfb with openbox.

    screen_sizes.py --ravo build/ravo --out build

Where 1400x1100 fits with the window manager's frame, the window starts at exactly that
size; on a smaller screen it starts at the largest size that fits, the whole frame on the
screen. A screen that Qt scales by 2 counts as one of half its size. A screenshot of
each start goes to OUT/e2e-shots. Exit status 1 when a row fails."""

import functools
import os
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from driver import Display, Editor, Failure, run_rows, wait_for  # noqa: E402

START_SIZE = (1400, 1100)
LARGE = (2560, 1440)  # 1400x1100 and any frame fit: the window is exactly that size
# (width, height, Qt's scale): besides, the most common desktop size, the most common
# laptop size and a 4K screen at 200 %, where Qt's pixels are 1920x1080.
SCREENS = [(*LARGE, 1), (1920, 1080, 1), (1366, 768, 1), (3840, 2160, 2)]


def expected_size(area, extents, scale):
    """The start size in the screen's pixels, as large as the work area allows with the
    frame around it."""
    left, right, top, bottom = extents
    return (min(START_SIZE[0] * scale, area[2] - left - right),
            min(START_SIZE[1] * scale, area[3] - top - bottom))


def near(size, wanted, scale):
    """Each side as wanted; with Qt scaling, up to a pixel of Qt's less for each edge of
    the frame, which Qt rounds to its own pixels."""
    slack = 2 * (scale - 1)
    return all(w - slack <= s <= w for s, w in zip(size, wanted))


def frame_of(editor):
    """(x, y, width, height) of the window with its frame, and the frame's extents."""
    x, y, w, h = editor.geometry()
    left, right, top, bottom = editor.display.frame_extents(editor.window)
    return (x - left, y - top, w + left + right, h + top + bottom), (left, right, top, bottom)


def inside(box, area):
    x, y, w, h = box
    ax, ay, aw, ah = area
    return ax <= x and ay <= y and x + w <= ax + aw and y + h <= ay + ah


def check_screen(row, ravo, out):
    *screen, scale = row
    screen = tuple(screen)
    name = f"{screen[0]}x{screen[1]}" + (f"-scaled-{scale}" if scale > 1 else "")
    work = os.path.join(out, "e2e-work", "screen-" + name)
    os.makedirs(work, exist_ok=True)
    display = Display(work, screen)
    if scale > 1:
        display.env["QT_SCALE_FACTOR"] = str(scale)
    try:
        editor = Editor(display, ravo, work, "editor")
        try:
            area = display.work_area()
            extents = frame_of(editor)[1]
            wanted = expected_size(area, extents, scale)
            # The window is made smaller once its frame is known, right after it shows.
            fits = lambda: (near(editor.geometry()[2:], wanted, scale)
                            and inside(frame_of(editor)[0], area))
            try:
                wait_for("the window to fit", fits, 10)
            finally:
                frame = frame_of(editor)[0]
                print(f"screen {name}, work area {area}: window {editor.geometry()[2:]}, "
                      f"frame {frame}, extents {extents}", flush=True)
                display.screenshot().save(os.path.join(out, "e2e-shots", f"screen-{name}.png"))
            if screen == LARGE and editor.geometry()[2:] != START_SIZE:
                raise Failure(f"the window is {editor.geometry()[2:]}, not {START_SIZE}")
        finally:
            editor.close()
    finally:
        display.close()


if __name__ == "__main__":
    sys.exit(run_rows(__doc__, [(f"{w}x{h} at scale {scale}", functools.partial(check_screen, row))
                                for row in SCREENS for w, h, scale in [row]]))
