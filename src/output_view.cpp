#include "output_view.h"

#include "output_view_accessible.h"

#include <QAccessible>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace {

constexpr qsizetype max_row_chars = 1000;  // a longer line is shown as rows of this many
constexpr int tab_columns = 8;
constexpr int margin = 4;                 // pixels around the text
constexpr int layout_cache_rows = 512;    // more than a screen holds

bool is_low_surrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

OutputView::OutputView(const QString &text, QWidget *parent)
    : QAbstractScrollArea(parent), layouts_(layout_cache_rows) {
    setFont(output_font());
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    set_text(text);
    install_output_view_accessibility();
}

void OutputView::set_text(const QString &text) {
    text_ = text;
    std::vector<qsizetype>().swap(row_starts_);  // a long text's index goes with it
    widest_row_ = 0;
    layouts_.clear();
    anchor_ = cursor_ = 0;
    index_rows();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    update_scroll_bars();
    updateGeometry();
    viewport()->update();
}

// One row per line; a line longer than max_row_chars is cut into several rows, never
// between the two halves of a surrogate pair.
void OutputView::index_rows() {
    const QChar *data = text_.constData();
    const qsizetype size = text_.size();
    qsizetype start = 0;
    qsizetype columns = 0;
    // Reserved whole: growing by doubling would hold up to twice the index for a moment.
    row_starts_.reserve(size_t(QStringView(text_).count(u'\n') + size / max_row_chars + 1));
    row_starts_.push_back(0);
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = data[i].unicode();
        const bool line_ends = c == u'\n';
        if (line_ends || (i - start >= max_row_chars && !is_low_surrogate(c))) {
            widest_row_ = std::max(widest_row_, columns);
            start = line_ends ? i + 1 : i;
            columns = 0;
            row_starts_.push_back(start);
            if (line_ends) continue;
        }
        columns += c == u'\t' ? tab_columns - columns % tab_columns : 1;
    }
    widest_row_ = std::max(widest_row_, columns);
}

// Where the row ends, without its line break.
qsizetype OutputView::row_end(qsizetype row) const {
    const qsizetype next = next_row_start(row);
    return next > row_start(row) && text_[next - 1] == u'\n' ? next - 1 : next;
}

qsizetype OutputView::next_row_start(qsizetype row) const {
    return row + 1 < row_count() ? row_starts_[size_t(row + 1)] : text_.size();
}

// The end of the text belongs to the last row, which may be empty.
qsizetype OutputView::row_at(qsizetype offset) const {
    const auto after = std::upper_bound(row_starts_.begin(), row_starts_.end(), offset);
    return std::max<qsizetype>(0, after - row_starts_.begin() - 1);
}

QTextLayout *OutputView::layout_of(qsizetype row) const {
    if (QTextLayout *cached = layouts_.object(row)) return cached;
    const qsizetype start = row_starts_[size_t(row)];
    auto *layout = new QTextLayout(text_.mid(start, row_end(row) - start), font());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTabStopDistance(tab_columns * QFontMetricsF(font()).horizontalAdvance(u' '));
    layout->setTextOption(option);
    layout->beginLayout();
    layout->createLine().setLineWidth(1e6);
    layout->endLayout();
    layouts_.insert(row, layout);
    return layout;
}

int OutputView::row_height() const { return fontMetrics().lineSpacing(); }

QPoint OutputView::text_origin() const {
    return {margin - horizontalScrollBar()->value(), margin};
}

QSize OutputView::content_size() const {
    const auto width = qsizetype(std::ceil(widest_row_ * QFontMetricsF(font()).horizontalAdvance(u'0')));
    const qsizetype height = row_count() * row_height();
    return QSize(int(std::min<qsizetype>(width, 1 << 24)), int(std::min<qsizetype>(height, 1 << 24))) +
           QSize(2 * margin, 2 * margin);
}

QSize OutputView::sizeHint() const {
    const int frame = 2 * frameWidth();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const QSize whole = content_size() + QSize(frame + bar, frame + bar);
    const QSize least(24 * fontMetrics().horizontalAdvance(u'0'), 3 * row_height());
    return whole.expandedTo(least);
}

// The vertical bar counts rows, the horizontal one pixels.
void OutputView::update_scroll_bars() {
    const int visible_rows = std::max(1, (viewport()->height() - 2 * margin) / row_height());
    verticalScrollBar()->setRange(0, int(std::max<qsizetype>(0, row_count() - visible_rows)));
    verticalScrollBar()->setPageStep(visible_rows);
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setRange(0, std::max(0, content_size().width() - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(2 * fontMetrics().horizontalAdvance(u'0'));
}

void OutputView::paintEvent(QPaintEvent *) {
    QPainter painter(viewport());
    QTextCharFormat selected;
    selected.setBackground(palette().highlight());
    selected.setForeground(palette().highlightedText());
    const qsizetype selection_begin = std::min(anchor_, cursor_);
    const qsizetype selection_end = std::max(anchor_, cursor_);
    const QPoint origin = text_origin();
    const int height = row_height();
    for (qsizetype row = verticalScrollBar()->value(), y = origin.y();
         row < row_count() && y < viewport()->height(); ++row, y += height) {
        const qsizetype start = row_starts_[size_t(row)];
        const qsizetype from = std::max(selection_begin, start) - start;
        const qsizetype to = std::min(selection_end, row_end(row)) - start;
        QList<QTextLayout::FormatRange> selection;
        if (to > from) selection.append({int(from), int(to - from), selected});
        layout_of(row)->draw(&painter, QPointF(origin.x(), y), selection);
    }
}

void OutputView::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    update_scroll_bars();
}

void OutputView::scrollContentsBy(int, int) { viewport()->update(); }

qsizetype OutputView::offset_at(QPoint point) const {
    const int height = row_height();
    const int dy = point.y() - text_origin().y();
    const int rows_down = dy >= 0 ? dy / height : -((height - 1 - dy) / height);
    const qsizetype row = verticalScrollBar()->value() + rows_down;
    if (row < 0) return 0;
    if (row >= row_count()) return text_.size();
    return row_starts_[size_t(row)] + layout_of(row)->lineAt(0).xToCursor(point.x() - text_origin().x());
}

QString OutputView::selected_text() const {
    const qsizetype begin = std::min(anchor_, cursor_);
    return text_.mid(begin, std::max(anchor_, cursor_) - begin);
}

void OutputView::select_all() { set_selection(0, text_.size()); }

void OutputView::set_selection(qsizetype anchor, qsizetype caret) {
    anchor_ = std::clamp<qsizetype>(anchor, 0, text_.size());
    cursor_ = std::clamp<qsizetype>(caret, 0, text_.size());
    show_selection();
}

// Repaints it, and tells a screen reader where the caret and the selection went.
void OutputView::show_selection() {
    viewport()->update();
    if (!QAccessible::isActive()) return;
    QAccessibleTextCursorEvent moved(this, int(cursor_));
    QAccessible::updateAccessibility(&moved);
    QAccessibleTextSelectionEvent selected(this, int(std::min(anchor_, cursor_)),
                                           int(std::max(anchor_, cursor_)));
    selected.setCursorPosition(int(cursor_));
    QAccessible::updateAccessibility(&selected);
}

QRect OutputView::character_rect(qsizetype offset) const {
    const qsizetype row = row_at(offset);
    const qsizetype column = offset - row_start(row);
    const QTextLine line = layout_of(row)->lineAt(0);
    const qreal left = line.cursorToX(int(column));
    const qreal right = offset < row_end(row) ? line.cursorToX(int(column + 1)) : left + 1;
    const QPoint origin = text_origin();
    const qsizetype rows_down = row - verticalScrollBar()->value();
    return QRect(origin.x() + int(left), origin.y() + int(rows_down * row_height()),
                 std::max(1, int(right - left)), row_height());
}

// Scrolls as little as it takes to show the character at the offset.
void OutputView::scroll_to(qsizetype offset) {
    QScrollBar *rows = verticalScrollBar();
    const qsizetype row = row_at(std::clamp<qsizetype>(offset, 0, text_.size()));
    if (row < rows->value()) rows->setValue(int(row));
    else if (row >= rows->value() + rows->pageStep()) rows->setValue(int(row - rows->pageStep() + 1));
    const QRect shown = character_rect(offset);
    QScrollBar *columns = horizontalScrollBar();
    if (shown.left() < 0) columns->setValue(columns->value() + shown.left() - margin);
    else if (shown.right() > viewport()->width())
        columns->setValue(columns->value() + shown.right() - viewport()->width() + margin);
}

void OutputView::copy() const {
    if (anchor_ != cursor_) QGuiApplication::clipboard()->setText(selected_text());
}

// Keys for copying and moving about; all others, Return and Escape among them, go on to
// the box around the view.
void OutputView::keyPressEvent(QKeyEvent *event) {
    QScrollBar *rows = verticalScrollBar();
    QScrollBar *columns = horizontalScrollBar();
    if (event->matches(QKeySequence::Copy)) copy();
    else if (event->matches(QKeySequence::SelectAll)) select_all();
    else if (event->matches(QKeySequence::MoveToStartOfDocument)) rows->setValue(rows->minimum());
    else if (event->matches(QKeySequence::MoveToEndOfDocument)) rows->setValue(rows->maximum());
    else if (event->matches(QKeySequence::MoveToStartOfLine)) columns->setValue(columns->minimum());
    else if (event->matches(QKeySequence::MoveToEndOfLine)) columns->setValue(columns->maximum());
    else QAbstractScrollArea::keyPressEvent(event);
}

void OutputView::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    const qsizetype offset = offset_at(event->position().toPoint());
    set_selection(event->modifiers() & Qt::ShiftModifier ? anchor_ : offset, offset);
}

// Dragging past an edge scrolls on, a step per movement.
void OutputView::mouseMoveEvent(QMouseEvent *event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    const QPoint point = event->position().toPoint();
    if (point.y() < 0) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    if (point.y() > viewport()->height()) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    if (point.x() < 0) horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    if (point.x() > viewport()->width()) horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    set_selection(anchor_, offset_at(point));
}

void OutputView::mouseReleaseEvent(QMouseEvent *event) {
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (event->button() == Qt::LeftButton && anchor_ != cursor_ && clipboard->supportsSelection())
        clipboard->setText(selected_text(), QClipboard::Selection);
}

void OutputView::contextMenuEvent(QContextMenuEvent *event) {
    QMenu menu(this);
    QAction *copy_action = menu.addAction(QStringLiteral("Copy"));
    copy_action->setEnabled(anchor_ != cursor_);
    connect(copy_action, &QAction::triggered, this, &OutputView::copy);
    connect(menu.addAction(QStringLiteral("Select All")), &QAction::triggered, this,
            &OutputView::select_all);
    menu.exec(event->globalPos());
}

QFont output_font() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The system's fixed face first; where it is missing (Wine has no Courier New),
    // faces that Windows and Linux desktops have, and at worst any fixed-pitch one.
    font.setFamilies({font.family(), QStringLiteral("Consolas"), QStringLiteral("Courier New"),
                      QStringLiteral("Lucida Console"), QStringLiteral("DejaVu Sans Mono"),
                      QStringLiteral("Liberation Mono"), QStringLiteral("Noto Mono")});
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    return font;
}
