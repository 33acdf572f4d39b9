#include "paint_watch.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

PaintWatch::PaintWatch(Wanted wanted, Painted painted)
    : wanted_(std::move(wanted)), painted_(std::move(painted)) {
    QCoreApplication::instance()->installEventFilter(this);
}

PaintWatch::~PaintWatch() {
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

void PaintWatch::rearm() { seen_.clear(); }

// The first paint event of a window starts one repaint of all of it, which ends with the
// flush; a zero timer fires once that repaint has returned to the event loop.
bool PaintWatch::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
    QWidget *window = static_cast<QWidget *>(watched)->window();
    if (seen_.contains(window) || !wanted_(window)) return false;
    seen_.append(window);
    QPointer<QWidget> guard(window);
    QTimer::singleShot(0, this, [this, guard] {
        if (guard) painted_(guard, Clock::now());
    });
    return false;
}

qint64 monotonic_ns(Clock::time_point when) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
}

PaintWatch *new_dialog_closer(std::function<void(Clock::time_point when)> shown) {
    return new PaintWatch([](QWidget *window) { return qobject_cast<QDialog *>(window); },
                          [shown](QWidget *window, Clock::time_point when) {
                              if (shown) shown(when);
                              static_cast<QDialog *>(window)->done(QDialog::Accepted);
                          });
}
