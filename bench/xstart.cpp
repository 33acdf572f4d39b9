// Starts a program on the X display and watches it from outside, as a person would see
// it. Prints one line: the milliseconds from just before the start to its first window
// being mapped, and to that window being painted (its centre no longer the black of the
// bare root window), then, after IDLE_MS of idling, its peak resident memory in kB.
// Then it closes the window as a window manager's close control does and waits for the
// program to end.
//   xstart IDLE_MS PROGRAM [ARGS...]   prints   MAPPED_MS PAINTED_MS HWM_KB
#include "x_session.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char *argv[]) {
    if (argc < 3) fail("usage: xstart IDLE_MS PROGRAM [ARGS...]");
    const int idle_ms = std::atoi(argv[1]);
    Display *display = XOpenDisplay(nullptr);
    if (!display) fail("cannot open the display");
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const Clock::time_point start = Clock::now();
    const pid_t pid = start_quietly(argv + 2);
    const Window window = wait_for_map(display, root, start);
    const double mapped_ms = ms_since(start);
    const double painted_ms = ms_since(start, wait_for_centre_paint(display, window, start));

    std::this_thread::sleep_for(std::chrono::milliseconds(idle_ms));
    const long hwm_kb = peak_resident_kb(pid);
    ask_to_close(display, window);
    reap(pid);
    std::printf("%.3f %.3f %ld\n", mapped_ms, painted_ms, hwm_kb);
    XCloseDisplay(display);
    return 0;
}
