"""Rows of run_wine.py for Windows' dark mode (Settings, Personalization, Colors: "Dark",
which sets AppsUseLightTheme = 0), each Windows version in a Wine prefix of its own. Qt 6.8
follows it where it takes its windows11 style, on Windows 11 (10.0.22000 and later, which
Wine reports when its Version is win11): there the text area and every dialog turn dark
and their text light, while the window's background and the labels keep the colours the
editor sets itself, as under a dark Linux theme. On Windows 10 Qt takes the windowsvista
style, which draws no dark palette: everything stays light. Either way every text reads:
its contrast to its background reaches 4.5:1, measured on the pixels as the Linux
dark-theme rows measure the labels."""

import os
import subprocess
from collections import Counter

from driver import wait_for
from readability import LABELS, WCAG_AA, WINDOW, colours, contrast, luminance, pixel, \
    text_contrast
from run_wine import (COMPILE_WAIT, NO_SEMICOLON, OTHER_DIALOGS, TWO_LINES, expect_alive,
                      scratch_files, set_text)
from wine_driver import Failure, login_name

PERSONALIZE = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize"
# version: Wine's name for it, whether Qt follows dark mode there
VERSIONS = {"Windows 11": ("win11", True), "Windows 10": ("win10", False)}
DARK_BELOW = 0.2  # a background whose luminance is below this is dark; above 0.8, light
LIGHT_ABOVE = 0.8
ICON_WIDTH = 48  # the dialogs' icon at their left, with its margins


def reg_add(wine, key, value, kind, data):
    subprocess.run(["wine", "reg", "add", key, "/v", value, "/t", kind, "/d", data, "/f"],
                   env=wine.env, capture_output=True, timeout=COMPILE_WAIT, check=True)


def dark_editor(s, version):
    """An editor in the prefix of that Windows version in dark mode, TinyCC on its path."""
    name = f"dark mode, {version}"
    if name not in s.wines:
        wine = s.wine_of_user(login_name(), None, f"dark-{VERSIONS[version][0]}")
        reg_add(wine, r"HKCU\Software\Wine", "Version", "REG_SZ", VERSIONS[version][0])
        reg_add(wine, PERSONALIZE, "AppsUseLightTheme", "REG_DWORD", "0")
        s.wines[name] = wine
        s.compilers[name] = ([s.tcc], {})
    return s.use(name)


def expect_shade(what, rgb, dark):
    shade = luminance(rgb)
    if (shade >= DARK_BELOW) if dark else (shade <= LIGHT_ABOVE):
        raise Failure(f"{what} is #{bytes(rgb).hex()}, not {'dark' if dark else 'light'}")


def expect_readable(what, shot, box, background):
    """Some pixel of the box stands out from its background by WCAG's 4.5:1: the full
    colour of the glyphs' stems, whose edges blend into the background."""
    best = max((contrast(rgb, background) for rgb in colours(shot, box)), default=1.0)
    if best < WCAG_AA:
        raise Failure(f"the text of {what} stands out by {best:.2f}:1 from "
                      f"#{bytes(background).hex()}, below {WCAG_AA}:1")
    return best


def main_window(s, version):
    """The text area dark where Qt follows dark mode, light elsewhere, its text readable;
    the window's background and the labels as the editor sets them, their text readable."""
    dark = VERSIONS[version][1]
    editor = dark_editor(s, version)
    set_text(editor, TWO_LINES)
    editor.press("Escape")  # read-only: no blinking cursor in the picture
    shot = s.display.screenshot()
    shot.save(os.path.join(s.shots, f"dark-mode-{VERSIONS[version][0]}-window.png"))
    for name, (x0, x1, top, bottom) in zip(LABELS, editor.label_boxes(shot)):
        ratio = text_contrast(shot, (x0, top, x1 - x0 + 1, bottom - top + 1))
        if ratio < WCAG_AA:
            raise Failure(f"the {name}'s text stands out by {ratio:.2f}:1 from its box")
    _, _, _, bottom = editor.label_boxes(shot)[0]
    x, _, _, _ = editor.geometry()
    if pixel(shot, x + 2, bottom) != WINDOW:
        raise Failure(f"the window's background is #{bytes(pixel(shot, x + 2, bottom)).hex()}")
    ex, ey, ew, eh = editor.editor_box(shot)
    area = pixel(shot, ex + ew - 5, ey + eh - 5)
    expect_shade("the text area", area, dark)
    expect_readable("the text area", shot, (ex, ey, ew, eh), area)


def dialog_background(shot):
    """The colour of most of the dialog's frame: its edges, outside any box."""
    edges = [pixel(shot, x, y) for x in range(shot.width) for y in (1, shot.height - 2)]
    edges += [pixel(shot, x, y) for y in range(shot.height) for x in (1, shot.width - 2)]
    return Counter(edges).most_common(1)[0][0]


def text_box(shot, background):
    """(x, y, width, height) and colour of the widest run of one colour that is not the
    dialog's own, taken row by row: the output's box, or the message's."""
    best = None
    for y in range(0, shot.height, 2):
        row = [pixel(shot, x, y) for x in range(shot.width)]
        start = 0
        for x in range(1, shot.width + 1):
            if x == shot.width or row[x] != row[start]:
                if row[start] != background and (best is None or x - start > best[2]):
                    best = (start, y, x - start, row[start])
                start = x
    if best is None or best[2] < shot.width // 3:
        return None
    x0, y0, width, rgb = best
    top, bottom = y0, y0
    while top > 0 and pixel(shot, x0 + width // 2, top - 1) != background:
        top -= 1
    while bottom < shot.height - 1 and pixel(shot, x0 + width // 2, bottom + 1) != background:
        bottom += 1
    return (x0, top, width, bottom - top + 1), rgb


def dialog_reads(s, version, title, open_it):
    """The dialog dark where Qt follows dark mode, light elsewhere; its text, the output's
    box included, readable on its background."""
    dark = VERSIONS[version][1]
    editor = dark_editor(s, version)
    open_it(editor)
    wid = editor.wait_window(title, COMPILE_WAIT, not_instead=OTHER_DIALOGS)
    shot = wait_for(f'"{title}" drawn', lambda: (lambda shot: shot if len(colours(
        shot, (0, 0, shot.width, shot.height))) > 8 else None)(s.display.window_shot(wid)))
    shot.save(os.path.join(s.shots, f"dark-mode-{VERSIONS[version][0]}-{title}.png"))
    background = dialog_background(shot)
    expect_shade(f'"{title}"', background, dark)
    # Right of the icon, whose white would stand out of any background.
    expect_readable(f'"{title}"', shot, (ICON_WIDTH, 0, shot.width - ICON_WIDTH, shot.height),
                    background)
    box = text_box(shot, background)
    if title != "Empty content?":
        if box is None:
            raise Failure(f'no box for the output in "{title}"')
        (bx, by, bw, bh), rgb = box
        expect_shade(f'the output box of "{title}"', rgb, dark)
        expect_readable(f'the output box of "{title}"', shot, (bx + 2, by + 2, bw - 4, bh - 4),
                        rgb)
    editor.answer_dialog(title, "Escape" if title == "Empty content?" else "Return")
    wait_for("the scratch files to go", lambda: not scratch_files(s), 10)
    expect_alive(editor)


def run_two_lines(editor):
    set_text(editor, TWO_LINES)
    editor.press("F5")


def compile_no_semicolon(editor):
    set_text(editor, NO_SEMICOLON)
    editor.press("F5")


def rows():
    for version, (_, follows) in VERSIONS.items():
        shade = "dark" if follows else "light"
        yield (f"dark mode, {version}: the text area {shade}, every text readable",
               main_window, (version,), False)
        for title, open_it in (("RAVO-run", run_two_lines), ("Error", compile_no_semicolon),
                               ("Empty content?", lambda editor: editor.press("ctrl+e"))):
            yield (f'dark mode, {version}: "{title}" {shade} and readable', dialog_reads,
                   (version, title, open_it), False)


# name, check, its arguments, whether it needs an editor just started
ROWS = list(rows())
