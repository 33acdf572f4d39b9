// The real dialogs, answered the way a user answers them: a key pressed on whatever
// modal window is open.
#include "dialogs.h"
#include "test_support.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// What the user saw in the modal dialog before answering it.
struct Seen {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    Qt::TextFormat format = Qt::AutoText;
    bool shown_as_plain_text = false;
};

QString button_name(QAbstractButton *button) {
    return button->text().remove(u'&');
}

Seen look_at(QWidget *modal) {
    Seen seen;
    seen.title = modal->windowTitle();
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        seen.text = box->text();
        seen.icon = box->icon();
        seen.format = box->textFormat();
        for (QAbstractButton *button : box->buttons()) seen.buttons << button_name(button);
        seen.buttons.sort();
        // The label that carries the text must not render it.
        for (QLabel *label : box->findChildren<QLabel *>())
            if (label->text() == box->text())
                seen.shown_as_plain_text = label->textFormat() == Qt::PlainText;
    } else if (auto *label = modal->findChild<QLabel *>()) {
        seen.text = label->text();
    }
    return seen;
}

// Instead of a key: the window manager's close control.
constexpr Qt::Key closed_by_window_manager = Qt::Key_unknown;

// Once a modal dialog is open, looks at it, types into its entry line and presses the
// key. Gives up rather than hang: when no dialog appears, or the key leaves it open.
class Answer : public QObject {
public:
    explicit Answer(Qt::Key key, QString typed = {}) : key_(key), typed_(std::move(typed)) {
        QTimer::singleShot(0, this, &Answer::poll);
    }
    Seen seen;
    bool answered = false;  // the key was pressed on an open dialog
    bool stayed_open = false;  // and the dialog had to be closed for it

private:
    void poll() {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal) {
            if (++tries_ < 500) QTimer::singleShot(10, this, &Answer::poll);
            return;
        }
        seen = look_at(modal);
        if (!typed_.isEmpty())
            if (auto *line = modal->findChild<QLineEdit *>()) QTest::keyClicks(line, typed_);
        QWidget *target = modal->focusWidget() ? modal->focusWidget() : modal;
        if (key_ == closed_by_window_manager)
            modal->close();
        else
            QTest::keyClick(target, key_);
        answered = true;
        QTimer::singleShot(5000, this, [this, dialog = QPointer<QWidget>(modal)] {
            if (!dialog) return;
            stayed_open = true;
            dialog->close();
        });
    }
    Qt::Key key_;
    QString typed_;
    int tries_ = 0;
};

}  // namespace

class TestDialogs : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { quiet_offscreen_warnings(); }
    void message_boxes_data();
    void message_boxes();
    void question_data();
    void question();
    void line_query_data();
    void line_query();
};

void TestDialogs::message_boxes_data() {
    QTest::addColumn<bool>("is_error");
    QTest::addColumn<int>("key");
    QTest::newRow("information, Return") << false << int(Qt::Key_Return);
    QTest::newRow("information, Escape") << false << int(Qt::Key_Escape);
    QTest::newRow("error, Return") << true << int(Qt::Key_Return);
    QTest::newRow("error, Escape") << true << int(Qt::Key_Escape);
    QTest::newRow("error, closed") << true << int(closed_by_window_manager);
}

// Both close with either key; markup in the text is shown as it is.
void TestDialogs::message_boxes() {
    QFETCH(bool, is_error);
    QFETCH(int, key);
    const Dialogs real = real_dialogs();
    const QString text = QStringLiteral("<b>x</b>\n&amp; line two");
    Answer answer{Qt::Key(key)};
    (is_error ? real.error : real.information)(nullptr, QStringLiteral("RAVO-run"), text);
    QVERIFY(answer.answered);
    QVERIFY(!answer.stayed_open);
    QCOMPARE(answer.seen.title, u"RAVO-run"_s);
    QCOMPARE(answer.seen.text, text);
    QCOMPARE(answer.seen.icon, is_error ? QMessageBox::Critical : QMessageBox::Information);
    QCOMPARE(answer.seen.buttons, QStringList{u"OK"_s});
    QCOMPARE(answer.seen.format, Qt::PlainText);
    QVERIFY(answer.seen.shown_as_plain_text);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

void TestDialogs::question_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("result");
    QTest::newRow("Return is OK") << int(Qt::Key_Return) << true;
    QTest::newRow("Escape is Cancel") << int(Qt::Key_Escape) << false;
    QTest::newRow("closed is Cancel") << int(closed_by_window_manager) << false;
}

void TestDialogs::question() {
    QFETCH(int, key);
    QFETCH(bool, result);
    Answer answer{Qt::Key(key)};
    const bool ok = real_dialogs().question(nullptr, QStringLiteral("Empty content?"),
                                            QStringLiteral("Are you sure?"));
    QVERIFY(answer.answered);
    QVERIFY(!answer.stayed_open);
    QCOMPARE(ok, result);
    QCOMPARE(answer.seen.title, u"Empty content?"_s);
    QCOMPARE(answer.seen.text, u"Are you sure?"_s);
    QCOMPARE(answer.seen.icon, QMessageBox::Question);
    QCOMPARE(answer.seen.buttons, QStringList({u"Cancel"_s, u"OK"_s}));
}

void TestDialogs::line_query_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    QTest::addColumn<std::optional<QString>>("result");
    QTest::newRow("Return gives the text") << "ls -l :q" << int(Qt::Key_Return)
                                           << std::optional<QString>(u"ls -l :q"_s);
    QTest::newRow("Return on an empty line gives an empty text")
        << "" << int(Qt::Key_Return) << std::optional<QString>(QString());
    QTest::newRow("Escape gives no answer") << "typed" << int(Qt::Key_Escape)
                                            << std::optional<QString>();
    QTest::newRow("closed gives no answer") << "typed" << int(closed_by_window_manager)
                                            << std::optional<QString>();
}

void TestDialogs::line_query() {
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(std::optional<QString>, result);
    Answer answer{Qt::Key(key), typed};
    const std::optional<QString> line = real_dialogs().line_query(
        nullptr, QStringLiteral("run-command"), QStringLiteral("Run this command: "));
    QVERIFY(answer.answered);
    QVERIFY(!answer.stayed_open);
    QCOMPARE(answer.seen.title, u"run-command"_s);
    QCOMPARE(answer.seen.text, u"Run this command: "_s);
    QCOMPARE(line.has_value(), result.has_value());
    if (result) {
        QCOMPARE(*line, *result);
        QVERIFY(!line->isNull() || result->isEmpty());
    }
}

QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
