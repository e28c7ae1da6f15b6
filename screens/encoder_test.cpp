// The encoder test: a ground-only warning, then a fixed series of test
// altitudes that the serial sentence reports instead of the encoder altitude
// for as long as testAltitudeScreen is the current screen.
#include <cstdio>

#include "faces/furniture.h"
#include "screens/screens.h"
#include "text/text.h"

namespace {

constexpr FontId smallFont = Font8;
constexpr FontId headingFont = Font10;
constexpr FontId altitudeFont = Font20;
constexpr FontId unitFont = Font16;
constexpr int16_t centreX = 80;

// The series in feet, ascending; the rotary control steps through it with
// wrap-around at both ends.
constexpr int32_t testSeries[] = {-1000, -900, -700, -400, -200, 800, 2800, 6800, 14800, 30800};
constexpr int seriesLength = sizeof testSeries / sizeof testSeries[0];

void line(int16_t y, const char* text, uint8_t font, ColourIndex colour)
{
    drawText(centreX, y, text, 0, font, AlignCentre, colour);
}

// Position of the test altitude in the series, or -1 for a value outside it,
// which the rotary control then leaves alone.
int seriesPosition(int32_t altitude)
{
    for (int i = 0; i < seriesLength; ++i)
        if (testSeries[i] == altitude) return i;
    return -1;
}

} // namespace

void testWarningScreen()
{
    line(0, "WARNING", headingFont, colours::red);
    line(30, "THE ALTITUDE TEST", smallFont, colours::white);
    line(50, "FUNCTION IS ONLY ", smallFont, colours::white); // the trailing blank counts in the centring
    line(70, "TO BE USED WHEN", smallFont, colours::white);
    line(90, "NOT IN FLIGHT", smallFont, colours::white);
    drawSoftKeys(SoftKeysBack);

    switch (state.keyEvent) {
    case KeyF1:
        // Back on the TEST ALT ENCODER row: no UI field is reset.
        state.currentScreen = altSetupScreen;
        break;
    case KeyPush:
        state.currentScreen = testAltitudeScreen;
        state.testAltitude = testSeries[0]; // the test always starts at the bottom
        break;
    default:
        break;
    }
    state.keyEvent = KeyNone;
}

void testAltitudeScreen()
{
    line(0, "USE THE ROTARY", smallFont, colours::white);
    line(20, "CONTROL TO ADJUST", smallFont, colours::white);
    line(40, "THE TEST ALTITUDE", smallFont, colours::white);
    char altitude[16];
    std::snprintf(altitude, sizeof altitude, "%ld", long(state.testAltitude));
    line(60, altitude, altitudeFont, colours::red);
    // The series is defined in feet whatever unit the faces show.
    drawText(140, 66, "ft", 0, unitFont, AlignCentre, colours::red);
    drawSoftKeys(SoftKeysBack);

    const int at = seriesPosition(state.testAltitude);
    switch (state.keyEvent) {
    case KeyF1:
        state.currentScreen = altSetupScreen;
        break;
    case KeyUp:
        if (at >= 0) state.testAltitude = testSeries[at + 1 < seriesLength ? at + 1 : 0];
        break;
    case KeyDown:
        if (at >= 0) state.testAltitude = testSeries[at > 0 ? at - 1 : seriesLength - 1];
        break;
    default:
        break;
    }
    state.keyEvent = KeyNone;
}
