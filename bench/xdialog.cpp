// Starts the editor on the X display (no window manager) and presses its keys through
// XTest as a person does, timing from just before each key press to the dialog it
// brings up being on the screen: mapped and painted. Beside F5 on a program it runs the
// same by hand, /bin/sh -c 'gcc f.c -o f && ./f', in a random order within each round.
//
// "Painted" is read from the X server's own framebuffer, not from the program: once the
// dialog is mapped, every damage the Damage extension reports on it is followed by a
// copy of its pixels (XGetImage), until nothing has changed for a while. The dialog was
// painted when the copy first equal to the last one came back: an upper bound, late by
// at most one copy. The last copy must differ from what was on the screen there before
// the key press, so an unpainted window is never taken for a painted one.
//   xdialog ROUNDS PROGRAM [ARGS...]   prints lines of
//     startup MS          process start to the main window painted
//     idle_hwm KB         peak memory (VmHWM) after idling, before any dialog
//     first MS            the first F5 after start-up on the placeholder text
//     placeholder MS      later ones, ROUNDS of them
//     question MS         Control+e to "Empty content?" painted
//     prompt MS           Alt+F5 to the prompt painted
//     hello MS REF_MS     F5 on a hello world, and the same by hand, ROUNDS of them
//     long MS REF_MS      the same for a 2,000-line program
//     hwm KB              peak memory at the end
#include "programs.h"
#include "x_session.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <optional>
#include <poll.h>
#include <random>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr auto settled = std::chrono::milliseconds(150);  // no damage this long: painted
constexpr auto patience = std::chrono::seconds(30);
constexpr auto idle = std::chrono::milliseconds(300);     // before the first key press
constexpr int long_program_lines = 2000;

struct Session {
    Display *display = nullptr;
    Window root = 0;
    Window main_window = 0;
    pid_t pid = 0;
    int damage_event = 0;        // the Damage extension's first event code
    Window clipboard_owner = 0;  // serves pasted texts
    std::string clipboard;       // the text it serves
};

int ignore_x_errors(Display *, XErrorEvent *) { return 0; }  // windows go away meanwhile

Atom atom(const Session &s, const char *name) { return XInternAtom(s.display, name, False); }

// The next event, or nothing once the deadline has passed.
std::optional<XEvent> next_event(Session &s, Clock::time_point deadline) {
    pollfd fd{ConnectionNumber(s.display), POLLIN, 0};
    while (!XPending(s.display)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return std::nullopt;
        poll(&fd, 1, int(left.count()) + 1);
    }
    XEvent event;
    XNextEvent(s.display, &event);
    return event;
}

// Answers a paste: the list of targets, or the text as UTF-8.
void serve_selection(Session &s, const XSelectionRequestEvent &request) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    const Atom utf8 = atom(s, "UTF8_STRING");
    if (request.target == atom(s, "TARGETS")) {
        const Atom targets[] = {atom(s, "TARGETS"), utf8, XA_STRING};
        XChangeProperty(s.display, request.requestor, request.property, XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char *>(targets), 3);
        reply.property = request.property;
    } else if (request.target == utf8 || request.target == XA_STRING) {
        XChangeProperty(s.display, request.requestor, request.property, request.target, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char *>(s.clipboard.data()),
                        int(s.clipboard.size()));
        reply.property = request.property;
    }
    XSendEvent(s.display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent *>(&reply));
    XFlush(s.display);
}

// Events that are not what a wait looks for: pastes are served, the rest dropped.
void handle_other(Session &s, const XEvent &event) {
    if (event.type == SelectionRequest) serve_selection(s, event.xselectionrequest);
}

// Until the deadline, serving pastes on the way.
void pause_serving(Session &s, std::chrono::milliseconds pause) {
    const auto deadline = Clock::now() + pause;
    while (auto event = next_event(s, deadline)) handle_other(s, *event);
}

// Keys go down in the order given and up in the reverse order.
void keys(Session &s, std::initializer_list<KeySym> syms, bool down) {
    std::vector<KeySym> order(syms);
    if (!down) std::reverse(order.begin(), order.end());
    for (KeySym sym : order) XTestFakeKeyEvent(s.display, XKeysymToKeycode(s.display, sym), down, CurrentTime);
    XFlush(s.display);
}

void tap(Session &s, std::initializer_list<KeySym> syms) {
    keys(s, syms, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    keys(s, syms, false);
}

std::string title_of(const Session &s, Window window) {
    char *name = nullptr;
    if (!XFetchName(s.display, window, &name) || !name) return {};
    std::string title(name);
    XFree(name);
    return title;
}

struct Shot {
    Clock::time_point when;  // once the copy had come back
    std::size_t hash;
};

std::optional<Shot> shoot(Session &s, Window window, int width, int height) {
    XImage *image = XGetImage(s.display, window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image) return std::nullopt;
    const std::size_t hash = std::hash<std::string_view>{}(
        std::string_view(image->data, std::size_t(image->bytes_per_line) * unsigned(image->height)));
    XDestroyImage(image);
    return Shot{Clock::now(), hash};
}

// The pixels the root showed at the dialog's place before the key press.
std::size_t hash_of_region(XImage *before, int x, int y, int width, int height) {
    XImage *part = XSubImage(before, x, y, unsigned(width), unsigned(height));
    const std::size_t hash = std::hash<std::string_view>{}(
        std::string_view(part->data, std::size_t(part->bytes_per_line) * unsigned(part->height)));
    XDestroyImage(part);
    return hash;
}

// From the map to the pixels as they stay: the time the last picture first came back.
Clock::time_point wait_for_paint(Session &s, Window dialog, XImage *before) {
    XWindowAttributes at;
    if (!XGetWindowAttributes(s.display, dialog, &at)) fail("the dialog went away");
    const Damage damage = XDamageCreate(s.display, dialog, XDamageReportNonEmpty);
    std::vector<Shot> shots;
    if (auto shot = shoot(s, dialog, at.width, at.height)) shots.push_back(*shot);
    for (auto quiet_until = Clock::now() + settled;;) {
        const std::optional<XEvent> event = next_event(s, quiet_until);
        if (!event) break;
        if (event->type != s.damage_event + XDamageNotify) {
            handle_other(s, *event);
            continue;
        }
        XDamageSubtract(s.display, damage, None, None);
        if (auto shot = shoot(s, dialog, at.width, at.height)) shots.push_back(*shot);
        quiet_until = Clock::now() + settled;
    }
    XDamageDestroy(s.display, damage);
    if (shots.empty()) fail("the dialog could not be read");
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(s.display, dialog, s.root, 0, 0, &x, &y, &child);
    if (shots.back().hash == hash_of_region(before, x, y, at.width, at.height))
        fail("the dialog was never painted");
    for (const Shot &shot : shots)
        if (shot.hash == shots.back().hash) return shot.when;
    return shots.back().when;
}

Window wait_for_dialog(Session &s, const char *title) {
    const auto deadline = Clock::now() + patience;
    while (auto event = next_event(s, deadline)) {
        if (event->type == MapNotify && event->xmap.event == s.root && !event->xmap.override_redirect &&
            title_of(s, event->xmap.window) == title)
            return event->xmap.window;
        handle_other(s, *event);
    }
    fail(("no dialog titled " + std::string(title)).c_str());
}

void wait_for_unmap(Session &s, Window window) {
    const auto deadline = Clock::now() + patience;
    while (auto event = next_event(s, deadline)) {
        if ((event->type == UnmapNotify && event->xunmap.window == window) ||
            (event->type == DestroyNotify && event->xdestroywindow.window == window))
            return;
        handle_other(s, *event);
    }
    fail("the dialog did not close");
}

// Without a window manager nothing gives the main window the keyboard back when a dialog
// closes: it is given as a click would, and settles before the next key.
void focus_main_window(Session &s) {
    XSetInputFocus(s.display, s.main_window, RevertToPointerRoot, CurrentTime);
    pause_serving(s, std::chrono::milliseconds(50));
}

// Key press to the dialog titled so painted; then the keys go up, and closer closes it.
double press_for_dialog(Session &s, std::initializer_list<KeySym> press, const char *title,
                        KeySym closer = XK_Return) {
    focus_main_window(s);
    XImage *before = XGetImage(s.display, s.root, 0, 0, unsigned(DisplayWidth(s.display, 0)),
                               unsigned(DisplayHeight(s.display, 0)), AllPlanes, ZPixmap);
    XSync(s.display, False);
    const Clock::time_point start = Clock::now();
    keys(s, press, true);
    const Window dialog = wait_for_dialog(s, title);
    const double ms = ms_since(start, wait_for_paint(s, dialog, before));
    XDestroyImage(before);
    keys(s, press, false);
    tap(s, {closer});
    wait_for_unmap(s, dialog);
    return ms;
}

// A person clicks into the text before pasting: it takes the keyboard focus.
void click_text_area(Session &s) {
    XWindowAttributes at;
    XGetWindowAttributes(s.display, s.main_window, &at);
    XTestFakeMotionEvent(s.display, 0, at.x + at.width / 2, at.y + at.height / 2, CurrentTime);
    XTestFakeButtonEvent(s.display, 1, True, CurrentTime);
    XTestFakeButtonEvent(s.display, 1, False, CurrentTime);
    pause_serving(s, std::chrono::milliseconds(50));
}

// The text replaces the editor's: cleared with Control+e, then pasted in insert mode.
void paste_program(Session &s, const std::string &text) {
    s.clipboard = text;
    XSetSelectionOwner(s.display, atom(s, "CLIPBOARD"), s.clipboard_owner, CurrentTime);
    focus_main_window(s);
    click_text_area(s);
    tap(s, {XK_Escape});
    tap(s, {XK_i});
    tap(s, {XK_Control_L, XK_v});
    pause_serving(s, std::chrono::milliseconds(500));
}

double by_hand(const std::string &dir) {
    const std::string line = "gcc " + dir + "/f.c -o " + dir + "/f && " + dir + "/f";
    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        freopen("/dev/null", "w", stdout);
        execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double ms = ms_since(start);
    if (status != 0) fail("the shell line failed");
    unlink((dir + "/f").c_str());  // as the editor's cleanup does after each run
    return ms;
}

void write_file(const std::string &path, const std::string &text) {
    FILE *file = std::fopen(path.c_str(), "w");
    if (!file || std::fwrite(text.data(), 1, text.size(), file) != text.size()) fail("cannot write f.c");
    std::fclose(file);
}

// ROUNDS of F5 on the program beside the same by hand, in a random order each round.
void f5_beside_by_hand(Session &s, const char *name, const std::string &program, int rounds,
                       const std::string &dir) {
    static std::minstd_rand coin(std::random_device{}());
    write_file(dir + "/f.c", program);
    paste_program(s, program);
    for (int round = 0; round < rounds; ++round) {
        double editor = 0, reference = 0;
        if (coin() % 2) {
            reference = by_hand(dir);
            editor = press_for_dialog(s, {XK_F5}, "RAVO-run");
        } else {
            editor = press_for_dialog(s, {XK_F5}, "RAVO-run");
            reference = by_hand(dir);
        }
        std::printf("%s %.3f %.3f\n", name, editor, reference);
        std::fflush(stdout);
    }
}

void say(const char *key, double value) {
    std::printf("%s %.3f\n", key, value);
    std::fflush(stdout);
}

Session open_session() {
    Session s;
    s.display = XOpenDisplay(nullptr);
    if (!s.display) fail("cannot open the display");
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(s.display, &event_base, &error_base, &major, &minor))
        fail("the X server has no XTest");
    if (!XDamageQueryExtension(s.display, &s.damage_event, &error_base)) fail("the X server has no Damage");
    XDamageQueryVersion(s.display, &major, &minor);
    XSetErrorHandler(ignore_x_errors);
    s.root = DefaultRootWindow(s.display);
    s.clipboard_owner = XCreateSimpleWindow(s.display, s.root, 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(s.display, s.root, SubstructureNotifyMask);
    XSync(s.display, False);
    return s;
}

std::string to_text(const QString &text) { return text.toStdString(); }

std::string work_dir;  // where the lines by hand compile f.c into f

// Also when the client fails midway.
void remove_work_dir() {
    unlink((work_dir + "/f.c").c_str());
    unlink((work_dir + "/f").c_str());
    rmdir(work_dir.c_str());
}

}  // namespace

int main(int argc, char *argv[]) {
    if (argc < 3) fail("usage: xdialog ROUNDS PROGRAM [ARGS...]");
    const int rounds = std::atoi(argv[1]);
    Session s = open_session();
    char dir_template[] = "/tmp/ravo-xdialog-XXXXXX";
    if (!mkdtemp(dir_template)) fail("cannot make a directory");
    work_dir = dir_template;
    std::atexit(remove_work_dir);
    const std::string &dir = work_dir;

    const Clock::time_point start = Clock::now();
    s.pid = start_quietly(argv + 2);
    s.main_window = wait_for_map(s.display, s.root, start);
    say("startup", ms_since(start, wait_for_centre_paint(s.display, s.main_window, start)));
    pause_serving(s, idle);
    say("idle_hwm", double(peak_resident_kb(s.pid)));

    say("first", press_for_dialog(s, {XK_F5}, "Error"));
    for (int round = 0; round < rounds; ++round) say("placeholder", press_for_dialog(s, {XK_F5}, "Error"));
    f5_beside_by_hand(s, "hello", to_text(hello_program()), rounds, dir);
    say("question", press_for_dialog(s, {XK_Control_L, XK_e}, "Empty content?"));
    say("prompt", press_for_dialog(s, {XK_Alt_L, XK_F5}, "run-command", XK_Escape));
    f5_beside_by_hand(s, "long", to_text(long_program(long_program_lines)), rounds, dir);
    say("hwm", double(peak_resident_kb(s.pid)));

    ask_to_close(s.display, s.main_window);
    reap(s.pid);
    XCloseDisplay(s.display);
    return 0;
}
