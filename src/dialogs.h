// The four modal dialogs and the running window, behind one seam that tests can replace
// with a script.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

// The modal window shown while a child runs long. It is made hidden, ready to show.
class RunningView {
public:
    virtual ~RunningView() = default;
    // Shows it, modal, on top and with the keyboard.
    virtual void open() = 0;
    // Says what runs and for how many whole seconds it has run.
    virtual void show_progress(const QString &what, int seconds) = 0;
    // True once the user asked for a stop.
    virtual bool stop_requested() const = 0;
};

struct Dialogs {
    // What a child printed, shown as a terminal shows it: information icon, one OK button.
    std::function<void(QWidget *parent, const QString &title, const QString &text)> information;
    // What a child printed, as above, with the error icon.
    std::function<void(QWidget *parent, const QString &title, const QString &text)> error;
    // The editor's own few words of an error ("No code to compile!", a failed clean-up or
    // save): error icon, one OK button, in a plain message box.
    std::function<void(QWidget *parent, const QString &title, const QString &text)> own_error;
    // OK and Cancel: true for OK only.
    std::function<bool(QWidget *parent, const QString &title, const QString &text)> question;
    // One entry line, opened with start in it and the cursor after that: the entered
    // text, possibly empty, or nothing for Cancel.
    std::function<std::optional<QString>(QWidget *parent, const QString &title,
                                         const QString &prompt, const QString &start)>
        line_query;
    // The running window: what runs, the seconds elapsed and a Stop button; Escape stops
    // too. It is made hidden and is up from its open() until it is destroyed. None: no
    // window, no stop.
    std::function<std::unique_ptr<RunningView>(QWidget *parent)> running;
};

// The dialogs the program shows: real message boxes unless a test installed others.
Dialogs &dialogs();

// Real modal dialogs: Return chooses OK, Escape chooses Cancel (OK where it is alone).
// Information and error show their text as a terminal does, fixed-width and selectable,
// in a box as large as it needs up to the screen, where it scrolls.
Dialogs real_dialogs();

// Builds the real dialogs for that window ahead, once it has been painted and the event
// loop is idle, so that showing one later costs little more than its text. They are
// shown exactly as new ones, and only for that window as parent; they go with it.
void prepare_dialogs(QWidget *window);
