#include "output_view.h"

#include "output_view_accessible.h"
#include "terminal_colours.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QFontDatabase>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

using terminal::Cell;

namespace {

constexpr int margin = 4;            // pixels around the text
constexpr int wheel_notch = 120;     // angle delta of one classic wheel notch
constexpr int smallest_points = 4;   // zoom's bounds
constexpr int largest_points = 96;
constexpr qsizetype word_reach = 4096;  // how far a double-click looks for a word's ends

using Move = OutputView::Move;

// The key map: each key that moves the caret, and the same with Shift, which selects.
struct KeyBinding {
    QKeySequence::StandardKey key;
    Move move;
    bool select;
};
const KeyBinding key_map[] = {
    {QKeySequence::MoveToPreviousChar, Move::Left, false},
    {QKeySequence::MoveToNextChar, Move::Right, false},
    {QKeySequence::MoveToPreviousLine, Move::Up, false},
    {QKeySequence::MoveToNextLine, Move::Down, false},
    {QKeySequence::MoveToStartOfLine, Move::LineStart, false},
    {QKeySequence::MoveToEndOfLine, Move::LineEnd, false},
    {QKeySequence::MoveToPreviousPage, Move::PageUp, false},
    {QKeySequence::MoveToNextPage, Move::PageDown, false},
    {QKeySequence::MoveToStartOfDocument, Move::Start, false},
    {QKeySequence::MoveToEndOfDocument, Move::End, false},
    {QKeySequence::SelectPreviousChar, Move::Left, true},
    {QKeySequence::SelectNextChar, Move::Right, true},
    {QKeySequence::SelectPreviousLine, Move::Up, true},
    {QKeySequence::SelectNextLine, Move::Down, true},
    {QKeySequence::SelectStartOfLine, Move::LineStart, true},
    {QKeySequence::SelectEndOfLine, Move::LineEnd, true},
    {QKeySequence::SelectPreviousPage, Move::PageUp, true},
    {QKeySequence::SelectNextPage, Move::PageDown, true},
    {QKeySequence::SelectStartOfDocument, Move::Start, true},
    {QKeySequence::SelectEndOfDocument, Move::End, true},
};

bool is_dark(const QPalette &palette) { return palette.color(QPalette::Base).lightness() < 128; }

// Printable ASCII that the fixed-width face draws a cell wide: a run of it is one string.
bool in_run(const Cell &cell) { return cell.kind == Cell::Glyph && cell.length == 1 && cell.shown < 0x7F; }

// The ink and the background a cell is drawn with; no background where the view's own.
struct Ink {
    QColor ink;
    QColor background;
};

Ink ink_of(const Cell &cell, const QPalette &palette, bool selected) {
    if (selected) return {palette.color(QPalette::HighlightedText), palette.color(QPalette::Highlight)};
    const bool dark = is_dark(palette);
    Ink ink{terminal::colour_of(cell.pen.foreground, dark, palette.color(QPalette::Text)),
            terminal::colour_of(cell.pen.background, dark, QColor())};
    if (cell.pen.inverse) {
        ink = {ink.background.isValid() ? ink.background : palette.color(QPalette::Base),
               ink.ink};
    }
    return ink;
}

}  // namespace

OutputView::OutputView(const QString &text, QWidget *parent) : QAbstractScrollArea(parent) {
    setFont(output_font());
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    set_text(text);
    install_output_view_accessibility();
}

void OutputView::set_text(const QString &text) {
    lines_ = terminal::TextLines(text);
    anchor_ = cursor_ = 0;
    goal_column_ = -1;
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    update_scroll_bars();
    updateGeometry();
    viewport()->update();
}

qreal OutputView::cell_width() const { return QFontMetricsF(font()).horizontalAdvance(u'0'); }

int OutputView::row_height() const { return fontMetrics().lineSpacing(); }

int OutputView::visible_rows() const {
    return std::max(1, (viewport()->height() - 2 * margin) / row_height());
}

qsizetype OutputView::visible_columns() const {
    return std::max<qsizetype>(1, qsizetype((viewport()->width() - 2 * margin) / cell_width()));
}

// The horizontal bar counts columns, so that a line of millions reaches its end.
qreal OutputView::x_of(qsizetype column) const {
    return margin + qreal(column - horizontalScrollBar()->value()) * cell_width();
}

// One column more than the widest line, for the caret after its end.
QSize OutputView::content_size() const {
    const auto width = qsizetype(std::ceil(qreal(lines_.widest() + 1) * cell_width()));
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

// The vertical bar counts lines, the horizontal one columns.
void OutputView::update_scroll_bars() {
    const int rows = visible_rows();
    verticalScrollBar()->setRange(0, int(std::max<qsizetype>(0, row_count() - rows)));
    verticalScrollBar()->setPageStep(rows);
    verticalScrollBar()->setSingleStep(1);
    const qsizetype columns = visible_columns();
    const qsizetype widest = std::min<qsizetype>(lines_.widest() + 1, INT_MAX);
    horizontalScrollBar()->setRange(0, int(std::max<qsizetype>(0, widest - columns)));
    horizontalScrollBar()->setPageStep(int(columns));
    horizontalScrollBar()->setSingleStep(2);
}

void OutputView::paintEvent(QPaintEvent *) {
    QPainter painter(viewport());
    const int height = row_height();
    qreal y = margin;
    for (qsizetype line = verticalScrollBar()->value(); line < row_count() && y < viewport()->height();
         ++line, y += height)
        draw_line(painter, line, y);
    // The caret of the window's focus widget, drawn in the first paint already, before
    // the window manager has made the window active: else its showing took two paints.
    if (window()->focusWidget() == this) draw_caret(painter);
}

// The selected offsets, [begin, end).
struct OutputView::Selection {
    qsizetype begin;
    qsizetype end;
    bool holds(const Cell &cell) const { return cell.offset >= begin && cell.offset < end; }
};

// The cell at i and the cells after it drawn with it: printable ASCII of one pen and
// one selection, past SGR sequences that leave the pen as it was.
OutputView::Run OutputView::run_at(const std::vector<Cell> &cells, size_t i, const QString &text,
                                   const Selection &selection) {
    const Cell &cell = cells[i];
    Run run{cell, i, cell.end_column(), QString(), selection.holds(cell)};
    if (cell.kind == Cell::Control) run.text = QString::fromUcs4(&cell.shown, 1);
    if (cell.kind == Cell::Glyph) run.text = text.mid(cell.offset, cell.length);
    for (size_t next = i + 1; in_run(cell) && next < cells.size(); ++next) {
        const Cell &more = cells[next];
        if (more.kind == Cell::Sgr) continue;
        if (!in_run(more) || more.pen != cell.pen || selection.holds(more) != run.selected) break;
        run.text += QChar(char16_t(more.shown));
        run.last = next;
        run.end_column = more.end_column();
    }
    return run;
}

// The line's cells on screen, a run at a time.
void OutputView::draw_line(QPainter &painter, qsizetype line, qreal y) const {
    const qsizetype first = horizontalScrollBar()->value();
    const std::vector<Cell> cells = lines_.cells(line, first, first + visible_columns() + 2);
    const Selection selection{std::min(anchor_, cursor_), std::max(anchor_, cursor_)};
    for (size_t i = 0; i < cells.size(); ++i) {
        if (cells[i].width == 0) continue;
        const Run run = run_at(cells, i, text(), selection);
        draw_run(painter, run, y);
        i = run.last;
    }
}

// The background, then the ink: printable ASCII as one string, any other character
// fitted into its cells, centred, and scaled down where the face it comes from draws it
// wider; then the underline.
void OutputView::draw_run(QPainter &painter, const Run &run, qreal y) const {
    const Cell &cell = run.first;
    const Ink ink = ink_of(cell, palette(), run.selected);
    const QFontMetricsF metrics(font());
    const QRectF box(x_of(cell.column), y, qreal(run.end_column - cell.column) * cell_width(), row_height());
    if (ink.background.isValid()) painter.fillRect(box, ink.background);
    QFont face = font();  // shared with the view's own until made bold
    if (cell.pen.bold) face.setBold(true);
    painter.setPen(ink.ink);
    painter.setFont(face);
    const qreal baseline = y + metrics.ascent();
    if (in_run(cell)) {
        painter.drawText(QPointF(box.left(), baseline), run.text);
    } else if (!run.text.isEmpty()) {
        const qreal drawn = advance_of(run.text, face);
        const qreal scale = drawn > box.width() ? box.width() / drawn : 1;
        painter.save();
        painter.translate(box.left() + (box.width() - drawn * scale) / 2, baseline);
        painter.scale(scale, scale);
        painter.drawText(QPointF(0, 0), run.text);
        painter.restore();
    }
    if (cell.pen.underline) {
        const qreal under = baseline + metrics.underlinePos();
        painter.drawLine(QPointF(box.left(), under), QPointF(box.right(), under));
    }
}

// The width the faces draw a character in, kept for the characters drawn lately: a
// screen of Chinese asks for the same few hundred again and again.
qreal OutputView::advance_of(const QString &glyph, const QFont &face) const {
    if (advances_.size() > 4096) advances_.clear();
    const QString key = face.bold() ? glyph + QChar(u'\0') : glyph;  // no glyph holds a NUL
    const auto found = advances_.constFind(key);
    if (found != advances_.constEnd()) return *found;
    return advances_[key] = QFontMetricsF(face).horizontalAdvance(glyph);
}

void OutputView::draw_caret(QPainter &painter) const {
    const QRect at = character_rect(cursor_);
    if (!viewport()->rect().intersects(at)) return;
    // Short of the row's edges, so that it never joins the ink of the rows around it.
    painter.fillRect(QRect(at.left(), at.top() + 2, 2, at.height() - 4), palette().color(QPalette::Text));
}

void OutputView::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    update_scroll_bars();
}

void OutputView::changeEvent(QEvent *event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() != QEvent::FontChange) return;
    advances_.clear();
    update_scroll_bars();
    updateGeometry();
    viewport()->update();
}

void OutputView::focusInEvent(QFocusEvent *event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void OutputView::focusOutEvent(QFocusEvent *event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

// The vertical difference is in rows, not pixels, so nothing is shifted; paintEvent draws
// everything again from the bars' new values.
void OutputView::scrollContentsBy(int, int) { viewport()->update(); }

// The character nearest the point: before or after a cell by which half it is in.
qsizetype OutputView::offset_at(QPoint point) const {
    const int height = row_height();
    const int dy = point.y() - margin;
    const int rows_down = dy >= 0 ? dy / height : -((height - 1 - dy) / height);
    const qsizetype line = verticalScrollBar()->value() + rows_down;
    if (line < 0) return 0;
    if (line >= row_count()) return text().size();
    const qreal column = (point.x() - x_of(0)) / cell_width();
    const Cell cell = lines_.cell_at_column(line, std::max<qsizetype>(0, qsizetype(std::floor(column))));
    return column > qreal(cell.column) + cell.width / 2.0 ? cell.end() : cell.offset;
}

QRect OutputView::character_rect(qsizetype offset) const {
    const Cell cell = lines_.cell_at(offset);
    const qsizetype rows_down = row_at(offset) - verticalScrollBar()->value();
    const qreal left = x_of(cell.column);
    const qreal right = x_of(cell.end_column());
    return QRect(int(std::floor(left)), margin + int(rows_down * row_height()),
                 std::max(1, int(std::round(right - left))), row_height());
}

// Scrolls as little as it takes to show the character at the offset.
void OutputView::scroll_to(qsizetype offset) {
    offset = std::clamp<qsizetype>(offset, 0, text().size());
    QScrollBar *rows = verticalScrollBar();
    const qsizetype row = row_at(offset);
    if (row < rows->value()) rows->setValue(int(row));
    else if (row >= rows->value() + rows->pageStep()) rows->setValue(int(row - rows->pageStep() + 1));
    const Cell cell = lines_.cell_at(offset);
    QScrollBar *columns = horizontalScrollBar();
    const qsizetype right = cell.column + std::max(1, cell.width);
    if (cell.column < columns->value()) columns->setValue(int(cell.column));
    else if (right > columns->value() + visible_columns()) columns->setValue(int(right - visible_columns()));
}

QString OutputView::selected_text() const {
    const qsizetype begin = std::min(anchor_, cursor_);
    return text().mid(begin, std::max(anchor_, cursor_) - begin);
}

void OutputView::select_all() { set_selection(0, text().size()); }

void OutputView::set_selection(qsizetype anchor, qsizetype caret) {
    anchor_ = std::clamp<qsizetype>(anchor, 0, text().size());
    cursor_ = std::clamp<qsizetype>(caret, 0, text().size());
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
    // The range is given in ascending order, which hides the end the caret is at. With anchor 9
    // and caret 4 the event says 4 to 9 with the cursor at 4.
    selected.setCursorPosition(int(cursor_));
    QAccessible::updateAccessibility(&selected);
}

void OutputView::copy() const {
    QApplication::clipboard()->setText(anchor_ != cursor_ ? selected_text() : text());
}

// Where the move takes the caret from the offset. Left and Right step over a whole
// cell, and over the SGR sequences, which take no room.
qsizetype OutputView::moved(qsizetype offset, Move move) const {
    const qsizetype line = row_at(offset);
    const qsizetype column = goal_column_ >= 0 ? goal_column_ : lines_.cell_at(offset).column;
    const auto to_line = [&](qsizetype other) {
        return lines_.cell_at_column(std::clamp<qsizetype>(other, 0, row_count() - 1), column).offset;
    };
    switch (move) {
    case Move::Left: {
        if (offset == lines_.start(line)) return line > 0 ? lines_.end(line - 1) : 0;
        Cell cell = lines_.cell_at(offset - 1);
        while (cell.width == 0 && cell.offset > lines_.start(line)) cell = lines_.cell_at(cell.offset - 1);
        return cell.offset;
    }
    case Move::Right: {
        if (offset >= lines_.end(line)) return line + 1 < row_count() ? lines_.start(line + 1) : offset;
        Cell cell = lines_.cell_at(offset);
        while (cell.width == 0 && cell.end() < lines_.end(line)) cell = lines_.cell_at(cell.end());
        return cell.end();
    }
    case Move::Up: return line > 0 ? to_line(line - 1) : 0;
    case Move::Down: return line + 1 < row_count() ? to_line(line + 1) : text().size();
    case Move::LineStart: return lines_.start(line);
    case Move::LineEnd: return lines_.end(line);
    case Move::PageUp: return to_line(line - visible_rows());
    case Move::PageDown: return to_line(line + visible_rows());
    case Move::Start: return 0;
    case Move::End: return text().size();
    }
    return offset;
}

void OutputView::move_caret(Move move, bool select) {
    const bool keeps_column = move == Move::Up || move == Move::Down || move == Move::PageUp ||
                              move == Move::PageDown;
    if (keeps_column && goal_column_ < 0) goal_column_ = lines_.cell_at(cursor_).column;
    const qsizetype to = moved(cursor_, move);
    if (!keeps_column) goal_column_ = -1;
    set_selection(select ? anchor_ : to, to);
    scroll_to(to);
}

// The key map's keys move the caret; Control+C, Control+A and the zoom keys do what
// they say; all others, Return and Escape among them, go on to the box around the view.
void OutputView::keyPressEvent(QKeyEvent *event) {
    for (const KeyBinding &binding : key_map) {
        if (event->matches(binding.key)) return move_caret(binding.move, binding.select);
    }
    if (event->matches(QKeySequence::Copy)) copy();
    else if (event->matches(QKeySequence::SelectAll)) select_all();
    else if (event->matches(QKeySequence::ZoomIn) ||
             (event->modifiers() & Qt::ControlModifier && event->key() == Qt::Key_Equal)) zoom(+1);
    else if (event->matches(QKeySequence::ZoomOut)) zoom(-1);
    else QAbstractScrollArea::keyPressEvent(event);
}

void OutputView::zoom(int steps) {
    QFont larger = font();
    larger.setPointSize(std::clamp(larger.pointSize() + steps, smallest_points, largest_points));
    setFont(larger);
    scroll_to(cursor_);
}

// Control with the wheel zooms a step per notch, fine-grained wheels adding up to one.
void OutputView::wheelEvent(QWheelEvent *event) {
    if (!(event->modifiers() & Qt::ControlModifier)) return QAbstractScrollArea::wheelEvent(event);
    const int turn = event->angleDelta().y();
    if ((turn > 0 && wheel_delta_ < 0) || (turn < 0 && wheel_delta_ > 0)) wheel_delta_ = 0;
    wheel_delta_ += turn;
    while (std::abs(wheel_delta_) >= wheel_notch) {
        const int direction = wheel_delta_ > 0 ? +1 : -1;
        wheel_delta_ -= direction * wheel_notch;
        zoom(direction);
    }
    event->accept();
}

// A third press soon after a double-click selects the line.
void OutputView::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    const qsizetype offset = offset_at(event->position().toPoint());
    goal_column_ = -1;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (double_click_ms_ >= 0 && now - double_click_ms_ < QApplication::doubleClickInterval()) {
        double_click_ms_ = -1;
        return select_line(offset);
    }
    set_selection(event->modifiers() & Qt::ShiftModifier ? anchor_ : offset, offset);
}

void OutputView::mouseDoubleClickEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mouseDoubleClickEvent(event);
    double_click_ms_ = QDateTime::currentMSecsSinceEpoch();
    select_word(offset_at(event->position().toPoint()));
}

// The word at the offset, as Qt's text widgets find words, within its line.
void OutputView::select_word(qsizetype offset) {
    const qsizetype line = row_at(offset);
    const qsizetype from = std::max(lines_.start(line), offset - word_reach);
    const qsizetype to = std::min(lines_.end(line), offset + word_reach);
    if (offset >= to) return set_selection(offset, offset);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, QStringView(text()).mid(from, to - from));
    finder.setPosition(offset - from);
    const qsizetype start = finder.isAtBoundary() ? offset - from : finder.toPreviousBoundary();
    finder.setPosition(offset - from);
    const qsizetype end = finder.toNextBoundary();
    set_selection(from + std::max<qsizetype>(0, start), end < 0 ? to : from + end);
}

// The line with its line break.
void OutputView::select_line(qsizetype offset) {
    const qsizetype line = row_at(offset);
    set_selection(lines_.start(line), lines_.next_start(line));
}

// Dragging past an edge scrolls on, a step per movement.
void OutputView::mouseMoveEvent(QMouseEvent *event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    const QPoint point = event->position().toPoint();
    if (point.y() < 0) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    if (point.y() > viewport()->height()) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    if (point.x() < 0) horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    if (point.x() > viewport()->width()) horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // Computed after the scrolling above, so that the caret follows the text now under the
    // pointer. The point may be outside the viewport, which offset_at allows for.
    set_selection(anchor_, offset_at(point));
}

void OutputView::mouseReleaseEvent(QMouseEvent *event) {
    QClipboard *clipboard = QApplication::clipboard();
    if (event->button() == Qt::LeftButton && anchor_ != cursor_ && clipboard->supportsSelection())
        clipboard->setText(selected_text(), QClipboard::Selection);
}

void OutputView::contextMenuEvent(QContextMenuEvent *event) {
    QMenu menu(this);
    connect(menu.addAction(QStringLiteral("Copy")), &QAction::triggered, this, &OutputView::copy);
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
