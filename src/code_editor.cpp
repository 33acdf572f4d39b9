#include "code_editor.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTextDocument>

namespace {
constexpr int request_columns = 150;
constexpr int request_lines = 70;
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
}

QString CodeEditor::text() const {
    // toPlainText() would turn no-break spaces into blanks; the raw text keeps them and
    // marks each line break with a paragraph separator.
    QString raw = document()->toRawText();
    raw.replace(QChar::ParagraphSeparator, u'\n');
    return raw;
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
    qsizetype count = text.size();
    for (const QChar c : text)
        if (c.isLowSurrogate()) --count;
    return count;
}
