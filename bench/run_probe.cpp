// Linked only into the editor's probe build: with RAVO_PROBE_OUTPUT_BYTES set, once the
// window is painted the editor's text becomes a program that prints that many bytes, in
// lines of RAVO_PROBE_LINE_BYTES (64 unless set), and F5 is pressed; the output dialog is closed as soon as it has been painted. It says
//   scratch PATH   the editor's scratch directory, for whoever has to stop it midway
// and, once the F5 handler has returned,
//   asked NS   the monotonic clock when the handler asked for the output dialog
//   asked_hwm KB   the peak resident memory (VmHWM) up to then
//   ended NS   the monotonic clock when the program's run ended (it writes it down)
//   shown NS   the monotonic clock once the output dialog had been painted
#include "code_editor.h"
#include "dialogs.h"
#include "editor_window.h"
#include "paint_probe.h"
#include "paint_watch.h"
#include "programs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

qint64 read_stamp(const QString &path) {
    QFile file(path);
    const qint64 ns = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : -1;
    file.remove();
    return ns;
}

// The real dialog, after noting when it was asked for and the peak memory up to then.
void note_dialog_request(Clock::time_point &asked, long long &asked_hwm) {
    Dialogs &d = dialogs();
    d.information = [&asked, &asked_hwm, real = d.information](
                        QWidget *parent, const QString &title, const QString &text) {
        asked = Clock::now();
        asked_hwm = peak_resident_kb();
        real(parent, title, text);
    };
}

void press_f5(EditorWindow *editor, const QString &stamp) {
    Clock::time_point asked{}, shown{};
    long long asked_hwm = -1;
    note_dialog_request(asked, asked_hwm);
    PaintWatch *closer = new_dialog_closer([&shown](Clock::time_point when) { shown = when; });
    QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    QCoreApplication::sendEvent(editor, &f5);
    delete closer;
    dialogs() = real_dialogs();
    probe_say("asked", asked == Clock::time_point{} ? -1 : monotonic_ns(asked));
    probe_say("asked_hwm", asked_hwm);
    probe_say("ended", read_stamp(stamp));
    probe_say("shown", shown == Clock::time_point{} ? -1 : monotonic_ns(shown));
}

void run_output_program(QWidget *window, std::function<void()> done) {
    auto *editor = qobject_cast<EditorWindow *>(window);
    const qint64 bytes = qEnvironmentVariable("RAVO_PROBE_OUTPUT_BYTES").toLongLong();
    if (!editor || bytes <= 0) {
        done();
        return;
    }
    std::printf("scratch %s\n", qPrintable(QFileInfo(editor->state().tmp_file).path()));
    std::fflush(stdout);
    const QString stamp = QDir::temp().filePath(
        QStringLiteral("ravo-probe-end-%1").arg(QCoreApplication::applicationPid()));
    const qint64 line_bytes = qEnvironmentVariable("RAVO_PROBE_LINE_BYTES", QStringLiteral("64")).toLongLong();
    editor->input_text()->setPlainText(output_program(bytes, stamp, std::max<qint64>(1, line_bytes)));
    QTimer::singleShot(0, editor, [editor, stamp, done] {
        press_f5(editor, stamp);
        done();
    });
}

const bool registered = (probe_action = &run_output_program, true);

}  // namespace
