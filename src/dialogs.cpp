#include "dialogs.h"

#include "freed_memory.h"
#include "output_box.h"
#include "running_window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <memory>

namespace {

// The dialogs built for one window while it was idle, each shown again and again: a new
// one costs its native window, the style's icons and the theme lookup behind them, many
// times what showing its text costs.
struct PreparedDialogs {
    QPointer<QWidget> parent;             // the window they belong to, and are modal to
    QPointer<OutputBox> information;      // information icon, OK
    QPointer<OutputBox> error;            // error icon, OK
    QPointer<QMessageBox> own_error;      // error icon, OK: the editor's own words
    QPointer<QMessageBox> question;       // question icon, OK and Cancel
    QPointer<QInputDialog> line_query;    // one entry line, OK and Cancel
    QPointer<QDialog> running;            // the running window, hidden between runs
};

PreparedDialogs &prepared() {
    static PreparedDialogs dialogs;
    return dialogs;
}

// A prepared dialog for that parent that is not showing already; else none.
template <typename Dialog>
Dialog *ready(const QPointer<Dialog> &dialog, QWidget *parent) {
    if (!dialog || prepared().parent != parent || dialog->isVisible()) return nullptr;
    return dialog.data();
}

QMessageBox::StandardButtons buttons_of(QMessageBox::Icon icon) {
    return icon == QMessageBox::Question ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok;
}

QPointer<OutputBox> &prepared_output_box(QMessageBox::Icon icon) {
    PreparedDialogs &p = prepared();
    return icon == QMessageBox::Critical ? p.error : p.information;
}

// Its buttons and icon come from the icon theme, whose first lookup reads the theme's
// index and costs over a megabyte at its peak: while idle only the rest is built, and
// the first showing adds them.
void give_buttons_and_icon(QMessageBox *box, QMessageBox::Icon icon) {
    const QMessageBox::StandardButtons buttons = buttons_of(icon);
    box->setIcon(icon);
    box->setStandardButtons(buttons);
    box->setDefaultButton(QMessageBox::Ok);
    if (buttons & QMessageBox::Cancel) box->setEscapeButton(QMessageBox::Cancel);
}

QMessageBox *make_bare_box(QWidget *parent) {
    auto *box = new QMessageBox(parent);
    // Program output is shown as it came, never read as markup.
    box->setTextFormat(Qt::PlainText);
    return box;
}

QMessageBox *make_message_box(QMessageBox::Icon icon, QWidget *parent) {
    QMessageBox *box = make_bare_box(parent);
    give_buttons_and_icon(box, icon);
    return box;
}

// Showing a query selects its whole entry line, so that the first key typed would replace
// a start text: the cursor goes after it instead, and typing goes on from there.
class LineQuery : public QInputDialog {
public:
    using QInputDialog::QInputDialog;
    void setVisible(bool visible) override {
        QInputDialog::setVisible(visible);
        if (auto *entry = findChild<QLineEdit *>(); visible && entry) entry->end(false);
    }
};

// The entry line and its buttons, made on the first showing for the same reason.
void give_entry_line(QInputDialog *query) {
    query->setInputMode(QInputDialog::TextInput);
    query->setTextEchoMode(QLineEdit::Normal);
}

QInputDialog *make_line_query(QWidget *parent) {
    auto *query = new LineQuery(parent);
    give_entry_line(query);
    return query;
}

// Closing a dialog destroys its native window: a new one is made for the next showing
// once the event loop is idle again.
void remake_native_window_when_idle(QWidget *dialog) {
    QTimer::singleShot(0, dialog, [dialog] { dialog->winId(); });
}

// The prepared dialog where there is one, else a new one that goes when it closes.
template <typename Dialog, typename Make>
Dialog *reuse_or_make(Dialog *ready_one, std::unique_ptr<Dialog> &fresh, Make make) {
    if (ready_one) return ready_one;
    fresh.reset(make());
    return fresh.get();
}

QMessageBox::StandardButton show_message(QWidget *parent, QMessageBox::Icon icon,
                                         const QString &title, const QString &text) {
    std::unique_ptr<QMessageBox> fresh;
    QPointer<QMessageBox> &kept = icon == QMessageBox::Question ? prepared().question
                                                                : prepared().own_error;
    QMessageBox *box = reuse_or_make(ready(kept, parent), fresh,
                                     [&] { return make_message_box(icon, parent); });
    if (box->buttons().isEmpty()) give_buttons_and_icon(box, icon);
    box->setWindowTitle(title);
    box->setText(text);
    // As a new box has it, whichever button the last showing left the focus on.
    box->defaultButton()->setFocus();
    const auto chosen = static_cast<QMessageBox::StandardButton>(box->exec());
    if (!fresh) remake_native_window_when_idle(box);
    return chosen;
}

// A program's output, one line or millions, as a terminal shows it.
void show_text(QWidget *parent, QMessageBox::Icon icon, const QString &title,
               const QString &text) {
    std::unique_ptr<OutputBox> fresh;
    OutputBox *box = reuse_or_make(ready(prepared_output_box(icon), parent), fresh,
                                   [&] { return new OutputBox(icon, parent); });
    box->show_text(title, text);
    if (!fresh) remake_native_window_when_idle(box);
}

std::optional<QString> ask_line(QWidget *parent, const QString &title, const QString &prompt,
                                const QString &start) {
    std::unique_ptr<QInputDialog> fresh;
    QInputDialog *query = reuse_or_make(ready(prepared().line_query, parent), fresh,
                                        [&] { return make_line_query(parent); });
    if (!query->findChild<QLineEdit *>()) give_entry_line(query);
    query->setWindowTitle(title);
    query->setLabelText(prompt);
    query->setTextValue(start);  // also forgets the last answer's undo history
    if (auto *entry = query->findChild<QLineEdit *>()) entry->setFocus();
    const bool accepted = query->exec() == QDialog::Accepted;
    if (!fresh) remake_native_window_when_idle(query);
    if (!accepted) return std::nullopt;
    return query->textValue();
}

// F5 shows the busy cursor before its dialog, and the window system reads it from the
// cursor theme the first time: that is done now, on a dialog that is not shown.
void load_busy_cursor(QWidget *hidden) {
    if (!hidden) return;
    hidden->setCursor(Qt::BusyCursor);
    hidden->unsetCursor();
}

// Each in its own turn of the event loop, so a key pressed meanwhile waits for one only.
// The native window is made now too; nothing is shown.
void prepare_in_turns(QWidget *parent, int turn) {
    PreparedDialogs &p = prepared();
    if (p.parent != parent) return;
    QDialog *made = nullptr;
    switch (turn) {
    case 0: made = p.own_error = make_bare_box(parent); break;
    case 1: made = p.information = new OutputBox(QMessageBox::Information, parent); break;
    case 2: made = p.error = new OutputBox(QMessageBox::Critical, parent); break;
    case 3: made = p.question = make_bare_box(parent); break;
    case 4: made = p.line_query = new LineQuery(parent); break;
    case 5: p.running = make_kept_running_window(parent); break;
    case 6: load_busy_cursor(p.own_error); break;
    // Looking up the style's icons in the icon theme leaves most of a megabyte of freed
    // heap behind.
    default: return_freed_memory(); return;
    }
    if (made) made->winId();
    QTimer::singleShot(0, parent, [parent, turn] { prepare_in_turns(parent, turn + 1); });
}

// Waits for the window's first paint, then for the event loop to have flushed it.
class FirstPaintWatch : public QObject {
public:
    explicit FirstPaintWatch(QWidget *window) : QObject(window), window_(window) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == window_ && event->type() == QEvent::Paint) {
            window_->removeEventFilter(this);
            QTimer::singleShot(0, window_, [window = window_] { prepare_in_turns(window, 0); });
            deleteLater();
        }
        return false;
    }

private:
    QWidget *window_;
};

}  // namespace

Dialogs real_dialogs() {
    Dialogs d;
    d.information = [](QWidget *parent, const QString &title, const QString &text) {
        show_text(parent, QMessageBox::Information, title, text);
    };
    d.error = [](QWidget *parent, const QString &title, const QString &text) {
        show_text(parent, QMessageBox::Critical, title, text);
    };
    d.own_error = [](QWidget *parent, const QString &title, const QString &text) {
        show_message(parent, QMessageBox::Critical, title, text);
    };
    d.question = [](QWidget *parent, const QString &title, const QString &text) {
        return show_message(parent, QMessageBox::Question, title, text) == QMessageBox::Ok;
    };
    d.line_query = ask_line;
    d.running = [](QWidget *parent) {
        if (QDialog *kept = ready(prepared().running, parent)) return lend_running_window(kept);
        return make_running_window(parent);
    };
    return d;
}

Dialogs &dialogs() {
    static Dialogs current = real_dialogs();
    return current;
}

void prepare_dialogs(QWidget *window) {
    // Asking a dialog for its native window would otherwise give every widget of the
    // window it belongs to a native window of its own.
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    prepared() = PreparedDialogs{window, {}, {}, {}, {}, {}, {}};
    new FirstPaintWatch(window);
}
