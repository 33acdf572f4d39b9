"""Drives the Windows editor under Wine in a real X server, as tests/e2e/driver.py drives
the Linux one: the same display (Xvfb with openbox), keys, clicks and pastes through
xdotool and xclip, windows found by title. What differs under Wine is here: a Wine prefix
of the tests' own, booted once; the editor started by wine with a search path that holds
a Windows C compiler; dialog texts read with Control+A and Control+C, which Wine hands
to the X clipboard (Wine's accessibility does not reach AT-SPI); the scratch folder under the Windows user's folder;
and the Windows processes that run in the prefix."""

import contextlib
import os
import pwd
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from driver import WAIT, Editor, Failure, spawn, wait_for  # noqa: E402

BOOT_WAIT = 300.0   # the first wineboot of a prefix, on a loaded machine
START_WAIT = 120.0  # the editor's first window under Wine
SEPARATOR = "-" * 27  # around each part of the text a Qt message box copies
NOT_YET = b"(the dialog has not copied its text yet)"


def windows_path(path):
    """A Unix path as Windows programs under Wine name it: drive Z: is the root."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def login_name():
    """The login name of the user who runs Wine, which Wine gives its Windows user."""
    return pwd.getpwuid(os.getuid()).pw_name


class Wine:
    """A Wine prefix of its own in folder, booted once on the display; whatever runs in
    it is ended by close(). With a user, that is the Windows user's name, and lang the
    locale Wine takes its code pages from (en_US.UTF-8: ANSI 1252, zh_CN.UTF-8: 936); the
    prefix is then folder/prefix-tag, since Wine fixes the user's folders, TEMP among
    them, when it makes a prefix."""

    def __init__(self, display, folder, user=None, lang=None, tag=None):
        self.display = display
        self.user = user or login_name()
        self.prefix = os.path.join(folder, f"prefix-{tag}" if tag else "prefix")
        # No dialogs asking to install Mono or Gecko, which nothing here needs, and no
        # debugger that would keep a crashed program waiting.
        self.env = dict(display.env, WINEPREFIX=self.prefix, WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d")
        self.env.pop("WINEPATH", None)  # each editor gets its own
        if user:
            self.env.update(USER=user, LOGNAME=user)
        if lang:
            self.env.update(LANG=lang, LC_ALL=lang)
        if os.path.isdir(self.prefix):
            self.wineserver("-k")  # a run that was killed may have left it running
            shutil.rmtree(self.prefix)
        boot = subprocess.run(["wineboot", "--init"], env=self.env, capture_output=True,
                              timeout=BOOT_WAIT)
        if boot.returncode != 0 or not os.path.isdir(self.user_folder()):
            raise Failure(f"wineboot ended with status {boot.returncode}: "
                          f"{boot.stderr.decode(errors='replace')[-500:]}")

    def wineserver(self, option):
        subprocess.run(["wineserver", option], env=self.env, capture_output=True, timeout=WAIT)

    def close(self):
        """Ends every process of this prefix and its server."""
        self.wineserver("-k")

    def user_folder(self):
        """The Unix folder behind "C:/Users/" and the Windows user's name."""
        return os.path.join(self.prefix, "drive_c", "users", self.user)

    def processes(self, part):
        """Command lines of the running Windows processes of this prefix that hold part,
        a Windows path or a piece of one: Wine names a process by its path as started."""
        part = part.replace("/", "\\").lower()
        found = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            with contextlib.suppress(OSError):
                with open(f"/proc/{pid}/environ", "rb") as f:
                    if f"WINEPREFIX={self.prefix}".encode() not in f.read().split(b"\0"):
                        continue
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    line = f.read().replace(b"\0", b" ").decode(errors="replace")
                if part in line.replace("/", "\\").lower():
                    found.append(line.strip())
        return found


def clipboard(env):
    got = subprocess.run(["xclip", "-selection", "clipboard", "-o"], env=env,
                         capture_output=True, timeout=WAIT)
    return got.stdout if got.returncode == 0 else b""


def set_clipboard(env, data):
    # xclip stays in the background to hand the data out until another program takes
    # the clipboard, as Wine does on Control+C.
    subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=data, env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=WAIT,
                   check=True)
    wait_for("the clipboard to hold the text", lambda: clipboard(env) == data)


def message_box_text(copied, title):
    """The text of a message box from what its Control+C copied: the title, the text and
    the buttons, each between separator lines."""
    head = f"{SEPARATOR}\n{title}\n{SEPARATOR}\n"
    tail = f"{SEPARATOR}\n"
    if not copied.startswith(head) or not copied.endswith(tail):
        raise Failure(f'Control+C in "{title}" copied {copied!r}')
    text, _buttons = copied[len(head):-len(tail)].rsplit(f"\n{SEPARATOR}\n", 1)
    return text


class WineEditor(Editor):
    """The Windows editor under Wine, with path_folders (Unix folders) first on the
    search path it finds gcc on, and the variables of env beside Wine's."""

    start_wait = START_WAIT

    def __init__(self, display, wine, binary, work_dir, name, path_folders, env=None):
        self.wine = wine
        self.path_folders = list(path_folders)
        super().__init__(display, binary, work_dir, name, env)

    def launch(self, binary, err):
        env = dict(self.wine.env, **self.extra_env)
        # No WINEPATH at all without folders: an empty one leaves an empty entry at the
        # start of the search path, where Wine's cmd then runs no program at all.
        if self.path_folders:
            env["WINEPATH"] = ";".join(map(windows_path, self.path_folders))
        return spawn(["wine", binary], cwd=self.work_dir, env=env, stdin=subprocess.DEVNULL,
                     stdout=err, stderr=err)

    def press(self, *keys):
        """Keys for the main window wait until it has the focus: Wine gives it back a
        moment after a dialog has closed, and keys pressed before are lost."""
        if [wid for wid, _ in self.display.windows(self.process.pid)] == [self.window]:
            wait_for("the main window to have the focus",
                     lambda: self.display.active_window() == self.window)
        super().press(*keys)

    def dialog_text(self, title):
        """The text of this editor's dialog, as a person copies it: Control+A and
        Control+C select and copy a shown output; a message box copies its title, text
        and buttons on Control+C alone."""
        self.focus_dialog(title)
        env = self.display.env
        set_clipboard(env, NOT_YET)
        self.press("ctrl+a", "ctrl+c")

        def copied():
            data = clipboard(env)
            return data if data not in (NOT_YET, b"") else None
        data = wait_for(f'the text of "{title}" on the clipboard', copied).decode("utf-8")
        return message_box_text(data, title) if data.startswith(SEPARATOR + "\n") else data
