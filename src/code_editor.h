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
};

// Code points in the text: a character outside the basic plane counts once.
qsizetype count_code_points(const QString &text);
