// The real dialogs, answered the way a user answers them: a key pressed on whatever
// modal window is open.
#include "dialogs.h"
#include "output_box.h"
#include "output_view.h"
#include "test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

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
    bool output_box = false;  // the box that shows a child's output
    std::optional<QString> entry;  // what a line query's entry line held as it opened
    int cursor = -1;               // where its cursor stood then
    QString selected;              // and what of it was selected
};

// Removes the mnemonic marker, so "&OK" becomes "OK". text() returns a copy, so the button itself
// keeps its marker.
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
    } else if (auto *box = qobject_cast<OutputBox *>(modal)) {
        seen.text = box->view()->text();
        seen.icon = box->icon();
        for (QAbstractButton *button : box->findChildren<QPushButton *>()) seen.buttons << button_name(button);
        // The view draws its text as it is: it knows no markup.
        seen.format = Qt::PlainText;
        seen.shown_as_plain_text = true;
        seen.output_box = true;
    } else if (auto *label = modal->findChild<QLabel *>()) {
        seen.text = label->text();
    }
    if (auto *line = modal->findChild<QLineEdit *>()) {
        seen.entry = line->text();
        seen.cursor = line->cursorPosition();
        seen.selected = line->selectedText();
    }
    return seen;
}

}  // namespace

class TestDialogs : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { quiet_offscreen_warnings(); }
    void message_boxes_data();
    void message_boxes();
    void output_as_in_a_terminal_data();
    void output_as_in_a_terminal();
    void question_data();
    void question();
    void line_query_data();
    void line_query();
};

void TestDialogs::message_boxes_data() {
    QTest::addColumn<int>("kind");  // information, error, the editor's own error
    QTest::addColumn<int>("key");
    QTest::newRow("information, Return") << 0 << int(Qt::Key_Return);
    QTest::newRow("information, Escape") << 0 << int(Qt::Key_Escape);
    QTest::newRow("error, Return") << 1 << int(Qt::Key_Return);
    QTest::newRow("error, Escape") << 1 << int(Qt::Key_Escape);
    QTest::newRow("error, closed") << 1 << int(ModalAnswer::close_control);
    QTest::newRow("own error, Return") << 2 << int(Qt::Key_Return);
    QTest::newRow("own error, Escape") << 2 << int(Qt::Key_Escape);
}

// Both close with either key; markup in the text is shown as it is.
void TestDialogs::message_boxes() {
    QFETCH(int, kind);
    QFETCH(int, key);
    const Dialogs real = real_dialogs();
    const QString text = QStringLiteral("<b>x</b>\n&amp; line two");
    Seen seen;
    ModalAnswer answer(Qt::Key(key), [&seen](QWidget *modal) { seen = look_at(modal); });
    const bool is_error = kind > 0;
    (kind == 2 ? real.own_error : is_error ? real.error : real.information)(
        nullptr, QStringLiteral("RAVO-run"), text);
    QVERIFY(answer.answered);
    QVERIFY(answer.closed_by_key);
    QCOMPARE(seen.title, u"RAVO-run"_s);
    QCOMPARE(seen.text, text);
    QCOMPARE(seen.icon, is_error ? QMessageBox::Critical : QMessageBox::Information);
    QCOMPARE(seen.buttons, QStringList{u"OK"_s});
    QCOMPARE(seen.format, Qt::PlainText);
    QVERIFY(seen.shown_as_plain_text);
    QCOMPARE(seen.output_box, kind < 2);  // the editor's own words stay in a message box
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

void TestDialogs::output_as_in_a_terminal_data() {
    QTest::addColumn<bool>("is_error");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("more_lines");  // below the sample, to make it long
    QTest::newRow("RAVO-run, short") << false << "RAVO-run" << 0;
    QTest::newRow("Error, short") << true << "Error" << 0;
    QTest::newRow("from Shell, long") << false << "from Shell" << 5000;
    QTest::newRow("Error, long") << true << "Error" << 5000;
}

// Columns line up as in a terminal, tab stops every 8 columns; Control+A and Control+C
// copy the text as it came; the box shows it all, or as much as the screen holds.
void TestDialogs::output_as_in_a_terminal() {
    QFETCH(bool, is_error);
    QFETCH(QString, title);
    QFETCH(int, more_lines);
    const QString sample = QStringLiteral("iiiiiiiiii|\nMMMMMMMMMM|\n\tX\n12345678X\n");
    const QString text = sample + QStringLiteral("%1 more\n").repeated(more_lines);
    QGuiApplication::clipboard()->clear();
    bool fixed_pitch = false, scrolls = false, on_screen = false, title_fits = false;
    QList<int> lefts;  // of the two bars, then of the two X's
    QString copied;
    ModalAnswer answer(Qt::Key_Return, [&](QWidget *modal) {
        auto *box = qobject_cast<OutputBox *>(modal);
        if (!box) return;
        OutputView *view = box->view();
        fixed_pitch = QFontInfo(view->font()).fixedPitch();
        for (qsizetype offset : {10, 22, 25, 35}) lefts << view->character_rect(offset).left();
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        copied = QGuiApplication::clipboard()->text();
        scrolls = view->verticalScrollBar()->maximum() > 0;
        const QRect room = modal->screen()->availableGeometry();
        on_screen = room.width() >= modal->width() && room.height() >= modal->height();
        title_fits = modal->width() > QFontMetrics(modal->font()).horizontalAdvance(title);
    });
    (is_error ? real_dialogs().error : real_dialogs().information)(nullptr, title, text);
    QVERIFY(answer.closed_by_key);  // Return still chooses OK after the copy
    QVERIFY(fixed_pitch);
    QCOMPARE(lefts.size(), 4);
    QCOMPARE(lefts[0], lefts[1]);
    QCOMPARE(lefts[2], lefts[3]);
    QCOMPARE(copied, text);
    QCOMPARE(scrolls, more_lines > 0);
    QVERIFY(on_screen);
    QVERIFY(title_fits);
}

void TestDialogs::question_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("result");
    QTest::newRow("Return is OK") << int(Qt::Key_Return) << true;
    QTest::newRow("Escape is Cancel") << int(Qt::Key_Escape) << false;
    QTest::newRow("closed is Cancel") << int(ModalAnswer::close_control) << false;
}

void TestDialogs::question() {
    QFETCH(int, key);
    QFETCH(bool, result);
    Seen seen;
    ModalAnswer answer(Qt::Key(key), [&seen](QWidget *modal) { seen = look_at(modal); });
    const bool ok = real_dialogs().question(nullptr, QStringLiteral("Empty content?"),
                                            QStringLiteral("Are you sure?"));
    QVERIFY(answer.answered);
    QVERIFY(answer.closed_by_key);
    QCOMPARE(ok, result);
    QCOMPARE(seen.title, u"Empty content?"_s);
    QCOMPARE(seen.text, u"Are you sure?"_s);
    QCOMPARE(seen.icon, QMessageBox::Question);
    // Alphabetical because look_at() sorts the names; this says nothing about their order on
    // screen.
    QCOMPARE(seen.buttons, QStringList({u"Cancel"_s, u"OK"_s}));
}

void TestDialogs::line_query_data() {
    QTest::addColumn<QString>("start");  // what the entry line opens with
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    QTest::addColumn<std::optional<QString>>("result");
    const QString none;
    QTest::newRow("Return gives the text") << none << "ls -l :q" << int(Qt::Key_Return)
                                           << std::optional<QString>(u"ls -l :q"_s);
    QTest::newRow("Return on an empty line gives an empty text")
        << none << "" << int(Qt::Key_Return) << std::optional<QString>(QString());
    QTest::newRow("Escape gives no answer") << none << "typed" << int(Qt::Key_Escape)
                                            << std::optional<QString>();
    QTest::newRow("closed gives no answer") << none << "typed" << int(ModalAnswer::close_control)
                                            << std::optional<QString>();
    // Typed after the start text, which is neither selected nor before the cursor.
    QTest::newRow("a start text, typed after") << ":" << "wq" << int(Qt::Key_Return)
                                               << std::optional<QString>(u":wq"_s);
    QTest::newRow("a start text alone") << ":" << "" << int(Qt::Key_Return)
                                        << std::optional<QString>(u":"_s);
    QTest::newRow("a start text deleted with Backspace")
        << ":" << "\bls" << int(Qt::Key_Return) << std::optional<QString>(u"ls"_s);
    QTest::newRow("a start text, Escape gives no answer")
        << ":" << "q" << int(Qt::Key_Escape) << std::optional<QString>();
}

void TestDialogs::line_query() {
    QFETCH(QString, start);
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(std::optional<QString>, result);
    Seen seen;
    ModalAnswer answer(Qt::Key(key), [&seen](QWidget *modal) { seen = look_at(modal); }, typed);
    const std::optional<QString> line = real_dialogs().line_query(
        nullptr, QStringLiteral("run-command"), QStringLiteral("Run this command: "), start);
    QVERIFY(answer.answered);
    QVERIFY(answer.closed_by_key);
    QCOMPARE(seen.title, u"run-command"_s);
    QCOMPARE(seen.text, u"Run this command: "_s);
    QCOMPARE(seen.entry, std::optional<QString>(start));  // nothing else written in beforehand
    QCOMPARE(seen.cursor, start.size());  // after the start text, none of it selected
    QCOMPARE(seen.selected, QString());
    QCOMPARE(line.has_value(), result.has_value());
    if (result) QCOMPARE(*line, *result);  // OK on an empty line too is an answer: ""
}

// The test class is declared in this source file and not in a header, so its moc output has to be
// included below.
QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
