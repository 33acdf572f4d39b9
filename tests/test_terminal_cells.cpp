// What a terminal makes of plain strings: the cells, their columns and widths, tab stops,
// the pen that SGR sequences set, and the lines' index against a walk from the start.
#include "terminal_cells.h"
#include "terminal_colours.h"

#include <QTest>

using namespace Qt::StringLiterals;
using terminal::Cell;
using terminal::Colour;
using terminal::Pen;

namespace {

// Each cell as "what@column", with "*width" where it is not one: a glyph's text, a
// control character's symbol, "tab", or "sgr" for an SGR sequence.
QString cells_of(const QString &line) {
    // Reads the line with next_cell alone. The cursor carries offset, column and pen from one cell
    // to the next, so an error in one cell's width shows in the column of each later cell too.
    QStringList shown;
    terminal::CellCursor cursor;
    // next_cell has to move the cursor on each call; this loop has no other step that ends it.
    while (cursor.offset < line.size()) {
        const Cell cell = terminal::next_cell(line, cursor);
        QString what = cell.kind == Cell::Glyph     ? line.mid(cell.offset, cell.length)
                       : cell.kind == Cell::Control ? QString::fromUcs4(&cell.shown, 1)
                       : cell.kind == Cell::Tab     ? u"tab"_s
                                                    : u"sgr"_s;
        // An SGR sequence is listed without a column, since it draws nothing. A glyph of width 0
        // would show as "*0", not pass unnoticed.
        if (cell.kind == Cell::Sgr) shown << what;
        else shown << what + u'@' + QString::number(cell.column) +
                          (cell.width == 1 ? QString() : u'*' + QString::number(cell.width));
    }
    return shown.join(u' ');
}

QString colour_name(Colour colour) {
    switch (colour.kind) {
    case Colour::Default: return u"default"_s;
    case Colour::Indexed: return QString::number(colour.value);
    // Padding keeps leading zeros: 0x010203 prints as "10203" in base 16 and becomes "#010203".
    case Colour::Rgb: return u'#' + QString::number(colour.value, 16).rightJustified(6, u'0');
    }
    return {};
}

// Both colours are named even when default, and the attributes come in a fixed order, so equal
// pens give equal text whatever order their codes were applied in.
QString pen_name(const Pen &pen) {
    QStringList parts{colour_name(pen.foreground), u"on "_s + colour_name(pen.background)};
    if (pen.bold) parts << u"bold"_s;
    if (pen.underline) parts << u"underline"_s;
    if (pen.inverse) parts << u"inverse"_s;
    return parts.join(u' ');
}

// A walk from the start of the text to the offset: its line and the cell there.
struct Walked {
    qsizetype line = 0;
    terminal::CellCursor cursor;  // at the start of the cell holding the offset
};

Walked walk(const QString &text, qsizetype offset) {
    Walked walked;
    terminal::CellCursor next;
    while (next.offset < offset) {
        if (text[next.offset] == u'\n') {
            ++walked.line;
            ++next.offset;
            // Only the column starts again; the pen in next stays, so a colour goes on into the
            // next line.
            next.column = 0;
            walked.cursor = next;
            continue;
        }
        walked.cursor = next;
        terminal::next_cell(text, next);
        if (next.offset > offset) return walked;
    }
    walked.cursor = next;
    return walked;
}

}  // namespace

class TestTerminalCells : public QObject {
    Q_OBJECT

private slots:
    void cells_data();
    void cells();
    void pen_data();
    void pen();
    void colours_read_on_both_backgrounds();
    void lines_data();
    void lines();
    void pen_goes_on_across_lines();
};

void TestTerminalCells::cells_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("cells");
    // The return type must be spelled out: a deduced one would drop the reference, and QTestData
    // cannot be copied.
    const auto row = [](const char *name) -> QTestData & { return QTest::newRow(name); };
    // The two blanks in a row are join's separator and then the blank character's own text.
    row("ASCII") << u"ab c"_s << u"a@0 b@1  @2 c@3"_s;
    row("Chinese: two columns each") << u"中文a"_s << u"中@0*2 文@2*2 a@4"_s;
    row("Japanese and Korean") << u"あ한"_s << u"あ@0*2 한@2*2"_s;
    row("fullwidth Latin") << u"Ａb"_s << u"Ａ@0*2 b@2"_s;
    row("emoji shown as emoji") << u"\U0001F600!"_s << u"\U0001F600@0*2 !@2"_s;
    row("combining mark: drawn with its letter") << u"e\u0301x"_s << u"e\u0301@0 x@1"_s;
    row("zero-width space: no column") << u"a\u200Bb"_s << u"a\u200B@0 b@1"_s;
    row("Hebrew: one column each") << u"שלום"_s << u"ש@0 ל@1 ו@2 ם@3"_s;
    // Stops are 8 columns apart: from column 3 the tab takes 8 - 3 = 5.
    row("tab to the next stop") << u"abc\tx"_s << u"a@0 b@1 c@2 tab@3*5 x@8"_s;
    row("tab at a stop: a whole stop") << u"12345678\tx"_s
                                       << u"1@0 2@1 3@2 4@3 5@4 6@5 7@6 8@7 tab@8*8 x@16"_s;
    row("tab stops counted in columns") << u"中文\tx"_s << u"中@0*2 文@2*2 tab@4*4 x@8"_s;
    row("NUL: its symbol") << u"a\0b"_s << u"a@0 \u2400@1 b@2"_s;
    // BEL's symbol is U+2400 plus its code 7; DEL's is U+2421, outside that sum.
    row("BEL and DEL: their symbols") << u"\a\x7f"_s << u"\u2407@0 \u2421@1"_s;
    row("SGR: no columns") << u"\x1b[31mr\x1b[0m."_s << u"sgr r@0 sgr .@1"_s;
    row("SGR reset without a number") << u"\x1b[mx"_s << u"sgr x@0"_s;
    row("not SGR: ESC shown, the rest as text") << u"\x1b[2Jx"_s << u"\u241B@0 [@1 2@2 J@3 x@4"_s;
    row("ESC alone") << u"\x1b"_s << u"\u241B@0"_s;
    row("SGR cut off at the end") << u"\x1b[31"_s << u"\u241B@0 [@1 3@2 1@3"_s;
}

void TestTerminalCells::cells() {
    QFETCH(QString, line);
    QFETCH(QString, cells);
    QCOMPARE(cells_of(line), cells);
}

void TestTerminalCells::pen_data() {
    QTest::addColumn<QString>("sequences");  // each "ESC [ ... m" in turn, split at '|'
    QTest::addColumn<QString>("pen");
    const auto row = [](const char *name) -> QTestData & { return QTest::newRow(name); };
    // A null string means that no sequence is applied; an empty sequence is a reset, as in the row
    // "empty reset".
    row("none") << QString() << u"default on default"_s;
    row("8 colours") << u"31"_s << u"1 on default"_s;
    row("bright colours") << u"92|103"_s << u"10 on 11"_s;
    row("background") << u"44"_s << u"default on 4"_s;
    row("256 colours") << u"38;5;208|48;5;17"_s << u"208 on 17"_s;
    row("24-bit colour") << u"38;2;255;128;0"_s << u"#ff8000 on default"_s;
    // The first five numbers make the background, so only the sixth, the last 1, means bold.
    row("24-bit background and bold at once") << u"48;2;1;2;3;1"_s << u"default on #010203 bold"_s;
    row("bold and underline") << u"1;4"_s << u"default on default bold underline"_s;
    row("bold off, colour kept") << u"1;31|22"_s << u"1 on default"_s;
    row("underline off") << u"4|24"_s << u"default on default"_s;
    row("inverse") << u"7"_s << u"default on default inverse"_s;
    row("default colours back") << u"31;42|39;49"_s << u"default on default"_s;
    row("reset") << u"1;4;31;42|0"_s << u"default on default"_s;
    // Splitting at '|' leaves an empty second sequence, which must clear both bold and colour.
    row("empty reset") << u"1;31|"_s << u"default on default"_s;
    row("unknown codes left alone") << u"3;5;9;31"_s << u"1 on default"_s;
    row("256 colours out of range") << u"38;5;300"_s << u"255 on default"_s;
}

void TestTerminalCells::pen() {
    QFETCH(QString, sequences);
    QFETCH(QString, pen);
    // One pen goes through all the sequences of a row, so later ones act on what earlier ones
    // left.
    Pen drawn;
    if (!sequences.isNull())
        for (const QString &sequence : sequences.split(u'|')) terminal::apply_sgr(drawn, sequence);
    QCOMPARE(pen_name(drawn), pen);
}

// Each of the 16 colours differs from the background enough to read, light and dark.
void TestTerminalCells::colours_read_on_both_backgrounds() {
    for (const bool dark : {false, true}) {
        const QColor background = dark ? QColor(0x20, 0x20, 0x20) : QColor(Qt::white);
        for (std::uint32_t index = 0; index < 16; ++index) {
            const QColor ink = terminal::colour_of({Colour::Indexed, index}, dark, QColor());
            const int contrast = std::abs(ink.lightness() - background.lightness());
            // Lightness runs from 0 to 255. White has 255, so ink on it may have at most 165; the
            // dark grey has 32, so ink there needs at least 122.
            QVERIFY2(contrast >= 90, qPrintable(u"colour %1 on %2: lightness %3 against %4"_s.arg(index)
                                                    .arg(dark ? u"dark"_s : u"light"_s)
                                                    .arg(ink.lightness()).arg(background.lightness())));
        }
    }
    // In the 256-colour palette 196 is 16 + 36 * 5, full red in the colour cube, and 244 is the
    // grey 8 + 10 * 12 = 128.
    QCOMPARE(terminal::colour_of({Colour::Indexed, 196}, false, QColor()), QColor(255, 0, 0));
    QCOMPARE(terminal::colour_of({Colour::Indexed, 244}, true, QColor()), QColor(128, 128, 128));
    // A default colour has no value of its own and gives back the colour passed as third argument.
    QCOMPARE(terminal::colour_of({}, true, QColor(Qt::green)), QColor(Qt::green));
}

void TestTerminalCells::lines_data() {
    QTest::addColumn<QString>("text");
    QString mixed;
    // No line resets its colour, so the pen at an offset depends on the lines before it.
    for (int i = 0; i < 400; ++i)
        mixed += u"%1\t\x1b[3%2m中文 e\u0301\U0001F600\0|\n"_s.arg(i).arg(i % 8);
    QString wide_line;
    for (int i = 0; i < 3000; ++i) wide_line += i % 7 ? u"中"_s : u"\tab"_s;
    QTest::newRow("empty") << QString();
    QTest::newRow("one line") << u"abc"_s;
    QTest::newRow("ends in a line break") << u"abc\n"_s;
    QTest::newRow("empty lines, many to a checkpoint") << QString(5000, u'\n');
    QTest::newRow("mixed lines") << mixed;
    // The odd number of x puts each pair at an odd offset, so every even offset among the pairs
    // falls between two halves.
    QTest::newRow("one long line of wide characters and tabs") << wide_line + u"\nend"_s;
    QTest::newRow("surrogate pairs across checkpoints") << QString(3001, u'x') +
                                                               u"\U0001F600"_s.repeated(2000);
}

// Found from the nearest checkpoint as a walk from the start finds them.
void TestTerminalCells::lines() {
    QFETCH(QString, text);
    const terminal::TextLines lines(text);
    // Line breaks separate lines: empty text has one line, and "abc\n" has two, the second empty.
    QCOMPARE(lines.count(), text.count(u'\n') + 1);
    qsizetype widest = 0;
    for (qsizetype line = 0; line < lines.count(); ++line) {
        const qsizetype start = line == 0 ? 0 : lines.next_start(line - 1);
        QCOMPARE(lines.start(line), start);
        const qsizetype end = text.indexOf(u'\n', start) < 0 ? text.size() : text.indexOf(u'\n', start);
        QCOMPARE(lines.end(line), end);
        QCOMPARE(lines.columns(line), walk(text, end).cursor.column);
        widest = std::max(widest, lines.columns(line));
    }
    QCOMPARE(lines.widest(), widest);
    // Steps of 1 to 13 (0, 1, 3, 7, 15, 18, ...) also land in the middle of cells.
    for (qsizetype offset = 0; offset <= text.size(); offset += 1 + offset % 13) {
        const Walked walked = walk(text, offset);
        QCOMPARE(lines.line_at(offset), walked.line);
        const Cell cell = lines.cell_at(offset);
        QCOMPARE(cell.offset, walked.cursor.offset);
        QCOMPARE(cell.column, walked.cursor.column);
        // The walk saved its cursor before reading the cell, so an SGR cell must report the pen
        // from before its own change.
        QVERIFY(cell.pen == walked.cursor.pen);
        // A cell without width covers no column, so no column can lead back to it. For others the
        // last column is asked: a tab at 3 with width 5 is looked up at 7.
        if (cell.width > 0)
            QCOMPARE(lines.cell_at_column(walked.line, cell.column + cell.width - 1).offset, cell.offset);
    }
}

// A colour set in one line holds in the next, as in a terminal, until it is reset.
void TestTerminalCells::pen_goes_on_across_lines() {
    const terminal::TextLines lines(u"\x1b[31mred\nstill red\x1b[0m plain\n"_s + QString(3000, u'x'));
    const std::vector<Cell> second = lines.cells(1, 0, 20);
    // The extra parentheses keep the comma in the braces from splitting the macro's arguments.
    QCOMPARE(second.front().pen.foreground, (Colour{Colour::Indexed, 1}));
    QCOMPARE(second.back().pen.foreground, Colour());
    QCOMPARE(lines.cells(1, 10, 11).size(), size_t(1));  // the "p": the reset takes no column
    QCOMPARE(lines.cells(2, 2500, 2501).front().column, 2500);
    QVERIFY(!terminal::width_table_version().isEmpty());
}

// Runs without an application object, so nothing tested here may need one.
QTEST_APPLESS_MAIN(TestTerminalCells)
#include "test_terminal_cells.moc"
