/*
 * Checks the vertical speed bar and the barometric setting box pixel by pixel. The tests fill the
 * global state, call drawVsiBar or drawBaroBox, and read the result from the global frameBuffer,
 * through at and rowsOf or as a whole copy from snapshot. That buffer is also where the expected
 * pictures are built, so the order of drawing, copying and clearing matters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "faces/faces.h"
#include "instrument/state.h"
#include "lcd/lcd.h"
#include "text/text.h"

namespace {

using Frame = std::vector<ColourIndex>;

Frame snapshot() { return Frame(frameBuffer, frameBuffer + frameBytes); }

ColourIndex at(int x, int y) { return frameBuffer[y * lcdWidth + x]; }

// Rows of column x holding colour c, as a sorted list.
std::vector<int> rowsOf(int x, ColourIndex c)
{
    std::vector<int> rows;
    for (int y = 0; y < lcdHeight; ++y)
        if (at(x, y) == c) rows.push_back(y);
    return rows;
}

std::vector<int> span(int from, int to)
{
    std::vector<int> rows;
    for (int y = from; y <= to; ++y) rows.push_back(y);
    return rows;
}

class VsiBaro : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Tests that set only vsiFpm or baroSetting rely on this to get unit 0 and scale 0.
        std::memset(&state, 0, sizeof state);
        clearFrame();
    }
};

TEST_F(VsiBaro, ScaleLineAndTicksStayPut)
{
    for (int16_t x : {int16_t(0), int16_t(131)}) {
        for (uint8_t scale = 0; scale < 3; ++scale) {
            SCOPED_TRACE(testing::Message() << "x " << x << " scale " << int(scale));
            clearFrame();
            state.vsiScale = VsiScale(scale);
            state.vsiFpm = 300;
            drawVsiBar(x);
            for (int y = 0; y < lcdHeight; ++y) {
                // Long ticks fall on rows 0, 32, 64 and 96, and on 127 because the next multiple
                // of 32 would lie below the last row. Short ticks lie halfway, on 16, 48, 80 and
                // 112.
                const bool longTick = y % 32 == 0 || y == 127;
                const bool shortTick = y % 32 == 16;
                // Columns 21 and 22 stay black as a gap. A long tick covers 23 to 28, a short one
                // 26 to 28, and 28 is the scale line.
                for (int dx = 21; dx <= 28; ++dx) {
                    const bool white = dx == 28 || (longTick && dx >= 23) || (shortTick && dx >= 26);
                    ASSERT_EQ(at(x + dx, y), white ? 15 : 0) << "(" << x + dx << ", " << y << ")";
                }
            }
        }
    }
}

TEST_F(VsiBaro, ZeroMarksWhenTheBarHasNoLength)
{
    // The speeds here and in the next test fit a length of |fpm| * 59 / full scale, truncated and
    // capped at 59, with full scale 1000, 2000 and 4000 for unit 0 and half that for unit 1. So 16
    // gives 0.94 and 67 on scale 2 gives 0.99, both cut to 0.
    const struct {
        int16_t fpm;
        uint8_t unit, scale;
    } cases[] = {{0, 0, 0}, {16, 0, 0}, {-16, 0, 0}, {33, 0, 1}, {67, 0, 2}, {8, 1, 0}, {-33, 1, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fpm << " unit " << int(c.unit) << " scale " << int(c.scale));
        state.vsiFpm = c.fpm;
        state.vsiUnit = VsiUnit(c.unit);
        state.vsiScale = VsiScale(c.scale);
        for (int16_t x : {int16_t(0), int16_t(131)}) {
            clearFrame();
            drawVsiBar(x);
            // Stops at column 22 because the long tick on row 64 starts at 23.
            for (int y = 0; y < lcdHeight; ++y)
                for (int dx = 0; dx <= 22; ++dx)
                    ASSERT_EQ(at(x + dx, y), (y == 64 || y == 65) && dx <= 20 ? 10 : 0)
                        << "(" << x + dx << ", " << y << ")";
        }
    }
}

// Chevron i of a climb has its ends on row 64 - i and its tip on row 59 - i;
// of a descent, ends on 64 + i and tip on 69 + i. So the end column and the
// tip column each hold one green row per chevron.
TEST_F(VsiBaro, ChevronRowsFollowTheLength)
{
    // Truncation shows in 500, which gives 29.5 and so 29, and in -1000 on scale 2, which gives
    // 14.75 and so 14. -32768 has no positive counterpart in 16 bits, so its magnitude needs a
    // wider type.
    const struct {
        int16_t fpm;
        uint8_t unit, scale;
        int length;
    } cases[] = {
        {17, 0, 0, 1},      {-17, 0, 0, 1},   {500, 0, 0, 29},   {1000, 0, 0, 59},  {6000, 0, 0, 59},
        {-32768, 0, 0, 59}, {32767, 1, 2, 59}, {500, 1, 0, 59},   {250, 1, 0, 29},   {1000, 0, 1, 29},
        {2000, 0, 2, 29},   {-1000, 0, 2, 14}, {-1999, 1, 2, 58}, {999, 1, 1, 58},   {-6000, 1, 1, 59},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fpm << " unit " << int(c.unit) << " scale " << int(c.scale));
        state.vsiFpm = c.fpm;
        state.vsiUnit = VsiUnit(c.unit);
        state.vsiScale = VsiScale(c.scale);
        for (int16_t x : {int16_t(0), int16_t(131)}) {
            clearFrame();
            drawVsiBar(x);
            const int n = c.length;
            if (c.fpm > 0) {
                // With 29 chevrons the ends fill rows 36 to 64 and the tip rows 31 to 59.
                EXPECT_EQ(rowsOf(x, 10), span(64 - (n - 1), 64));
                EXPECT_EQ(rowsOf(x + 20, 10), span(64 - (n - 1), 64));
                EXPECT_EQ(rowsOf(x + 10, 10), span(59 - (n - 1), 59));
            } else {
                EXPECT_EQ(rowsOf(x, 10), span(64, 64 + n - 1));
                EXPECT_EQ(rowsOf(x + 20, 10), span(64, 64 + n - 1));
                EXPECT_EQ(rowsOf(x + 10, 10), span(69, 69 + n - 1));
            }
            for (int y = 0; y < lcdHeight; ++y) ASSERT_NE(at(x + 21, y), 10) << "bar is 21 columns wide";
        }
    }
}

TEST_F(VsiBaro, OneClimbChevronIsTheTwoLinesOfItsRow)
{
    // 17 * 59 / 1000 = 1.003, the smallest climb that gives a chevron at this unit and scale.
    state.vsiFpm = 17;
    drawVsiBar(0);
    // (0, 64) to (10, 59) and on to (20, 64), Bresenham with the tie going
    // along x: two columns per row.
    const int left[] = {64, 64, 63, 63, 62, 62, 61, 61, 60, 60, 59};
    // Covers columns 11 to 20 and is not the mirror image of left: column 9 holds row 60, but
    // column 11 still holds 59.
    const int right[] = {59, 60, 60, 61, 61, 62, 62, 63, 63, 64};
    // The one-element list also rules out a second green pixel in the column.
    for (int dx = 0; dx <= 10; ++dx) EXPECT_EQ(rowsOf(dx, 10), std::vector<int>{left[dx]}) << dx;
    for (int dx = 11; dx <= 20; ++dx) EXPECT_EQ(rowsOf(dx, 10), std::vector<int>{right[dx - 11]}) << dx;
}

TEST_F(VsiBaro, FullScaleReachesRowOneAndRow127)
{
    state.vsiFpm = 1000;
    drawVsiBar(0);
    // The 59th chevron has i = 58, so its tip is on 59 - 58 = 1 and its ends on 64 - 58 = 6. The
    // descent below ends on 69 + 58 = 127 and 64 + 58 = 122.
    EXPECT_EQ(rowsOf(10, 10).front(), 1);
    EXPECT_EQ(rowsOf(0, 10).front(), 6);
    for (int dx = 0; dx <= 20; ++dx) EXPECT_EQ(at(dx, 0), 0) << "row 0 stays clear of green";

    clearFrame();
    state.vsiFpm = -1000;
    drawVsiBar(0);
    EXPECT_EQ(rowsOf(10, 10).back(), 127);
    EXPECT_EQ(rowsOf(0, 10).back(), 122);
    // Solid band: every column of the bar is one unbroken run of green, from
    // the first chevron's row down to the last one's.
    for (int dx = 0; dx <= 20; ++dx) {
        const std::vector<int> rows = rowsOf(dx, 10);
        EXPECT_EQ(rows, span(rows.front(), rows.back())) << dx;
        // The first chevron's two lines, each with the tie stepping along x.
        EXPECT_EQ(rows.front(), dx <= 10 ? 64 + dx / 2 : 69 - (dx - 10) / 2) << dx;
    }
}

// The box's inside holds only the two texts drawn on black.
Frame boxWithTexts(const char* value, const char* unit, int16_t unitX)
{
    // Works in the shared frameBuffer and leaves it black, so it must run before the drawing under
    // test or after that drawing's snapshot.
    clearFrame();
    drawRect(45, 109, 120, 127, 229);
    drawText(70, 110, value, 0, 9, AlignCentre, 15);
    drawText(unitX, 110, unit, 0, 8, AlignLeft, 229);
    Frame f = snapshot();
    clearFrame();
    return f;
}

TEST_F(VsiBaro, BaroBoxTextInBothUnits)
{
    // The setting counts thousandths of a millibar. Millibars are truncated and padded to four
    // characters, while inches are rounded to hundredths: 940.6 / 33.8639 = 27.776 shows as 27.78.
    // Unit 2 gives the same box as unit 0.
    const struct {
        uint32_t setting;
        uint8_t unit;
        const char* value;
    } cases[] = {
        {1013250, 0, "1013"}, {1013999, 0, "1013"}, {950000, 0, " 950"}, {941250, 0, " 941"},
        {1079250, 0, "1079"}, {1013250, 1, "29.92"}, {941250, 1, "27.80"}, {1079926, 1, "31.89"},
        {1016000, 1, "30.00"}, {940600, 1, "27.78"}, {0, 1, "0.00"}, {1013250, 2, "1013"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.setting << " unit " << int(c.unit));
        state.baroSetting = c.setting;
        state.pressureUnit = PressureUnit(c.unit);
        const Frame expected = c.unit == 1 ? boxWithTexts(c.value, "IN", 100) : boxWithTexts(c.value, "mB", 97);
        drawBaroBox();
        EXPECT_EQ(snapshot(), expected);
    }
}

TEST_F(VsiBaro, LeadingSpaceTakesPartInTheCentring)
{
    state.baroSetting = 950000;
    drawBaroBox();
    // Taken before boxWithTexts wipes the frame. That the two pictures differ shows that the test
    // above would notice a lost space in " 950".
    const Frame padded = snapshot();
    const Frame bare = boxWithTexts("950", "mB", 97);
    EXPECT_NE(padded, bare);
}

TEST_F(VsiBaro, BaroBoxErasesWhatLiesUnderIt)
{
    state.baroSetting = 1013250;
    const Frame clean = boxWithTexts("1013", "mB", 97);
    // A background of 7 exposes a pixel left unpainted inside the box as well as one touched
    // outside it.
    std::memset(frameBuffer, 7, frameBytes);
    drawBaroBox();
    for (int y = 0; y < lcdHeight; ++y)
        for (int x = 0; x < lcdWidth; ++x) {
            const bool inBox = x >= 45 && x <= 120 && y >= 109;
            ASSERT_EQ(at(x, y), inBox ? clean[size_t(y * lcdWidth + x)] : 7) << "(" << x << ", " << y << ")";
        }
}

} // namespace
