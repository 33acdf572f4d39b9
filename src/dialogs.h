// The four modal dialogs, behind one seam that tests can replace with a script.
#pragma once

#include <QString>
#include <functional>
#include <optional>

class QWidget;

struct Dialogs {
    // Information icon, one OK button.
    std::function<void(QWidget *parent, const QString &title, const QString &text)> information;
    // Error icon, one OK button.
    std::function<void(QWidget *parent, const QString &title, const QString &text)> error;
    // OK and Cancel: true for OK only.
    std::function<bool(QWidget *parent, const QString &title, const QString &text)> question;
    // One entry line: the entered text, possibly empty, or nothing for Cancel.
    std::function<std::optional<QString>(QWidget *parent, const QString &title,
                                         const QString &prompt)> line_query;
};

// The dialogs the program shows: real message boxes unless a test installed others.
Dialogs &dialogs();

// Real modal dialogs: Return chooses OK, Escape chooses Cancel (OK where it is alone).
Dialogs real_dialogs();
