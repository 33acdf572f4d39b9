#include "output_box.h"

#include "output_view.h"
#include "output_view_accessible.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QWindow>

#include <algorithm>

namespace {

// The icon a message box of that kind shows.
QPixmap message_icon(QMessageBox::Icon icon, const QStyle *style) {
    QStyle::StandardPixmap pixmap = QStyle::SP_MessageBoxInformation;
    switch (icon) {
    case QMessageBox::Warning: pixmap = QStyle::SP_MessageBoxWarning; break;
    case QMessageBox::Critical: pixmap = QStyle::SP_MessageBoxCritical; break;
    case QMessageBox::Question: pixmap = QStyle::SP_MessageBoxQuestion; break;
    default: break;
    }
    const int size = style->pixelMetric(QStyle::PM_MessageBoxIconSize);
    return style->standardIcon(pixmap).pixmap(size, size);
}

// What the window manager adds around a window, as it does around the editor's own.
QMargins frame_of(const QWidget *box) {
    const QWidget *window = box->parentWidget() ? box->parentWidget()->window() : nullptr;
    const QWindow *native = window ? window->windowHandle() : nullptr;
    return native ? native->frameMargins() : QMargins();
}

// The room the box has on its screen, its frame and title bar taken off.
QSize room_on_screen(const QWidget *box) {
    const QWidget *near = box->parentWidget() ? box->parentWidget()->window() : box;
    const QScreen *screen = near->screen();
    const QSize available = screen ? screen->availableGeometry().size() : QSize(1024, 768);
    const QMargins frame = frame_of(box);
    return available - QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
}

// Wide enough that the title bar shows the whole title beside its icon and buttons.
int title_width(const QWidget *box) {
    QFont bold = box->font();
    bold.setBold(true);
    const int bar = std::max(frame_of(box).top(), 2 * box->fontMetrics().height());
    return QFontMetrics(bold).horizontalAdvance(box->windowTitle()) + 5 * bar;
}

}  // namespace

OutputBox::OutputBox(QMessageBox::Icon kind, QWidget *parent)
    : QDialog(parent), icon_label_(new QLabel(this)), buttons_(new QDialogButtonBox(this)),
      icon_(kind) {
    install_output_view_accessibility();
    icon_label_->setAccessibleName(is_alert() ? QStringLiteral("Error") : QStringLiteral("Information"));
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto *layout = new QGridLayout(this);
    layout->addWidget(icon_label_, 0, 0, Qt::AlignTop);
    layout->addWidget(buttons_, 1, 0, 1, 2);
    layout->setColumnStretch(1, 1);
}

void OutputBox::show_text(const QString &title, const QString &text) {
    give_icon_and_button();
    make_view();
    setWindowTitle(title);
    view_->set_text(text);
    fit_to_text();
    // The view has the keys: Control+A and Control+C there, Return and Escape on to the box.
    view_->setFocus();
    exec();
    view_->set_text(QString());
}

void OutputBox::make_view() {
    if (view_) return;
    view_ = new OutputView(QString(), this);
    static_cast<QGridLayout *>(layout())->addWidget(view_, 0, 1);
}

void OutputBox::give_icon_and_button() {
    if (!buttons_->buttons().isEmpty()) return;
    buttons_->setStandardButtons(QDialogButtonBox::Ok);
    buttons_->button(QDialogButtonBox::Ok)->setDefault(true);
    // The box's layout keeps the button row's old, empty size until told.
    buttons_->updateGeometry();
    icon_label_->setPixmap(message_icon(icon_, style()));
}

// As large as the text needs, up to the screen's room, where the view scrolls.
void OutputBox::fit_to_text() {
    layout()->invalidate();  // the view's hint is its new text's
    layout()->activate();
    const QSize room = room_on_screen(this);
    QSize size = sizeHint().boundedTo(room);
    size.setWidth(std::max(size.width(), std::min(room.width(), title_width(this))));
    resize(size);
}
