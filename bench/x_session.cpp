/*
 * Drives a program from outside as an X client: starts it, finds its window from the root's map
 * events, polls a pixel until it is painted, reads its peak memory, asks it to close and reaps it.
 * The waits have deadlines and end in fail, which exits this client and uses the process id kept
 * by start_quietly to stop the program.
 */
#include "x_session.h"

#include <X11/Xutil.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <errno.h>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr auto patience = std::chrono::seconds(30);
pid_t started = 0;  // the program started, ended when the client fails

}  // namespace

void fail(const char *what) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what);
    // After a failed fork started is -1, and kill(-1) would signal every process this user may
    // signal.
    if (started > 0) kill(started, SIGTERM);
    std::exit(1);
}

double ms_since(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double, std::milli>(end - start).count();
}

pid_t start_quietly(char **argv) {
    const pid_t pid = fork();
    if (pid != 0) return started = pid;
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execvp(argv[0], argv);
    // _exit keeps the child from flushing stdio buffers copied from the parent.
    _exit(127);
}

// The caller must have selected SubstructureNotifyMask on the root before the program maps its
// window, or no event arrives here.
Window wait_for_map(Display *display, Window root, Clock::time_point start) {
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    while (Clock::now() - start < patience) {
        // Xlib may already hold events it has read, for which poll would not wake, so its queue is
        // emptied first.
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && event.xmap.event == root && !event.xmap.override_redirect)
                return event.xmap.window;
        }
        poll(&fd, 1, 100);
    }
    fail("no window was mapped");
}

bool centre_painted(Display *display, Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return false;
    XImage *image = XGetImage(display, window, attributes.width / 2, attributes.height / 2, 1, 1,
                              AllPlanes, ZPixmap);
    if (!image) return false;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    // The mask drops any alpha byte: 0xff000000 is still black and counts as unpainted, so the
    // window's centre must not be black.
    return (pixel & 0xffffff) != 0;
}

Clock::time_point wait_for_centre_paint(Display *display, Window window, Clock::time_point start) {
    while (!centre_painted(display, window)) {
        if (Clock::now() - start > patience) fail("the window was never painted");
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    // Late by about one sleep and one round trip to the server at most.
    return Clock::now();
}

// Read this before the program ends, as its memory figures go with it; -1 means none was found.
long peak_resident_kb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

void ask_to_close(Display *display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    // Without the flush the request could stay in Xlib's buffer while reap waits.
    XFlush(display);
}

void reap(pid_t pid) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    int status = 0;
    // WNOHANG gives 0 while the child still runs; its id or an error ends the loop.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            fail("the program did not end when its window was closed");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
