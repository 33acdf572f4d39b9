/*
 * Works without a call from the program: a startup hook, run as the application object is made,
 * sets a watch that accepts any window. The first paint reported drops the watch and leads to
 * probe_action or straight to the idle timer, which prints the peak memory and quits. An action
 * that never calls done leaves the program running.
 */
#include "paint_probe.h"

#include "paint_watch.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>

void (*probe_action)(QWidget *window, std::function<void()> done) = nullptr;

void probe_say(const char *key, long long value) {
    std::printf("%s %lld\n", key, value);
    std::fflush(stdout);
}

long long peak_resident_kb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

namespace {

void idle_then_quit() {
    const int idle_ms = qEnvironmentVariableIsSet("RAVO_PROBE_IDLE_MS")
                            ? qEnvironmentVariableIntValue("RAVO_PROBE_IDLE_MS")
                            : 300;
    QTimer::singleShot(idle_ms, QCoreApplication::instance(), [] {
        probe_say("hwm", peak_resident_kb());
        QCoreApplication::quit();
    });
}

PaintWatch *first_paint_watch = nullptr;  // gone once the first window has been reported

void report_first_paint(QWidget *window, Clock::time_point when) {
    // This runs inside the watch's own callback, so the watch is deleted later, from the event
    // loop; another window's paint reported before then stops here.
    if (!first_paint_watch) return;
    first_paint_watch->deleteLater();
    first_paint_watch = nullptr;
    probe_say("painted", monotonic_ns(when));
    if (probe_action)
        probe_action(window, idle_then_quit);
    else
        idle_then_quit();
}

void install_probe() {
    first_paint_watch = new PaintWatch([](QWidget *) { return true; }, report_first_paint);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(install_probe)
