// Tells when a top-level window has first been painted: its first repaint has been
// drawn and flushed to the screen (or the offscreen buffer) and control is back in the
// event loop. It watches the application's events and changes nothing in the program.
#pragma once

#include <QObject>
#include <chrono>
#include <functional>

class QWidget;

using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC: comparable across processes

class PaintWatch : public QObject {
public:
    using Wanted = std::function<bool(QWidget *window)>;
    using Painted = std::function<void(QWidget *window, Clock::time_point when)>;

    // Calls painted once for each window that wanted accepts, the first time it is painted.
    PaintWatch(Wanted wanted, Painted painted);
    ~PaintWatch() override;

    // Forgets the windows already reported, so a window shown again is reported again.
    void rearm();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Wanted wanted_;
    Painted painted_;
    QList<const QWidget *> seen_;  // windows whose first paint is on its way or reported
};

// Nanoseconds of the monotonic clock, as every process here reads it.
qint64 monotonic_ns(Clock::time_point when = Clock::now());

// Closes each dialog as its OK button would, as soon as it has been painted, after
// telling shown when; nothing waits for a person. Delete it to stop.
PaintWatch *new_dialog_closer(std::function<void(Clock::time_point when)> shown = {});
