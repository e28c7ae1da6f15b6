/*
 * Draws the shared screen parts (knob hint, soft key bars, scroll indicator, menu rows, step label
 * and title) straight into the global frame buffer and checks the pixels they leave. Expected ink
 * comes from computed geometry, from fixed coordinates, or from the text routine drawn alone and
 * copied out. Both sides use the same buffer, so an expectation has to be copied before the
 * routine under test draws. The fixture gives a test zeroed state and a blank frame; loops over
 * cases clear the frame between draws themselves. The last two tests compare whole composed
 * screens with stored references.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "faces/furniture.h"
#include "instrument/state.h"
#include "lcd/lcd.h"
#include "support/golden.h"
#include "text/text.h"

namespace {

using Frame = std::vector<ColourIndex>;
using Pixels = std::set<std::pair<int, int>>;

// Returns a copy, so the result stays valid after the next clearFrame() or draw.
Frame snapshot() { return Frame(frameBuffer, frameBuffer + frameBytes); }

// The frame is stored row by row, one palette index per pixel. There is no range check, so callers
// keep x and y inside the frame.
ColourIndex at(int x, int y) { return frameBuffer[y * lcdWidth + x]; }

// Both corners are inclusive, and any non-zero index counts as lit whatever its colour.
// Coordinates are absolute, so sets taken from different regions can be compared directly.
Pixels litIn(int x0, int y0, int x1, int y1)
{
    Pixels lit;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (at(x, y) != 0) lit.insert({x, y});
    return lit;
}

// Frame of a text alone, to compare a routine's output with.
Frame textAlone(int16_t x, int16_t y, const char* text, uint8_t align, ColourIndex colour)
{
    // This discards whatever is in the frame, and the second clear below leaves it blank. Call it
    // before drawing the output under test, never between that draw and its check.
    clearFrame();
    drawText(x, y, text, 0, 8, align, colour);
    Frame f = snapshot();
    clearFrame();
    return f;
}

// Point of the hint's arc for angle a, from the sine and cosine of the angle
// rounded to single precision and truncated after scaling by the radius.
std::pair<int, int> arcPoint(int a)
{
    // Rows grow downwards, so angles from 180 to 360 lie above the centre (80, 132). For a = 220
    // the scaled cosine is -15.3 and the sine -12.9; truncation towards zero gives -15 and -12,
    // hence (65, 120).
    const double rad = a * 0.017453292519943295;
    // Single precision matters at 240 and 300 degrees: the cosine becomes exactly 0.5 in size, so
    // scaling gives 10 and a tiny double error cannot truncate it to 9.
    const float c = float(std::cos(rad));
    const float s = float(std::sin(rad));
    return {80 + int(double(c) * 20), 132 + int(double(s) * 20)};
}

class Furniture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // State is global and outlives a test; without this, a cursor or edit flag set by one test
        // would change the colours expected in the next.
        std::memset(&state, 0, sizeof state);
        buildTrigTables();
        clearFrame();
    }
};

TEST_F(Furniture, KnobHintArcRunsOverRows112To120)
{
    drawKnobHint();
    Pixels arc;
    // The end angle is exclusive, so 319 is the last point. Neighbouring angles often truncate to
    // the same pixel, and the set merges them.
    for (int a = 220; a < 320; ++a) arc.insert(arcPoint(a));

    EXPECT_EQ(arcPoint(220), std::make_pair(65, 120));
    EXPECT_EQ(arcPoint(270), std::make_pair(80, 112));
    EXPECT_EQ(arcPoint(319), std::make_pair(95, 119));
    for (const auto& [x, y] : arc) {
        EXPECT_GE(y, 112);
        EXPECT_LE(y, 120);
        EXPECT_EQ(at(x, y), 15) << "arc point (" << x << ", " << y << ")";
    }
    // Between the arrowheads the arc is all there is.
    EXPECT_EQ(litIn(71, 100, 89, 127), [&] {
        // The arc itself runs from column 65 to 95, so it is cut to the columns read above;
        // otherwise its ends beside the arrowheads would count as missing.
        Pixels mid;
        for (const auto& p : arc)
            if (p.first >= 71 && p.first <= 89) mid.insert(p);
        return mid;
    }());
}

TEST_F(Furniture, KnobHintArrowheadsAreSolid)
{
    drawKnobHint();
    // Tips, corners and fill pixels of both heads.
    const std::pair<int, int> inked[] = {
        {60, 117}, {70, 122}, {62, 126}, {61, 118}, {61, 119}, {62, 125}, {63, 124},
        {64, 120}, {65, 121}, {67, 123}, {68, 122}, {100, 117}, {90, 122}, {98, 126},
        {92, 122}, {93, 122}, {94, 121}, {95, 123}, {96, 120}, {97, 124}, {98, 119},
        {99, 119},
    };
    for (const auto& [x, y] : inked) EXPECT_EQ(at(x, y), 15) << "(" << x << ", " << y << ")";

    // Below the arc (rows 121..126) every row of a head is one unbroken run,
    // so the fill leaves no hole.
    for (const auto& [left, right] : {std::make_pair(60, 70), std::make_pair(90, 100)}) {
        for (int y = 121; y <= 126; ++y) {
            int first = -1, last = -1, count = 0;
            for (int x = left; x <= right; ++x)
                if (at(x, y) != 0) {
                    if (first < 0) first = x;
                    last = x;
                    ++count;
                }
            // A row the head does not reach has no ink and is skipped. Otherwise the lit count
            // must equal the span: ink from 62 to 68 needs 7 pixels.
            if (first >= 0) {
                EXPECT_EQ(count, last - first + 1) << "gap in row " << y << " of head at " << left;
            }
        }
    }
    // The whole glyph stays inside the middle field of the bar.
    EXPECT_EQ(litIn(0, 0, 159, 127), litIn(60, 112, 100, 126));
}

TEST_F(Furniture, SoftKeyBarsByKind)
{
    const struct {
        // A null f1 means the F1 field must stay blank. Kind 7 is none of the labelled kinds and
        // must still give the rule, dividers and knob hint.
        uint8_t kind;
        const char* f1;
    } cases[] = {{SoftKeysNone, nullptr}, {SoftKeysExit, "EXIT"}, {SoftKeysBack, "BACK"},
                 {SoftKeysDone, "DONE"}, {7, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind));
        clearFrame();
        drawKnobHint();
        // The region starts just inside the rule on row 110 and the dividers on columns 53 and
        // 106, so it can be compared with the same region of the finished bar.
        const Pixels hint = litIn(54, 111, 105, 127);
        const Frame label = c.f1 ? textAlone(26, 112, c.f1, AlignCentre, 15) : Frame(frameBytes, 0);

        // Needed for kinds without a label: textAlone() did not run for them, so the hint drawn
        // above would still be there and hide a bar that fails to draw its own.
        clearFrame();
        drawSoftKeys(c.kind);
        for (int x = 0; x < 160; ++x) EXPECT_EQ(at(x, 110), 15) << "rule at " << x;
        for (int y = 110; y < 128; ++y) {
            EXPECT_EQ(at(53, y), 15);
            EXPECT_EQ(at(106, y), 15);
        }
        EXPECT_EQ(litIn(54, 111, 105, 127), hint);
        EXPECT_TRUE(litIn(107, 111, 159, 127).empty()) << "F2 field stays empty";
        for (int y = 111; y < 128; ++y)
            for (int x = 0; x < 53; ++x)
                ASSERT_EQ(at(x, y), label[size_t(y * lcdWidth + x)]) << "F1 field at (" << x << ", " << y << ")";
    }
}

TEST_F(Furniture, YesNoBarHasNoKnobHint)
{
    // Both labels are prepared before the bar is drawn, because textAlone() wipes the frame.
    const Frame no = textAlone(26, 112, "NO", AlignCentre, 15);
    const Frame yes = textAlone(134, 112, "YES", AlignCentre, 15);
    drawYesNoKeys();
    EXPECT_TRUE(litIn(54, 111, 105, 127).empty());
    for (int y = 111; y < 128; ++y) {
        EXPECT_EQ(at(53, y), 15);
        EXPECT_EQ(at(106, y), 15);
        for (int x = 0; x < 53; ++x) ASSERT_EQ(at(x, y), no[size_t(y * lcdWidth + x)]);
        for (int x = 107; x < 160; ++x) ASSERT_EQ(at(x, y), yes[size_t(y * lcdWidth + x)]);
    }
    // Guards against an empty match: if the text routine drew nothing, the comparison with the YES
    // frame would pass on two blank fields.
    EXPECT_FALSE(litIn(107, 111, 159, 127).empty());
}

// The expected thumbs follow top = 30 + cursor * 76 / count and bottom = top + 76 / count, both
// divisions truncated. For 8 items with cursor 7 that is 30 + 66 = 96 and 96 + 9 = 105. At 77
// items the height reaches zero and the thumb disappears, as it does for no items or a cursor past
// the end; the track remains.
TEST_F(Furniture, ScrollThumbsOfTheMenus)
{
    const struct {
        uint16_t count, cursor;
        int top, bottom; // -1: no thumb
    } cases[] = {
        {3, 0, 30, 55}, {3, 1, 55, 80}, {3, 2, 80, 105}, {4, 0, 30, 49}, {4, 3, 87, 106},
        {6, 0, 30, 42}, {6, 5, 93, 105}, {8, 0, 30, 39},  {8, 7, 96, 105}, {1, 0, 30, 106},
        {76, 75, 105, 106}, {0, 0, -1, -1}, {77, 0, -1, -1}, {8, 200, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " items, cursor " << c.cursor);
        clearFrame();
        drawScrollIndicator(c.cursor, c.count);
        for (int y = 0; y < 128; ++y) {
            // With top and bottom at -1 this is false on every row, since y starts at 0.
            const bool thumb = y >= c.top && y <= c.bottom;
            const bool track = y >= 30 && y <= 106;
            for (int x = 150; x < 160; ++x) {
                const bool lit = (thumb && x >= 153) || (track && x == 156);
                ASSERT_EQ(at(x, y), lit ? 15 : 0) << "(" << x << ", " << y << ")";
            }
        }
        EXPECT_TRUE(litIn(0, 0, 149, 127).empty());
    }
}

// A row is selected when cursor - scrollTop equals it: cursor 6 with top 2 selects row 4. Its
// value is then red (9), and its label is red too until editing starts, when the label turns white
// (15). Editing leaves unselected rows white.
TEST_F(Furniture, MenuRowColoursFollowSelectionAndEditing)
{
    // "CAL: " in font 8 advances 11 + 10 + 10 + 5 + 5 = 41 columns, so the
    // value starts on column 41.
    const struct {
        uint8_t cursor, scrollTop, editing;
        int8_t row;
        ColourIndex label, value;
    } cases[] = {
        {0, 0, 0, 0, 9, 9},   {0, 0, 1, 0, 15, 9},  {1, 0, 0, 0, 15, 15}, {1, 0, 1, 0, 15, 15},
        {6, 2, 0, 4, 9, 9},   {6, 2, 1, 4, 15, 9},  {6, 2, 0, 3, 15, 15}, {2, 0, 1, 2, 15, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "cursor " << int(c.cursor) << " top " << int(c.scrollTop)
                                        << " editing " << int(c.editing) << " row " << int(c.row));
        state.cursor = c.cursor;
        state.scrollTop = c.scrollTop;
        state.editing = c.editing;
        const int16_t y = int16_t(27 + 16 * c.row);
        clearFrame();
        drawText(0, y, "CAL: ", 0, 8, AlignLeft, c.label);
        drawText(41, y, "+12ft", 0, 8, AlignLeft, c.value);
        const Frame expected = snapshot();

        clearFrame();
        drawMenuRow(c.row, "CAL: ", "+12ft");
        EXPECT_EQ(snapshot(), expected);
    }
}

// Rows -1 and 5 would land on y = 11 and y = 107, still inside the frame, so clipping at the frame
// edge is not enough to keep them out.
TEST_F(Furniture, MenuRowsOutsideTheFiveVisibleRowsDrawNothing)
{
    for (int8_t row : {int8_t(-1), int8_t(5), int8_t(-128), int8_t(127)}) {
        drawMenuRow(row, "UNITS: ", "ft");
        drawMenuText(row, "LOAD DEFAULTS", 15);
        EXPECT_TRUE(litIn(0, 0, 159, 127).empty()) << "row " << int(row);
    }
}

TEST_F(Furniture, MenuRowsAndTextsSitOnTheirRows)
{
    state.cursor = 9; // nothing selected
    for (int8_t row = 0; row < 5; ++row) {
        const int16_t y = int16_t(27 + 16 * row);
        // textAlone() also leaves the frame blank for the draw that follows. Colour 13 shows that
        // the caller's colour is used rather than the menu row's white or red.
        const Frame label = textAlone(0, y, "INFO", AlignLeft, 13);
        drawMenuText(row, "INFO", 13);
        EXPECT_EQ(snapshot(), label) << "text row " << int(row);

        clearFrame();
        drawText(0, y, "X: ", 0, 8, AlignLeft, 15);
        drawText(20, y, "ON", 0, 8, AlignLeft, 15); // X 9+1, colon 4+1, space 4+1
        const Frame both = snapshot();
        clearFrame();
        drawMenuRow(row, "X: ", "ON");
        EXPECT_EQ(snapshot(), both) << "menu row " << int(row);
        clearFrame();
    }
}

TEST_F(Furniture, MenuRowValueWithEmptyLabelStartsAtColumnZero)
{
    // Keeps the selection off row 0, so the value is expected in white.
    state.cursor = 3;
    state.textEndX = 99; // left over from earlier text
    const Frame value = textAlone(0, 27, "GARMIN AT", AlignLeft, 15);
    drawMenuRow(0, "", "GARMIN AT");
    EXPECT_EQ(snapshot(), value);
}

// Only steps 1, 10 and 100 have a label, and only when the item is the one under the cursor.
// Whether it is being edited makes no difference.
TEST_F(Furniture, StepLabelOnlyOnTheCursorItem)
{
    const struct {
        uint8_t cursor, item;
        uint16_t step;
        const char* label;
    } cases[] = {
        {2, 2, 1, "X1"},      {2, 2, 10, "X10"},  {5, 5, 100, "X100"}, {2, 2, 50, nullptr},
        {2, 2, 500, nullptr}, {2, 2, 0, nullptr}, {1, 2, 10, nullptr}, {2, 1, 1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "cursor " << int(c.cursor) << " item " << int(c.item) << " step "
                                        << c.step);
        state.cursor = c.cursor;
        state.stepSize = c.step;
        for (uint8_t editing : {uint8_t(0), uint8_t(1)}) {
            state.editing = editing;
            const Frame expected = c.label ? textAlone(134, 112, c.label, AlignCentre, 15) : Frame(frameBytes, 0);
            drawStepLabel(c.item);
            EXPECT_EQ(snapshot(), expected) << "editing " << int(editing);
            // Cases without a label never call textAlone(), so ink left here would fail their
            // comparison with a blank frame.
            clearFrame();
        }
    }
}

TEST_F(Furniture, TitleHeader)
{
    // The logo's red S, then "arn" in white from column 15.
    clearFrame();
    drawText(0, 0, "S", 0, 12, AlignLeft, 9);
    drawText(15, 0, "arn", 0, 12, AlignLeft, 15);
    const Frame logo = snapshot();
    const Frame title = textAlone(158, 0, "ALTITUDE", AlignRight, 9);
    const Frame subtitle = textAlone(158, 11, "SETUP", AlignRight, 9);

    drawTitle("ALTITUDE", "SETUP");
    for (int x = 0; x < 160; ++x) EXPECT_EQ(at(x, 25), 15);
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 160; ++x) {
            const size_t i = size_t(y * lcdWidth + x);
            // Where texts overlap, the subtitle wins over the title and the title over the logo.
            // Index 0 counts as see-through, so a later text's background must not erase earlier
            // ink.
            const ColourIndex want = subtitle[i] ? subtitle[i] : title[i] ? title[i] : logo[i];
            ASSERT_EQ(at(x, y), want) << "(" << x << ", " << y << ")";
        }
    EXPECT_TRUE(litIn(0, 26, 159, 127).empty());
    EXPECT_TRUE(litIn(157, 0, 159, 24).empty()) << "right-aligned texts keep column 157 free";
}

// A whole standard menu frame: header, rows with one being edited, thumb,
// step label and the BACK bar.
TEST_F(Furniture, GoldenSetupMenuFrame)
{
    state.cursor = 5;
    state.scrollTop = 1;
    state.editing = 1;
    state.stepSize = 10;
    drawTitle("ALTITUDE", "SETUP");
    const char* labels[] = {"UNITS: ", "RESOLUTION: ", "SERIAL OUT: ", "PROTOCOL: ", "BARO: ", "CAL: "};
    const char* values[] = {"ft", "1ft", "ON", "GARMIN AT", "mb", "+12ft"};
    // Item 0 falls on row -1 and is dropped; items 1 to 5 fill the five visible rows. The edited
    // CAL item lands on row 4, with a white label and a red value.
    for (int i = 0; i < 6; ++i) drawMenuRow(int8_t(i - state.scrollTop), labels[i], values[i]);
    drawScrollIndicator(state.cursor, 8);
    drawStepLabel(5);
    drawSoftKeys(SoftKeysBack);
    EXPECT_GOLDEN("furniture_setup_menu");
}

// Pins the header, the question and the YES/NO bar together in one frame, including how they sit
// next to each other, which the separate tests do not cover.
TEST_F(Furniture, GoldenYesNoFrame)
{
    drawTitle("MESSAGE", "");
    drawMenuText(0, "LOAD DEFAULTS?", 15);
    drawYesNoKeys();
    EXPECT_GOLDEN("furniture_yes_no");
}

} // namespace
