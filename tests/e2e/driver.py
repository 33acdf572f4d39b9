"""Drives the real editor in a real X server as a person would: keys, text, clicks and
the wheel through xdotool, the clipboard through xclip; it sees only what a person or the
system can see: window titles and geometry, screenshots, the dialogs' texts as a screen
reader reads them, files, exit statuses and the scratch directories."""

import argparse
import contextlib
import ctypes
import os
import re
import select
import signal
import subprocess
import time
import traceback

from alt_f4 import close_with_alt_f4

SCREEN = (1920, 1440)  # large enough for the 1400x1100 window and its frame
START_WAIT = 60.0      # the window of a sanitized build takes a while to come up
WAIT = 30.0            # a compile, a dialog, the end of the process
POLL = 0.1
DARK = bytes(1 if value < 128 else 0 for value in range(256))  # ink, by its red part


class Failure(Exception):
    """What a case expected and did not see."""


def wait_for(what, probe, timeout=WAIT):
    """Polls probe() until it returns something true, for at most timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"waited {timeout:.0f} s for {what}")
        time.sleep(POLL)


def stays(what, probe, seconds):
    """Fails if probe() turns true within the given seconds."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if probe():
            raise Failure(what)
        time.sleep(POLL)


def _die_with_parent():
    # Whatever this driver starts ends with it, also when it is killed outright.
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def spawn(argv, **options):
    """Starts a process in a session of its own that dies with this driver."""
    return subprocess.Popen(argv, start_new_session=True, preexec_fn=_die_with_parent,
                            **options)


def scratch_dirs():
    """The editors' scratch directories, where QTemporaryDir fills in six characters."""
    return {"/tmp/" + name for name in os.listdir("/tmp")
            if re.fullmatch(r"ravo-[A-Za-z0-9]{6}", name)}


def looping_program(marker, forks=0):
    """Starts forks children that close the streams and wait, writes the path it was run
    from to marker, then counts for ever."""
    return ('#include <stdio.h>\n#include <unistd.h>\n'
            'int main(int c,char**v){for(int i=0;i<%d;i++)if(fork()==0){close(1);close(2);'
            'for(;;)pause();}FILE*f=fopen("%s","w");fputs(v[0],f);fclose(f);'
            'volatile unsigned long n=0;for(;;)n++;}' % (forks, marker))


def program_processes(program):
    """The live processes that run this executable, its forks included."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                argv0 = f.read().split(b"\0")[0]
            with open(f"/proc/{pid}/stat") as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
        except OSError:
            continue
        if argv0 == program.encode() and state not in "ZX":
            found.append(int(pid))
    return found


def kill_program(program):
    """Kills whatever still runs this executable, so that no loop runs on after a case."""
    for pid in program_processes(program):
        with contextlib.suppress(ProcessLookupError):
            os.kill(pid, signal.SIGKILL)


def os_name():
    name = os.uname().sysname
    return "MacOS" if name == "Darwin" else name


def own_settings(env, folder, suffix=""):
    """The environment with configuration, cache and data folders of its own in folder,
    empty at first, so that a window manager and the settings services it asks on the
    session bus (dconf, xfconf) run with their defaults and keep nothing."""
    env = dict(env)
    for name in ("XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"):
        env[name] = os.path.join(folder, name.lower() + suffix)
        os.makedirs(env[name], exist_ok=True)
    return env


def start_session_bus(env, log_path, processes):
    """Starts a D-Bus session bus in env, adds it to processes and returns its address,
    which this driver's accessibility interface uses from now on."""
    with open(log_path, "wb") as log:
        bus = spawn(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                    env=env, stdout=subprocess.PIPE, stderr=log)
    processes.append(bus)
    ready = select.select([bus.stdout], [], [], WAIT)[0]
    address = bus.stdout.readline().decode().strip() if ready else ""
    if not address:
        raise Failure("dbus-daemon gave no address")
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
    return address


class Display:
    """An Xvfb server on a display number that is free now, with a D-Bus session bus of
    its own, through which the accessibility interface (AT-SPI) reads the editors' dialogs
    as a screen reader does, and a window manager: openbox, or the command line
    window_manager; its one screen is screen=(width, height) pixels."""

    def __init__(self, work_dir, screen=SCREEN, window_manager=("openbox",)):
        self.work_dir = work_dir
        self.screen = screen
        self.window_manager = list(window_manager)
        self.processes = []
        self.caps_lock = False
        first = int(os.environ.get("RAVO_E2E_FIRST_DISPLAY", "20"))
        for attempt in range(3):
            try:
                self.number = self._start_xvfb(first)
                self.env = dict(os.environ, DISPLAY=f":{self.number}")
                for name in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY"):
                    self.env.pop(name, None)
                self._start_session_bus()
                self._start_window_manager()
                return
            except BaseException as failure:
                self.close()
                if not isinstance(failure, Failure) or attempt == 2:
                    raise
                print(f"display :{self.number}: {failure}; trying another", flush=True)
                first = self.number + 1

    def _start_xvfb(self, first):
        # Lock files tell which numbers are taken; a server that loses a race for one
        # exits at once, and the next number is tried. -noreset: otherwise the server
        # starts over whenever its last client leaves (each probe below, before openbox
        # connects) and refuses whoever comes during that restart.
        for number in range(first, first + 200):
            if os.path.exists(f"/tmp/.X{number}-lock"):
                continue
            with open(os.path.join(self.work_dir, f"xvfb-{number}.log"), "wb") as log:
                size = f"{self.screen[0]}x{self.screen[1]}x24"
                server = spawn(["Xvfb", f":{number}", "-screen", "0", size,
                                "-nolisten", "tcp", "-noreset"], stdout=log, stderr=log)
            self.number = number
            # Its socket appears before it takes clients: ask it something instead.
            answers = lambda: subprocess.run(["xprop", "-display", f":{number}", "-root"],
                                             capture_output=True).returncode == 0
            with contextlib.suppress(Failure):
                wait_for("Xvfb", lambda: server.poll() is not None or answers(), 10)
            if server.poll() is None and answers():
                self.processes.append(server)
                return number
            stop(server)
        raise Failure("no free display number for Xvfb")

    def _own_settings(self):
        return own_settings(self.env, self.work_dir, f"-{self.number}")

    def _start_window_manager(self):
        name = os.path.basename(self.window_manager[0])
        log_path = os.path.join(self.work_dir, f"{name}-{self.number}.log")
        with open(log_path, "wb") as log:
            manager = spawn(self.window_manager, env=self._own_settings(), stdout=log,
                            stderr=log)
        self.processes.append(manager)

        def running():
            if manager.poll() is not None:
                with open(log_path, errors="replace") as log:
                    raise Failure(f"{name} ended: {log.read().strip()[-2000:]}; Xvfb "
                                  + ("runs" if self.processes[0].poll() is None else "ended"))
            return "window id" in self.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK")

        wait_for(name, running)

    def _start_session_bus(self):
        # The accessibility bus and its registry are started by the session bus on the
        # first question; they end with it. This driver asks through the same bus, and
        # the window manager reads its settings through it.
        self.env["DBUS_SESSION_BUS_ADDRESS"] = start_session_bus(
            self._own_settings(), os.path.join(self.work_dir, f"dbus-{self.number}.log"),
            self.processes)

    def x(self, *argv, check=False):
        """Runs an X client against this display and returns its standard output."""
        result = subprocess.run(argv, env=self.env, capture_output=True, text=True,
                                timeout=WAIT)
        if check and result.returncode != 0:
            raise Failure(f"{' '.join(argv)}: {result.stderr.strip()}")
        return result.stdout

    def close(self):
        for process in reversed(self.processes):
            stop(process)

    # ---- gestures: keys and the pointer go wherever the focus and the pointer are

    def press(self, *keys):
        self.x("xdotool", "key", "--delay", "40", *keys, check=True)
        self.caps_lock ^= keys.count("Caps_Lock") % 2 == 1

    def release_keys(self):
        """Caps Lock off and no modifier held, whatever a case left behind."""
        if self.caps_lock:
            self.press("Caps_Lock")
        self.x("xdotool", "keyup", "ctrl", "shift", "alt")

    def type_text(self, text):
        """Types text as keys, one line at a time, Return between lines. What the US
        keyboard lacks is pasted, as a person brings it in: xdotool would type it through
        a key code that it maps for the moment, which a busy program reads too late."""
        for number, line in enumerate(text.split("\n")):
            if number:
                self.press("Return")
            for run in re.findall(r"[ -~]+|[^ -~]+", line):
                if run.isascii():
                    self.x("xdotool", "type", "--delay", "15", "--", run, check=True)
                else:
                    self.paste(run)

    def paste(self, text):
        """Puts text on the clipboard and presses Control+V."""
        # xclip stays in the background to hand the text out until another program
        # takes the clipboard or the display ends.
        subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=text.encode(),
                       env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=WAIT, check=True)
        held = lambda: subprocess.run(["xclip", "-selection", "clipboard", "-o"], env=self.env,
                                      capture_output=True, timeout=WAIT).stdout
        wait_for("the clipboard to hold the text", lambda: held() == text.encode())
        self.press("ctrl+v")

    def click_at(self, x, y, button=1, modifiers=()):
        # mousemove --sync would wait for ever when the pointer is there already.
        self.x("xdotool", "mousemove", str(x), str(y), check=True)
        wait_for("the pointer to move", lambda: self.pointer() == (x, y))
        argv = ["xdotool"]
        for key in modifiers:
            argv += ["keydown", key]
        argv += ["click", str(button)]
        for key in reversed(modifiers):
            argv += ["keyup", key]
        self.x(*argv, check=True)

    def drag(self, x0, y0, x1, y1):
        """Presses the left button at (x0, y0), moves to (x1, y1) in steps and lets go."""
        self.x("xdotool", "mousemove", str(x0), str(y0), check=True)
        wait_for("the pointer to move", lambda: self.pointer() == (x0, y0))
        self.x("xdotool", "mousedown", "1", check=True)
        for step in range(1, 5):
            self.x("xdotool", "mousemove", str(x0 + (x1 - x0) * step // 4),
                   str(y0 + (y1 - y0) * step // 4), "sleep", "0.05", check=True)
        self.x("xdotool", "mouseup", "1", check=True)

    # ---- what can be seen

    def windows(self, pid):
        """(id, title) of each visible top-level window of the process."""
        ids = self.x("xdotool", "search", "--onlyvisible", "--pid", str(pid)).split()
        return [(wid, self.x("xdotool", "getwindowname", wid).rstrip("\n")) for wid in ids]

    def geometry(self, wid):
        """(x, y, width, height) of the window's inside, on the screen."""
        info = self.x("xwininfo", "-id", wid)
        field = lambda name: int(re.search(name + r":\s+(-?\d+)", info).group(1))
        return (field("Absolute upper-left X"), field("Absolute upper-left Y"),
                field("Width"), field("Height"))

    def frame_extents(self, wid):
        """(left, right, top, bottom): the window manager's frame around the window."""
        extents = self.x("xprop", "-id", wid, "_NET_FRAME_EXTENTS")
        return tuple(int(v) for v in re.findall(r"\d+", extents.split("=")[1]))

    def work_area(self):
        """(x, y, width, height) of the screen that windows may take, as the window
        manager announces it."""
        area = self.x("xprop", "-root", "_NET_WORKAREA").split("=")[1]
        return tuple(int(v) for v in re.findall(r"\d+", area)[:4])

    def is_fullscreen(self, wid):
        return "_NET_WM_STATE_FULLSCREEN" in self.x("xprop", "-id", wid, "_NET_WM_STATE")

    def pointer(self):
        where = self.x("xdotool", "getmouselocation", "--shell")
        return tuple(int(re.search(f"^{axis}=(\\d+)", where, re.M).group(1)) for axis in "XY")

    def active_window(self):
        return self.x("xdotool", "getactivewindow").strip()

    def window_shot(self, wid):
        """The picture of one window's inside, as it is drawn now."""
        grab = subprocess.run(["import", "-silent", "-window", wid, "-depth", "8", "ppm:-"],
                              env=self.env, capture_output=True, timeout=WAIT)
        return Shot(grab.stdout)

    def screenshot(self):
        grab = subprocess.run(["import", "-silent", "-window", "root", "-depth", "8", "ppm:-"],
                              env=self.env, capture_output=True, timeout=WAIT)
        return Shot(grab.stdout)


class Shot:
    """A screenshot as RGB bytes, with the few measures the cases read from it."""

    def __init__(self, ppm):
        match = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", ppm)
        if not match:
            raise Failure("the screenshot is not a picture")
        self.width, self.height = int(match.group(1)), int(match.group(2))
        self.pixels = ppm[match.end():]

    def save(self, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        header = f"P6 {self.width} {self.height} 255\n".encode()
        subprocess.run(["convert", "ppm:-", "png:" + path], input=header + self.pixels,
                       check=True, timeout=WAIT)

    def row(self, y, x0, x1):
        return self.pixels[(y * self.width + x0) * 3:(y * self.width + x1) * 3]

    def crop(self, box):
        x, y, w, h = box
        return b"".join(self.row(row, x, x + w) for row in range(y, y + h))

    def colour_span(self, y, x0, x1, rgb):
        """First and last x in [x0, x1) of row y with exactly the colour rgb."""
        row = self.row(y, x0, x1)
        hits = [i for i in range(0, len(row), 3) if row[i:i + 3] == rgb]
        return (x0 + hits[0] // 3, x0 + hits[-1] // 3) if hits else None

    def ink(self, box):
        """The bounding box (x0, y0, x1, y1) of the dark pixels in box, or None."""
        x, y, w, h = box
        left, right, top, bottom = None, None, None, None
        for row in range(y, y + h):
            reds = self.row(row, x, x + w)[0::3].translate(DARK)
            first = reds.find(1)
            if first < 0:
                continue
            last = reds.rfind(1)
            left = first if left is None else min(left, first)
            right = last if right is None else max(right, last)
            top = row if top is None else top
            bottom = row
        return None if top is None else (x + left, top, x + right, bottom)


def accessible_windows(pid):
    """The top-level windows of the process as the accessibility interface knows them."""
    import pyatspi  # only now: it reads the session bus's address on its first use
    desktop = pyatspi.Registry.getDesktop(0)
    for app in (desktop.getChildAtIndex(i) for i in range(desktop.childCount)):
        with contextlib.suppress(Exception):  # an application that has just ended
            if app is not None and app.get_process_id() == pid:
                app.clear_cache()  # nothing here runs the loop that would refresh it
                return [app.getChildAtIndex(i) for i in range(app.childCount)]
    return []


def shown_text(accessible):
    """What a label or a text box shows; None for anything else."""
    role = accessible.getRoleName()
    if role == "label":
        return accessible.name
    if role == "text":
        return accessible.queryText().getText(0, -1)
    return None


def descendants(accessible):
    for child in (accessible.getChildAtIndex(i) for i in range(accessible.childCount)):
        if child is not None:
            yield child
            yield from descendants(child)


def stop(process, grace=5.0):
    """Ends a process that this driver started, with everything it started."""
    if process.poll() is not None:
        return
    with contextlib.suppress(ProcessLookupError):
        os.killpg(process.pid, signal.SIGTERM)
    try:
        process.wait(grace)
    except subprocess.TimeoutExpired:
        with contextlib.suppress(ProcessLookupError):
            os.killpg(process.pid, signal.SIGKILL)
        process.wait()


class Editor:
    """One running editor: its process, its main window and its scratch directory;
    env adds to or, with None for a value, takes from the environment it starts in."""

    LABEL = b"\xf3\xf3\xf3"  # the labels' background
    start_wait = START_WAIT

    def __init__(self, display, binary, work_dir, name, env=None):
        self.display = display
        self.work_dir = work_dir
        self.stderr_path = os.path.join(work_dir, f"{name}.stderr")
        before = scratch_dirs()
        self.extra_env = env or {}
        with open(self.stderr_path, "wb") as err:
            self.process = self.launch(binary, err)
        try:
            self.window = wait_for("the main window", self._main_window, self.start_wait)
            wait_for("the main window to have the focus",
                     lambda: display.active_window() == self.window)
            # Mapped and focused is not yet drawn: the cases read the screen from here on.
            wait_for("the main window to be drawn", self._drawn)
        except BaseException:
            self.close()
            raise
        # Other editors may start at the same moment; a run's argv[0] settles which
        # of these directories is this one's (learn_scratch_dir).
        self.new_scratch_dirs = scratch_dirs() - before
        self.scratch_dir = None

    def launch(self, binary, err):
        """Starts the editor, its standard error going to err."""
        env = dict(self.display.env, LANG="C.UTF-8", LC_ALL="C.UTF-8",
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", **self.extra_env)
        env = {key: value for key, value in env.items() if value is not None}
        return spawn([binary], cwd=self.work_dir, env=env, stdin=subprocess.DEVNULL,
                     stdout=subprocess.DEVNULL, stderr=err)

    def _drawn(self):
        with contextlib.suppress(Failure):
            return self.label_boxes()
        return None

    def _main_window(self):
        if self.process.poll() is not None:
            raise Failure(f"the editor ended at start with status {self.process.returncode}")
        for wid, title in self.display.windows(self.process.pid):
            if title.startswith("RAVO | "):
                return wid
        return None

    def close(self):
        stop(self.process)

    # ---- gestures

    def press(self, *keys):
        self.display.press(*keys)

    def type_text(self, text):
        self.display.type_text(text)

    def activate(self):
        self.display.x("xdotool", "windowactivate", "--sync", self.window, check=True)
        wait_for("the main window to have the focus",
                 lambda: self.display.active_window() == self.window)

    def click_editor(self, button=1, modifiers=()):
        x, y, w, h = self.editor_box()
        self.display.click_at(x + w // 2, y + h // 2, button, modifiers)

    def click_heading(self, button=1, modifiers=()):
        x0, x1, top, bottom = self.label_boxes()[0]
        self.display.click_at((x0 + x1) // 2, (top + bottom) // 2, button, modifiers)

    def click_close_button(self):
        """The close button at the right end of the window manager's title bar."""
        _, right, top, _ = self.display.frame_extents(self.window)
        x, y, w, _ = self.geometry()
        self.display.click_at(x + w + right - 11, y - top // 2)

    def wait_window(self, title, timeout=WAIT, not_instead=()):
        """Waits for a visible window of this editor with exactly this title; fails at
        once when the editor ends or a window with a title in not_instead shows."""
        def find():
            if self.process.poll() is not None:
                raise Failure(f'the editor ended (status {self.process.returncode}) '
                              f'while "{title}" was awaited')
            windows = self.display.windows(self.process.pid)
            wrong = [t for _, t in windows if t in not_instead and t != title]
            if wrong:
                raise Failure(f'"{wrong[0]}" shown where "{title}" was awaited')
            return next((wid for wid, t in windows if t == title), None)
        try:
            return wait_for(f'a window "{title}"', find, timeout)
        except Failure as failure:
            raise Failure(f"{failure}; shown instead: {self.titles()}") from None

    def focus_dialog(self, title):
        """Waits for the dialog and for it to have the focus; of two dialogs on the
        screen the window manager focuses the newer, so the other is activated."""
        wid = self.wait_window(title)
        has_focus = lambda: self.display.active_window() == wid
        with contextlib.suppress(Failure):
            wait_for(f'"{title}" to have the focus', has_focus, 3)
        if not has_focus():
            self.display.x("xdotool", "windowactivate", wid)
            wait_for(f'"{title}" to have the focus', has_focus)
        return wid

    def dialog_text(self, title):
        """The text of this editor's dialog as a screen reader reads it: the texts of
        its labels and text boxes, one a line. Waits for the dialog to be known to the
        accessibility interface."""
        def read():
            window = next((w for w in accessible_windows(self.process.pid)
                           if w.name == title), None)
            if window is None:
                return None
            return ["\n".join(filter(None, map(shown_text, descendants(window))))]
        return wait_for(f'"{title}" through the accessibility interface', read)[0]

    def answer_dialog(self, title, key, text=None):
        """Gives the dialog the key once it has the focus and waits until it is gone;
        with text, the dialog must show it first."""
        wid = self.focus_dialog(title)
        self.expect_text(title, text)
        self.press(key)
        wait_for(f'"{title}" to close',
                 lambda: wid not in (w for w, _ in self.display.windows(self.process.pid)))

    def expect_text(self, title, text):
        """Fails unless the dialog shows the text; None expects nothing."""
        if text is None:
            return
        shown = self.dialog_text(title)
        if shown != text:
            raise Failure(f'"{title}" shows {shown!r}, expected {text!r}')

    def answer_prompt(self, title, line, prompt=None):
        """Types a line into a line query that shows the prompt and presses Return."""
        self.focus_dialog(title)
        self.expect_text(title, prompt)
        self.type_text(line)
        self.answer_dialog(title, "Return")

    def titles(self):
        return [title for _, title in self.display.windows(self.process.pid)]

    def wait_exit(self, timeout=WAIT):
        wait_for("the editor to end", lambda: self.process.poll() is not None, timeout)
        return self.process.returncode

    def stderr(self):
        with open(self.stderr_path, "rb") as err:
            return err.read()

    # ---- where things are on the screen

    def geometry(self):
        return self.display.geometry(self.window)

    def label_boxes(self, shot=None):
        """(x0, x1, top, bottom) of each label from the top down: the heading, the mode
        label and the counter, found by their background."""
        shot = shot or self.display.screenshot()
        x, y, w, _ = self.geometry()
        bands, band = [], []
        for row in range(y, y + 300):
            span = shot.colour_span(row, x, x + w, self.LABEL)
            if span and span[1] - span[0] > 10:
                band.append((row, span))
            elif band:
                bands.append(band)
                band = []
        if len(bands) < 3:
            raise Failure(f"found {len(bands)} of the three labels on the screen")
        return [(min(span[0] for _, span in band), max(span[1] for _, span in band),
                 band[0][0], band[-1][0]) for band in bands[:3]]

    def editor_box(self, shot=None):
        """The inside of the text area's upper part: 10 pixels below the counter's space,
        10 in from the sides, less the area's frame and its scroll bar."""
        x, y, w, h = self.geometry()
        top = self.label_boxes(shot)[2][3] + 20 + 4
        return (x + 10 + 4, top, w - 20 - 8 - 20, min(400, y + h - top - 14))

    def mode_label_width(self, shot=None):
        x0, x1, _, _ = self.label_boxes(shot)[1]
        return x1 - x0

    def text_ink(self, shot=None):
        """Bounding box of the editor's text as drawn, or None for an empty editor."""
        shot = shot or self.display.screenshot()
        return shot.ink(self.editor_box(shot))

    # ---- scratch directory

    def learn_scratch_dir(self, program_path):
        """The scratch directory, from the path a program ran from."""
        directory = os.path.dirname(program_path)
        if directory not in self.new_scratch_dirs:
            raise Failure(f"the program ran from {directory}, "
                          f"not from a directory this editor made ({self.new_scratch_dirs})")
        self.scratch_dir = directory
        return directory


def outcome_of(check, display, shot_path, editors):
    """What check() came to: "ok", or "FAILED: " and why, with the standard error of the
    editors() it started and a screenshot left at shot_path."""
    try:
        check()
        return "ok"
    except Failure as failure:
        outcome = f"FAILED: {failure}"
    except Exception:
        outcome = "FAILED:\n" + traceback.format_exc()
    try:
        display.screenshot().save(shot_path)
    except Exception as e:
        outcome += f" (no screenshot: {e})"
    for editor in editors():
        if editor.stderr():
            outcome += f"\n    editor's standard error: {editor.stderr()[-1500:]!r}"
    return outcome


def run_rows(doc, rows):
    """The command line of a script of rows (name, check): each check(ravo, out) is
    given the editor's executable and the folder for screenshots and work, and fails by
    raising Failure. Returns the exit status: 1 when a row failed."""
    parser = argparse.ArgumentParser(description=doc.split("\n")[0])
    parser.add_argument("--ravo", required=True, help="the editor's executable")
    parser.add_argument("--out", required=True, help="folder for screenshots and work")
    args = parser.parse_args()
    failed = []
    for name, check in rows:
        try:
            check(os.path.abspath(args.ravo), args.out)
            print(f"ok: {name}", flush=True)
        except Failure as failure:
            print(f"FAILED: {name}: {failure}", flush=True)
            failed.append(name)
    print(f"{len(rows) - len(failed)} of {len(rows)} passed")
    return 1 if failed else 0
