// What several test programs share: a scripted stand-in for the dialogs that records
// what the program showed, a user answering the real dialogs, and a way to read what a
// call writes to standard error.
#pragma once

#include "dialogs.h"
#include "editor_window.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QtGlobal>
#include <QQueue>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

// The font family of every widget: one name, commas included.
inline const QString expected_font_family = QStringLiteral("Arial, Microsoft YaHei, Noto Sans");

// The program's scratch directories under /tmp, where QTemporaryDir fills in six characters.
inline QSet<QString> scratch_dirs() {
    static const QRegularExpression name(QStringLiteral("^ravo-[A-Za-z0-9]{6}$"));
    QSet<QString> found;
    for (const QString &entry : QDir(QStringLiteral("/tmp")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (name.match(entry).hasMatch()) found.insert(QStringLiteral("/tmp/") + entry);
    return found;
}

// Replaces the test's standard input, which the children inherit, until destroyed.
class StdinSwap {
public:
    explicit StdinSwap(int fd) : saved_(::dup(STDIN_FILENO)) { ::dup2(fd, STDIN_FILENO); }
    ~StdinSwap() {
        ::dup2(saved_, STDIN_FILENO);
        ::close(saved_);
    }
    StdinSwap(const StdinSwap &) = delete;
    StdinSwap &operator=(const StdinSwap &) = delete;

private:
    int saved_;
};

// Installs itself as dialogs() for its lifetime. Each dialog shown is recorded as
// "kind|title|text", a line query opened with a start text as "kind|title|prompt|start";
// questions and line queries take their answers from queues
// (Cancel when a queue is empty).
class ScriptedDialogs {
public:
    QStringList shown;
    QQueue<bool> questions;
    QQueue<std::optional<QString>> lines;
    std::function<void()> while_shown;  // called as each dialog shows, while it is "open"

    ScriptedDialogs() : saved_(dialogs()) {
        Dialogs &d = dialogs();
        d.information = [this](QWidget *, const QString &title, const QString &text) {
            record(u"information", title, text);
        };
        d.error = [this](QWidget *, const QString &title, const QString &text) {
            record(u"error", title, text);
        };
        d.own_error = d.error;
        d.question = [this](QWidget *, const QString &title, const QString &text) {
            record(u"question", title, text);
            return questions.isEmpty() ? false : questions.dequeue();
        };
        d.line_query = [this](QWidget *, const QString &title, const QString &prompt,
                              const QString &start) {
            record(u"line_query", title, start.isEmpty() ? prompt : prompt + u'|' + start);
            return lines.isEmpty() ? std::nullopt : lines.dequeue();
        };
    }
    ~ScriptedDialogs() { dialogs() = saved_; }
    ScriptedDialogs(const ScriptedDialogs &) = delete;
    ScriptedDialogs &operator=(const ScriptedDialogs &) = delete;

private:
    void record(QStringView kind, const QString &title, const QString &text) {
        shown << kind.toString() + u'|' + title + u'|' + text;
        if (while_shown) while_shown();
    }
    Dialogs saved_;
};

// Answers the next modal dialog as a user does: once one is open, inspect looks at it,
// the text is typed into its entry line, and the key is pressed on its focus widget, or
// with close_control the window manager's close control closes it. A dialog that the key
// left open is closed here, so that no test hangs on it.
class ModalAnswer : public QObject {
public:
    static constexpr Qt::Key close_control = Qt::Key_unknown;
    using Inspect = std::function<void(QWidget *dialog)>;

    explicit ModalAnswer(Qt::Key key, Inspect inspect = {}, QString typed = {})
        : key_(key), inspect_(std::move(inspect)), typed_(std::move(typed)) {
        connect(&timer_, &QTimer::timeout, this, &ModalAnswer::poll);
        timer_.start(10);
    }
    bool answered = false;       // a dialog came and was given the key
    bool closed_by_key = false;  // and the key closed it

private:
    void poll() {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!dialog) return;
        timer_.stop();
        if (inspect_) inspect_(dialog);
        if (!typed_.isEmpty())
            if (auto *line = dialog->findChild<QLineEdit *>()) QTest::keyClicks(line, typed_);
        if (key_ == close_control) dialog->close();
        else QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, key_);
        answered = true;
        closed_by_key = !dialog->isVisible();
        if (!closed_by_key) dialog->close();
    }
    Qt::Key key_;
    Inspect inspect_;
    QString typed_;
    QTimer timer_;
};

// Everything the call writes to file descriptor 2.
inline QByteArray captured_stderr(const std::function<void()> &call) {
    QTemporaryFile sink;
    if (!sink.open()) return "cannot capture: no temporary file";
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(sink.handle(), STDERR_FILENO);
    call();
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    QFile read_back(sink.fileName());
    read_back.open(QIODevice::ReadOnly);
    return read_back.readAll();
}

// The offscreen platform warns on every window that it cannot pass size hints on.
inline void quiet_offscreen_warnings() {
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &context, const QString &message) {
            if (message == u"This plugin does not support propagateSizeHints()") return;
            previous(type, context, message);
        });
}

// Programs that crash on purpose must not leave core files in the working directory.
inline void forbid_core_files() {
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
}

// A shown main window as start-up makes it, on a system called Linux, with its scratch
// source at tmp_file.
inline std::unique_ptr<EditorWindow> make_test_window(const QString &tmp_file) {
    auto window = std::make_unique<EditorWindow>(start_state(QStringLiteral("Linux"), {}, tmp_file));
    window->show();
    return window;
}
