// DIAL face: pointer offsets for known altitudes, and the whole face against
// its layout: setting box, rings, numerals, altitude, unit, pointers, VSI.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <sstream>

#include "faces/faces.h"
#include "instrument/state.h"
#include "lcd/lcd.h"
#include "support/frame_snapshot.h"
#include "support/instrument_fixture.h"
#include "text/text.h"

namespace {

constexpr ColourIndex black = 0;
constexpr ColourIndex white = 15;
constexpr ColourIndex grey = 229;

// Pointer from (cx + x0, cy + y0) to (cx + x1, cy + y1).
struct Pointer {
    int x0, y0, x1, y1;
};

// The three pointers of one altitude: ten-thousands, thousands, hundreds.
struct Pointers {
    int32_t altitude;
    Pointer tenThousands, thousands, hundreds;
};

const Pointers workedPointers[] = {
    {0, {0, -16, 0, -25}, {0, -16, 0, -35}, {0, -16, 0, -46}},
    {1234, {1, -15, 1, -24}, {11, -11, 24, -25}, {15, -1, 45, -4}},
    {25000, {16, 0, 25, 0}, {0, 16, 0, 35}, {0, -16, 0, -46}},
    {65535, {-13, 9, -20, 14}, {-5, 15, -11, 33}, {-3, 15, -9, 44}},
};

// Further altitudes, the offsets worked out by hand from the whole-degree
// sines: 9999 leaves the thousands and hundreds one degree short of the top
// (269); 10000 keeps the thousands at a full turn (straight up); a negative
// altitude turns only the ten-thousands, anticlockwise (265 for -1234); 500
// points the hundreds straight down; 125000 is the last altitude whose dial
// angle (450, shifted to 360) the tables hold, and 200000 and 225000 lie past
// it and must still come out one turn per 100000 (up, and right).
const Pointers edgePointers[] = {
    {9999, {9, -13, 14, -20}, {0, -15, 0, -34}, {0, -15, 0, -45}},
    {10000, {9, -12, 14, -20}, {0, -16, 0, -35}, {0, -16, 0, -46}},
    {20000, {15, -4, 23, -7}, {0, -16, 0, -35}, {0, -16, 0, -46}},
    {-1234, {-1, -15, -2, -24}, {0, -16, 0, -35}, {0, -16, 0, -46}},
    {500, {0, -15, 0, -24}, {4, -15, 10, -33}, {0, 16, 0, 46}},
    {125000, {16, 0, 25, 0}, {0, 16, 0, 35}, {0, -16, 0, -46}},
    {200000, {0, -16, 0, -25}, {0, -16, 0, -35}, {0, -16, 0, -46}},
    {225000, {16, 0, 25, 0}, {0, 16, 0, 35}, {0, -16, 0, -46}},
};

void drawPointers(int16_t cx, int16_t cy, const Pointers& p)
{
    for (const Pointer& q : {p.tenThousands, p.thousands, p.hundreds})
        drawWideLine(int16_t(cx + q.x0), int16_t(cy + q.y0), int16_t(cx + q.x1), int16_t(cy + q.y1),
                     white);
}

class DialFace : public InstrumentTest {
protected:
    void SetUp() override
    {
        InstrumentTest::SetUp();
        on();
        state.vsiDisplay = 0;
    }
};

// Inside radius 48 the only white is the pointers, except for the setting
// value in its box (checked only where a pointer crosses it).
void expectPointers(int16_t cx, int16_t cy, const Pointers& p)
{
    SCOPED_TRACE(::testing::Message() << "altitude " << p.altitude << ", centre (" << cx << ", "
                                      << cy << ")");
    state.altitude = p.altitude;
    clearFrame();
    drawDialFace(cx, cy);
    const Frame actual = snapshot();
    const Frame expected = drawnAlone([&] { drawPointers(cx, cy, p); });

    int wrong = 0;
    for (int dy = -48; dy <= 48; ++dy)
        for (int dx = -48; dx <= 48; ++dx) {
            if (dx * dx + dy * dy > 48 * 48) continue;
            const int x = cx + dx, y = cy + dy;
            if (x < 0 || x >= lcdWidth || y < 0 || y >= lcdHeight) continue;
            const bool want = at(expected, x, y) == white;
            const bool got = at(actual, x, y) == white;
            const bool inSettingBox = dx >= -23 && dx <= 22 && dy >= 19 && dy <= 36;
            if (want != got && !(inSettingBox && got) && ++wrong <= 5)
                ADD_FAILURE() << "(" << x << ", " << y << ") " << (want ? "missing" : "unexpected");
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(DialFace, PointersOfTheWorkedAltitudes)
{
    for (const Pointers& p : workedPointers) expectPointers(80, 50, p);
}

TEST_F(DialFace, PointersAtTurnBoundariesNegativeAndOutOfRangeAltitudes)
{
    for (const Pointers& p : edgePointers) expectPointers(80, 50, p);
}

TEST_F(DialFace, PointersFollowTheCentre)
{
    state.vsiFpm = 0; // keeps the VSI number right of the dial
    state.vsiDisplay = 1;
    for (const Pointers& p : workedPointers) expectPointers(53, 50, p);
}

TEST_F(DialFace, ExtremeAltitudesDrawWithoutLeavingTheTables)
{
    for (const int32_t altitude : {INT32_MAX, INT32_MIN, -175000, -175001, 124999, 1000000000}) {
        state.altitude = altitude;
        clearFrame();
        drawDialFace(80, 50);
        EXPECT_EQ(pixel(80, 1), grey) << altitude; // the ring is still there
    }
}

// ---------------------------------------------------------------------------
// The whole face

struct DialCase {
    const char* name;
    const Pointers* pointers;
    uint8_t vsiDisplay, pressureUnit, altitudeUnit, vsiUnit;
    uint32_t baroSetting;
    int16_t vsiFpm, vsiMps100;
    const char* setting;
    const char* altitudeText;
    const char* vsiNumber;
};

// Numeral cells' top-left corners relative to the centre, "0" to "9".
constexpr int numeralOffsets[10][2] = {
    {-3, -48}, {21, -41}, {37, -21}, {37, 6},   {24, 26},
    {-3, 35},  {-31, 26}, {-44, 6},  {-43, -21}, {-28, -41},
};

// The face as its layout describes it, drawn element by element in order.
Frame expectedFace(const DialCase& c)
{
    const int16_t cx = c.vsiDisplay == 1 ? 53 : 80, cy = 50;
    auto px = [](int v) { return int16_t(v); };
    return drawnAlone([&] {
        drawRect(px(cx - 23), px(cy + 19), px(cx + 22), px(cy + 36), grey);
        drawText(cx, px(cy + 20), c.setting, 0, 8, AlignCentre, white);
        drawCircle(cx, cy, 49, grey);
        drawCircle(cx, cy, 50, grey);
        drawCircle(cx, cy, 15, grey);
        drawText(cx, px(cy - 8), "ALT", 0, 8, AlignCentre, grey);
        const char* numerals[10] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
        for (int i = 0; i < 10; ++i)
            drawText(px(cx + numeralOffsets[i][0]), px(cy + numeralOffsets[i][1]), numerals[i], 0, 8,
                     AlignLeft, grey);
        drawText(cx, px(cy + 50), c.altitudeText, 0, 16, AlignCentre, white);
        drawText(px(cx + 46), px(cy + 58), c.altitudeUnit == 0 ? "ft" : "m", 0, 8, AlignLeft, grey);
        drawPointers(cx, cy, *c.pointers);
        if (c.vsiDisplay == 1) {
            drawVsiBar(131);
            drawText(155, 0, c.vsiNumber, 0, 12, AlignRight, white);
            drawText(155, 18, c.vsiUnit == 0 ? "fpm" : "m/s", 0, 8, AlignRight, grey);
        }
    });
}

TEST_F(DialFace, MatchesItsLayoutPixelForPixel)
{
    const DialCase cases[] = {
        {"0 ft, mb, no VSI", &workedPointers[0], 0, 0, 0, 0, 1013250, 0, 0, "1013", "0", ""},
        {"1234 m, inHg, VSI fpm", &workedPointers[1], 1, 1, 1, 0, 1013250, 800, 0, "29.92", "1234",
         " +800"},
        {"25000, 950 mb, VSI m/s", &workedPointers[2], 1, 0, 0, 1, 950000, -3000, -1234, " 950",
         "25000", "-12.3"},
        {"65535, no VSI", &workedPointers[3], 0, 0, 0, 0, 1079250, -6000, 0, "1079", "65535", ""},
        {"65535, VSI descending", &workedPointers[3], 1, 0, 0, 0, 1013250, -6000, 0, "1013", "65535",
         "-6000"},
        {"-1234", &edgePointers[3], 0, 1, 0, 0, 941250, 0, 0, "27.80", "-1234", ""},
    };
    for (const DialCase& c : cases) {
        SCOPED_TRACE(c.name);
        state.altitude = c.pointers->altitude;
        state.vsiDisplay = c.vsiDisplay;
        state.pressureUnit = PressureUnit(c.pressureUnit);
        state.altitudeUnit = AltitudeUnit(c.altitudeUnit);
        state.vsiUnit = VsiUnit(c.vsiUnit);
        state.baroSetting = c.baroSetting;
        state.vsiFpm = c.vsiFpm;
        state.vsiMps100 = c.vsiMps100;
        clearFrame();
        drawDialFace(c.vsiDisplay == 1 ? 53 : 80, 50);
        const Frame actual = snapshot();
        const Frame expected = expectedFace(c);
        int wrong = 0;
        for (int i = 0; i < frameBytes; ++i)
            if (actual[size_t(i)] != expected[size_t(i)] && ++wrong <= 5)
                ADD_FAILURE() << "(" << i % lcdWidth << ", " << i / lcdWidth << "): expected "
                              << int(expected[size_t(i)]) << ", got " << int(actual[size_t(i)]);
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(DialFace, RingSpansColumns30To130WithoutTheVsiDisplay)
{
    state.altitude = 0;
    clearFrame();
    drawDialFace(80, 50);
    // Outer ring of radius 50 at its four extremes; nothing just outside.
    for (const auto& p : {std::pair{80, 0}, {80, 100}, {30, 50}, {130, 50}})
        EXPECT_EQ(pixel(p.first, p.second), grey) << p.first << ", " << p.second;
    for (const auto& p : {std::pair{29, 50}, {131, 50}, {80, 101}})
        EXPECT_EQ(pixel(p.first, p.second), black) << p.first << ", " << p.second;
    // And nothing of the VSI pieces: the top right corner is dark.
    for (int y = 0; y < 40; ++y)
        for (int x = 131; x < lcdWidth; ++x) ASSERT_EQ(pixel(x, y), black) << x << ", " << y;
}

TEST_F(DialFace, AltitudeNumberIsClippedAtTheBottomEdge)
{
    // Font 16 cells of 33 rows from row 100 run past row 127; the digits
    // themselves end on row 125, and nothing wraps to the top.
    state.altitude = 88888;
    clearFrame();
    drawDialFace(80, 50);
    bool row125 = false;
    for (int x = 0; x < lcdWidth; ++x) {
        row125 = row125 || pixel(x, 125) == white;
        EXPECT_NE(pixel(x, 126), white) << x;
        EXPECT_NE(pixel(x, 127), white) << x;
    }
    EXPECT_TRUE(row125);
}

} // namespace
