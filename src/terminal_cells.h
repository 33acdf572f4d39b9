// What a terminal makes of a text, with no widgets: each character takes the columns
// utf8proc's width table gives it (two for East Asian Wide and Fullwidth characters and
// for emoji shown as emoji, none for combining marks and zero-width characters), tab
// stops stand every 8 columns, SGR escape sequences set a pen of colours and styles and
// take no room, and any other control character shows as its Control Pictures symbol.
// The text itself is never changed: every cell names the UTF-16 units of it that it
// stands for, so copying and a screen reader get exactly what the program wrote.
#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

namespace terminal {

constexpr int tab_columns = 8;

// A colour as SGR names it; drawing turns it into one for the palette (terminal_colours.h).
struct Colour {
    enum Kind : std::uint8_t { Default, Indexed, Rgb };
    Kind kind = Default;      // the terminal's own, one of 256, or 24-bit
    std::uint32_t value = 0;  // palette index 0..255, or 0xRRGGBB
    bool operator==(const Colour &) const = default;
};

// What SGR sets, and what the characters after it are drawn with.
struct Pen {
    Colour foreground;       // the ink
    Colour background;       // behind the cell
    bool bold = false;       // SGR 1, off by 22
    bool underline = false;  // SGR 4, off by 24
    bool inverse = false;    // SGR 7, off by 27: ink and background swapped
    bool operator==(const Pen &) const = default;
};

// Applies one SGR sequence's parameters, the part between "ESC [" and "m" ("31",
// "38;5;208", "1;4", "" for a reset), to the pen.
void apply_sgr(Pen &pen, QStringView parameters);

// One thing a line shows, or an SGR sequence, which shows nothing.
struct Cell {
    enum Kind : std::uint8_t {
        Glyph,    // a character, with the combining marks after it
        Tab,      // blanks to the next tab stop
        Control,  // a control character, drawn as its Control Pictures symbol
        Sgr,      // an SGR sequence: no columns, it changed the pen
    };
    Kind kind = Glyph;       // what it is
    qsizetype offset = 0;    // where it starts in the text
    qsizetype length = 0;    // UTF-16 units of the text it stands for
    qsizetype column = 0;    // its first column in its line
    int width = 0;           // the columns it takes
    char32_t shown = 0;      // the character drawn: the first of its own, or a symbol
    Pen pen;                 // what it is drawn with
    qsizetype end() const { return offset + length; }
    qsizetype end_column() const { return column + width; }
};

// Where a walk along the text stands: always between two cells, or at a line break.
struct CellCursor {
    qsizetype offset = 0;  // the next cell's start
    qsizetype column = 0;  // its column in its line
    Pen pen;               // the pen there
};

// The cell at the cursor, which must stand inside a line (not at a line break or the
// end of the text); moves the cursor past it.
Cell next_cell(QStringView text, CellCursor &cursor);

// Columns the character takes in a terminal, by utf8proc's table of widths.
int character_width(char32_t character);

// The Unicode version that table follows, as the utf8proc the program is built with
// says: 15.0.0 for Debian 12's utf8proc 2.8.
QString width_table_version();

// The lines of a text, and what a walk along it knows at regular places: at most a
// checkpoint per 1,024 UTF-16 units, whatever the lines' lengths, so the index costs
// about 2 per cent of the text and a line's cells are found from the nearest place
// before them, in a line of ten million characters as in a short one.
class TextLines {
public:
    explicit TextLines(const QString &text = QString());

    const QString &text() const { return text_; }
    qsizetype count() const { return lines_; }
    qsizetype widest() const { return widest_; }  // columns of the widest line

    qsizetype line_at(qsizetype offset) const;  // the end of the text is in the last line
    qsizetype start(qsizetype line) const;
    qsizetype end(qsizetype line) const;  // without its line break
    qsizetype next_start(qsizetype line) const;  // after its line break, or the text's end
    qsizetype columns(qsizetype line) const;

    // The cells of the line that reach into the columns [from, to).
    std::vector<Cell> cells(qsizetype line, qsizetype from, qsizetype to) const;
    // The cell that holds the offset, which must lie inside a line; past the line's end
    // a cell of no width at its end column.
    Cell cell_at(qsizetype offset) const;
    // The cell that holds the column in the line, or one of no width at the line's end.
    Cell cell_at_column(qsizetype line, qsizetype column) const;

private:
    struct Checkpoint {
        qsizetype lines_before;  // line breaks before the cursor's offset
        CellCursor cursor;       // a walk's state at a cell's start
    };
    void index();
    CellCursor cursor_before(qsizetype line, qsizetype offset, qsizetype column) const;
    CellCursor walk_to(CellCursor cursor, qsizetype offset) const;

    QString text_;                         // as captured, shared with the view's copy
    std::vector<Checkpoint> checkpoints_;  // in the text's order, the first at 0
    qsizetype lines_ = 1;                  // line breaks plus one
    qsizetype widest_ = 0;                 // columns of the widest line
};

}  // namespace terminal
