// Fixed-cell digit fonts and the drum routines of the TAPE face.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lcd/lcd.h"
#include "text/digits.h"
#include "text/font_tables.h"

namespace {

// Checks the digit font tables bit by bit, then uses those same bits to predict what the drawing
// routines must leave in frameBuffer. The table tests compare digitFonts with the hand-written
// metrics below and look for ink through cellInk. The drawing tests start from a cleared frame,
// call a routine, build the wanted frame with blank and addCells, and compare the two with
// expectFrame. The frame buffer is shared by every drawing test, so a test that draws several
// cases clears it between those it compares.
struct DigitMetrics {
    uint8_t number;
    int drawnColumns, rows, bytesPerColumn, cellBytes, lastCode;
    int boxLeft, boxRight, boxTop, boxBottom; // ink box of the ten digits
    int stroke;
};

// One row per font, in the field order above. The ink box is in cell coordinates with inclusive
// ends, so font 30 has digits 29 rows high, 0..28, in a cell of 32 rows.
const DigitMetrics digitFontMetrics[] = {
    {10, 8, 16, 2, 16, 57, 0, 5, 0, 9, 2},
    {12, 10, 16, 2, 32, 90, 0, 7, 1, 12, 2},
    {20, 16, 24, 3, 48, 57, 1, 13, 0, 19, 4},
    {30, 23, 32, 4, 92, 57, 0, 18, 0, 28, 6},
};

// An unknown number is recorded as a failure and the first table is returned, because the
// reference must refer to something and the fatal gtest macros cannot be used in a function that
// returns a value.
const DigitFontTable& digitTable(uint8_t number)
{
    for (const DigitFontTable& t : digitFonts)
        if (t.number == number) return t;
    ADD_FAILURE() << "no digit font " << int(number);
    return digitFonts[0];
}

const DigitMetrics& metrics(uint8_t number)
{
    for (const DigitMetrics& m : digitFontMetrics)
        if (m.number == number) return m;
    ADD_FAILURE() << "no metrics for digit font " << int(number);
    return digitFontMetrics[0];
}

// Pixel (column, row) of the cell of code c, read straight from the table.
bool cellInk(uint8_t font, int c, int column, int row)
{
    const DigitFontTable& t = digitTable(font);
    // Cells start at code 32 and are stored column by column, with the lowest bit of each byte on
    // top. For font 30, '1' (49), column 2, row 10, the index is 17 * 92 + 2 * 4 + 1 = 1573 and
    // the bit is 2. There is no bounds check, so callers must keep c within 32..lastCode and the
    // column within the stored cell.
    const uint8_t byte = t.bytes[(c - 32) * t.cellBytes + column * t.bytesPerColumn + row / 8];
    return byte & (1 << (row % 8));
}

std::string codeName(uint8_t font, int c)
{
    std::string s = "digit font " + std::to_string(font) + " code " + std::to_string(c);
    // Only printable codes are quoted; the space and control codes appear by number alone.
    if (c > 32 && c < 127) s += std::string(" '") + char(c) + "'";
    return s;
}

// ---------------------------------------------------------------------------
// Tables

TEST(DigitFontTables, CellGeometryAndSize)
{
    // The loop below visits only fonts listed in the metrics, so without equal counts a font added
    // to the tables would go unchecked.
    ASSERT_EQ(std::size(digitFontMetrics), size_t(digitFontCount));
    for (const DigitMetrics& m : digitFontMetrics) {
        const DigitFontTable& t = digitTable(m.number);
        EXPECT_EQ(t.drawnColumns, m.drawnColumns);
        EXPECT_EQ(t.bytesPerColumn, m.bytesPerColumn);
        EXPECT_EQ(t.cellBytes, m.cellBytes);
        EXPECT_EQ(t.lastCode, m.lastCode);
        // Codes 32..lastCode are stored inclusive, which makes lastCode - 31 cells: font 10 has 26
        // cells of 16 bytes, 416 in all.
        EXPECT_EQ(t.size, uint32_t(m.cellBytes * (m.lastCode - 31))) << "font " << int(m.number);
        EXPECT_EQ(m.rows, 8 * m.bytesPerColumn);
    }
}

TEST(DigitFontTables, WhichCodesHaveInk)
{
    for (const DigitMetrics& m : digitFontMetrics) {
        // This can exceed drawnColumns: font 12 stores 32 / 2 = 16 columns but draws 10. The table
        // tests scan all stored columns.
        const int storedColumns = m.cellBytes / m.bytesPerColumn;
        for (int c = 32; c <= m.lastCode; ++c) {
            bool ink = false;
            for (int x = 0; x < storedColumns; ++x)
                for (int y = 0; y < m.rows; ++y) ink = ink || cellInk(m.number, c, x, y);
            // Font 12 has a glyph for every code after the space; the other fonts leave each code
            // blank except the digits, plus, minus and point.
            const bool expected = m.number == 12 ? c != 32
                                                 : (c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9'));
            EXPECT_EQ(ink, expected) << codeName(m.number, c);
        }
    }
}

TEST(DigitFontTables, DigitsFillTheirInkBox)
{
    for (const DigitMetrics& m : digitFontMetrics) {
        const int storedColumns = m.cellBytes / m.bytesPerColumn;
        // The start values lie outside every cell, so the first inked pixel replaces all four.
        int top = 99, bottom = -1, left = 99, right = -1;
        for (int c = '0'; c <= '9'; ++c)
            for (int x = 0; x < storedColumns; ++x)
                for (int y = 0; y < m.rows; ++y)
                    if (cellInk(m.number, c, x, y)) {
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
        EXPECT_EQ(left, m.boxLeft) << "font " << int(m.number);
        EXPECT_EQ(right, m.boxRight) << "font " << int(m.number);
        EXPECT_EQ(top, m.boxTop) << "font " << int(m.number);
        EXPECT_EQ(bottom, m.boxBottom) << "font " << int(m.number);
        // Every digit stands on the full height of the box.
        for (int c = '0'; c <= '9'; ++c) {
            bool onTop = false, onBottom = false;
            for (int x = 0; x < storedColumns; ++x) {
                onTop = onTop || cellInk(m.number, c, x, m.boxTop);
                onBottom = onBottom || cellInk(m.number, c, x, m.boxBottom);
            }
            EXPECT_TRUE(onTop && onBottom) << codeName(m.number, c);
        }
        // The stem of the one has the stroke weight.
        const int mid = (m.boxTop + m.boxBottom) / 2;
        // The longest unbroken run is measured at mid-height, not the total ink of the row, so
        // separate strokes would not add up. For font 30 that is row 14.
        int run = 0, best = 0;
        for (int x = 0; x <= storedColumns; ++x) {
            run = x < storedColumns && cellInk(m.number, '1', x, mid) ? run + 1 : 0;
            best = std::max(best, run);
        }
        EXPECT_EQ(best, m.stroke) << "font " << int(m.number);
    }
}

TEST(DigitFontTables, WideGlyphsOfFont12RunPastTheDrawnColumns)
{
    // These glyphs have ink in columns 10..15, which are stored but lie beyond the 10 columns
    // drawn. A changed glyph that becomes wider or narrower than this limit must be added here or
    // removed.
    const std::string wide = "ABCDGHKMNOQRUVW%&@";
    for (int c = 33; c <= 90; ++c) {
        bool beyond = false;
        for (int x = 10; x < 16; ++x)
            for (int y = 0; y < 16; ++y) beyond = beyond || cellInk(12, c, x, y);
        EXPECT_EQ(beyond, wide.find(char(c)) != std::string::npos) << codeName(12, c);
    }
}

// ---------------------------------------------------------------------------
// Drawing

class DigitDrawing : public ::testing::Test {
protected:
    void SetUp() override { clearFrame(); }

    // Cells of text drawn from (x, y) by the table, through the clip rule and
    // an inclusive row window; codes outside the font are blank cells.
    static void addCells(std::vector<ColourIndex>& f, int x, int y, const std::string& text, uint8_t font,
                         ColourIndex colour, int rowMin = -100000, int rowMax = 100000)
    {
        // This model of the drawing routines takes only the cell size and the bits from the
        // tables. The default row limits lie beyond any 16-bit y plus a cell height, so they cut
        // nothing.
        const DigitMetrics& m = metrics(font);
        int pen = x;
        for (unsigned char c : text) {
            // The pen moves in the loop header, so a column skipped by the continue below still
            // takes its place and the following cells stay aligned.
            for (int col = 0; col < m.drawnColumns; ++col, ++pen) {
                if (c < 32 || c > m.lastCode) continue;
                for (int r = 0; r < m.rows; ++r) {
                    const int py = y + r;
                    // The window is in display rows, not cell rows, and applies in addition to the
                    // screen edges.
                    if (!cellInk(font, c, col, r) || py < rowMin || py > rowMax) continue;
                    if (pen >= 0 && pen < lcdWidth && py >= 0 && py < lcdHeight)
                        f[size_t(py * lcdWidth + pen)] = colour;
                }
            }
        }
    }

    static std::vector<ColourIndex> blank() { return std::vector<ColourIndex>(frameBytes, 0); }

    static void expectFrame(const std::vector<ColourIndex>& want)
    {
        // The buffer holds one byte per pixel, row after row. Only the first mismatch is reported,
        // since one shifted cell would otherwise produce hundreds of failures.
        for (int i = 0; i < frameBytes; ++i)
            if (frameBuffer[i] != want[size_t(i)]) {
                ADD_FAILURE() << "first wrong pixel (" << i % lcdWidth << ", " << i / lcdWidth << "): "
                              << int(frameBuffer[i]) << " instead of " << int(want[size_t(i)]);
                return;
            }
    }

    // Rows holding any ink, as [first, last]; {-1, -1} for none.
    static std::pair<int, int> inkedRows()
    {
        int first = -1, last = -1;
        for (int i = 0; i < frameBytes; ++i)
            if (frameBuffer[i] != 0) {
                // Pixels are visited in row order, so the first hit fixes the top row and the
                // latest hit is the bottom one.
                if (first < 0) first = i / lcdWidth;
                last = i / lcdWidth;
            }
        return {first, last};
    }
};

TEST_F(DigitDrawing, OneTwoInFont30)
{
    drawBigDigits(28, 50, "12", 0, 30, 15);
    std::vector<ColourIndex> want = blank();
    addCells(want, 28, 50, "1", 30, 15);
    // The second cell starts at 28 + 23 = 51, one drawn width of font 30 further on, with no gap.
    addCells(want, 51, 50, "2", 30, 15);
    expectFrame(want);
    // All ink inside the two cells 28..50 and 51..73, on rows 50..78.
    for (int i = 0; i < frameBytes; ++i)
        if (frameBuffer[i] != 0) {
            EXPECT_GE(i % lcdWidth, 28);
            EXPECT_LE(i % lcdWidth, 73);
        }
    EXPECT_EQ(inkedRows(), std::make_pair(50, 78));
}

TEST_F(DigitDrawing, EveryFontDrawsItsCellsAbutting)
{
    for (const DigitMetrics& m : digitFontMetrics) {
        clearFrame();
        const std::string text = m.number == 12 ? "-4.7AZ" : "-4.70+";
        // Starting at x -3 puts the first three columns off the screen; they must be clipped
        // without moving the rest. In font 12 the A also shows that its columns past the tenth are
        // not drawn.
        drawBigDigits(-3, 7, text.c_str(), 0, m.number, 11);
        std::vector<ColourIndex> want = blank();
        addCells(want, -3, 7, text, m.number, 11);
        SCOPED_TRACE("font " + std::to_string(m.number));
        expectFrame(want);
    }
}

TEST_F(DigitDrawing, StyleOrFontWithoutATableDrawsNothing)
{
    // Styles 1 and 255 are tried with fonts that do have a table in style 0, so the style alone
    // must stop the drawing.
    drawBigDigits(10, 10, "1234", 1, 30, 15);
    drawBigDigits(10, 10, "1234", 255, 20, 15);
    for (uint8_t font : {uint8_t{0}, uint8_t{8}, uint8_t{16}, uint8_t{24}, uint8_t{255}})
        drawBigDigits(10, 10, "1234", 0, font, 15);
    drawDrumDigits(10, 10, "1234", 1, 30, 15, 0, 159, 0, 127);
    drawDrumDigits(10, 10, "1234", 0, 16, 15, 0, 159, 0, 127);
    expectFrame(blank());
}

TEST_F(DigitDrawing, DrumWindowCutsTheDigit)
{
    struct Case {
        int16_t y;
        int firstRow, lastRow; // display rows that show ink
    };
    // y 63: cell rows 0..19 on rows 63..82; y 26: cell rows 20..28 on 46..54.
    for (const Case& k : {Case{63, 63, 82}, Case{26, 46, 54}, Case{50, 50, 78}, Case{90, -1, -1}}) {
        clearFrame();
        // The last four arguments are the first and last column and the first and last row, all
        // inclusive. At y 50 the digit fits whole on rows 50..78; at y 90 it starts below row 82,
        // so nothing shows.
        drawDrumDigits(40, k.y, "8", 0, 30, 15, 0, 159, 46, 82);
        std::vector<ColourIndex> want = blank();
        addCells(want, 40, k.y, "8", 30, 15, 46, 82);
        SCOPED_TRACE("y " + std::to_string(k.y));
        expectFrame(want);
        EXPECT_EQ(inkedRows(), std::make_pair(k.firstRow, k.lastRow));
    }
    // Columns are windowed too.
    clearFrame();
    drawDrumDigits(40, 50, "0", 0, 30, 15, 45, 50, 0, 127);
    for (int i = 0; i < frameBytes; ++i)
        if (frameBuffer[i] != 0) {
            EXPECT_GE(i % lcdWidth, 45);
            EXPECT_LE(i % lcdWidth, 50);
        }
}

TEST_F(DigitDrawing, TapeDrumStaysInItsBand)
{
    struct Case {
        uint8_t halfHeight;
        int top, bottom;
    };
    for (const Case& k : {Case{18, 46, 82}, Case{30, 34, 94}}) {
        // Both bands are row 64 plus and minus the half height. The steps carry the digits through
        // the whole band: with half height 18, y 24 ends at row 43 and shows nothing, while y 27
        // puts just the bottom ink row on 46.
        for (int y = 0; y <= 100; y += 3) {
            clearFrame();
            drawTapeDrum(20, static_cast<int16_t>(y), "80", k.halfHeight);
            std::vector<ColourIndex> want = blank();
            addCells(want, 20, y, "80", 20, 15, k.top, k.bottom);
            SCOPED_TRACE("halfHeight " + std::to_string(k.halfHeight) + " y " + std::to_string(y));
            expectFrame(want);
            const auto rows = inkedRows();
            // Positions wholly outside the band leave no ink and report -1, which would fail the
            // lower bound.
            if (rows.first >= 0) {
                EXPECT_GE(rows.first, k.top);
                EXPECT_LE(rows.second, k.bottom);
            }
        }
    }
}

TEST_F(DigitDrawing, RollingDigits)
{
    struct Case {
        char digit;
        int16_t roll;
        char next;
    };
    for (const Case& k : {Case{'9', 227, '0'}, Case{'9', 237, '0'}, Case{'9', 247, '0'}, Case{' ', 237, '1'},
                          Case{'4', 240, '5'}}) {
        clearFrame();
        // The routine writes the next digit back into the text, so it needs a writable array, not
        // a string literal.
        char text[2] = {k.digit, 0};
        drawRollingDigit(true, 60, text, k.roll);
        EXPECT_EQ(text[0], k.next);
        std::vector<ColourIndex> want = blank();
        // The outgoing digit sits 37 rows below the incoming one, exactly the height of the window
        // 46..82. At roll 227 they are at y 63 and 26; at roll 247 they are at 83 and 46, so the
        // old digit has just left and the new one is whole.
        addCells(want, 60, k.roll - 164, std::string(1, k.digit), 30, 15, 46, 82);
        addCells(want, 60, k.roll - 201, std::string(1, k.next), 30, 15, 46, 82);
        SCOPED_TRACE(std::string("digit '") + k.digit + "' roll " + std::to_string(k.roll));
        expectFrame(want);
    }
    // A rolling nine shows the nine below and the zero above it; a rolling
    // blank shows only the one coming in.
    clearFrame();
    char nine[2] = "9";
    drawRollingDigit(true, 60, nine, 237);
    EXPECT_EQ(inkedRows(), std::make_pair(46, 82));
    clearFrame();
    char space[2] = " ";
    drawRollingDigit(true, 60, space, 237);
    // The incoming 1 is at y 237 - 201 = 36, so its ink ends on row 64 and the window cuts its top
    // at 46.
    EXPECT_EQ(inkedRows(), std::make_pair(46, 36 + 28));
}

TEST_F(DigitDrawing, DigitAtRest)
{
    char text[2] = "7";
    // Without rolling, the roll value has no effect: the digit rests at y 50 and the text keeps
    // its character.
    drawRollingDigit(false, 100, text, 240);
    EXPECT_EQ(text[0], '7');
    std::vector<ColourIndex> want = blank();
    addCells(want, 100, 50, "7", 30, 15);
    expectFrame(want);
    EXPECT_EQ(inkedRows(), std::make_pair(50, 78));
}

TEST_F(DigitDrawing, CodesOutsideAFontAreBlankCells)
{
    struct Case {
        uint8_t font;
        const char* text;
        const char* same;
    };
    // The literals are split after the hex escapes because a following digit would otherwise be
    // read as part of the escape. '[' is code 91, the first one past the end of font 12.
    for (const Case& k : {Case{10, "A1", " 1"}, Case{20, "\x05" "2", " 2"}, Case{30, "3\xFF" "4", "3 4"},
                          Case{12, "[Z", " Z"}, Case{12, "\x80" "0", " 0"}}) {
        clearFrame();
        drawBigDigits(5, 5, k.same, 0, k.font, 15);
        // The reference frame must be copied before the buffer is cleared for the second drawing.
        std::vector<ColourIndex> want(frameBuffer, frameBuffer + frameBytes);
        clearFrame();
        drawBigDigits(5, 5, k.text, 0, k.font, 15);
        SCOPED_TRACE("font " + std::to_string(k.font));
        expectFrame(want);
    }
}

TEST_F(DigitDrawing, EveryByteStaysInsideTheTables)
{
    char all[256];
    // Holds every byte value from 1 to 255; zero can only be the terminator.
    for (int i = 0; i < 255; ++i) all[i] = static_cast<char>(i + 1);
    all[255] = 0;
    for (const DigitMetrics& m : digitFontMetrics) {
        // Nothing is compared here, so a read outside a table shows itself only as a crash or a
        // sanitizer report.
        drawBigDigits(0, 0, all, 0, m.number, 15);
        drawDrumDigits(0, 0, all, 0, m.number, 15, 0, 159, 0, 127);
    }
    drawTapeDrum(0, 40, all, 64);
    for (int c = 1; c < 256; ++c) {
        char one[2] = {static_cast<char>(c), 0};
        drawRollingDigit(true, 10, one, 240);
        // This call gets whatever character the rolling call left in the array, not necessarily c.
        drawRollingDigit(false, 10, one, 240);
    }
    char empty[1] = {0};
    drawRollingDigit(true, 10, empty, 240);
    // Rolling an empty text must not write a digit over the terminator, which would leave the
    // one-byte array without an end.
    EXPECT_EQ(empty[0], 0);
}

} // namespace
