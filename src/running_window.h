// Watching the children a handler runs: a busy cursor all along and, once a child has
// run for about a second and still runs a tick later, the modal running window, whose
// Stop ends it.
#pragma once

#include "child_run.h"

#include <QElapsedTimer>
#include <QString>
#include <memory>

class QDialog;
class QWidget;
class RunningView;

inline constexpr int running_window_delay_ms = 1000;

// Lives for one handler's runs, e.g. around one shell command:
//     RunWatch running(this);
//     const ChildResult result = run_shell(command, running.watch(command));
// Destroying it restores the cursor; a running window that is up goes at the event
// loop's next turn, so that a dialog shown meanwhile takes the keyboard straight from it.
class RunWatch {
public:
    explicit RunWatch(QWidget *parent);
    ~RunWatch();
    RunWatch(const RunWatch &) = delete;
    RunWatch &operator=(const RunWatch &) = delete;

    // The watch for the next child, named by what (the window shows it); its clock starts
    // now. It refers to this object, which must outlive the run.
    ChildWatch watch(const QString &what);

private:
    bool tick();

    QWidget *parent_;
    QString what_;                      // what the current child is
    QElapsedTimer clock_;               // since the current child started
    std::unique_ptr<RunningView> view_; // the running window, once it is made
    bool open_ = false;                 // and once it is up
};

// A new real running window, which goes with the view.
std::unique_ptr<RunningView> make_running_window(QWidget *parent);

// A real running window to keep hidden for that parent, made ready to show.
QDialog *make_kept_running_window(QWidget *parent);
// A view of the kept window for one run: destroying it hides the window and makes it as
// new again.
std::unique_ptr<RunningView> lend_running_window(QDialog *kept);
