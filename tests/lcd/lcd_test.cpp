/*
 * Checks the palette, the drawing primitives and the sine and cosine tables of the display, pixel
 * by pixel. Drawing goes into one shared frame buffer of colour indices; litPixels() turns it into
 * a set of coordinates that a test compares with the expected set. The fixture clears the buffer
 * and builds the tables before each drawing test, and a test that draws several cases clears it
 * again between them. Much of the expected output pins down exact behaviour at edges, ties and
 * truncations, not just the general shape.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "lcd/lcd.h"

namespace {

using Pixels = std::set<std::pair<int, int>>;

// A pixel counts as lit when its index is not 0, whatever its colour, so the tests that use this
// draw with non-zero indices. The buffer is stored row by row: byte 20479 is column 159, row 127.
Pixels litPixels()
{
    Pixels lit;
    for (int i = 0; i < frameBytes; ++i)
        if (frameBuffer[i] != 0) lit.insert({i % lcdWidth, i / lcdWidth});
    return lit;
}

class Lcd : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The buffer outlives a test, so pixels from the previous one would otherwise appear in
        // the next set.
        clearFrame();
        buildTrigTables();
    }
};

TEST(Palette, MatchesTheInstrumentColours)
{
    const struct {
        int index;
        uint32_t colour;
    } cases[] = {
        {0, 0x000000},   {1, 0xA52A2A},   {3, 0x504000},   {7, 0x555555},   {9, 0xFF0000},
        {10, 0x00FF00},  {11, 0xFFFF00},  {14, 0x00FFFF},  {15, 0xFFFFFF},  {16, 0x000080},
        {17, 0x0000FF},  {18, 0x004000},  {30, 0x140000},  {210, 0xFF0000}, {223, 0xFFFF80},
        {224, 0x202020}, {227, 0x505050}, {229, 0x707070}, {237, 0xF0F0F0}, {238, 0xC89696},
        {242, 0xEFD5D5}, {245, 0xFCFDFD},
    };
    for (const auto& c : cases) EXPECT_EQ(palette[c.index], c.colour) << "index " << c.index;
    // These ten entries have the same colour as index 0 but remain distinct indices.
    for (int i = 246; i < 256; ++i) EXPECT_EQ(palette[i], 0u) << "index " << i << " must stay unlit";
}

TEST(Palette, GridHoldsEveryLevelCombinationButBlackAndWhiteOnce)
{
    // A set drops duplicates, so 208 members from 208 entries (16 to 223) means that no colour
    // repeats. The sampled entries fit 14 red, 5 green and 3 blue levels: 14 * 5 * 3 = 210, less
    // black and white, which have their own indices 0 and 15.
    std::set<uint32_t> grid(palette.begin() + 16, palette.begin() + 224);
    EXPECT_EQ(grid.size(), 208u);
    EXPECT_FALSE(grid.count(0x000000));
    EXPECT_FALSE(grid.count(0xFFFFFF));
}

// Seen as unsigned 16-bit numbers, negative coordinates become large: -1 is 65535 and -32768 is
// 32768. One upper-bound comparison per axis therefore rejects both sides.
TEST_F(Lcd, PutPixelClipsOnUnsignedCoordinates)
{
    const struct {
        int x, y;
        bool written;
    } cases[] = {
        {0, 0, true}, {159, 127, true}, {160, 0, false}, {0, 128, false},
        {-1, 5, false}, {5, -1, false}, {-32768, 0, false}, {32767, 127, false},
    };
    for (const auto& c : cases) {
        clearFrame();
        putPixel(int16_t(c.x), int16_t(c.y), 7);
        EXPECT_EQ(litPixels().size(), c.written ? 1u : 0u) << c.x << "," << c.y;
    }
    // The far corner must land in the very last byte, 127 * 160 + 159.
    putPixel(159, 127, 9);
    EXPECT_EQ(frameBuffer[frameBytes - 1], 9);
}

// The same ends are used for a row and for a column. A start of -3 reads as 65533, which lies
// beyond the end 10, so nothing is drawn, not even the visible part.
TEST_F(Lcd, SpansAreInclusiveAndClipAtTheRightAndBottomEdge)
{
    const struct {
        int x0, x1;
        int first, last; // expected columns on row 3, first > last: nothing
    } cases[] = {
        {5, 5, 5, 5},       {10, 5, 1, 0},      {-3, 10, 1, 0},     {150, 170, 150, 159},
        {0, 159, 0, 159},   {150, -1, 150, 159}, // an end of 65535 stops at the edge
        {200, 300, 1, 0},
    };
    for (const auto& c : cases) {
        clearFrame();
        hLine(int16_t(c.x0), int16_t(c.x1), 3, 15);
        Pixels expected;
        for (int x = c.first; x <= c.last; ++x) expected.insert({x, 3});
        EXPECT_EQ(litPixels(), expected) << "hLine " << c.x0 << ".." << c.x1;

        clearFrame();
        vLine(int16_t(c.x0), int16_t(c.x1), 3, 15);
        expected.clear();
        // Columns end at row 127, so 0..159 is cut short there and 150..170 leaves this loop
        // empty.
        for (int y = c.first; y <= std::min(c.last, 127); ++y) expected.insert({3, y});
        EXPECT_EQ(litPixels(), expected) << "vLine " << c.x0 << ".." << c.x1;
    }
}

// The argument order is first row, last row, column, unlike the x-before-y order of putPixel.
TEST_F(Lcd, VLineTakesTheColumnLast)
{
    vLine(20, 30, 7, 15);
    Pixels expected;
    for (int y = 20; y <= 30; ++y) expected.insert({7, y});
    EXPECT_EQ(litPixels(), expected);
}

// Equal top and bottom rows suppress the whole shape, yet equal left and right columns still draw
// a vertical line.
TEST_F(Lcd, RectanglesOfOneRowDrawNothing)
{
    drawRect(10, 20, 30, 20, 15);
    fillRect(10, 20, 30, 20, 15);
    EXPECT_TRUE(litPixels().empty());

    drawRect(10, 20, 10, 30, 15);
    Pixels column;
    for (int y = 20; y <= 30; ++y) column.insert({10, y});
    EXPECT_EQ(litPixels(), column);

    clearFrame();
    fillRect(0, 0, 159, 127, 4);
    EXPECT_TRUE(std::all_of(frameBuffer, frameBuffer + frameBytes, [](ColourIndex c) { return c == 4; }));
}

TEST_F(Lcd, RectangleOutlineAndFillCoverTheirEdges)
{
    drawRect(2, 3, 6, 8, 15);
    Pixels outline = litPixels();
    // The box is 5 columns by 6 rows: two full rows of 5, plus two sides of 4 between them, so the
    // corners count once.
    EXPECT_EQ(outline.size(), 2u * 5 + 2u * 4);
    EXPECT_TRUE(outline.count({2, 3}) && outline.count({6, 8}) && outline.count({6, 3}) && outline.count({2, 8}));
    EXPECT_FALSE(outline.count({4, 5}));

    clearFrame();
    fillRect(2, 3, 6, 8, 15);
    EXPECT_EQ(litPixels().size(), 5u * 6);

    clearFrame();
    fillRect(2, 8, 6, 3, 15); // bottom above top: nothing
    EXPECT_TRUE(litPixels().empty());

    clearFrame();
    // Columns 155..159 and rows 120..127 remain, 5 * 8 pixels. A 16-bit row counter tested against
    // 65535 with "not greater" would wrap to 0 and never finish.
    fillRect(155, 120, 200, -1, 15); // an end of 65535 still ends
    EXPECT_EQ(litPixels().size(), 5u * 8);
}

// When the ideal position falls halfway, the line stays on the side it came from. From (0, 0) to
// (4, 2), column 1 wants row 0.5 and gets 0; in reverse, column 3 wants 1.5 and gets 2. The two
// directions therefore light different pixels.
TEST_F(Lcd, LinesFollowTheTieRuleInBothDirections)
{
    const struct {
        int x0, y0, x1, y1;
        std::vector<std::pair<int, int>> pixels;
    } cases[] = {
        {0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
        {4, 2, 0, 0, {{4, 2}, {3, 2}, {2, 1}, {1, 1}, {0, 0}}},
        {7, 7, 7, 7, {{7, 7}}},
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {0, 0, 2, 4, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}}},
        {10, 5, 10, 8, {{10, 5}, {10, 6}, {10, 7}, {10, 8}}},
    };
    for (const auto& c : cases) {
        clearFrame();
        drawLine(int16_t(c.x0), int16_t(c.y0), int16_t(c.x1), int16_t(c.y1), 15);
        EXPECT_EQ(litPixels(), Pixels(c.pixels.begin(), c.pixels.end()))
            << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
    }
}

// Each point of the line marks itself and its four direct neighbours. The corners (9, 19) and (15,
// 21) stay dark, which a square brush would light.
TEST_F(Lcd, WideLineUsesAPlusShapedBrush)
{
    drawWideLine(10, 20, 14, 20, 15);
    Pixels expected;
    for (int x = 9; x <= 15; ++x) expected.insert({x, 20}); // centre row one beyond each end
    for (int x = 10; x <= 14; ++x) {
        expected.insert({x, 19});
        expected.insert({x, 21});
    }
    EXPECT_EQ(litPixels(), expected);
}

// Expands the steps of one eighth of a circle into all eight by flipping signs and swapping x and
// y. Mirrored duplicates, such as those of (0, r), merge in the set.
Pixels circleFromOctant(int cx, int cy, const std::vector<std::pair<int, int>>& steps)
{
    Pixels p;
    for (auto [x, y] : steps)
        for (int sx : {-1, 1})
            for (int sy : {-1, 1}) {
                p.insert({cx + sx * x, cy + sy * y});
                p.insert({cx + sx * y, cy + sy * x});
            }
    return p;
}

// Each list runs until x would pass y; for radius 15 the step after (10, 11) would only repeat its
// mirror image. Radius 2 already shows the start value: 1 - r would keep the row and give (1, 2)
// where (1, 1) is expected.
TEST_F(Lcd, CirclesStartFromTheTruncatedDecisionValue)
{
    const struct {
        int r;
        std::vector<std::pair<int, int>> octant;
    } cases[] = {
        {0, {{0, 0}}},
        {1, {{0, 1}}},
        {2, {{0, 2}, {1, 1}}},
        {3, {{0, 3}, {1, 3}, {2, 2}}},
        {15, {{0, 15}, {1, 15}, {2, 15}, {3, 15}, {4, 14}, {5, 14}, {6, 14}, {7, 13}, {8, 13}, {9, 12}, {10, 11}}},
    };
    for (const auto& c : cases) {
        clearFrame();
        drawCircle(80, 64, int16_t(c.r), 15);
        EXPECT_EQ(litPixels(), circleFromOctant(80, 64, c.octant)) << "radius " << c.r;
    }
}

TEST_F(Lcd, LargeCirclesDifferFromTheTextbookStart)
{
    // The textbook start 1 - r would put these steps one row further out.
    drawCircle(80, 64, 50, 15);
    // The first six steps add 3 + 5 + 7 + 9 + 11 + 13 = 48 to the decision value. A start of 1 -
    // 50 = -49 leaves -1 and keeps row 50, while -48 reaches 0 and drops to row 49 at step 7.
    EXPECT_NE(frameBuffer[(64 + 49) * lcdWidth + 80 + 7], 0);
    EXPECT_EQ(frameBuffer[(64 + 50) * lcdWidth + 80 + 7], 0);
    clearFrame();
    drawCircle(80, 64, 49, 15);
    EXPECT_NE(frameBuffer[(64 + 47) * lcdWidth + 80 + 12], 0);
    EXPECT_EQ(frameBuffer[(64 + 48) * lcdWidth + 80 + 12], 0);
}

TEST_F(Lcd, ArcsDrawWholeDegreesUpToButNotIncludingTheEnd)
{
    // The centre row 132 lies below the display, and only the upper part of the circle is visible.
    // Offsets are truncated towards zero: at 300 degrees they are 10 and -17.3, giving (90, 115).
    drawArc(80, 132, 20, 220, 320, 15);
    const Pixels lit = litPixels();
    EXPECT_TRUE(lit.count({65, 120}));  // 220 degrees
    EXPECT_TRUE(lit.count({80, 112}));  // 270: cos is a tiny negative, truncated to 0
    EXPECT_TRUE(lit.count({90, 115}));  // 300
    EXPECT_TRUE(lit.count({95, 119}));  // 319
    EXPECT_FALSE(lit.count({95, 120})); // 320 is not drawn
    for (auto [x, y] : lit) EXPECT_TRUE(y >= 112 && y <= 120) << x << "," << y;
}

TEST_F(Lcd, ArcWithEqualEndsEnds)
{
    drawArc(80, 64, 30, 45, 45, 15); // runs once round the 16-bit angle range
    // The point at 0 degrees is away from the 45 degree start, so it is lit only if the walk
    // really goes round.
    EXPECT_TRUE(litPixels().count({80 + 30, 64}));
}

TEST_F(Lcd, TablesRoundToSinglePrecision)
{
    EXPECT_EQ(sinDeg(30), 0.5f);
    EXPECT_EQ(cosDeg(-60), 0.5f);
    EXPECT_EQ(cosDeg(300), 0.5f);
    EXPECT_EQ(sinDeg(-30), -0.5f);
    EXPECT_GT(cosDeg(90), 0.0f);
    EXPECT_LT(cosDeg(90), 1e-7f);
    // In double precision the cosine of 90 degrees is about 6e-17, not 0. Scaled by 65535 it still
    // truncates to 0, so the residue does no harm in whole-number results.
    EXPECT_EQ(int(double(cosDeg(90)) * 65535), 0);
    EXPECT_LT(cosDeg(270), 0.0f);
    EXPECT_EQ(sinDeg(90), 1.0f);
    EXPECT_EQ(sinDeg(-90), -1.0f);
    for (int a = -360; a <= 360; ++a) {
        // The reference is worked out in double and rounded to float once. The comparison is
        // exact, so a table computed in float throughout could fail in the last bit.
        EXPECT_EQ(sinDeg(int16_t(a)), float(std::sin(double(a) * 0.017453292519943295))) << a;
        EXPECT_EQ(cosDeg(int16_t(a)), float(std::cos(double(a) * 0.017453292519943295))) << a;
    }
}

// The remainder keeps the sign of the angle: -725 folds to -5, not 355. The loop counts in int
// because an int16_t could never exceed 32767 and would not end.
TEST_F(Lcd, AnglesOutsideTheTablesFoldByWholeTurns)
{
    for (int a = -32768; a <= 32767; ++a) {
        if (a >= -360 && a <= 360) continue;
        const int folded = a % 360;
        ASSERT_EQ(sinDeg(int16_t(a)), sinDeg(int16_t(folded))) << a;
        ASSERT_EQ(cosDeg(int16_t(a)), cosDeg(int16_t(folded))) << a;
    }
}

} // namespace
