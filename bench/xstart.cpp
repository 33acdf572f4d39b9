// Starts a program on the X display and watches it from outside, as a person would see
// it. Prints one line: the milliseconds from just before the start to its first window
// being mapped, and to that window being painted (its centre no longer the black of the
// bare root window), then, after IDLE_MS of idling, its peak resident memory in kB.
// Then it closes the window as a window manager's close control does and waits for the
// program to end.
//   xstart IDLE_MS PROGRAM [ARGS...]   prints   MAPPED_MS PAINTED_MS HWM_KB
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto patience = std::chrono::seconds(30);

[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "xstart: %s\n", what);
    std::exit(1);
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

pid_t start_quietly(char **argv) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execvp(argv[0], argv);
    _exit(127);
}

Window wait_for_map(Display *display, Window root, Clock::time_point start) {
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    while (Clock::now() - start < patience) {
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
    return (pixel & 0xffffff) != 0;
}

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
    XFlush(display);
}

// Waits for the program to end after the close, and ends it where it does not.
void reap(pid_t pid) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            fail("the program did not end when its window was closed");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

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
    while (!centre_painted(display, window)) {
        if (Clock::now() - start > patience) fail("the window was never painted");
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    const double painted_ms = ms_since(start);

    std::this_thread::sleep_for(std::chrono::milliseconds(idle_ms));
    const long hwm_kb = peak_resident_kb(pid);
    ask_to_close(display, window);
    reap(pid);
    std::printf("%.3f %.3f %ld\n", mapped_ms, painted_ms, hwm_kb);
    XCloseDisplay(display);
    return 0;
}
