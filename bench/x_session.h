// What the benchmarks' X clients share: starting a program on the display and watching
// its windows from outside, as a person sees them.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <sys/types.h>

using Clock = std::chrono::steady_clock;

// One line on the standard error stream, then the end of the client and of the program
// it started.
[[noreturn]] void fail(const char *what);

double ms_since(Clock::time_point start, Clock::time_point end = Clock::now());

// Starts the program with its output thrown away; returns its process id.
pid_t start_quietly(char **argv);

// The next top-level window mapped, as the root's substructure events tell.
Window wait_for_map(Display *display, Window root, Clock::time_point start);

// Whether the window's centre is no longer the black of the bare root window.
bool centre_painted(Display *display, Window window);

// Waits until the window's centre is painted; the time then.
Clock::time_point wait_for_centre_paint(Display *display, Window window, Clock::time_point start);

// The process's peak resident memory (VmHWM) in kB.
long peak_resident_kb(pid_t pid);

// Closes the window as a window manager's close control does.
void ask_to_close(Display *display, Window window);

// Waits for the program to end after the close, and ends it where it does not.
void reap(pid_t pid);
