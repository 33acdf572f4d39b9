#include "dialogs.h"

#include "output_view.h"
#include "running_window.h"

#include <QInputDialog>
#include <QMessageBox>

namespace {

QMessageBox::StandardButton show_message(QWidget *parent, QMessageBox::Icon icon,
                                         const QString &title, const QString &text,
                                         QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, title, text, buttons, parent);
    // Program output is shown as it came, never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    if (buttons & QMessageBox::Cancel) box.setEscapeButton(QMessageBox::Cancel);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

// A program's output can run to millions of lines, which a message box cannot hold.
void show_text(QWidget *parent, QMessageBox::Icon icon, const QString &title,
               const QString &text) {
    if (fits_message_box(text)) show_message(parent, icon, title, text, QMessageBox::Ok);
    else show_output_box(parent, icon, title, text);
}

}  // namespace

Dialogs real_dialogs() {
    Dialogs d;
    d.information = [](QWidget *parent, const QString &title, const QString &text) {
        show_text(parent, QMessageBox::Information, title, text);
    };
    d.error = [](QWidget *parent, const QString &title, const QString &text) {
        show_text(parent, QMessageBox::Critical, title, text);
    };
    d.question = [](QWidget *parent, const QString &title, const QString &text) {
        return show_message(parent, QMessageBox::Question, title, text,
                            QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    };
    d.line_query = [](QWidget *parent, const QString &title,
                      const QString &prompt) -> std::optional<QString> {
        bool ok = false;
        const QString answer =
            QInputDialog::getText(parent, title, prompt, QLineEdit::Normal, QString(), &ok);
        if (!ok) return std::nullopt;
        return answer;
    };
    d.running = make_running_window;
    return d;
}

Dialogs &dialogs() {
    static Dialogs current = real_dialogs();
    return current;
}
