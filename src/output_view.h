// A read-only view of a text, such as a program's output, as a terminal shows it: a grid
// of cells in a fixed-width face, each character in the columns terminal_cells.h gives
// it, colours from SGR escape sequences, selectable with the mouse and the keys and
// copied with Control+C. Only the cells on screen are laid out, so millions of lines and
// a line of millions of characters show at once and scroll smoothly.
#pragma once

#include "terminal_cells.h"

#include <QAbstractScrollArea>
#include <QFont>
#include <QHash>
#include <QString>

class OutputView : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Where a key takes the caret.
    enum class Move { Left, Right, Up, Down, LineStart, LineEnd, PageUp, PageDown, Start, End };

    explicit OutputView(const QString &text, QWidget *parent = nullptr);

    const QString &text() const { return lines_.text(); }
    // Shows another text from its start, nothing selected.
    void set_text(const QString &text);
    QString selected_text() const;
    void select_all();
    // The selection, or the whole text when nothing is selected.
    void copy() const;

    // The selection lies between its anchor and the caret, its moving end.
    qsizetype anchor() const { return anchor_; }
    qsizetype caret() const { return cursor_; }
    void set_selection(qsizetype anchor, qsizetype caret);

    // The rows as shown, one per line: each starts where the one before ends, after its
    // line break.
    qsizetype row_count() const { return lines_.count(); }
    qsizetype row_at(qsizetype offset) const { return lines_.line_at(offset); }
    qsizetype row_start(qsizetype row) const { return lines_.start(row); }
    qsizetype next_row_start(qsizetype row) const { return lines_.next_start(row); }

    // Where the character at the offset is drawn, in the viewport; and the reverse.
    QRect character_rect(qsizetype offset) const;
    qsizetype offset_at(QPoint point) const;
    void scroll_to(qsizetype offset);

    // The font's size in points, which Control with the wheel, + and - change.
    void zoom(int steps);

    // The whole text's size; the box around it keeps it on the screen.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // Cells drawn together: one, or printable ASCII of one pen.
    struct Run {
        terminal::Cell first;   // which says how all are drawn
        size_t last;            // the index of the last in the line's cells
        qsizetype end_column;   // where the last ends
        QString text;           // what is drawn
        bool selected;          // drawn as selected
    };
    struct Selection;
    static Run run_at(const std::vector<terminal::Cell> &cells, size_t i, const QString &text,
                      const Selection &selection);

    void move_caret(Move move, bool select);
    qsizetype moved(qsizetype offset, Move move) const;
    void select_word(qsizetype offset);
    void select_line(qsizetype offset);
    void show_selection();
    void draw_line(QPainter &painter, qsizetype line, qreal y) const;
    void draw_run(QPainter &painter, const Run &run, qreal y) const;
    void draw_caret(QPainter &painter) const;
    qreal advance_of(const QString &glyph, const QFont &face) const;
    qreal x_of(qsizetype column) const;
    qreal cell_width() const;
    int row_height() const;
    int visible_rows() const;
    qsizetype visible_columns() const;
    QSize content_size() const;
    void update_scroll_bars();

    terminal::TextLines lines_;  // the text, its lines and the walk's checkpoints
    qsizetype anchor_ = 0;       // where the selection began
    qsizetype cursor_ = 0;       // where it ends, the caret: the selection lies between
    qsizetype goal_column_ = -1; // the column Up and Down keep to, -1 for the caret's own
    int wheel_delta_ = 0;        // Control+wheel turned so far short of a notch
    qint64 double_click_ms_ = -1;  // when the last double-click came, for a triple one
    mutable QHash<QString, qreal> advances_;  // of glyphs drawn lately, in this font
};

// The system's fixed-width font, or another fixed-width face where it is missing.
QFont output_font();
