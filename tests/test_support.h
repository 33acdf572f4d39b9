// What several test programs share: a scripted stand-in for the dialogs that records
// what the program showed, and a way to read what a call writes to standard error.
#pragma once

#include "dialogs.h"
#include "editor_window.h"

#include <QFile>
#include <QtGlobal>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

#include <cstdio>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

// Installs itself as dialogs() for its lifetime. Each dialog shown is recorded as
// "kind|title|text"; questions and line queries take their answers from queues
// (Cancel when a queue is empty).
class ScriptedDialogs {
public:
    QStringList shown;
    QQueue<bool> questions;
    QQueue<std::optional<QString>> lines;

    ScriptedDialogs() : saved_(dialogs()) {
        Dialogs &d = dialogs();
        d.information = [this](QWidget *, const QString &title, const QString &text) {
            record(u"information", title, text);
        };
        d.error = [this](QWidget *, const QString &title, const QString &text) {
            record(u"error", title, text);
        };
        d.question = [this](QWidget *, const QString &title, const QString &text) {
            record(u"question", title, text);
            return questions.isEmpty() ? false : questions.dequeue();
        };
        d.line_query = [this](QWidget *, const QString &title, const QString &prompt) {
            record(u"line_query", title, prompt);
            return lines.isEmpty() ? std::nullopt : lines.dequeue();
        };
    }
    ~ScriptedDialogs() { dialogs() = saved_; }
    ScriptedDialogs(const ScriptedDialogs &) = delete;
    ScriptedDialogs &operator=(const ScriptedDialogs &) = delete;

private:
    void record(QStringView kind, const QString &title, const QString &text) {
        shown << kind.toString() + u'|' + title + u'|' + text;
    }
    Dialogs saved_;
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
