// TAPE face: tape rows, the altitude bug and its off-scale markers, the
// pointer box, the odometer readout and the VSI elements, checked pixel by
// pixel against the face's layout. Where glyphs are involved, the expected
// ink is drawn with the text and digit routines at the layout's positions in a
// scratch frame, so the checks pin positions, windows and order, not glyph art.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "faces/faces.h"
#include "instrument/state.h"
#include "lcd/lcd.h"
#include "support/frame_snapshot.h"
#include "support/instrument_fixture.h"
#include "text/digits.h"
#include "text/text.h"

namespace {

constexpr ColourIndex black = 0;
constexpr ColourIndex green = 10;
constexpr ColourIndex yellow = 11;
constexpr ColourIndex cyan = 14;
constexpr ColourIndex white = 15;
constexpr ColourIndex grey = 229;

constexpr int16_t boxX = 22; // where the main screen puts the pointer box

struct Region {
    int x0, y0, x1, y1; // inclusive
};

// Every pixel of the region has colour in actual exactly where it has it in
// expected. Names the first few offenders.
::testing::AssertionResult sameInk(const Frame& actual, const Frame& expected, ColourIndex colour,
                                   Region r)
{
    std::ostringstream bad;
    int count = 0;
    for (int y = r.y0; y <= r.y1; ++y)
        for (int x = r.x0; x <= r.x1; ++x) {
            const bool want = at(expected, x, y) == colour;
            const bool got = at(actual, x, y) == colour;
            if (want != got && ++count <= 5)
                bad << " (" << x << ", " << y << ") " << (want ? "missing" : "unexpected");
        }
    if (count == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << count << " pixels of colour " << int(colour) << " differ:"
                                         << bad.str();
}

class TapeFace : public InstrumentTest {
protected:
    void SetUp() override
    {
        InstrumentTest::SetUp();
        on();
        state.bugOn = 0;
        state.vsiDisplay = 0;
    }

    static Frame face(int32_t altitude)
    {
        state.altitude = altitude;
        clearFrame();
        drawTapeFace(boxX);
        return snapshot();
    }
};

// ---------------------------------------------------------------------------
// Bug marker

// Last column of each row of the marker, relative to its x, from the top row
// (y - 14) down: a full block with a V notch whose apex is on row y.
constexpr int markerRowEnds[29] = {
    7, 7, 7, 7, 7, 7, 7, 7, 7, // y-14 .. y-6
    6, 5, 4, 3, 2,             // y-5 .. y-1
    1,                         // y
    2, 3, 4, 5, 6, 7,          // y+1 .. y+6
    7, 7, 7, 7, 7, 7, 7, 7,    // y+7 .. y+14
};

bool inMarker(int x0, int y0, int x, int y)
{
    const int k = y - y0;
    return k >= -14 && k <= 14 && x >= x0 && x <= x0 + markerRowEnds[k + 14];
}

TEST(TapeBugMarker, DrawsTheNotchedBlockRowByRow)
{
    const struct {
        int16_t x, y;
        ColourIndex colour;
    } cases[] = {{40, 60, yellow}, {13, 14, cyan}, {13, 114, cyan}, {0, 14, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "marker at (" << c.x << ", " << c.y << ")");
        clearFrame();
        drawBugMarker(c.x, c.colour, c.y);
        for (int y = 0; y < lcdHeight; ++y)
            for (int x = 0; x < lcdWidth; ++x)
                ASSERT_EQ(frameBuffer[y * lcdWidth + x], inMarker(c.x, c.y, x, y) ? c.colour : black)
                    << "at (" << x << ", " << y << ")";
    }
}

TEST(TapeBugMarker, RowsPastTheFrameAreDroppedNotWrapped)
{
    const struct {
        int16_t y;
        int firstRow, lastRow; // the visible rows
    } cases[] = {{1, 0, 15}, {127, 113, 127}, {-14, 0, 0}, {141, 127, 127}, {-20, 1, 0}};
    for (const auto& c : cases) {
        clearFrame();
        drawBugMarker(13, yellow, c.y);
        for (int y = 0; y < lcdHeight; ++y) {
            bool lit = false;
            for (int x = 0; x < lcdWidth; ++x) lit = lit || frameBuffer[y * lcdWidth + x] != black;
            EXPECT_EQ(lit, y >= c.firstRow && y <= c.lastRow) << "notch on " << c.y << ", row " << y;
        }
    }
}

// ---------------------------------------------------------------------------
// Bug on the tape and off the scale

TEST_F(TapeFace, BugShowsOnTheTapeOrAsAnOffScaleMarker)
{
    constexpr int none = -1000;
    const struct {
        const char* name;
        int32_t altitude, bug;
        bool bugOn;
        int yellowRow, cyanRow; // notch rows, or none
    } cases[] = {
        {"at the altitude", 1000, 1000, true, 64, none},
        {"odd altitude, one below", 1001, 1000, true, 64, none},
        {"two above", 1000, 1002, true, 63, none},
        {"126 above: on the top row", 1000, 1126, true, 1, none},
        {"127 above: top row and marker", 1000, 1127, true, 1, 14},
        {"149 above", 1000, 1149, true, none, 14},
        {"200 above", 1000, 1200, true, none, 14},
        {"126 below: on the bottom row", 1000, 874, true, 127, none},
        {"127 below: beyond the tape, not yet off scale", 1000, 873, true, none, none},
        {"128 below", 1000, 872, true, none, 114},
        {"200 below", 1000, 800, true, none, 114},
        {"200 below zero", 0, -200, true, none, 114},
        {"off: at the altitude", 1000, 1000, false, none, none},
        {"off: 200 above", 1000, 1200, false, none, none},
        {"off: 200 below", 1000, 800, false, none, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state.bugOn = c.bugOn ? 1 : 0;
        state.bugAltitude = c.bug;
        const Frame actual = face(c.altitude);

        const Frame expected = drawnAlone([&] {
            if (c.yellowRow != none) drawBugMarker(13, yellow, int16_t(c.yellowRow));
            if (c.cyanRow != none) drawBugMarker(13, cyan, int16_t(c.cyanRow));
        });
        // Columns 14..18: right of the ticks and index (0..13), left of the labels (19 on).
        EXPECT_TRUE(sameInk(actual, expected, yellow, {14, 0, 18, 127}));
        EXPECT_TRUE(sameInk(actual, expected, cyan, {14, 0, 18, 127}));
        // The off-scale markers come after the tape, so they also cover the
        // tick column 13 and any label under columns 19 and 20.
        if (c.cyanRow != none) {
            const int top = c.cyanRow - 14, bottom = std::min(c.cyanRow + 14, 127);
            EXPECT_TRUE(sameInk(actual, expected, cyan, {13, top, 20, bottom}));
        }
        EXPECT_EQ(std::count(actual.begin(), actual.end(), cyan) > 0, c.cyanRow != none);
        EXPECT_EQ(std::count(actual.begin(), actual.end(), yellow) > 0, c.yellowRow != none);
    }
}

TEST_F(TapeFace, BugAtTheAltitudeLiesUnderTheIndexAndThePointerTip)
{
    state.bugOn = 1;
    state.bugAltitude = 1234;
    const Frame actual = face(1234);
    for (int y = 40; y <= 90; ++y)
        for (int x = 13; x <= 20; ++x) {
            ColourIndex want = inMarker(13, 64, x, y) ? yellow : black;
            if (x == 13 && y >= 63 && y <= 65) want = green; // the index line is drawn later
            if (want == black) continue; // ticks, labels and the tip may own the rest
            EXPECT_EQ(at(actual, x, y), want) << "at (" << x << ", " << y << ")";
        }
    // The notch keeps the marker clear of the pointer tip: the slanted edges
    // survive whole.
    for (const auto& p : {std::pair{16, 64}, {17, 63}, {18, 62}, {17, 65}, {18, 66}})
        EXPECT_EQ(at(actual, p.first, p.second), grey) << p.first << ", " << p.second;
}

// ---------------------------------------------------------------------------
// Tape rows and labels

TEST_F(TapeFace, TicksEvery50AndLongTicksEvery100AtAltitude1000)
{
    const Frame actual = face(1000);
    // 900, 1000, 1100 end their long ticks on rows 114, 64, 14; 950 and 1050
    // their short ones on 89 and 39. The index covers rows 63..65.
    for (int y = 0; y < lcdHeight; ++y)
        for (int x = 0; x <= 13; ++x) {
            ColourIndex want = black;
            if (y == 13 || y == 14 || y == 113 || y == 114) want = white;
            if ((y == 38 || y == 39 || y == 88 || y == 89) && x <= 7) want = white;
            if (y >= 63 && y <= 65) want = green;
            ASSERT_EQ(at(actual, x, y), want) << "at (" << x << ", " << y << ")";
        }
}

TEST_F(TapeFace, TickRowsFollowTheHalvedAltitude)
{
    // Y(e) = 64 + trunc(altitude / 2) - trunc(e / 2): the long tick rows of the
    // nearest hundreds, and whether an odd altitude shifts them.
    const struct {
        int32_t altitude;
        std::vector<int> longTickRows; // the lower row of each pair
    } cases[] = {
        {1000, {14, 64, 114}},
        {1001, {14, 64, 114}},
        {1002, {15, 65, 115}},
        {1234, {31, 81}},
        {1299, {13, 63, 113}},
        {0, {14, 64, 114}},
        {65535, {31, 81}},
    };
    for (const auto& c : cases) {
        const Frame actual = face(c.altitude);
        for (int y = 0; y < lcdHeight; ++y) {
            if (y >= 63 && y <= 65) continue; // under the index
            const bool longTick =
                std::find_if(c.longTickRows.begin(), c.longTickRows.end(), [y](int row) {
                    return y == row || y == row - 1;
                }) != c.longTickRows.end();
            EXPECT_EQ(at(actual, 10, y) == white, longTick)
                << "altitude " << c.altitude << ", row " << y;
        }
    }
}

TEST_F(TapeFace, LabelsStandLeftAlignedAtColumn19EightRowsAboveTheirTick)
{
    const struct {
        int32_t altitude;
        const char* label;
        int16_t top;
        Region region; // holds this label and nothing else that is white
    } cases[] = {
        {1000, "1100", 6, {15, 0, 60, 29}},
        {1000, "900", 106, {15, 95, 44, 127}}, // ends just left of the setting box
        {0, "100", 6, {15, 0, 60, 29}},
        {0, "-100", 106, {15, 95, 44, 127}},   // minus sign included
        {1234, "1300", 23, {15, 0, 60, 42}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Frame actual = face(c.altitude);
        const Frame expected = drawnAlone([&] { drawText(19, c.top, c.label, 0, 8, AlignLeft, white); });
        EXPECT_TRUE(sameInk(actual, expected, white, c.region));
    }
}

// ---------------------------------------------------------------------------
// Pointer box

TEST_F(TapeFace, PointerBoxOutlineAndOpenTip)
{
    const Frame actual = face(1000);
    const struct {
        int x, y;
        ColourIndex colour;
    } probes[] = {
        // window section corners and edges
        {22, 44, grey}, {50, 44, grey}, {88, 44, grey}, {22, 84, grey}, {60, 84, grey}, {88, 84, grey},
        {22, 50, grey}, {22, 58, grey}, {22, 70, grey}, {22, 78, grey},
        // drum section
        {88, 30, grey}, {88, 37, grey}, {126, 30, grey}, {126, 64, grey}, {126, 98, grey},
        {88, 98, grey}, {88, 91, grey}, {100, 30, grey}, {100, 98, grey},
        // window and drum are one opening: no edge between them
        {88, 45, black}, {88, 64, black}, {88, 83, black},
        // tip: slanted edges to (16, 64), the box edge opened between them
        {16, 64, grey}, {19, 61, grey}, {21, 59, grey}, {19, 67, grey}, {21, 69, grey},
        {22, 59, black}, {22, 64, black}, {22, 69, black}, {21, 60, black}, {17, 64, black},
        {20, 66, black}, {15, 64, black}, {14, 64, black},
        // nothing right of the drum section with the VSI display off
        {127, 64, black}, {126, 29, black}, {126, 99, black},
    };
    for (const auto& p : probes)
        EXPECT_EQ(at(actual, p.x, p.y), p.colour) << "at (" << p.x << ", " << p.y << ")";
}

TEST_F(TapeFace, PointerBoxFollowsItsColumnButTheTapeDoesNot)
{
    state.bugOn = 1;
    state.bugAltitude = 1000;
    const Frame at22 = face(1000);
    clearFrame();
    drawTapeFace(30);
    const Frame at30 = snapshot();
    // The tip moves with x; the ticks and the index stay in columns 0..13.
    EXPECT_EQ(at(at30, 24, 64), grey);
    EXPECT_EQ(at(at22, 24, 64), black);
    EXPECT_TRUE(sameInk(at30, at22, white, {0, 0, 13, 127}));
    EXPECT_TRUE(sameInk(at30, at22, green, {0, 0, 13, 127}));
    EXPECT_TRUE(sameInk(at30, at22, yellow, {0, 0, 13, 127}));
}

// ---------------------------------------------------------------------------
// Readout

struct DrumLabel {
    const char* text;
    int16_t top;
};

// A big column: at rest with its cell top on the given row, or rolling with
// the current character's top on row and the next one's on nextRow.
struct Column {
    bool rolling;
    char current;
    int16_t row;
    char next = 0;
    int16_t nextRow = 0;
};

Column resting(char c, int16_t row) { return {false, c, row}; }
Column rolling(char c, int16_t row, char next, int16_t nextRow) { return {true, c, row, next, nextRow}; }

struct Readout {
    int32_t altitude;
    std::vector<DrumLabel> drum;
    Column hundreds, thousands, tenThousands;
};

// The readout as the layout places it: drum labels in font 20 at column 92
// inside rows 34..94; the hundreds in font 20 at 74 (rolling inside 46..82);
// thousands and ten-thousands in font 30 at 50 and 28 (rolling inside 46..82).
Frame expectedReadout(const Readout& r)
{
    return drawnAlone([&] {
        for (const DrumLabel& l : r.drum) drawTapeDrum(92, l.top, l.text, 30);

        char text[2] = {r.hundreds.current, '\0'};
        if (r.hundreds.rolling) {
            drawTapeDrum(74, r.hundreds.row, text, 18);
            text[0] = r.hundreds.next;
            drawTapeDrum(74, r.hundreds.nextRow, text, 18);
        } else {
            drawBigDigits(74, r.hundreds.row, text, 0, 20, white);
        }
        for (const auto& [column, x] : {std::pair{r.thousands, 50}, {r.tenThousands, 28}}) {
            text[0] = column.current;
            if (!column.rolling) {
                drawBigDigits(int16_t(x), column.row, text, 0, 30, white);
                continue;
            }
            drawDrumDigits(int16_t(x), column.row, text, 0, 30, white, 0, 159, 46, 82);
            text[0] = column.next;
            drawDrumDigits(int16_t(x), column.nextRow, text, 0, 30, white, 0, 159, 46, 82);
        }
    });
}

constexpr Region windowInside{23, 45, 87, 83};
constexpr Region drumInside{89, 31, 125, 97};

TEST_F(TapeFace, ReadoutPlacesDrumLabelsAndColumns)
{
    const Readout cases[] = {
        // The worked readouts.
        {0,
         {{"80", 105}, {"90", 80}, {"00", 55}, {"10", 30}, {"20", 5}},
         resting(' ', 55), resting(' ', 50), resting(' ', 50)},
        {50,
         {{"30", 105}, {"40", 80}, {"50", 55}, {"60", 30}, {"70", 5}},
         resting('0', 55), resting(' ', 50), resting(' ', 50)},
        {1234,
         {{"20", 90}, {"30", 65}, {"40", 40}, {"50", 15}, {"60", -10}},
         resting('2', 55), resting('1', 50), resting(' ', 50)},
        {1295,
         {{"80", 92}, {"90", 67}, {"00", 42}, {"10", 17}, {"20", -8}},
         rolling('2', 67, '3', 42), resting('1', 50), resting(' ', 50)},
        {9995,
         {{"80", 92}, {"90", 67}, {"00", 42}, {"10", 17}, {"20", -8}},
         rolling('9', 67, '0', 42), rolling('9', 73, '0', 36), rolling(' ', 73, '1', 36)},
        {65535,
         {{"20", 92}, {"30", 67}, {"40", 42}, {"50", 17}, {"60", -8}},
         resting('5', 55), resting('5', 50), resting('6', 50)},
        // Around the edges: 5 shows a zero hundreds digit; at 1290 the hundreds
        // rest (lastTwo 90, roll 225); 999 rolls the thousands in from blank
        // and 9999 the ten-thousands (roll 247, the last label at 2 ends the loop).
        {5,
         {{"90", 92}, {"00", 67}, {"10", 42}, {"20", 17}, {"30", -8}},
         resting('0', 55), resting(' ', 50), resting(' ', 50)},
        {1290,
         {{"70", 105}, {"80", 80}, {"90", 55}, {"00", 30}, {"10", 5}},
         resting('2', 55), resting('1', 50), resting(' ', 50)},
        {999,
         {{"80", 102}, {"90", 77}, {"00", 52}, {"10", 27}, {"20", 2}},
         rolling('9', 77, '0', 52), rolling(' ', 83, '1', 46), resting(' ', 50)},
        {9999,
         {{"80", 102}, {"90", 77}, {"00", 52}, {"10", 27}, {"20", 2}},
         rolling('9', 77, '0', 52), rolling('9', 83, '0', 46), rolling(' ', 83, '1', 46)},
        {10000,
         {{"80", 105}, {"90", 80}, {"00", 55}, {"10", 30}, {"20", 5}},
         resting('0', 55), resting('0', 50), resting('1', 50)},
    };
    for (const Readout& r : cases) {
        SCOPED_TRACE(::testing::Message() << "altitude " << r.altitude);
        const Frame actual = face(r.altitude);
        const Frame expected = expectedReadout(r);
        // The window is cleared first, so tape labels under it are gone and
        // only the big digits are white there.
        EXPECT_TRUE(sameInk(actual, expected, white, windowInside));
        EXPECT_TRUE(sameInk(actual, expected, white, drumInside));
    }
}

TEST_F(TapeFace, HundredsRollOverTheLastNineUnits)
{
    // roll = lastTwo x 250 / 100, truncated; the current digit's top is on
    // roll - 170 and the next one 25 rows higher.
    const struct {
        int32_t altitude;
        int roll; // 0 when the column rests
    } cases[] = {
        {1290, 0},   {1291, 227}, {1292, 230}, {1293, 232}, {1294, 235},
        {1295, 237}, {1296, 240}, {1297, 242}, {1298, 245}, {1299, 247},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "altitude " << c.altitude);
        const Frame actual = face(c.altitude);
        const Frame expected = drawnAlone([&] {
            if (c.roll == 0) {
                drawBigDigits(74, 55, "2", 0, 20, white);
            } else {
                drawTapeDrum(74, int16_t(c.roll - 170), "2", 18);
                drawTapeDrum(74, int16_t(c.roll - 195), "3", 18);
            }
        });
        EXPECT_TRUE(sameInk(actual, expected, white, {73, 45, 87, 83}));
    }
}

TEST_F(TapeFace, RollingDigitsStayInsideRows46To82AndTheDrumInside34To94)
{
    for (const int32_t altitude : {991, 995, 999, 9991, 9995, 9999, 1291, 19999, 65535}) {
        const Frame actual = face(altitude);
        for (int x = windowInside.x0; x <= windowInside.x1; ++x) {
            EXPECT_NE(at(actual, x, 45), white) << altitude << ": column " << x << " row 45";
            EXPECT_NE(at(actual, x, 83), white) << altitude << ": column " << x << " row 83";
        }
        for (int x = drumInside.x0; x <= drumInside.x1; ++x)
            for (const int y : {31, 32, 33, 95, 96, 97})
                EXPECT_NE(at(actual, x, y), white) << altitude << ": column " << x << " row " << y;
    }
}

TEST_F(TapeFace, RestingDigitsOccupyTheirRows)
{
    // Static font 30 cells stand on row 50 (ink 50..78), the font 20
    // hundreds on row 55 (ink 55..74), as does the current drum label when
    // the units digit is 0.
    const Frame actual = face(88000);
    auto inkRows = [&](Region r) {
        int top = lcdHeight, bottom = -1;
        for (int y = r.y0; y <= r.y1; ++y)
            for (int x = r.x0; x <= r.x1; ++x)
                if (at(actual, x, y) == white) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        return std::pair{top, bottom};
    };
    EXPECT_EQ(inkRows({28, 45, 49, 83}), (std::pair{50, 78}));  // "8"
    EXPECT_EQ(inkRows({50, 45, 72, 83}), (std::pair{50, 78}));  // "8"
    EXPECT_EQ(inkRows({74, 45, 87, 83}), (std::pair{55, 74}));  // "0"
    // "00"; the labels 25 rows above and below end on row 49 and start on 80.
    EXPECT_EQ(inkRows({92, 50, 123, 79}), (std::pair{55, 74}));
}

// ---------------------------------------------------------------------------
// Unit and VSI elements

TEST_F(TapeFace, UnitNameCentredUnderTheWindow)
{
    for (const uint8_t unit : {uint8_t(0), uint8_t(1)}) {
        state.altitudeUnit = AltitudeUnit(unit);
        const Frame actual = face(1000);
        const Frame expected = drawnAlone([&] {
            drawText(76, 87, unit == 0 ? "ft" : "m", 0, 8, AlignCentre, grey);
        });
        EXPECT_TRUE(sameInk(actual, expected, grey, {64, 85, 87, 108})) << "unit " << int(unit);
    }
}

TEST_F(TapeFace, NothingRightOfTheDrumSectionWithoutTheVsiDisplay)
{
    for (const int32_t altitude : {0, 1295, 9995, 65535}) {
        for (const uint8_t bug : {uint8_t(0), uint8_t(1)}) {
            state.bugOn = bug;
            state.bugAltitude = altitude + 300;
            state.vsiFpm = 3000;
            const Frame actual = face(altitude);
            for (int y = 0; y < lcdHeight; ++y)
                for (int x = 127; x < lcdWidth; ++x)
                    ASSERT_EQ(at(actual, x, y), black)
                        << "altitude " << altitude << " at (" << x << ", " << y << ")";
        }
    }
}

TEST_F(TapeFace, VsiNumberUnitAndLowerScaleLabel)
{
    const struct {
        uint8_t unit, scale;
        int16_t fpm, mps100;
        const char* number;
        uint8_t numberFont;
        const char* unitText;
        const char* lowerLabel;
    } cases[] = {
        {0, 0, 800, 0, " +800", 12, "fpm", "-1"},
        {0, 1, -1500, 0, "-1500", 12, "fpm", "-2"},
        {0, 2, 0, 0, "   +0", 12, "fpm", "-4"},
        {1, 0, 900, 250, " +2.5", 9, "m/s", "-5"},
        {1, 1, 0, -1234, "-12.3", 9, "m/s", "-10"},
        {1, 2, -6000, 0, " +0.0", 9, "m/s", "-20"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        state.vsiDisplay = 1;
        state.vsiUnit = VsiUnit(c.unit);
        state.vsiScale = VsiScale(c.scale);
        state.vsiFpm = c.fpm;
        state.vsiMps100 = c.mps100;
        const Frame actual = face(1000);
        const Frame expected = drawnAlone([&] {
            drawVsiBar(131);
            drawText(130, 0, c.number, 0, c.numberFont, AlignRight, white);
            drawText(159, 0, c.unitText, 0, 8, AlignRight, grey);
            drawText(142, 115, c.lowerLabel, 0, 8, AlignCentre, grey);
        });
        for (const ColourIndex colour : {white, grey, green}) {
            EXPECT_TRUE(sameInk(actual, expected, colour, {127, 0, 159, 127}));
            EXPECT_TRUE(sameInk(actual, expected, colour, {60, 0, 126, 29}));
        }
    }
}

TEST_F(TapeFace, SettingBoxIsDrawnLastOverTheTapeLabels)
{
    // At altitude 0 the label "-100" runs into the box's columns; the box
    // erases it there and shows its own frame and setting.
    const Frame actual = face(0);
    const Frame expected = drawnAlone([] { drawBaroBox(); });
    for (const ColourIndex colour : {white, grey, black})
        EXPECT_TRUE(sameInk(actual, expected, colour, {45, 109, 120, 127}));
}

} // namespace
