/*
 * Turns program output into cells, each with its offset, column, width and pen, and finds lines,
 * offsets and columns in it. The rules for tabs, control characters, colour sequences and
 * combining marks live in next_cell, which moves a cursor on by one cell. The constructor walks
 * the whole text once and leaves checkpoints, copies of that cursor with the line breaks counted
 * so far. A lookup searches these by bisection, then counts line breaks or steps cells from the
 * one it finds, so its columns and pen have to come out as the first walk had them.
 */
#include "terminal_cells.h"

#include <utf8proc.h>

#include <algorithm>

namespace terminal {

namespace {

constexpr char16_t escape = 0x1B;
constexpr qsizetype checkpoint_units = 1024;  // UTF-16 units between checkpoints
// Counts the whole sequence, ESC and "m" included: the "m" may stand at i + 127 at the latest.
constexpr qsizetype longest_sgr = 128;        // a longer "ESC [ ... m" is shown as text

bool is_high_surrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool is_printable_ascii(char16_t c) { return c >= 0x20 && c < 0x7F; }
bool is_control(char16_t c) { return c < 0x20 || c == 0x7F; }

// The character at i and its UTF-16 length; a lone surrogate stands for U+FFFD.
std::pair<char32_t, qsizetype> character_at(QStringView text, qsizetype i) {
    const char16_t c = text[i].unicode();
    // A high surrogate at the very end has no unit after it to look at, so it falls through to
    // U+FFFD. D83D DE00 gives U+1F600 with length 2.
    if (is_high_surrogate(c) && i + 1 < text.size() && is_low_surrogate(text[i + 1].unicode()))
        return {QChar::surrogateToUcs4(c, text[i + 1].unicode()), 2};
    if (is_high_surrogate(c) || is_low_surrogate(c)) return {0xFFFD, 1};
    return {c, 1};
}

// The Control Pictures block has a symbol for each of 0x00..0x1F and one for DEL.
char32_t control_picture(char16_t c) { return c == 0x7F ? 0x2421 : 0x2400 + c; }

// The length of the SGR sequence "ESC [ digits and separators m" at i, or 0 when what
// starts there is anything else.
qsizetype sgr_length(QStringView text, qsizetype i) {
    // The shortest sequence is "ESC [ m", three units; its empty parameters later count as 0, a
    // reset.
    if (i + 2 >= text.size() || text[i + 1] != u'[') return 0;
    const qsizetype last = std::min(text.size(), i + longest_sgr);
    for (qsizetype j = i + 2; j < last; ++j) {
        const char16_t c = text[j].unicode();
        if (c == u'm') return j + 1 - i;
        if (!(c >= u'0' && c <= u'9') && c != u';' && c != u':') return 0;
    }
    return 0;
}

// The parameters of an SGR sequence, an empty one counting as 0.
std::vector<int> sgr_numbers(QStringView parameters) {
    // Starts with one 0, so "" gives {0} and "1;" gives {1, 0}. Anything but a separator is taken
    // for a digit, which sgr_length has made sure of for next_cell.
    std::vector<int> numbers{0};
    for (const QChar c : parameters) {
        if (c == u';' || c == u':') numbers.push_back(0);
        else numbers.back() = std::min(numbers.back() * 10 + (c.unicode() - u'0'), 1 << 24);
    }
    return numbers;
}

// "5;N" or "2;R;G;B" after 38 or 48; moves i past what it used.
Colour extended_colour(const std::vector<int> &n, size_t &i) {
    // Leaves i on the last number used, since the loop in apply_sgr steps past it: in "38;5;196;1"
    // i goes from 0 to 2, and the loop then reads the 1 as bold.
    if (i + 2 < n.size() && n[i + 1] == 5) {
        i += 2;
        return {Colour::Indexed, std::uint32_t(std::clamp(n[i], 0, 255))};
    }
    if (i + 4 < n.size() && n[i + 1] == 2) {
        const auto part = [&](size_t k) { return std::uint32_t(std::clamp(n[i + k], 0, 255)); };
        // Built before i moves, because part reads i by reference.
        const Colour rgb{Colour::Rgb, part(2) << 16 | part(3) << 8 | part(4)};
        i += 4;
        return rgb;
    }
    i = n.size();  // a broken colour: the rest of the sequence is not read
    return {};
}

}  // namespace

void apply_sgr(Pen &pen, QStringView parameters) {
    const std::vector<int> n = sgr_numbers(parameters);
    // Codes act from left to right on the pen as it stands: "1;0;4" leaves underline alone, since
    // the 0 drops the bold before it.
    for (size_t i = 0; i < n.size(); ++i) {
        const int code = n[i];
        switch (code) {
        case 0: pen = Pen(); break;
        case 1: pen.bold = true; break;
        case 4: pen.underline = true; break;
        case 7: pen.inverse = true; break;
        case 22: pen.bold = false; break;
        case 24: pen.underline = false; break;
        case 27: pen.inverse = false; break;
        case 30: case 31: case 32: case 33: case 34: case 35: case 36: case 37:
            pen.foreground = {Colour::Indexed, std::uint32_t(code - 30)}; break;
        case 38: pen.foreground = extended_colour(n, i); break;
        case 39: pen.foreground = {}; break;
        case 40: case 41: case 42: case 43: case 44: case 45: case 46: case 47:
            pen.background = {Colour::Indexed, std::uint32_t(code - 40)}; break;
        case 48: pen.background = extended_colour(n, i); break;
        case 49: pen.background = {}; break;
        // The bright colours follow the eight plain ones in the same index: 94 becomes 12.
        case 90: case 91: case 92: case 93: case 94: case 95: case 96: case 97:
            pen.foreground = {Colour::Indexed, std::uint32_t(code - 90 + 8)}; break;
        case 100: case 101: case 102: case 103: case 104: case 105: case 106: case 107:
            pen.background = {Colour::Indexed, std::uint32_t(code - 100 + 8)}; break;
        default: break;  // blinking, italics, fonts...: drawn as plain
        }
    }
}

int character_width(char32_t character) {
    if (character < 0x7F) return character >= 0x20 ? 1 : 0;
    return std::max(0, utf8proc_charwidth(utf8proc_int32_t(character)));
}

QString width_table_version() { return QString::fromLatin1(utf8proc_unicode_version()); }

// The cursor must stand on a unit of the text, and not on a line break, which would come out as a
// control picture one column wide; the walks below deal with line breaks themselves.
Cell next_cell(QStringView text, CellCursor &cursor) {
    Cell cell;
    cell.offset = cursor.offset;
    cell.column = cursor.column;
    // Taken before a sequence is applied, so an SGR cell carries the old pen and the cell after it
    // the new one.
    cell.pen = cursor.pen;
    const char16_t c = text[cursor.offset].unicode();
    if (c == u'\t') {
        cell.kind = Cell::Tab;
        cell.length = 1;
        // Never 0: were tab_columns 8, a tab at column 5 would take 3 columns and one at column 8
        // all 8.
        cell.width = int(tab_columns - cursor.column % tab_columns);
        cell.shown = u' ';
    } else if (const qsizetype sgr = c == escape ? sgr_length(text, cursor.offset) : 0) {
        cell.kind = Cell::Sgr;
        cell.length = sgr;
        // Drops "ESC [" and "m": "ESC[1;31m" is 7 units long, and the 4 from the third on are
        // "1;31".
        apply_sgr(cursor.pen, text.mid(cursor.offset + 2, sgr - 3));
    } else if (is_control(c)) {
        cell.kind = Cell::Control;
        cell.length = 1;
        cell.width = 1;
        cell.shown = control_picture(c);
    } else {
        const auto [character, length] = character_at(text, cursor.offset);
        cell.length = length;
        cell.width = character_width(character);
        cell.shown = character;
        // The combining marks and zero-width characters after it are drawn with it.
        while (cell.end() < text.size() && !is_control(text[cell.end()].unicode())) {
            // "e" and U+0301 make one cell of length 2 and width 1. ESC is a control character and
            // ends the cell, so a mark behind a colour sequence starts a cell of its own.
            const auto [mark, mark_length] = character_at(text, cell.end());
            if (character_width(mark) != 0) break;
            cell.length += mark_length;
        }
    }
    cursor.offset = cell.end();
    cursor.column = cell.end_column();
    return cell;
}

TextLines::TextLines(const QString &text) : text_(text) { index(); }

// One walk along the whole text: the printable ASCII that most output is made of takes
// a step of its own, everything else a cell.
void TextLines::index() {
    const QStringView text(text_);
    const qsizetype size = text.size();
    checkpoints_.reserve(size_t(size / checkpoint_units + 1));
    CellCursor cursor;
    qsizetype lines_before = 0;
    qsizetype next_checkpoint = 0;
    while (cursor.offset < size) {
        const char16_t c = text[cursor.offset].unicode();
        // A checkpoint must not fall on a mark that belongs to the cell before it. The step for
        // ASCII below takes an "e" without its mark, so the walk can stand on one, and the width
        // test passes it over. Control characters have width 0 there too but do start cells, hence
        // the test for c < 0x80.
        if (cursor.offset >= next_checkpoint && !is_low_surrogate(c) &&
            (c < 0x80 || character_width(character_at(text, cursor.offset).first) != 0)) {
            checkpoints_.push_back({lines_before, cursor});
            next_checkpoint = cursor.offset + checkpoint_units;
        }
        if (is_printable_ascii(c)) {
            ++cursor.offset;
            ++cursor.column;
        } else if (c == u'\n') {
            widest_ = std::max(widest_, cursor.column);
            ++lines_before;
            ++cursor.offset;
            // Only the column starts again; the pen runs on, so a colour set on one line holds on
            // the next.
            cursor.column = 0;
        } else {
            next_cell(text, cursor);
        }
    }
    // Empty text still gets a checkpoint, for the lookups to start from.
    if (checkpoints_.empty()) checkpoints_.push_back({0, CellCursor()});
    widest_ = std::max(widest_, cursor.column);
    // "" has one line, and "a\n" has two, the second empty.
    lines_ = lines_before + 1;
}

qsizetype TextLines::line_at(qsizetype offset) const {
    offset = std::clamp<qsizetype>(offset, 0, text_.size());
    const auto after = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), offset,
                                        [](qsizetype o, const Checkpoint &c) { return o < c.cursor.offset; });
    const Checkpoint &near = *(after - 1);
    const QStringView between = QStringView(text_).mid(near.cursor.offset, offset - near.cursor.offset);
    return near.lines_before + between.count(u'\n');
}

// After the line-th line break: from the last checkpoint with fewer line breaks before it.
qsizetype TextLines::start(qsizetype line) const {
    line = std::min(line, lines_ - 1);
    if (line <= 0) return 0;
    // A checkpoint with exactly this many breaks before it may stand in the middle of the line,
    // past the start looked for.
    const auto after = std::lower_bound(checkpoints_.begin(), checkpoints_.end(), line,
                                        [](const Checkpoint &c, qsizetype l) { return c.lines_before < l; });
    const Checkpoint &near = *(after - 1);
    const QChar *data = text_.constData();
    qsizetype offset = near.cursor.offset;
    for (qsizetype breaks = near.lines_before; breaks < line; ++offset)
        breaks += data[offset] == u'\n';
    return offset;
}

qsizetype TextLines::next_start(qsizetype line) const {
    return line + 1 < lines_ ? start(line + 1) : text_.size();
}

qsizetype TextLines::end(qsizetype line) const {
    const qsizetype next = next_start(line);
    return line + 1 < lines_ ? next - 1 : next;
}

// A walk's state at a cell's start in the line, at or before both the offset and the
// column: from the nearest checkpoint, or the line's start.
CellCursor TextLines::cursor_before(qsizetype line, qsizetype offset, qsizetype column) const {
    const qsizetype line_start = start(line);
    auto near = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), offset,
                                 [](qsizetype o, const Checkpoint &c) { return o < c.cursor.offset; }) - 1;
    // Columns never fall within a line, so stepping back reaches one that is low enough. Before
    // the line's start they belong to another line and are not compared.
    while (near != checkpoints_.begin() && near->cursor.offset > line_start && near->cursor.column > column)
        --near;
    if (near->cursor.offset >= line_start) return near->cursor;
    return walk_to(near->cursor, line_start);
}

// Walks on, across line breaks, while the next cell ends at or before the offset.
CellCursor TextLines::walk_to(CellCursor cursor, qsizetype offset) const {
    const QStringView text(text_);
    while (cursor.offset < offset) {
        if (text[cursor.offset] == u'\n') {
            ++cursor.offset;
            cursor.column = 0;
            continue;
        }
        // Tried on a copy, so that an offset inside a cell, such as that of a combining mark,
        // leaves the cursor at the cell's start.
        CellCursor next = cursor;
        next_cell(text, next);
        if (next.offset > offset) break;
        cursor = next;
    }
    return cursor;
}

std::vector<Cell> TextLines::cells(qsizetype line, qsizetype from, qsizetype to) const {
    const QStringView text(text_);
    const qsizetype line_end = end(line);
    CellCursor cursor = cursor_before(line, line_end, from);
    std::vector<Cell> found;
    while (cursor.offset < line_end && cursor.column < to) {
        const Cell cell = next_cell(text, cursor);
        // A wide character or tab that begins left of from but reaches past it is included.
        // Sequences left of it are not, though their effect is already in the cursor's pen.
        if (cell.end_column() > from || (cell.width == 0 && cell.column >= from)) found.push_back(cell);
    }
    return found;
}

qsizetype TextLines::columns(qsizetype line) const {
    return cell_at(end(line)).column;
}

Cell TextLines::cell_at(qsizetype offset) const {
    offset = std::clamp<qsizetype>(offset, 0, text_.size());
    const qsizetype line = line_at(offset);
    const qsizetype line_end = end(line);
    CellCursor cursor = walk_to(cursor_before(line, offset, text_.size()), offset);
    // On the line break or at the end of the text there is no cell to read; the cell returned only
    // marks the place, with the column and pen reached there. columns() takes the line's width
    // from it.
    if (cursor.offset >= line_end) {
        Cell end_cell;
        end_cell.offset = line_end;
        end_cell.column = cursor.column;
        end_cell.pen = cursor.pen;
        return end_cell;
    }
    return next_cell(QStringView(text_), cursor);
}

Cell TextLines::cell_at_column(qsizetype line, qsizetype column) const {
    const QStringView text(text_);
    const qsizetype line_end = end(line);
    CellCursor cursor = cursor_before(line, line_end, column);
    while (cursor.offset < line_end) {
        const Cell cell = next_cell(text, cursor);
        // Both columns of a wide character give the same cell; cells without width cover no column
        // and are passed over. A column past the last one gives the end cell below.
        if (cell.end_column() > column && cell.width > 0) return cell;
    }
    Cell end_cell;
    end_cell.offset = line_end;
    end_cell.column = cursor.column;
    end_cell.pen = cursor.pen;
    return end_cell;
}

}  // namespace terminal
