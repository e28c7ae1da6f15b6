/*
 * Checks the classic face by drawing it into the shared frame buffer and examining the pixels.
 * Each test fills the global instrument state through setReadings, clears the frame and then calls
 * drawClassicFace, in that order, because the face takes its input from that state and draws over
 * whatever the buffer holds. One test compares whole frames with a layout built from the drawing
 * primitives; the others measure where pixels of colour 15 (the numbers) or 229 (units and scale
 * labels) fall.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "faces/faces.h"
#include "instrument/state.h"
#include "lcd/lcd.h"
#include "text/text.h"

namespace {

using Frame = std::vector<ColourIndex>;

// Copies the buffer, so a frame survives the next clearFrame and can be compared with a later
// drawing.
Frame snapshot() { return Frame(frameBuffer, frameBuffer + frameBytes); }

// Rows lie one after another, lcdWidth bytes each. There is no range check, so callers must keep x
// and y on the display.
ColourIndex at(int x, int y) { return frameBuffer[y * lcdWidth + x]; }

// The cases fill this by position, so the field order matters: {8000, 1, -300, -152, 1, 1} is 8000
// m, -300 fpm, -1.52 m/s, shown in m/s on the middle scale.
struct Readings {
    int32_t altitude;
    uint8_t altitudeUnit;
    int16_t fpm, mps100;
    uint8_t vsiUnit, vsiScale;
};

void setReadings(const Readings& r)
{
    // Zeroing everything first keeps one case from leaking into the next, including the vsiDisplay
    // = 1 set at the end of each case.
    std::memset(&state, 0, sizeof state);
    state.altitude = r.altitude;
    state.altitudeUnit = AltitudeUnit(r.altitudeUnit);
    state.vsiFpm = r.fpm;
    state.vsiMps100 = r.mps100;
    state.vsiUnit = VsiUnit(r.vsiUnit);
    state.vsiScale = VsiScale(r.vsiScale);
    state.baroSetting = 1013250;
}

TEST(ClassicFace, ShowsTheReadingsWithTheirTexts)
{
    // The m/s texts have one rounded decimal: 1016 hundredths give "+10.2". Shorter numbers are
    // padded to five characters, while "-12000" takes six.
    const struct {
        Readings in;
        const char *altitude, *altitudeUnit, *vsi, *vsiUnit, *upper, *lower;
    } cases[] = {
        {{0, 0, 0, 0, 0, 0}, "0", "ft", "   +0", "fpm", "+1", "-1"},
        {{65535, 0, 1000, 0, 0, 0}, "65535", "ft", "+1000", "fpm", "+1", "-1"},
        {{100, 0, 42, 0, 0, 0}, "100", "ft", "  +42", "fpm", "+1", "-1"},
        {{-50, 1, -6000, 0, 0, 2}, "-50", "m", "-6000", "fpm", "+4", "-4"},
        {{1234, 0, -12000, 0, 0, 1}, "1234", "ft", "-12000", "fpm", "+2", "-2"},
        // In m/s the number comes from the metric reading alone.
        {{1234, 0, 500, 0, 1, 0}, "1234", "ft", " +0.0", "m/s", "+5", "-5"},
        {{8000, 1, -300, -152, 1, 1}, "8000", "m", " -1.5", "m/s", "+10", "-10"},
        {{30000, 0, 2000, 1016, 1, 2}, "30000", "ft", "+10.2", "m/s", "+20", "-20"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "altitude " << c.in.altitude << " fpm " << c.in.fpm << " mps100 "
                                        << c.in.mps100 << " unit " << int(c.in.vsiUnit) << " scale "
                                        << int(c.in.vsiScale));
        setReadings(c.in);
        clearFrame();
        drawText(160, 6, c.altitude, 0, 24, AlignRight, 15);
        drawText(160, 50, c.altitudeUnit, 0, 10, AlignRight, 229);
        // The bar and the setting box get no reading as an argument, so the expected frame also
        // depends on setReadings having run.
        drawVsiBar(0);
        drawText(120, 75, c.vsi, 0, 16, AlignRight, 15);
        drawText(160, 83, c.vsiUnit, 0, 10, AlignRight, 229);
        drawText(12, 0, c.upper, 0, 8, AlignCentre, 229);
        drawText(12, 115, c.lower, 0, 8, AlignCentre, 229);
        drawBaroBox();
        const Frame expected = snapshot();

        clearFrame();
        drawClassicFace();
        EXPECT_EQ(snapshot(), expected);

        // The face shows the vertical speed whether or not the VSI display is on.
        state.vsiDisplay = 1;
        clearFrame();
        drawClassicFace();
        EXPECT_EQ(snapshot(), expected) << "with vsiDisplay 1";
    }
}

TEST(ClassicFace, FiveDigitAltitudeClearsTheScale)
{
    setReadings({88888, 0, 0, 0, 0, 0});
    clearFrame();
    drawClassicFace();
    // The limits start inside out, so a frame without any digit pixels fails the top and bottom
    // checks.
    int left = 160, right = -1, top = 128, bottom = -1;
    for (int y = 0; y < 60; ++y)
        for (int x = 29; x < 160; ++x)
            if (at(x, y) == 15) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    EXPECT_GE(left, 35);
    EXPECT_LE(right, 158);
    EXPECT_EQ(top, 15);
    EXPECT_EQ(bottom, 45);
}

TEST(ClassicFace, VsiNumberEndsOnColumn118WhateverItsLength)
{
    for (int16_t fpm : {int16_t(0), int16_t(7), int16_t(-6000), int16_t(-12000)}) {
        setReadings({0, 0, fpm, 0, 0, 0});
        clearFrame();
        drawClassicFace();
        // Stays -1 if no digit is found, which the lower bound of 110 then catches.
        int right = -1;
        for (int y = 75; y < 108; ++y)
            for (int x = 29; x < 160; ++x)
                if (at(x, y) == 15) right = std::max(right, x);
        EXPECT_LE(right, 118) << fpm;
        EXPECT_GE(right, 110) << fpm;
        for (int y = 75; y < 108; ++y) EXPECT_NE(at(119, y), 15) << "spacing column stays free";
    }
}

// The scale labels are drawn after the bar, so at full scale they sit on
// top of the green band rather than under it.
TEST(ClassicFace, ScaleLabelsLieOverAFullScaleBar)
{
    auto greyPixels = [](int y0, int y1) {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = 0; x < 28; ++x) n += at(x, y) == 229;
        return n;
    };
    setReadings({0, 0, 0, 0, 0, 0});
    clearFrame();
    drawClassicFace();
    const int upperAtZero = greyPixels(0, 15);
    const int lowerAtZero = greyPixels(115, 127);
    // Without these guards, labels missing from every frame would compare as 0 == 0 and pass.
    ASSERT_GT(upperAtZero, 0);
    ASSERT_GT(lowerAtZero, 0);

    // Full scale in both directions, as scale 0 in fpm is labelled +1 and -1. A bar covering a
    // label would lower its grey count.
    for (int16_t fpm : {int16_t(1000), int16_t(-1000)}) {
        setReadings({0, 0, fpm, 0, 0, 0});
        clearFrame();
        drawClassicFace();
        EXPECT_EQ(greyPixels(0, 15), upperAtZero) << fpm;
        EXPECT_EQ(greyPixels(115, 127), lowerAtZero) << fpm;
    }
}

} // namespace
