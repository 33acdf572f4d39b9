// The dialogs built ahead for a window are shown again and again: each showing must
// look and answer exactly as a new dialog would, whatever the one before it left.
#include "dialogs.h"
#include "output_box.h"
#include "output_view.h"
#include "running_window.h"

#include <QApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// What one showing looked like when the keys came.
struct Shown {
    QPointer<QWidget> dialog;
    QString title;
    QString text;  // the message, or the entry line's prompt
    QString entry;  // what the entry line held when it opened
    QSize size;
    QWidget *parent = nullptr;
    bool modal = false;
    QString focus;  // the focused button's text, "entry" or "text"
    int icon = -1;  // a message box's icon
    int buttons = 0;  // a message box's standard buttons
    QSize icon_size{};  // the size of the icon it draws
};

QString focus_name(QWidget *focus) {
    if (qobject_cast<QLineEdit *>(focus)) return QStringLiteral("entry");
    if (qobject_cast<OutputView *>(focus)) return QStringLiteral("text");
    if (auto *button = qobject_cast<QAbstractButton *>(focus)) return button->text().remove(u'&');
    return QString();
}

Shown look_at(QWidget *dialog) {
    Shown shown{dialog, dialog->windowTitle(), {}, {}, dialog->size(), dialog->parentWidget(),
                dialog->isModal(), focus_name(dialog->focusWidget())};
    if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
        shown.text = box->text();
        shown.icon = box->icon();
        shown.buttons = int(box->standardButtons());
        shown.icon_size = box->iconPixmap().size();
    }
    if (auto *box = qobject_cast<OutputBox *>(dialog)) {
        shown.text = box->view()->text();
        shown.icon = box->icon();
        shown.buttons = box->findChildren<QPushButton *>().size() == 1 ? int(QMessageBox::Ok) : 0;
        for (const QLabel *label : box->findChildren<QLabel *>())
            if (!label->pixmap().isNull()) shown.icon_size = label->pixmap().size();
    }
    if (auto *query = qobject_cast<QInputDialog *>(dialog)) {
        shown.text = query->labelText();
        shown.entry = query->textValue();
    }
    return shown;
}

// Once a modal dialog is open: looks at it, types, then presses the keys in turn on
// whatever has the focus, as a person does. Closes it after a while if the keys did not.
void answer_next(Shown &shown, const QString &typed, QList<Qt::Key> keys) {
    QTimer::singleShot(10, qApp, [&shown, typed, keys] {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!dialog) return answer_next(shown, typed, keys);
        // Laid out and sized by now, as it shows on the screen.
        shown = look_at(dialog);
        if (auto *entry = dialog->findChild<QLineEdit *>(); entry && !typed.isEmpty())
            QTest::keyClicks(entry, typed);
        for (Qt::Key key : keys)
            QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, key);
        // Only this showing: the same dialog may be up again by then.
        static int showings = 0;
        QTimer::singleShot(3000, dialog, [dialog, mine = ++showings] {
            if (showings == mine) dialog->close();
        });
    });
}

QString long_text() {
    return QStringLiteral("a rather long line of output, ").repeated(3) + QStringLiteral("\nand a second");
}

}  // namespace

class TestDialogReuse : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup() { delete window_; }
    void prepared_once_and_reused();
    void first_showing_as_a_new_box_data();
    void first_showing_as_a_new_box();
    void window_widgets_stay_alien();
    void message_sized_to_each_text_data();
    void message_sized_to_each_text();
    void question_answers_the_same_again_data();
    void question_answers_the_same_again();
    void line_query_starts_empty_again();
    void other_parent_gets_a_new_dialog();
    void running_window_kept_and_handed_over();
    void late_stop_counts_for_no_run_data();
    void late_stop_counts_for_no_run();

private:
    // The dialog of that kind shown on the prepared window, answered by the keys.
    Shown show_information(const QString &text, QWidget *parent = nullptr);

    QWidget *window_ = nullptr;
};

// A window as the editor's: shown, painted, its dialogs prepared while idle.
void TestDialogReuse::init() {
    window_ = new QWidget;
    window_->resize(800, 600);
    new QLabel(QStringLiteral("a label of the window"), window_);
    prepare_dialogs(window_);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_));
    QTRY_COMPARE(window_->findChildren<QMessageBox *>().size(), 2);
    QTRY_COMPARE(window_->findChildren<OutputBox *>().size(), 2);
    QTRY_COMPARE(window_->findChildren<QInputDialog *>().size(), 1);
}

Shown TestDialogReuse::show_information(const QString &text, QWidget *parent) {
    Shown shown;
    answer_next(shown, {}, {Qt::Key_Return});
    real_dialogs().information(parent ? parent : window_, QStringLiteral("RAVO-run"), text);
    return shown;
}

// Nothing is made while a dialog is asked for: each kind is the one built ahead, each
// time, modal to the window and its child.
void TestDialogReuse::prepared_once_and_reused() {
    const Shown first = show_information(QStringLiteral("one"));
    const Shown second = show_information(QStringLiteral("two"));
    QVERIFY(first.dialog);
    QCOMPARE(second.dialog, first.dialog);
    QCOMPARE(second.parent, window_);
    QVERIFY(second.modal);
    QCOMPARE(window_->findChildren<OutputBox *>().size(), 2);
    QVERIFY(!second.dialog->isVisible());
    QTRY_VERIFY(second.dialog->internalWinId());  // ready for the next showing
}

void TestDialogReuse::first_showing_as_a_new_box_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("buttons");
    QTest::newRow("information") << 0 << int(QMessageBox::Information) << int(QMessageBox::Ok);
    QTest::newRow("error") << 1 << int(QMessageBox::Critical) << int(QMessageBox::Ok);
    QTest::newRow("question") << 2 << int(QMessageBox::Question)
                              << int(QMessageBox::Ok | QMessageBox::Cancel);
}

// The icon and buttons a prepared box gets on its first showing are those of a new box.
void TestDialogReuse::first_showing_as_a_new_box() {
    QFETCH(int, kind);
    QFETCH(int, icon);
    QFETCH(int, buttons);
    const auto show = [kind](QWidget *parent) {
        Shown shown;
        answer_next(shown, {}, {Qt::Key_Return});
        const Dialogs d = real_dialogs();
        if (kind == 0) d.information(parent, u"RAVO-run"_s, u"one"_s);
        if (kind == 1) d.error(parent, u"RAVO-run"_s, u"one"_s);
        if (kind == 2) d.question(parent, u"Empty content?"_s, u"one"_s);
        return shown;
    };
    QWidget other;  // no prepared dialogs: a new box
    other.resize(800, 600);
    other.show();
    const Shown fresh = show(&other);
    const Shown first = show(window_);
    QVERIFY(first.dialog);
    QCOMPARE(first.icon, icon);
    QCOMPARE(first.buttons, buttons);
    QCOMPARE(first.icon, fresh.icon);
    QCOMPARE(first.buttons, fresh.buttons);
    QCOMPARE(first.icon_size, fresh.icon_size);
    QVERIFY(!first.icon_size.isEmpty());
    QCOMPARE(first.focus, kind == 2 ? u"OK"_s : u"text"_s);  // a text takes Control+C
    QCOMPARE(first.focus, fresh.focus);
    QCOMPARE(first.size, fresh.size);
}

// Their native windows are made ahead; the window's own widgets stay without one, as
// they are drawn when nothing is prepared.
void TestDialogReuse::window_widgets_stay_alien() {
    for (QWidget *child : window_->findChildren<QWidget *>())
        if (!child->isWindow()) QVERIFY2(!child->internalWinId(), qPrintable(child->objectName()));
    for (QDialog *box : window_->findChildren<QDialog *>())
        if (!qobject_cast<QInputDialog *>(box)) QVERIFY(box->internalWinId());
}

void TestDialogReuse::message_sized_to_each_text_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("text");
    QTest::newRow("short after long") << long_text() << QStringLiteral("Hello, world!");
    QTest::newRow("long after short") << QStringLiteral("x") << long_text();
    QTest::newRow("one line after many") << QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8") << QStringLiteral("1");
    QTest::newRow("empty after text") << long_text() << QString();
}

// A box shown again takes its own text and the size a new box has for it.
void TestDialogReuse::message_sized_to_each_text() {
    QFETCH(QString, before);
    QFETCH(QString, text);
    QWidget other;  // no prepared dialogs: a new box each time
    other.resize(800, 600);
    other.show();
    const QSize fresh = show_information(text, &other).size;

    show_information(before);
    const Shown again = show_information(text);
    QCOMPARE(again.title, u"RAVO-run"_s);
    QCOMPARE(again.text, text);
    QCOMPARE(again.size, fresh);
}

void TestDialogReuse::question_answers_the_same_again_data() {
    QTest::addColumn<QList<Qt::Key>>("first");
    QTest::addColumn<QList<Qt::Key>>("second");
    QTest::addColumn<bool>("result");
    QTest::newRow("Return after Tab and Escape")
        << QList<Qt::Key>{Qt::Key_Tab, Qt::Key_Escape} << QList<Qt::Key>{Qt::Key_Return} << true;
    QTest::newRow("Return after Tab and Space on Cancel")
        << QList<Qt::Key>{Qt::Key_Tab, Qt::Key_Space} << QList<Qt::Key>{Qt::Key_Return} << true;
    QTest::newRow("Escape after Return")
        << QList<Qt::Key>{Qt::Key_Return} << QList<Qt::Key>{Qt::Key_Escape} << false;
}

// Where the last showing left the focus does not change what Return and Escape choose.
void TestDialogReuse::question_answers_the_same_again() {
    QFETCH(QList<Qt::Key>, first);
    QFETCH(QList<Qt::Key>, second);
    QFETCH(bool, result);
    const auto ask = [this](const QList<Qt::Key> &keys, Shown &shown) {
        answer_next(shown, {}, keys);
        return real_dialogs().question(window_, QStringLiteral("Empty content?"),
                                       QStringLiteral("Are you sure you want to clear the content?"));
    };
    Shown shown;
    ask(first, shown);
    QCOMPARE(ask(second, shown), result);
    QCOMPARE(shown.focus, u"OK"_s);
    QCOMPARE(shown.title, u"Empty content?"_s);
}

// The second query shows its own prompt on an empty line with the focus in it, and
// Escape still gives no answer; a start text is there for its own showing only, the
// cursor after it.
void TestDialogReuse::line_query_starts_empty_again() {
    const auto ask = [this](const QString &title, const QString &prompt, const QString &typed,
                            Qt::Key key, Shown &shown, const QString &start = {}) {
        answer_next(shown, typed, {key});
        return real_dialogs().line_query(window_, title, prompt, start);
    };
    Shown shown;
    QCOMPARE(ask(u"run-command"_s, u"Run this command: "_s, u"ls"_s, Qt::Key_Return, shown),
             std::optional<QString>(u"ls"_s));
    QCOMPARE(ask(u"run-command"_s, u"Run this command: "_s, u"wq"_s, Qt::Key_Return, shown, u":"_s),
             std::optional<QString>(u":wq"_s));
    QCOMPARE(shown.entry, u":"_s);
    const std::optional<QString> empty = ask(u"Save File?"_s, u"Path:"_s, {}, Qt::Key_Return, shown);
    QVERIFY(empty.has_value());
    QCOMPARE(*empty, QString());
    QCOMPARE(shown.title, u"Save File?"_s);
    QCOMPARE(shown.text, u"Path:"_s);
    QCOMPARE(shown.entry, QString());
    QCOMPARE(shown.focus, u"entry"_s);
    ask(u"run-command"_s, u"Run this command: "_s, u"typed"_s, Qt::Key_Tab, shown);  // left open, then closed
    QCOMPARE(ask(u"run-command"_s, u"Run this command: "_s, u"x"_s, Qt::Key_Escape, shown),
             std::nullopt);
    QCOMPARE(shown.entry, QString());
}

// A dialog for another window is made for it, with that window as its parent.
void TestDialogReuse::other_parent_gets_a_new_dialog() {
    const Shown prepared = show_information(QStringLiteral("one"));
    QWidget other;
    other.show();
    const Shown fresh = show_information(QStringLiteral("two"), &other);
    QCOMPARE(fresh.parent, &other);
    QVERIFY(!fresh.dialog);  // gone with its showing
    QVERIFY(prepared.dialog);
}

namespace {

// Notes whether a modal dialog other than the watched window was up when it hid.
class HideWatch : public QObject {
public:
    explicit HideWatch(QWidget *watched) : watched_(watched) { watched->installEventFilter(this); }
    int hidden = 0;
    bool other_modal_up = false;

protected:
    bool eventFilter(QObject *object, QEvent *event) override {
        if (object == watched_ && event->type() == QEvent::Hide) {
            ++hidden;
            QWidget *modal = QApplication::activeModalWidget();
            other_modal_up = modal && modal != watched_ && modal->isVisible();
        }
        return false;
    }

private:
    QWidget *watched_;
};

// One child's run that outlasts the running window's delay: the window it brought up,
// after a click on Stop where asked.
QWidget *run_past_the_delay(RunWatch &running, bool stop) {
    ChildWatch watch = running.watch(QStringLiteral("the program"));
    QTest::qWait(running_window_delay_ms + 20);
    watch();
    const bool stopped = watch();
    QWidget *window = QApplication::activeModalWidget();
    if (!window || stopped) return nullptr;
    if (stop) QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("stop")), Qt::LeftButton);
    return watch() == stop ? window : nullptr;
}

QString labels_of(QWidget *window) {
    QString text;
    for (const QLabel *label : window->findChildren<QLabel *>()) text += label->text() + u'\n';
    return text;
}

}  // namespace

// The running window is built ahead too and shown for run after run, each time as new:
// a Stop in one run does not stop the next. When a run ends the dialog that follows
// comes up over it, so the keyboard goes straight from one to the other, and the main
// window is not activated in between.
void TestDialogReuse::running_window_kept_and_handed_over() {
    const auto built_ahead = [this]() -> QDialog * {
        for (QDialog *dialog : window_->findChildren<QDialog *>())
            if (dialog->windowTitle() == u"Running") return dialog;
        return nullptr;
    };
    QTRY_VERIFY(built_ahead());
    QVERIFY(built_ahead()->internalWinId());
    QPointer<QWidget> first;
    {
        RunWatch running(window_);
        first = run_past_the_delay(running, true);
        QCOMPARE(first.data(), built_ahead());
        QVERIFY2(labels_of(first).contains(u"Stopping"_s), qPrintable(labels_of(first)));
    }
    HideWatch hides(first);
    const Shown result = show_information(QStringLiteral("stopped"));
    QCOMPARE(result.title, u"RAVO-run"_s);
    QCOMPARE(hides.hidden, 1);
    QVERIFY(hides.other_modal_up);
    QVERIFY(!first->isVisible());

    RunWatch running(window_);
    QWidget *second = run_past_the_delay(running, false);
    QCOMPARE(second, first.data());
    QCOMPARE(second->parentWidget(), window_);
    QVERIFY(second->findChild<QPushButton *>(QStringLiteral("stop"))->isEnabled());
    QVERIFY2(!labels_of(second).contains(u"Stopping"_s), qPrintable(labels_of(second)));
    QVERIFY2(labels_of(second).contains(u"Running: the program"_s), qPrintable(labels_of(second)));
}

void TestDialogReuse::late_stop_counts_for_no_run_data() {
    QTest::addColumn<bool>("escape");  // else a click on Stop
    QTest::newRow("Escape") << true;
    QTest::newRow("Stop") << false;
}

// A key or a click made during the last tick of a run that ends with no dialog can reach
// the running window only after it was put away (the window system delivers it later):
// the next run, whose window shows, is not stopped by it.
void TestDialogReuse::late_stop_counts_for_no_run() {
    QFETCH(bool, escape);
    QPointer<QWidget> first;
    {
        RunWatch running(window_);
        first = run_past_the_delay(running, false);
        QVERIFY(first);
    }
    QTRY_VERIFY(!first->isVisible());
    if (escape) {
        QCoreApplication::postEvent(first, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    } else {
        auto *stop = first->findChild<QPushButton *>(QStringLiteral("stop"));
        QMetaObject::invokeMethod(stop, &QPushButton::click, Qt::QueuedConnection);
    }
    QCoreApplication::processEvents();

    RunWatch running(window_);
    QCOMPARE(run_past_the_delay(running, false), first.data());
    QVERIFY2(!labels_of(first).contains(u"Stopping"_s), qPrintable(labels_of(first)));
}

QTEST_MAIN(TestDialogReuse)
#include "test_dialog_reuse.moc"
