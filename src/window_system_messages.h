// What Qt says about the window system. At start-up, when no window can be opened, the
// one line on standard error names the cause: Qt's other messages (its debugging output,
// a warning about the locale) pass as they come. Later, when the Wayland compositor goes
// away, Qt's plugin says so and ends the program with _exit(), which runs no atexit()
// handler: the running children are ended and the scratch directory removed first.
#pragma once

// Until window_system_reached(), Qt's warnings about the window system are kept back.
// Should the start fail, the one that says why is printed as "ravo: cannot open the
// window: ..." and the program ends with status 1.
void keep_back_window_system_messages();

// Prints what was kept back, and watches for the Wayland connection's end from now on.
void window_system_reached();
