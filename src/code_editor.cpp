#include "code_editor.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {
constexpr int request_columns = 150;
constexpr int request_lines = 70;

// Every key release scans the whole text twice, megabytes of it in a long text. In blocks
// of a fixed size the compiler turns the inner loops into vector instructions.
constexpr qsizetype scan_block = 32;

constexpr char16_t as_line_feed(char16_t c) { return c == QChar::ParagraphSeparator ? u'\n' : c; }

// QChar::isLowSurrogate() works on 32 bits, which halves the characters per vector.
constexpr bool is_low_surrogate(char16_t c) { return (c & 0xFC00) == 0xDC00; }

void paragraph_separators_to_line_feeds(QString &text) {
    if (text.isEmpty()) return;  // a null text would be allocated to be written
    char16_t *chars = reinterpret_cast<char16_t *>(text.data());
    const qsizetype size = text.size();
    qsizetype i = 0;
    for (; i + scan_block <= size; i += scan_block)
        for (qsizetype j = 0; j < scan_block; ++j) chars[i + j] = as_line_feed(chars[i + j]);
    for (; i < size; ++i) chars[i] = as_line_feed(chars[i]);
}

}  // namespace

CodeEditor::CodeEditor(QWidget *parent) : QPlainTextEdit(parent) {
    setFocusPolicy(Qt::ClickFocus);  // the user gives it the keyboard by clicking into it
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setMaximumSize(request());
    length_ = document()->characterCount();
    connect(document(), &QTextDocument::contentsChange, this, &CodeEditor::note_change);
}

QString CodeEditor::text() const {
    // toPlainText() would turn no-break spaces into blanks; the raw text keeps them and
    // marks each line break with a paragraph separator.
    QString raw = document()->toRawText();
    paragraph_separators_to_line_feeds(raw);
    return raw;
}

// A change whose figures do not add up to the document's new length is taken to have
// changed everything.
void CodeEditor::note_change(int position, int removed, int added) {
    const qsizetype length = document()->characterCount();
    const qsizetype after = length - position - added;
    const bool adds_up = after >= 0 && after == length_ - position - removed;
    unchanged_head_ = adds_up ? std::min<qsizetype>(unchanged_head_, position) : 0;
    unchanged_tail_ = adds_up ? std::min(unchanged_tail_, after) : 0;
    length_ = length;
}

void CodeEditor::update_copy(QString &copy) {
    const qsizetype size = document()->characterCount() - 1;  // the closing separator is no text
    const qsizetype head = unchanged_head_;
    const qsizetype tail = std::max<qsizetype>(unchanged_tail_ - 1, 0);
    const bool all_changed = head == 0 && tail == 0;
    const bool same_copy = copy.constData() == copy_data_ && copy.size() == copy_size_;
    if (all_changed || !same_copy || head + tail > std::min(size, copy.size())) {
        copy = text();
    } else {
        QTextCursor changed(document());
        changed.setPosition(head);
        changed.setPosition(size - tail, QTextCursor::KeepAnchor);
        QString middle = changed.selectedText();
        paragraph_separators_to_line_feeds(middle);
        copy.replace(head, copy.size() - head - tail, middle);
    }
    unchanged_head_ = unchanged_tail_ = size + 1;
    copy_data_ = copy.constData();
    copy_size_ = copy.size();
}

QSize CodeEditor::sizeHint() const { return request(); }

QSize CodeEditor::request() const {
    const QFontMetrics metrics(font());
    const QMargins frame = contentsMargins();
    const qreal margin = document()->documentMargin() * 2;
    const int width = request_columns * metrics.horizontalAdvance(u'0') + int(margin) +
                      frame.left() + frame.right() + verticalScrollBar()->sizeHint().width();
    const int height = request_lines * metrics.lineSpacing() + int(margin) + frame.top() +
                       frame.bottom();
    return {width, height};
}

void CodeEditor::keyPressEvent(QKeyEvent *event) {
    const bool line_break = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (line_break && (event->modifiers() & Qt::ShiftModifier) && !isReadOnly()) {
        // Shift+Return would insert a line separator that is no line break in C.
        textCursor().insertText(QStringLiteral("\n"));
        ensureCursorVisible();
    } else {
        QPlainTextEdit::keyPressEvent(event);
    }
    emit key_pressed(event);
    event->accept();  // the key map has had it: the window must not see it twice
}

void CodeEditor::keyReleaseEvent(QKeyEvent *event) {
    QPlainTextEdit::keyReleaseEvent(event);
    emit key_released(event);
    event->accept();
}

void CodeEditor::changeEvent(QEvent *event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        setMaximumSize(request());
        updateGeometry();
    }
}

qsizetype count_code_points(const QString &text) {
    const char16_t *chars = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype size = text.size();
    qsizetype low_surrogates = 0;
    qsizetype i = 0;
    for (; i + scan_block <= size; i += scan_block) {
        unsigned short in_block = 0;  // at most scan_block
        for (qsizetype j = 0; j < scan_block; ++j) in_block += is_low_surrogate(chars[i + j]);
        low_surrogates += in_block;
    }
    for (; i < size; ++i) low_surrogates += is_low_surrogate(chars[i]);
    return size - low_surrogates;
}
