#include "running_window.h"

#include "dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int what_width_chars = 48;  // a longer shell command is shortened in the middle

class RunningWindow : public QDialog {
public:
    explicit RunningWindow(QWidget *parent) : QDialog(parent) {
        setWindowTitle(QStringLiteral("Running"));
        create_widgets();
        setWindowModality(Qt::ApplicationModal);
        ensurePolished();
        layout()->activate();
        // The native window too, so that open() only maps it.
        winId();
    }

    void open() override {
        show();
        raise();
        activateWindow();
    }

    void show_progress(const QString &what, int seconds) {
        const QFontMetrics metrics = what_label_->fontMetrics();
        what_label_->setText(QStringLiteral("Running: ") +
                             metrics.elidedText(what, Qt::ElideMiddle,
                                                what_width_chars * metrics.averageCharWidth()));
        if (!stop_requested_) seconds_label_->setText(QStringLiteral("%1 s").arg(seconds));
    }

    bool stop_requested() const { return stop_requested_; }

    // Hidden and as new, for the next run.
    void put_away() {
        hide();
        stop_requested_ = false;
        stop_button_->setEnabled(true);
        what_label_->clear();
        seconds_label_->clear();
    }

    // Escape and the window's close control stop the run; the window stays up until the
    // child is gone.
    void reject() override { request_stop(); }

private:
    void create_widgets() {
        what_label_ = new QLabel(this);
        seconds_label_ = new QLabel(this);
        for (QLabel *label : {what_label_, seconds_label_}) label->setTextFormat(Qt::PlainText);
        stop_button_ = new QPushButton(QStringLiteral("Stop"), this);
        stop_button_->setObjectName(QStringLiteral("stop"));
        // Keys typed while a program runs land here: neither Return nor the space bar
        // should stop it by chance, only Escape or a click.
        stop_button_->setAutoDefault(false);
        stop_button_->setFocusPolicy(Qt::NoFocus);
        connect(stop_button_, &QPushButton::clicked, this, [this] { request_stop(); });

        setMinimumWidth(30 * fontMetrics().averageCharWidth());  // room for the title
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(what_label_);
        layout->addWidget(seconds_label_);
        layout->addWidget(stop_button_, 0, Qt::AlignRight);
    }

    // Only for the run whose window shows: a key or a click that the window system
    // delivers after the window was put away would otherwise stop the next run.
    void request_stop() {
        if (!isVisible()) return;
        stop_requested_ = true;
        stop_button_->setEnabled(false);
        seconds_label_->setText(QStringLiteral("Stopping…"));
    }

    QLabel *what_label_ = nullptr;
    QLabel *seconds_label_ = nullptr;
    QPushButton *stop_button_ = nullptr;
    bool stop_requested_ = false;
};

// The window as one run sees it. A kept window is put away after the run, any other
// goes; either may have gone already with its parent.
class RunningHandle : public RunningView {
public:
    RunningHandle(RunningWindow *window, bool kept) : window_(window), kept_(kept) {}
    ~RunningHandle() override {
        if (!window_) return;
        if (kept_) window_->put_away();
        else delete window_.data();
    }
    void open() override { window_->open(); }
    void show_progress(const QString &what, int seconds) override {
        window_->show_progress(what, seconds);
    }
    bool stop_requested() const override { return window_->stop_requested(); }

private:
    QPointer<RunningWindow> window_;
    bool kept_;
};

}  // namespace

std::unique_ptr<RunningView> make_running_window(QWidget *parent) {
    return std::make_unique<RunningHandle>(new RunningWindow(parent), false);
}

QDialog *make_kept_running_window(QWidget *parent) {
    return new RunningWindow(parent);
}

std::unique_ptr<RunningView> lend_running_window(QDialog *kept) {
    return std::make_unique<RunningHandle>(static_cast<RunningWindow *>(kept), true);
}

RunWatch::RunWatch(QWidget *parent) : parent_(parent) {
    QApplication::setOverrideCursor(Qt::BusyCursor);
}

// Under Wine a window going and the next one coming each move the keyboard focus, which
// costs a round trip to the X server: the main window in between would take it twice.
RunWatch::~RunWatch() {
    QApplication::restoreOverrideCursor();
    if (!open_) return;
    QTimer::singleShot(0, parent_, [view = std::shared_ptr<RunningView>(std::move(view_))]() mutable {
        view.reset();
    });
}

ChildWatch RunWatch::watch(const QString &what) {
    what_ = what;
    clock_.start();
    return [this] { return tick(); };
}

// The window is made on the first tick after the delay and shown on the next one if the
// child still runs: a child that ends in between (under Wine a compile often takes just
// over a second) costs no showing, painting and tearing down of a window, and the making
// overlaps the child's run. Each child has its delay. While the window is up the event
// loop runs a moment every tick, so the main window is redrawn and the keys typed go to
// the running window, which the main window is blocked by.
bool RunWatch::tick() {
    const qint64 elapsed = clock_.elapsed();
    if (!open_) {
        if (elapsed < running_window_delay_ms || !dialogs().running) return false;
        if (!view_) {
            view_ = dialogs().running(parent_);
            return false;
        }
        view_->show_progress(what_, int(elapsed / 1000));
        view_->open();
        open_ = true;
    }
    view_->show_progress(what_, int(elapsed / 1000));
    QCoreApplication::processEvents();
    return view_->stop_requested();
}
