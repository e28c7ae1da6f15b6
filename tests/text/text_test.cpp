// Proportional fonts: the table format and metrics of every font, and the
// layout rules of drawText.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "instrument/state.h"
#include "lcd/lcd.h"
#include "text/font_tables.h"
#include "text/text.h"

namespace {

// ---------------------------------------------------------------------------
// The metrics every font must have.

struct FontMetrics {
    // A uint8_t streams as a character, so the failure messages convert it with int() or
    // std::to_string to print a number.
    uint8_t number;
    // Height is in rows and equals byte 7 of the table header. Both codes are inclusive, so a font
    // has lastCode - firstCode + 1 glyph records.
    int height, firstCode, lastCode;
    // Both rows are inclusive and count from the top of the cell: in font 8 capitals fill rows 3
    // to 12, ten rows.
    int capTop, capBottom; // rows of capitals and digits
    int xTop;              // first row of the x-height, -1 without lower case
    int descBottom;        // lowest row of descenders, -1 without lower case
    // Thickness in pixels, the same for vertical stems and for the crossbar of H.
    int stroke;
    int rectangleWidth;    // width of code 127, 0 when the font has none
    int controlWidth;      // width of codes 0..31, 0 when the font has none
    const char* widths;    // codes 32..126 (32..57 for fonts 20 to 34)
};

// The initializers are positional, so the numbers must stay in the order of the struct's fields.
// Every table in proportionalFonts needs a row here, because the first test compares the two
// counts.
const FontMetrics fonts[] = {
    {8, 16, 0, 255, 3, 12, 5, 15, 2, 10, 10,
     "4 4 6 7 8 10 10 3 4 4 5 8 4 4 4 4 "
     "8 7 8 8 8 8 8 8 8 8 4 4 8 8 8 8 "
     "14 9 10 10 10 9 9 10 9 4 8 10 9 11 10 10 "
     "8 11 10 9 8 9 9 13 9 8 9 4 4 4 8 8 "
     "4 9 8 7 9 9 6 8 9 4 4 7 4 11 9 8 "
     "8 9 7 8 5 8 7 11 8 7 7 5 3 5 8"},
    {9, 19, 32, 127, 3, 14, 6, 17, 2, 12, 0,
     "4 4 8 9 9 16 12 4 5 5 6 9 4 5 4 4 "
     "9 9 9 9 9 9 9 9 9 9 6 6 9 9 9 10 "
     "16 11 12 12 12 11 10 12 12 4 9 12 10 13 12 12 "
     "11 12 12 11 10 12 11 15 11 10 9 5 4 5 9 9 "
     "5 9 10 9 10 9 5 10 10 4 4 9 4 14 10 10 "
     "10 10 6 9 5 10 9 13 9 9 9 6 4 6 9"},
    {10, 21, 0, 255, 4, 17, 7, 20, 3, 14, 14,
     "5 5 9 11 11 17 14 5 6 6 7 11 5 6 5 5 "
     "11 11 11 11 11 11 11 11 11 11 7 7 11 11 11 12 "
     "19 13 14 14 14 13 12 15 13 5 11 14 12 17 13 15 "
     "13 15 13 13 13 13 13 17 13 13 11 6 5 6 11 11 "
     "6 11 12 11 12 11 6 12 12 5 5 11 5 17 12 12 "
     "12 12 8 11 6 12 11 15 11 11 10 7 4 7 11"},
    {12, 24, 32, 127, 4, 18, 8, 22, 3, 16, 0,
     "6 7 10 12 12 17 15 5 7 7 8 12 6 7 6 6 "
     "12 12 12 12 12 12 12 12 12 12 7 7 12 12 12 13 "
     "20 15 15 15 15 14 13 16 14 5 12 15 13 17 14 16 "
     "14 16 15 14 13 14 13 21 14 13 12 7 6 7 12 12 "
     "7 12 13 12 13 12 7 13 13 5 5 12 5 19 13 13 "
     "13 13 8 12 7 13 13 15 12 11 11 8 6 8 12"},
    {16, 33, 32, 127, 6, 25, 11, 31, 4, 21, 0,
     "8 8 13 16 16 25 20 7 9 9 11 16 8 9 8 8 "
     "16 16 16 16 16 16 16 16 16 16 10 10 16 16 16 17 "
     "27 19 19 20 20 19 17 22 20 8 15 20 17 25 20 21 "
     "18 21 20 19 18 20 19 27 19 18 17 9 8 9 16 16 "
     "9 16 17 16 17 16 9 17 17 8 8 16 8 26 17 17 "
     "17 17 11 15 9 17 15 23 16 16 14 11 7 11 16"},
    {20, 41, 32, 57, 7, 31, -1, -1, 5, 0, 0,
     "10 11 17 19 19 31 25 8 12 12 14 20 10 12 10 10 19 19 19 19 19 19 19 19 19 19"},
    {24, 51, 32, 57, 9, 39, -1, -1, 6, 0, 0,
     "12 14 20 24 24 39 31 10 14 14 17 25 12 14 12 12 24 24 24 24 24 24 24 24 24 24"},
    {30, 62, 32, 57, 11, 48, -1, -1, 7, 0, 0,
     "15 17 25 29 29 47 38 13 18 18 21 31 15 18 15 15 29 29 29 29 29 29 29 29 29 29"},
    {34, 70, 32, 57, 13, 56, -1, -1, 8, 0, 0,
     "17 18 28 33 33 51 43 14 20 20 23 35 17 20 17 17 33 33 33 33 33 33 33 33 33 33"},
};

// Turns the width text into numbers, entry 0 being code 32 whatever the font's first code is. The
// text may hold only numbers and spaces: on anything else strtol would consume nothing and the
// loop would not advance.
std::vector<int> widthsOf(const FontMetrics& m)
{
    std::vector<int> v;
    for (const char* p = m.widths; *p != 0;) {
        char* end = nullptr;
        v.push_back(static_cast<int>(std::strtol(p, &end, 10)));
        // Continue where strtol stopped, then step over the spaces, so that the loop condition
        // sees the terminating zero even after trailing spaces.
        p = end;
        while (*p == ' ') ++p;
    }
    return v;
}

// ---------------------------------------------------------------------------
// An independent reader of the table format.

const FontTable& table(uint8_t number)
{
    // The number is looked up in the table entry itself, so the order of proportionalFonts does
    // not matter.
    for (const FontTable& t : proportionalFonts)
        if (t.number == number) return t;
    // ADD_FAILURE marks the test as failed but does not leave the function. The first table is
    // returned so that callers still get a valid reference.
    ADD_FAILURE() << "no table for font " << int(number);
    return proportionalFonts[0];
}

// A glyph's cell as the table describes it. It points into the table and copies no bitmap; t stays
// null until glyph() fills it, so bit() and ink() may only be used on a view from there.
struct GlyphView {
    int width = 0;
    uint32_t offset = 0;
    int height = 0;
    const FontTable* t = nullptr;
    // Rows are padded to whole bytes: width 8 takes one byte, width 9 takes two.
    int rowBytes() const { return (width + 7) / 8; }
    // Any bit of the row's bytes, including the bits right of the width.
    bool bit(int x, int y) const
    {
        // The leftmost pixel is the highest bit. For x = 10 this reads the row's second byte and
        // the mask is 0x80 >> 2 = 0x20.
        const uint8_t byte = t->bytes[offset + uint32_t(y * rowBytes() + x / 8)];
        return byte & (0x80 >> (x % 8));
    }
    // The range tests come first and short-circuit, so bit() never reads outside the cell. Callers
    // can therefore pass any coordinates and get false there.
    bool ink(int x, int y) const { return x >= 0 && x < width && y >= 0 && y < height && bit(x, y); }
};

// Decodes the record of one code straight from the table bytes. The code must lie within the
// font's first and last code, as there is no check here and another code would address bytes that
// are not its record.
GlyphView glyph(uint8_t font, int code)
{
    const FontTable& t = table(font);
    // Header numbers of two bytes are stored low byte first.
    const int first = t.bytes[2] | (t.bytes[3] << 8);
    // The records follow the 8 header bytes, 4 bytes for each code. Code 34 in a font starting at
    // 32 has its record at 8 + 4 * 2 = 16.
    const uint8_t* rec = t.bytes + 8 + 4 * (code - first);
    GlyphView g;
    g.t = &t;
    g.width = rec[1];
    // The offset is split around the width: byte 0 is its highest part, byte 3 the middle and byte
    // 2 the lowest. It counts from the start of the table.
    g.offset = (uint32_t(rec[0]) << 16) | (uint32_t(rec[3]) << 8) | rec[2];
    g.height = t.bytes[7];
    return g;
}

// The smallest box around a glyph's ink, all edges inclusive. The start values are inverted so
// that the first inked pixel replaces all four; 1000 is above any coordinate, because width and
// height are single bytes in the table.
struct InkBox {
    int top = 1000, bottom = -1, left = 1000, right = -1;
    bool empty() const { return bottom < 0; }
};

// Scans the whole cell. A blank glyph leaves the start values in place, which empty() recognises
// by bottom being -1.
InkBox inkBox(const GlyphView& g)
{
    InkBox b;
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
            if (g.ink(x, y)) {
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
            }
    return b;
}

std::string glyphName(uint8_t font, int code)
{
    std::string s = "font " + std::to_string(font) + " code " + std::to_string(code);
    // Only visible ASCII is quoted; space, control codes and codes from 127 up are named by number
    // alone.
    if (code > 32 && code < 127) s += std::string(" '") + char(code) + "'";
    return s;
}

// ---------------------------------------------------------------------------
// Table format and metrics

TEST(FontTables, HeaderRecordsAndBitmapsFollowTheFormat)
{
    // An ASSERT, so that a table without a metrics row fails at once instead of going untested by
    // the loops over fonts.
    ASSERT_EQ(std::size(fonts), size_t(proportionalFontCount));
    for (const FontMetrics& m : fonts) {
        SCOPED_TRACE("font " + std::to_string(m.number));
        const FontTable& t = table(m.number);
        // The header must be complete before the lines below read its eight bytes.
        ASSERT_GE(t.size, 8u);
        EXPECT_EQ(t.bytes[0] | (t.bytes[1] << 8), 0);
        EXPECT_EQ(t.bytes[2] | (t.bytes[3] << 8), m.firstCode);
        EXPECT_EQ(t.bytes[4] | (t.bytes[5] << 8), m.lastCode);
        EXPECT_LE(t.bytes[6], 127);
        EXPECT_EQ(t.bytes[7], m.height);

        // Bitmaps start right after the records and follow in code order
        // without gaps; the last one ends the table.
        uint32_t expected = 8 + 4 * uint32_t(m.lastCode - m.firstCode + 1);
        for (int c = m.firstCode; c <= m.lastCode; ++c) {
            const GlyphView g = glyph(m.number, c);
            // The highest offset byte has to be zero for every glyph, which agrees with the limit
            // of 65536 bytes on the whole table.
            ASSERT_EQ(t.bytes[8 + 4 * (c - m.firstCode)], 0) << glyphName(m.number, c);
            // ASSERT rather than EXPECT: each expected offset builds on the glyphs before it, so
            // after one mismatch the following ones would only repeat the error.
            ASSERT_EQ(g.offset, expected) << glyphName(m.number, c);
            ASSERT_GE(g.width, 1) << glyphName(m.number, c);
            // A bitmap takes height times bytes per row. The space of font 8, 4 pixels wide and 16
            // rows high, takes 16 bytes; a glyph 9 wide takes 32.
            expected += uint32_t(g.height * g.rowBytes());
        }
        EXPECT_EQ(expected, t.size);
        EXPECT_LT(t.size, 65536u);
    }
}

// Pins the byte order with literal bytes, without going through glyph(). Font 9 starts at code 32,
// so its first record is the space: width 4, offset 0x0188 = 392, which is 8 header bytes plus 96
// records of 4.
TEST(FontTables, SpaceRecordOfFont9)
{
    const uint8_t* rec = table(9).bytes + 8;
    EXPECT_EQ(rec[0], 0x00);
    EXPECT_EQ(rec[1], 0x04);
    EXPECT_EQ(rec[2], 0x88);
    EXPECT_EQ(rec[3], 0x01);
}

TEST(FontTables, WidthsMatchTheWidthTables)
{
    for (const FontMetrics& m : fonts) {
        const std::vector<int> w = widthsOf(m);
        // The width text ends at 126 at the latest; code 127 is checked through rectangleWidth.
        // That gives 95 widths for fonts reaching 126 and 26 for those ending at 57.
        const int last = m.lastCode >= 126 ? 126 : m.lastCode;
        // The count must match before the loop indexes w, or a short list would be read past its
        // end.
        ASSERT_EQ(w.size(), size_t(last - 32 + 1)) << "font " << int(m.number);
        for (int c = 32; c <= last; ++c)
            EXPECT_EQ(glyph(m.number, c).width, w[size_t(c - 32)]) << glyphName(m.number, c);
        if (m.rectangleWidth != 0) {
            EXPECT_EQ(glyph(m.number, 127).width, m.rectangleWidth);
        }
        // Fonts that start at 32 have controlWidth 0 and skip the loop, because glyph() has no
        // record for codes below the first one.
        for (int c = 0; c < 32 && m.controlWidth != 0; ++c)
            EXPECT_EQ(glyph(m.number, c).width, m.controlWidth) << glyphName(m.number, c);
    }
}

TEST(FontTables, NoBitIsSetRightOfTheWidth)
{
    for (const FontMetrics& m : fonts)
        for (int c = m.firstCode; c <= m.lastCode; ++c) {
            // The test asks bit() and not ink(), since ink() is false right of the width by
            // definition. A glyph 9 wide has two bytes per row, so bits 9 to 15 must be clear.
            const GlyphView g = glyph(m.number, c);
            for (int y = 0; y < g.height; ++y)
                for (int x = g.width; x < 8 * g.rowBytes(); ++x)
                    ASSERT_FALSE(g.bit(x, y)) << glyphName(m.number, c) << " row " << y << " bit " << x;
        }
}

TEST(FontTables, CapitalsAndDigitsStandExactlyOnTheirRows)
{
    for (const FontMetrics& m : fonts) {
        std::string codes = "0123456789";
        // The large fonts end at code 57, the digit 9, and have no letters to look up.
        if (m.lastCode >= 'Z') codes += "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
        for (char c : codes) {
            const InkBox b = inkBox(glyph(m.number, c));
            EXPECT_EQ(b.top, m.capTop) << glyphName(m.number, c);
            EXPECT_EQ(b.bottom, m.capBottom) << glyphName(m.number, c);
        }
    }
}

// Sorts letters by shape: those between x-height and baseline, those with descenders, those as
// tall as capitals, and i and j. The letters f and t are in none of the groups, so this test sets
// no rule for them.
TEST(FontTables, LowerCaseHasItsXHeightAndDescenders)
{
    for (const FontMetrics& m : fonts) {
        if (m.xTop < 0) continue;
        for (char c : std::string("acemnorsuvwxz")) {
            const InkBox b = inkBox(glyph(m.number, c));
            EXPECT_EQ(b.top, m.xTop) << glyphName(m.number, c);
            EXPECT_EQ(b.bottom, m.capBottom) << glyphName(m.number, c);
        }
        for (char c : std::string("gpqy")) {
            const InkBox b = inkBox(glyph(m.number, c));
            EXPECT_EQ(b.top, m.xTop) << glyphName(m.number, c);
            EXPECT_EQ(b.bottom, m.descBottom) << glyphName(m.number, c);
        }
        for (char c : std::string("bdhkl")) {
            const InkBox b = inkBox(glyph(m.number, c));
            EXPECT_EQ(b.top, m.capTop) << glyphName(m.number, c);
            EXPECT_EQ(b.bottom, m.capBottom) << glyphName(m.number, c);
        }
        // The dot of i and j stands clear of the stem.
        for (char c : std::string("ij")) {
            const GlyphView g = glyph(m.number, c);
            bool blankRow = false;
            // Only the rows from the top of the capitals down to just above the x-height can hold
            // the gap; in font 8 these are rows 3 and 4. One row without any ink is enough.
            for (int y = m.capTop; y < m.xTop; ++y) {
                bool any = false;
                for (int x = 0; x < g.width; ++x) any = any || g.ink(x, y);
                blankRow = blankRow || !any;
            }
            EXPECT_TRUE(blankRow) << glyphName(m.number, c);
            EXPECT_EQ(inkBox(g).top, m.capTop) << glyphName(m.number, c);
        }
    }
}

TEST(FontTables, NoPrintableAsciiGlyphInksAboveTheCapitals)
{
    // The upper limit of 126 leaves out the accented capitals of the fonts that reach 255, and
    // also the rectangle at 127.
    for (const FontMetrics& m : fonts)
        for (int c = 32; c <= std::min(126, m.lastCode); ++c) {
            const InkBox b = inkBox(glyph(m.number, c));
            if (!b.empty()) {
                EXPECT_GE(b.top, m.capTop) << glyphName(m.number, c);
            }
        }
}

// Length of the first run of ink in row y at or right of fromX. It is 0 when the rest of the row
// is blank, and a run touching the right edge ends at the width.
int runAt(const GlyphView& g, int y, int fromX)
{
    int x = fromX;
    while (x < g.width && !g.ink(x, y)) ++x;
    int n = 0;
    while (x < g.width && g.ink(x, y)) {
        ++n;
        ++x;
    }
    return n;
}

TEST(FontTables, StemsHaveTheStrokeWeight)
{
    for (const FontMetrics& m : fonts) {
        // Halfway down the digit: in font 8, (3 + 12) / 2 gives row 7.
        const int mid = (m.capTop + m.capBottom) / 2;
        // The stem of the one, below its flag and above its foot.
        EXPECT_EQ(runAt(glyph(m.number, '1'), mid, 0), m.stroke) << "font " << int(m.number);
        if (m.lastCode < 'Z') continue;
        // Stems just above the bottom bar of L, away from every other bar.
        const int low = m.capBottom - m.stroke;
        for (char c : std::string("IHLT")) {
            const GlyphView g = glyph(m.number, c);
            EXPECT_EQ(runAt(g, low, 0), m.stroke) << glyphName(m.number, c);
        }
        // The crossbar of H and the bar of the minus sign.
        const GlyphView h = glyph(m.number, 'H');
        // The middle column of H passes between the stems and meets only the crossbar, so counting
        // its inked rows gives the bar's thickness.
        const int centre = (inkBox(h).left + inkBox(h).right) / 2;
        int rows = 0;
        for (int y = 0; y < h.height; ++y) rows += h.ink(centre, y);
        EXPECT_EQ(rows, m.stroke) << "H, font " << int(m.number);
        const GlyphView l = glyph(m.number, 'l');
        EXPECT_EQ(runAt(l, m.xTop + 1, 0), m.stroke) << "l, font " << int(m.number);
    }
}

TEST(FontTables, DigitsShareOneWidthExceptTheOneOfFont8)
{
    for (const FontMetrics& m : fonts)
        for (char c = '0'; c <= '9'; ++c) {
            // The width text of font 8 gives 7 for the one and 8 for the other digits. All other
            // fonts are compared with their own zero, so numbers keep their width when digits
            // change.
            const int expected = (m.number == 8 && c == '1') ? 7 : glyph(m.number, '0').width;
            EXPECT_EQ(glyph(m.number, c).width, expected) << glyphName(m.number, c);
        }
}

TEST(FontTables, DegreeSignIsASmallRing)
{
    struct Case {
        uint8_t font;
        int width, top, bottom;
    };
    // Code 176 is looked up only in fonts 8 and 10, the two whose codes run to 255.
    for (const Case& k : {Case{8, 5, 3, 6}, Case{10, 8, 4, 9}}) {
        const GlyphView g = glyph(k.font, 176);
        EXPECT_EQ(g.width, k.width);
        const InkBox b = inkBox(g);
        EXPECT_EQ(b.top, k.top) << "font " << int(k.font);
        EXPECT_EQ(b.bottom, k.bottom) << "font " << int(k.font);
        // A ring: the middle of its box is not inked, its edges are.
        const int cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
        EXPECT_FALSE(g.ink(cx, cy)) << "font " << int(k.font);
        EXPECT_TRUE(g.ink(b.left, cy) && g.ink(b.right, cy) && g.ink(cx, b.top) && g.ink(cx, b.bottom));
    }
}

TEST(FontTables, SymbolsAndBlanksOfTheFullCodePageFonts)
{
    for (uint8_t font : {uint8_t{8}, uint8_t{10}}) {
        for (int c = 0; c < 32; ++c) {
            // Blank are 0, tab, line feed, carriage return and 28 to 31. Comparing for equality
            // also requires every other control code to have ink.
            const bool blank = c == 0 || c == 9 || c == 10 || c == 13 || c >= 28;
            EXPECT_EQ(inkBox(glyph(font, c)).empty(), blank) << glyphName(font, c);
        }
        // Code 160 is the no-break space of Windows-1252: no ink, and the same advance as a normal
        // space.
        EXPECT_TRUE(inkBox(glyph(font, 160)).empty());
        EXPECT_EQ(glyph(font, 160).width, glyph(font, 32).width);
        // The Windows-1252 letters are there: e acute, A ring, u diaeresis.
        for (int c : {0xE9, 0xC5, 0xFC, 0x80})
            EXPECT_FALSE(inkBox(glyph(font, c)).empty()) << glyphName(font, c);
    }
    // Code 127: an outlined rectangle as wide as its cell, hollow inside.
    for (const FontMetrics& m : fonts) {
        if (m.rectangleWidth == 0) continue;
        const GlyphView g = glyph(m.number, 127);
        const InkBox b = inkBox(g);
        EXPECT_EQ(b.left, 0);
        EXPECT_EQ(b.right, m.rectangleWidth - 1);
        // Both side edges must be inked on every row of the box, so neither side has a gap.
        for (int y = b.top; y <= b.bottom; ++y) EXPECT_TRUE(g.ink(0, y) && g.ink(g.width - 1, y));
        EXPECT_FALSE(g.ink(g.width / 2, (b.top + b.bottom) / 2)) << "font " << int(m.number);
    }
}

// ---------------------------------------------------------------------------
// drawText

class DrawText : public ::testing::Test {
protected:
    // The frame buffer and state are globals shared by all tests, so each test has to start from
    // an empty frame and a known text end.
    void SetUp() override
    {
        clearFrame();
        state.textEndX = 0;
    }

    // The frame holds one entry per pixel, row after row. Coordinates are not checked and must lie
    // on the screen.
    static ColourIndex at(int x, int y) { return frameBuffer[y * lcdWidth + x]; }

    // The frame that drawing each glyph's set bits from column `start` gives,
    // computed from the tables with the clip rule, independently of drawText.
    static std::vector<ColourIndex> expectedFrame(int start, int y, const std::string& text,
                                                  uint8_t font, ColourIndex colour,
                                                  ColourIndex background = 0)
    {
        std::vector<ColourIndex> f(frameBytes, background);
        int pen = start;
        // Read as unsigned char, so that codes above 127, such as the degree sign 0xB0, do not
        // turn negative. The text may hold only codes that the font has, since glyph() does not
        // check them.
        for (unsigned char c : text) {
            const GlyphView g = glyph(font, c);
            for (int r = 0; r < g.height; ++r)
                for (int x = 0; x < g.width; ++x)
                    if (g.ink(x, r) && pen + x >= 0 && pen + x < lcdWidth && y + r >= 0 && y + r < lcdHeight)
                        f[size_t((y + r) * lcdWidth + pen + x)] = colour;
            // One blank column follows every glyph, the last one included. The pen moves on even
            // when the glyph was clipped away.
            pen += g.width + 1;
        }
        return f;
    }

    // Compares all pixels but reports only the first difference, as one shifted glyph would
    // otherwise produce a flood of failures. The failure does not end the calling test.
    static void expectFrame(const std::vector<ColourIndex>& want)
    {
        for (int i = 0; i < frameBytes; ++i)
            if (frameBuffer[i] != want[size_t(i)]) {
                ADD_FAILURE() << "first wrong pixel (" << i % lcdWidth << ", " << i / lcdWidth << "): "
                              << int(frameBuffer[i]) << " instead of " << int(want[size_t(i)]);
                return;
            }
    }

    // Colour 0 counts as blank, so this is meaningful only on a cleared frame with text in another
    // colour.
    static bool columnBlank(int x)
    {
        for (int y = 0; y < lcdHeight; ++y)
            if (at(x, y) != 0) return false;
        return true;
    }
};

TEST_F(DrawText, EmptyTextDrawsNothingAndEndsAtX)
{
    for (uint8_t align : {uint8_t{0}, uint8_t{1}, uint8_t{2}, uint8_t{7}}) {
        // A value different from the expected 37, so the test notices if drawText leaves textEndX
        // untouched for empty text.
        state.textEndX = 99;
        EXPECT_EQ(drawText(37, 10, "", 0, 8, align, 15), 37) << "align " << int(align);
        EXPECT_EQ(state.textEndX, 37);
    }
    expectFrame(std::vector<ColourIndex>(frameBytes, 0));
}

TEST_F(DrawText, YesCentredOn134)
{
    // Widths 8, 9 and 9 plus three spacing columns make 29. Half of that, rounded down, is 14: the
    // text starts at 134 - 14 = 120 and ends at 120 + 29 = 149.
    EXPECT_EQ(drawText(134, 20, "YES", 0, 8, AlignCentre, 15), 149);
    EXPECT_EQ(state.textEndX, 149);
    expectFrame(expectedFrame(120, 20, "YES", 8, 15));
}

TEST_F(DrawText, SetupRightAlignedAt158)
{
    // Widths 9, 9, 8, 9 and 8 plus five spacing columns make 48, so the text starts at 158 - 48 =
    // 110. The returned end is x itself.
    EXPECT_EQ(drawText(158, 0, "SETUP", 0, 8, AlignRight, 9), 158);
    EXPECT_EQ(state.textEndX, 158);
    expectFrame(expectedFrame(110, 0, "SETUP", 8, 9));
    // The S's cell is columns 110..118, the P's 149..156, and the spacing
    // column 157 stays blank: all ink lies in 110..156.
    for (int x = 0; x < lcdWidth; ++x) {
        if (x < 110 || x > 156) {
            EXPECT_TRUE(columnBlank(x)) << "column " << x;
        }
    }
    EXPECT_FALSE(columnBlank(110));
    EXPECT_FALSE(columnBlank(118));
}

TEST_F(DrawText, AlignmentRules)
{
    // Widths in font 8: A 9, L 9, T 8: total with spacing 29, odd, so the
    // extra pixel of centring falls right of x.
    struct Case {
        uint8_t align;
        int start;
    };
    // Align values other than left and right are expected to centre, hence 3 and 255. Half of 29
    // rounds down to 14, which leaves 15 columns from x to the end.
    for (const Case& k : {Case{AlignLeft, 50}, Case{AlignRight, 50 - 29}, Case{AlignCentre, 50 - 14},
                          Case{3, 50 - 14}, Case{255, 50 - 14}}) {
        clearFrame();
        EXPECT_EQ(drawText(50, 5, "ALT", 0, 8, k.align, 15), k.start + 29) << "align " << int(k.align);
        expectFrame(expectedFrame(k.start, 5, "ALT", 8, 15));
    }
}

TEST_F(DrawText, FontNumbersWithoutAFontDrawFont8)
{
    for (uint8_t font : {uint8_t{0}, uint8_t{8}, uint8_t{11}, uint8_t{17}, uint8_t{255}}) {
        clearFrame();
        // The advances are 9 + 1, 10 + 1 and 7 + 1, the widths of font 8. Font 8 itself is in the
        // list as the reference for the numbers without a font.
        EXPECT_EQ(drawText(2, 2, "AB1", 0, font, AlignLeft, 15), 2 + 10 + 11 + 8) << "font " << int(font);
        expectFrame(expectedFrame(2, 2, "AB1", 8, 15));
    }
}

TEST_F(DrawText, EveryFontDrawsItsGlyphs)
{
    for (const FontMetrics& m : fonts) {
        clearFrame();
        // The fonts ending at 57 get a text of digits and punctuation only, because
        // expectedFrame() needs every code to be in the font.
        const std::string text = m.lastCode >= 'Z' ? "Hg-1" : "-1.0";
        int total = 0;
        for (unsigned char c : text) total += glyph(m.number, c).width + 1;
        EXPECT_EQ(drawText(3, 1, text.c_str(), 0, m.number, AlignLeft, 14), 3 + total);
        expectFrame(expectedFrame(3, 1, text, m.number, 14));
    }
}

TEST_F(DrawText, LabelThenValueAtTextEndX)
{
    drawText(0, 30, "ALT", 0, 8, AlignLeft, 229);
    // Copied before the next call, which sets textEndX anew. Passing it as x joins two texts of
    // different colours without measuring the first one.
    const int16_t end = state.textEndX;
    EXPECT_EQ(end, 9 + 1 + 9 + 1 + 8 + 1);
    drawText(end, 30, "ON", 0, 8, AlignLeft, 15);
    EXPECT_EQ(state.textEndX, end + 11 + 11);
    std::vector<ColourIndex> want = expectedFrame(0, 30, "ALT", 8, 229);
    const std::vector<ColourIndex> value = expectedFrame(end, 30, "ON", 8, 15);
    // Both expected frames have background 0, so only the pixels of the value are laid over the
    // label.
    for (size_t i = 0; i < want.size(); ++i)
        if (value[i] != 0) want[i] = value[i];
    expectFrame(want);
}

TEST_F(DrawText, OnlySetBitsAreWrittenAndColourZeroToo)
{
    // On a background of 7, text in colour 0 is visible, and so would be any unset bit written as
    // background.
    fillRect(0, 0, 159, 127, 7);
    drawText(80, 40, "MISC", 0, 10, AlignCentre, 0);
    // Widths 17, 5, 13, 14 plus spacing: total 53, start 80 - 26.
    expectFrame(expectedFrame(80 - 26, 40, "MISC", 10, 0, 7));
}

TEST_F(DrawText, TextStartingLeftOfTheScreenShowsItsRightPart)
{
    // "WARNING" in font 10: widths 17 13 13 13 5 13 15 = 89, total 96.
    EXPECT_EQ(drawText(20, 50, "WARNING", 0, 10, AlignCentre, 15), 20 - 48 + 96);
    expectFrame(expectedFrame(20 - 48, 50, "WARNING", 10, 15));
    EXPECT_FALSE(columnBlank(0));
    // Right-aligned far left: nothing visible, the pen still counts.
    clearFrame();
    // Widths 9, 9 and 4 plus spacing make 25: the text runs from -30 to -5, entirely left of the
    // screen.
    EXPECT_EQ(drawText(-5, 50, "VSI", 0, 8, AlignRight, 15), -5);
    expectFrame(std::vector<ColourIndex>(frameBytes, 0));
}

TEST_F(DrawText, PenArithmeticWrapsAt16Bits)
{
    // 32767 + 9 + 1 wraps to -32759; a centred text around -32768 starts
    // near +32767: both far off-screen and drawing nothing.
    EXPECT_EQ(drawText(32767, 0, "A", 0, 8, AlignLeft, 15), -32759);
    // Two advances of 10 make 20, half of it 10. The start -32778 wraps to 32758, and adding 20
    // wraps again to -32758.
    EXPECT_EQ(drawText(-32768, 0, "AA", 0, 8, AlignCentre, 15), -32768 + 10);
    expectFrame(std::vector<ColourIndex>(frameBytes, 0));
}

TEST_F(DrawText, DegreeRingBetweenNumberAndUnit)
{
    char text[32];
    // The literal is split after \xB0 because a hex escape takes all hex digits that follow, and C
    // is one.
    std::snprintf(text, sizeof text, "TEMP: %.1f\xB0" "C", 21.5);
    drawText(0, 0, text, 0, 8, AlignLeft, 15);
    expectFrame(expectedFrame(0, 0, text, 8, 15));
    // The ring's cell starts after "TEMP: 21.5" and holds ink on rows 3..6 only.
    int ringX = 0;
    // Adds up the advances before the degree sign. The widths of "TEMP: 21.5" sum to 71 and its
    // ten characters add ten spacing columns, so the ring's cell covers columns 81 to 85.
    for (const char* p = text; *p != '\xB0'; ++p) ringX += glyph(8, static_cast<unsigned char>(*p)).width + 1;
    bool inkInRing = false;
    for (int x = ringX; x < ringX + 5; ++x)
        for (int y = 0; y < 16; ++y)
            if (at(x, y) != 0) {
                inkInRing = true;
                EXPECT_TRUE(y >= 3 && y <= 6) << "ring pixel on row " << y;
            }
    // Without this the row check above would also pass if no ring had been drawn at all.
    EXPECT_TRUE(inkInRing);
}

// Each text is drawn once without the codes its font lacks, and that frame and end serve as the
// reference. Right and centred alignment matter here: if a lacking code counted towards the total
// width, the start would shift.
TEST_F(DrawText, CodesOutsideAFontDrawNothingAndDoNotAdvance)
{
    struct Case {
        uint8_t font;
        const char* text;
        const char* same; // the text without the codes the font lacks
    };
    // Code 127 belongs to font 16, so it stays in that reference, while font 34 ends at 57 and
    // lacks it. The split literals keep a following digit out of the hex escape.
    const Case cases[] = {
        {20, "1\xC8" "2", "12"}, {24, "A-5", "-5"}, {34, "\x7F" "0", "0"},
        {9, "\x01X\x1F", "X"},   {12, "\xFF" "Y", "Y"}, {16, "\x80Z\x7F", "Z\x7F"},
    };
    for (const Case& k : cases) {
        for (uint8_t align : {uint8_t{AlignLeft}, uint8_t{AlignRight}, uint8_t{AlignCentre}}) {
            clearFrame();
            const int16_t end = drawText(80, 10, k.same, 0, k.font, align, 15);
            // A copy of the reference frame, needed because the buffer is cleared and drawn again.
            std::vector<ColourIndex> want(frameBuffer, frameBuffer + frameBytes);
            clearFrame();
            EXPECT_EQ(drawText(80, 10, k.text, 0, k.font, align, 15), end)
                << "font " << int(k.font) << " align " << int(align);
            expectFrame(want);
        }
    }
}

TEST_F(DrawText, EveryByteInEveryFontStaysInsideTheTables)
{
    // Every code 1..255 in one text, in every font number; with the
    // sanitizers this proves that no byte makes drawText read outside a table.
    char all[256];
    // Zero cannot be part of the text as it ends the string, so the 255 other codes fill the array
    // up to its last place.
    for (int i = 0; i < 255; ++i) all[i] = static_cast<char>(i + 1);
    all[255] = 0;
    // The counter is an int: a uint8_t would wrap from 255 to 0 and the loop would never end.
    for (int font = 0; font < 256; ++font)
        for (uint8_t align : {uint8_t{0}, uint8_t{1}, uint8_t{2}}) {
            clearFrame();
            const int16_t end = drawText(0, 0, all, 0, static_cast<uint8_t>(font), align, 15);
            // Only left alignment starts at x = 0, which makes the returned end equal to the sum
            // of the advances.
            if (align == AlignLeft) {
                // The pen advances over exactly the codes the font has.
                const FontTable& t = table(font == 9 || font == 10 || font == 12 || font == 16 ||
                                                   font == 20 || font == 24 || font == 30 || font == 34
                                               ? static_cast<uint8_t>(font)
                                               : uint8_t{8});
                // The first code is 0 or 32 in these tables, so its low byte is enough here. A
                // last code of 255 also passes the codes from 128 up.
                const int first = t.bytes[2], last = t.bytes[4] | (t.bytes[5] << 8);
                int total = 0;
                for (int c = 1; c < 256; ++c)
                    if (c >= first && c <= last) total += glyph(t.number, c).width + 1;
                // The sum gets the same 16-bit conversion as the pen that drawText returns.
                EXPECT_EQ(end, static_cast<int16_t>(total)) << "font " << font;
            }
        }
}

} // namespace
