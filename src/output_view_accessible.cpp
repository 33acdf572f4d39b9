#include "output_view_accessible.h"

#include "output_box.h"
#include "output_view.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

constexpr int caret_offset = -2;  // Qt's offset for "where the caret is"

// A part of the text: [start, end), or none (-1, -1).
struct Item {
    qsizetype start = -1;
    qsizetype end = -1;
    bool found() const { return start >= 0; }
};

constexpr qsizetype finder_reach = 4096;  // how far words and sentences are looked for

// A line with its line break: characters, words and sentences never reach across one.
Item line_item(const OutputView &view, qsizetype line) {
    return {view.row_start(line), view.next_row_start(line)};
}

// As Qt's own text interface finds them: from the last boundary at or before the offset
// that starts or ends an item to the next such boundary. Blanks between words are an item
// of their own. Searched within the offset's line, and in a long line no farther than
// finder_reach either side, so that a question costs the same in any line.
Item finder_item(const OutputView &view, qsizetype offset, QTextBoundaryFinder::BoundaryType type) {
    const Item line = line_item(view, view.row_at(offset));
    const Item near{std::max(line.start, offset - finder_reach), std::min(line.end, offset + finder_reach)};
    const QStringView part = QStringView(view.text()).mid(near.start, near.end - near.start);
    const auto item_edge = QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem;
    QTextBoundaryFinder finder(type, part);
    qsizetype start = offset - near.start;
    finder.setPosition(start);
    while (start > 0 && !(finder.isAtBoundary() && (finder.boundaryReasons() & item_edge)))
        start = finder.toPreviousBoundary();
    qsizetype end = start;
    do end = finder.toNextBoundary();
    while (end > 0 && end < part.size() && !(finder.boundaryReasons() & item_edge));
    if (end < 0) end = part.size();
    return {near.start + start, near.start + end};
}

// The item the offset is in. The end of the text is in the last line, which may be
// empty, but in no character, word or sentence.
Item item_at(const OutputView &view, qsizetype offset, QAccessible::TextBoundaryType type) {
    const qsizetype size = view.text().size();
    if (offset < 0 || offset > size) return {};
    switch (type) {
    case QAccessible::LineBoundary:
    case QAccessible::ParagraphBoundary: return line_item(view, view.row_at(offset));
    case QAccessible::NoBoundary: return {0, size};
    default: break;
    }
    if (offset == size) return {};
    const auto finder_type = type == QAccessible::CharBoundary ? QTextBoundaryFinder::Grapheme
                             : type == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                                 : QTextBoundaryFinder::Sentence;
    return finder_item(view, offset, finder_type);
}

// The item that ends where the offset's item starts; before the end of the text, the
// last character, word or sentence.
Item item_before(const OutputView &view, qsizetype offset, QAccessible::TextBoundaryType type) {
    const qsizetype size = view.text().size();
    const Item at = item_at(view, offset, type);
    const qsizetype start = at.found() ? at.start : offset == size ? size : 0;
    if (type == QAccessible::NoBoundary || start <= 0) return {};
    return item_at(view, start - 1, type);
}

// The item that starts where the offset's item ends.
Item item_after(const OutputView &view, qsizetype offset, QAccessible::TextBoundaryType type) {
    const Item at = item_at(view, offset, type);
    if (type == QAccessible::NoBoundary || !at.found() || at.end == at.start) return {};
    const Item next = item_at(view, at.end, type);
    return next.start == at.end ? next : Item{};
}

// The text between the offsets as a screen reader can take it: the bridge's strings end
// at a NUL, so each NUL comes as its symbol, U+2400, which is drawn for it too. Offsets
// stay those of the text.
QString readable(const OutputView &view, qsizetype start, qsizetype end) {
    return view.text().mid(start, end - start).replace(QChar(u'\0'), QChar(u'\u2400'));
}

QString answer(const OutputView &view, const Item &item, int *startOffset, int *endOffset) {
    *startOffset = int(item.start);
    *endOffset = int(item.end);
    return item.found() ? readable(view, item.start, item.end) : QString();
}

QAccessibleInterface *make_interface(const QString &class_name, QObject *object) {
    if (auto *view = qobject_cast<OutputView *>(object); view && class_name == QLatin1StringView("OutputView"))
        return new OutputViewAccessible(view);
    if (auto *box = qobject_cast<OutputBox *>(object); box && class_name == QLatin1StringView("OutputBox"))
        return new OutputBoxAccessible(box);
    return nullptr;
}

}  // namespace

OutputViewAccessible::OutputViewAccessible(OutputView *view)
    : QAccessibleWidget(view, QAccessible::EditableText) {}

OutputView *OutputViewAccessible::view() const { return static_cast<OutputView *>(widget()); }

void *OutputViewAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State OutputViewAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.editable = false;
    state.multiLine = true;
    state.selectableText = true;
    return state;
}

QString OutputViewAccessible::text(int startOffset, int endOffset) const {
    const qsizetype size = view()->text().size();
    const qsizetype start = std::clamp<qsizetype>(startOffset, 0, size);
    const qsizetype end = std::clamp<qsizetype>(endOffset, start, size);
    return readable(*view(), start, end);
}

int OutputViewAccessible::characterCount() const { return int(view()->text().size()); }

QString OutputViewAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                           int *startOffset, int *endOffset) const {
    if (offset == caret_offset) offset = cursorPosition();
    return answer(*view(), item_at(*view(), offset, boundaryType), startOffset, endOffset);
}

QString OutputViewAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                               int *startOffset, int *endOffset) const {
    if (offset == caret_offset) offset = cursorPosition();
    return answer(*view(), item_before(*view(), offset, boundaryType), startOffset, endOffset);
}

QString OutputViewAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                              int *startOffset, int *endOffset) const {
    if (offset == caret_offset) offset = cursorPosition();
    return answer(*view(), item_after(*view(), offset, boundaryType), startOffset, endOffset);
}

// Plain text: no attributes anywhere.
QString OutputViewAccessible::attributes(int offset, int *startOffset, int *endOffset) const {
    const bool inside = offset >= 0 && offset <= characterCount();
    *startOffset = inside ? 0 : -1;
    *endOffset = inside ? characterCount() : -1;
    return QString();
}

void OutputViewAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const {
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || selectionCount() == 0) return;
    *startOffset = int(std::min(view()->anchor(), view()->caret()));
    *endOffset = int(std::max(view()->anchor(), view()->caret()));
}

int OutputViewAccessible::selectionCount() const { return view()->anchor() != view()->caret() ? 1 : 0; }

// There is one selection at most: a new one takes the place of the old.
void OutputViewAccessible::addSelection(int startOffset, int endOffset) {
    setSelection(0, startOffset, endOffset);
}

void OutputViewAccessible::removeSelection(int selectionIndex) {
    if (selectionIndex == 0) view()->set_selection(view()->caret(), view()->caret());
}

void OutputViewAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    if (selectionIndex == 0) view()->set_selection(startOffset, endOffset);
}

int OutputViewAccessible::cursorPosition() const { return int(view()->caret()); }

void OutputViewAccessible::setCursorPosition(int position) {
    view()->set_selection(position, position);
    view()->scroll_to(position);
}

QRect OutputViewAccessible::characterRect(int offset) const {
    if (offset < 0 || offset > characterCount()) return QRect();
    const QRect shown = view()->character_rect(offset);
    return QRect(view()->viewport()->mapToGlobal(shown.topLeft()), shown.size());
}

int OutputViewAccessible::offsetAtPoint(const QPoint &point) const {
    const QPoint inside = view()->viewport()->mapFromGlobal(point);
    if (!view()->viewport()->rect().contains(inside)) return -1;
    return int(view()->offset_at(inside));
}

void OutputViewAccessible::scrollToSubstring(int startIndex, int) { view()->scroll_to(startIndex); }

OutputBoxAccessible::OutputBoxAccessible(OutputBox *box) : QAccessibleWidget(box, QAccessible::Dialog) {}

QAccessible::Role OutputBoxAccessible::role() const {
    return static_cast<const OutputBox *>(widget())->is_alert() ? QAccessible::AlertMessage : QAccessible::Dialog;
}

void install_output_view_accessibility() {
    static const bool installed = (QAccessible::installFactory(make_interface), true);
    Q_UNUSED(installed);
}
