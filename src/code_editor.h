// The editor widget: a plain text area that reports its keys to the window's key map
// after its own handling, and asks for 150 characters by 70 lines of its font.
#pragma once

#include <QPlainTextEdit>

class CodeEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CodeEditor(QWidget *parent = nullptr);

    // The whole text exactly as typed, each line break one "\n", none added at the end.
    QString text() const;

    // Makes copy the editor's text as text() gives it. When copy is still the string
    // that the last call left, only the stretch that changed since is copied: in a long
    // text a typed character costs little more than itself. A copy emptied or assigned
    // since is replaced whole.
    void update_copy(QString &copy);

    QSize sizeHint() const override;

signals:
    // After the editor has typed the key, or in preview mode ignored it.
    void key_pressed(QKeyEvent *event);
    void key_released(QKeyEvent *event);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QSize request() const;
    void note_change(int position, int removed, int added);

    // Since the last update_copy, the document (closing paragraph separator included)
    // has kept its first unchanged_head_ and its last unchanged_tail_ characters.
    qsizetype unchanged_head_ = 0;
    qsizetype unchanged_tail_ = 0;
    qsizetype length_ = 1;        // the document's length at the last change seen
    const QChar *copy_data_ = nullptr;  // the characters of the copy update_copy last left
    qsizetype copy_size_ = -1;          // and their number
};

// Code points in the text: a character outside the basic plane counts once.
qsizetype count_code_points(const QString &text);
