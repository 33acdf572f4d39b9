"""Rows of run_wine.py for learners whose Windows user name has letters outside ASCII,
each in a Wine prefix of their own (Wine fixes a user's folders when it makes a prefix):
José and 张三 under en_US.UTF-8, whose ANSI code page 1252 spells José but not 张三, and
李雷 under zh_CN.UTF-8, code page 936. Each runs the installer silently, 张三 for himself
alone, so that the compiler lies under his own folder too; then F5 with the GCC that the
installer brought, the scratch files under C:/Users/<name>. GCC takes file names and
arguments, and writes its messages, in the ANSI code page unless its programs say UTF-8:
with a name the code page lacks it could not make its temporary files, and its messages
would not be UTF-8."""

import concurrent.futures
import os
import subprocess
import unicodedata

from bundled_rows import HELLO, INSTALL_WAIT, downloads, gcc_says
from run_wine import COMPILE_WAIT, NO_SEMICOLON, expect_alive, expect_outcome, set_text
from wine_driver import Failure

# name: the user, the locale, the installer's scope, the folder it installs into under
# drive_c (None: the user's own Local AppData\Programs)
USERS = {
    "jose": ("José", "en_US.UTF-8", "/AllUsers", "Program Files"),
    "zhang": ("张三", "en_US.UTF-8", "/CurrentUser", None),
    "li": ("李雷", "zh_CN.UTF-8", "/AllUsers", "Program Files"),
}
NI_HAO = '#include <stdio.h>\nint main(void){printf("你好，世界\\n");return 0;}'
CHINESE_LINE = 'int main(void){char s[]="你好，世界";return 0}'


def source_of(user):
    return f"C:/Users/{user}/AppData/Local/tmp/ravo.c"


def width(text):
    """Columns on a terminal, as GCC counts them in its messages: East Asian wide and
    full-width letters take two."""
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in text)


def gcc_says_for(user, line):
    """GCC's message for a line that misses a semicolon before its last "}"."""
    return gcc_says(line, width(line[:line.rindex("}")]) + 1, source_of(user))


def install(s, tag):
    """Boots the prefix of the user of tag and runs the installer there as that user; the
    installer makes the user's scratch folder. Returns the Wine and the installed ravo.exe."""
    user, lang, scope, root = USERS[tag]
    wine = s.wine_of_user(user, lang, tag)
    env = dict(wine.env, WINEDLLOVERRIDES=wine.env["WINEDLLOVERRIDES"] +
               ";winemenubuilder.exe=d")
    setup = subprocess.run(["wine", downloads(s, "setup.exe"), "/S", scope], env=env,
                           capture_output=True, timeout=INSTALL_WAIT)
    if setup.returncode != 0:
        raise Failure(f"the installer ended with status {setup.returncode}")
    folder = (os.path.join(wine.prefix, "drive_c", root, "RAVO") if root else
              os.path.join(wine.user_folder(), "AppData", "Local", "Programs", "RAVO"))
    if not os.path.isfile(os.path.join(folder, "gcc", "bin", "gcc.exe")):
        raise Failure(f"no gcc\\bin\\gcc.exe in {folder}: the installer put "
                      f"{os.listdir(os.path.dirname(folder))} there")
    scratch = os.path.join(wine.user_folder(), "AppData", "Local", "tmp")
    if not os.path.isdir(scratch):
        raise Failure(f"the installer made no scratch folder {scratch}")
    return wine, os.path.join(folder, "ravo.exe")


def installed_by(s, tag):
    """The editor of the installer as the user of tag ran it, with no gcc on the search
    path. The first row that asks installs for every user at once, side by side: booting a
    prefix and unpacking the installer take most of a row's time, and two cores do three
    of them in not much more time than one."""
    if not hasattr(s, "user_installs"):
        with concurrent.futures.ThreadPoolExecutor(len(USERS)) as pool:
            running = {name: pool.submit(install, s, name) for name in USERS}
        s.user_installs = {name: future.exception() or future.result()
                           for name, future in running.items()}
    installed = s.user_installs[tag]
    if isinstance(installed, BaseException):
        raise installed
    name = f"installed by {tag}"
    s.wines[name], s.binaries[name] = installed
    s.compilers[name] = ([], {})
    return s.use(name)


def hello(s, tag):
    editor = installed_by(s, tag)
    set_text(editor, HELLO)
    expect_outcome(s, editor, "RAVO-run", "hello\n", ["ravo.c", "ravo.exe"])
    expect_alive(editor)


def gcc_message(s, tag, line):
    editor = installed_by(s, tag)
    set_text(editor, line)
    expect_outcome(s, editor, "Error", gcc_says_for(USERS[tag][0], line), ["ravo.c"])
    expect_alive(editor)


def shell_echo_chinese(s, tag):
    """cmd.exe's own output at the prompt: 学习 is D1 A7 CF B0 in code page 936, which is
    valid UTF-8 as well (ѧϰ) unless cmd.exe writes UTF-8."""
    editor = installed_by(s, tag)
    editor.press("alt+F5")
    editor.answer_prompt("run-command", "echo 学习")
    editor.wait_window("from Shell", COMPILE_WAIT)
    editor.answer_dialog("from Shell", "Return", text="学习\n")
    expect_alive(editor)


def ni_hao(s, tag):
    editor = installed_by(s, tag)
    set_text(editor, NI_HAO)
    expect_outcome(s, editor, "RAVO-run", "你好，世界\n", ["ravo.c", "ravo.exe"])
    expect_alive(editor)


# name, check, its arguments, whether it needs an editor just started
ROWS = [
    ('user José, code page 1252: installed, F5 shows "RAVO-run" with hello', hello,
     ("jose",), False),
    ("user José, code page 1252: a missing semicolon shows GCC's message naming his folder",
     gcc_message, ("jose", NO_SEMICOLON), False),
    ('user 张三, code page 1252: installed for himself, F5 shows "RAVO-run" with hello',
     hello, ("zhang",), False),
    ("user 张三, code page 1252: a missing semicolon shows GCC's message naming his folder",
     gcc_message, ("zhang", NO_SEMICOLON), False),
    ('user 李雷, code page 936: installed, F5 shows "RAVO-run" with hello', hello, ("li",),
     False),
    ("user 李雷, code page 936: a missing semicolon shows GCC's message naming his folder",
     gcc_message, ("li", NO_SEMICOLON), False),
    ('user 李雷, code page 936: printf("你好，世界\\n") shows exactly that', ni_hao, ("li",),
     False),
    ("user 李雷, code page 936: a missing semicolon on a line with Chinese text: GCC quotes "
     "the line", gcc_message, ("li", CHINESE_LINE), False),
    ('user 李雷, code page 936: "echo 学习" at the prompt shows 学习', shell_echo_chinese,
     ("li",), False),
]
