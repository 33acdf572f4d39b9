// The window's size at start: 1400x1100 where it fits with its frame into the screen's
// available area, the largest size that fits where it does not. The rule as a table, and
// the real window on the screen that this program is given (see CMakeLists.txt).
#include "editor_window.h"
#include "test_support.h"

#include <QScreen>
#include <QTest>
#include <QWindow>

namespace {

EditorState linux_state() {
    return start_state(QStringLiteral("Linux"), {}, QStringLiteral("/nonexistent/ravo.c"));
}

// Counts the resize events a widget gets.
struct ResizeCounter : QObject {
    int resizes = 0;
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Resize) ++resizes;
        return false;
    }
};

}  // namespace

class TestStartSize : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { quiet_offscreen_warnings(); }
    void rule_data();
    void rule();
    void window_on_this_screen();
    void size_set_before_the_frame_is_known_stays();
};

void TestStartSize::rule_data() {
    QTest::addColumn<QSize>("available");
    QTest::addColumn<QMargins>("frame");  // left, top, right, bottom
    QTest::addColumn<QSize>("size");

    const QMargins openbox(1, 20, 1, 5);
    QTest::newRow("2560x1440") << QSize(2560, 1440) << openbox << QSize(1400, 1100);
    QTest::newRow("just room for window and frame") << QSize(1402, 1125) << openbox
                                                    << QSize(1400, 1100);
    QTest::newRow("one pixel too low") << QSize(1402, 1124) << openbox << QSize(1400, 1099);
    QTest::newRow("one pixel too narrow") << QSize(1401, 1440) << openbox << QSize(1399, 1100);
    QTest::newRow("1920x1080") << QSize(1920, 1080) << openbox << QSize(1400, 1055);
    QTest::newRow("1920x1080 with a panel of 32") << QSize(1920, 1048) << openbox
                                                  << QSize(1400, 1023);
    QTest::newRow("1366x768") << QSize(1366, 768) << openbox << QSize(1364, 743);
    QTest::newRow("4K at 200 %: 1920x1080 of Qt's pixels") << QSize(1920, 1080)
                                                           << QMargins(2, 30, 2, 2)
                                                           << QSize(1400, 1048);
    QTest::newRow("no frame, 1920x1080") << QSize(1920, 1080) << QMargins() << QSize(1400, 1080);
}

void TestStartSize::rule() {
    QFETCH(QSize, available);
    QFETCH(QMargins, frame);
    QFETCH(QSize, size);
    QCOMPARE(start_size(available, frame), size);
}

// Wherever 1400x1100 fits, the window never has another size: it does not jump once shown.
void TestStartSize::window_on_this_screen() {
    EditorWindow window(linux_state());
    ResizeCounter counter;
    window.show();
    window.installEventFilter(&counter);
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QRect available = window.screen()->availableGeometry();
    const QMargins frame = window.windowHandle()->frameMargins();
    const QSize fitted = start_size(available.size(), frame);
    QTRY_COMPARE(window.size(), fitted);
    QCOMPARE(available.united(window.frameGeometry()), available);  // the frame on the screen
    qInfo("screen %dx%d, frame %d,%d,%d,%d: window %dx%d", available.width(),
          available.height(), frame.left(), frame.top(), frame.right(), frame.bottom(),
          window.width(), window.height());
    if (fitted == QSize(1400, 1100)) QCOMPARE(counter.resizes, 0);
}

// A size given to the window before it is on the screen is not taken back.
void TestStartSize::size_set_before_the_frame_is_known_stays() {
    EditorWindow window(linux_state());
    window.show();
    window.resize(600, 500);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.size(), QSize(600, 500));
}

QTEST_MAIN(TestStartSize)
#include "test_start_size.moc"
