// A read-only view of a text, such as a program's output, as a terminal shows it: a
// fixed-width face with tab stops every 8 columns, selectable and copied with Control+C.
// Only the rows on screen are laid out, so millions of lines show at once, scroll
// smoothly and cost little more memory than the text itself.
#pragma once

#include <QAbstractScrollArea>
#include <QCache>
#include <QFont>
#include <QString>
#include <QTextLayout>

#include <vector>

class OutputView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit OutputView(const QString &text, QWidget *parent = nullptr);

    const QString &text() const { return text_; }
    // Shows another text from its start, nothing selected.
    void set_text(const QString &text);
    QString selected_text() const;
    void select_all();
    void copy() const;

    // The selection lies between its anchor and the caret, its moving end.
    qsizetype anchor() const { return anchor_; }
    qsizetype caret() const { return cursor_; }
    void set_selection(qsizetype anchor, qsizetype caret);

    // The rows as shown: each starts where the one before ends, after its line break.
    qsizetype row_count() const { return qsizetype(row_starts_.size()); }
    qsizetype row_at(qsizetype offset) const;
    qsizetype row_start(qsizetype row) const { return row_starts_[size_t(row)]; }
    qsizetype next_row_start(qsizetype row) const;

    // Where the character at the offset is drawn, in the viewport; and the reverse.
    QRect character_rect(qsizetype offset) const;
    qsizetype offset_at(QPoint point) const;
    void scroll_to(qsizetype offset);

    // The whole text's size; the box around it keeps it on the screen.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void index_rows();
    qsizetype row_end(qsizetype row) const;
    QTextLayout *layout_of(qsizetype row) const;
    void show_selection();
    QPoint text_origin() const;
    int row_height() const;
    QSize content_size() const;
    void update_scroll_bars();

    QString text_;
    std::vector<qsizetype> row_starts_;  // where each row starts in text_
    qsizetype widest_row_ = 0;           // columns of the widest row, tabs expanded
    mutable QCache<qsizetype, QTextLayout> layouts_;  // of the rows shown lately
    qsizetype anchor_ = 0;  // where the selection began
    qsizetype cursor_ = 0;  // where it ends: the selection lies between the two
};

// The system's fixed-width font, or another fixed-width face where it is missing.
QFont output_font();
