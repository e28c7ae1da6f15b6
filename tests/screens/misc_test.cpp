// MISC SETUP, BACKLIGHT, INFO and loading the default settings, driven with
// real key presses.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "runner/script.h"
#include "screens/menu_paths.h"
#include "support/golden.h"

namespace {

using namespace menus;

using MiscSetup = MenuTest;

constexpr ColourIndex red = 9;
constexpr ColourIndex white = 15;

int litIn(int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) n += frameBuffer[y * lcdWidth + x] != 0;
    return n;
}

TEST_F(MiscSetup, EntriesWrapBothWays)
{
    // Four entries, so UUUU and DDDD both come back to 0. They all fit on the screen, which keeps
    // scrollTop at 0.
    const struct {
        std::string keys;
        int cursor;
    } cases[] = {{"U", 1}, {"UUU", 3}, {"UUUU", 0}, {"D", 3}, {"DD", 2}, {"DDDD", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        resetInstrument();
        on();
        frames(1);
        keys(toMiscSetup + " " + c.keys);
        frames(1);
        EXPECT_EQ(state.cursor, c.cursor);
        EXPECT_EQ(state.scrollTop, 0);
        EXPECT_EQ(state.editing, 0);
    }
}

TEST_F(MiscSetup, PushNeverStartsEditing)
{
    // Every entry opens a screen; coming back, the menu is still not editing.
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        resetInstrument();
        on();
        frames(1);
        // P opens the entry and F1 leaves it again; on DEFAULT SETTINGS that F1 is the NO. The
        // return must land on the row the screen was opened from.
        keys(toMiscSetup + " " + repeat('U', row) + "P 1");
        EXPECT_EQ(state.currentScreen, &miscSetupScreen);
        EXPECT_EQ(state.cursor, row);
        EXPECT_EQ(state.editing, 0);
    }
}

// The bar's last red column, level by level, from the top down. The frame's
// right edge stays white on column 150.
TEST_F(MiscSetup, BacklightBarEndsOnTheTabledColumn)
{
    // Fourteen columns per ten of level: round i ends on 149 - 14 x i, so level 50 (i = 5) ends on
    // 79. The fill starts on column 11 and covers rows 84 to 94, inside the frame.
    const int lastColumn[] = {149, 135, 121, 107, 93, 79, 65, 51, 37, 23}; // levels 100, 90, ..., 10
    keys(toBacklight);
    EXPECT_EQ(state.backlight, 100);
    for (int i = 0; i < 10; ++i) {
        const int level = 100 - 10 * i;
        SCOPED_TRACE("level " + std::to_string(level));
        frames(1);
        // The column belongs to this one level, so a wrong level ends the test instead of failing
        // the pixel checks that follow.
        ASSERT_EQ(state.backlight, level);
        for (int y = 84; y <= 94; ++y) {
            EXPECT_EQ(pixel(lastColumn[i], y), red);
            EXPECT_NE(pixel(lastColumn[i] + 1, y), red);
            EXPECT_EQ(pixel(11, y), red);
            EXPECT_EQ(pixel(10, y), white);
            EXPECT_EQ(pixel(150, y), white);
        }
        // At level 100 the next column is 150, the white frame itself; only at lower levels must
        // it be unlit.
        if (lastColumn[i] + 1 < 150) {
            EXPECT_EQ(pixel(lastColumn[i] + 1, 89), 0);
        }
        EXPECT_EQ(pixel(lastColumn[i], 83), white) << "the frame is drawn over the fill";
        EXPECT_EQ(pixel(lastColumn[i], 95), white);
        keys("D");
    }
}

TEST_F(MiscSetup, BacklightStopsAtBothEnds)
{
    keys(toBacklight + " U");
    EXPECT_EQ(state.backlight, 100);
    // Nine steps of 10 take 100 down to 10, the lowest level. The knob sets the level directly,
    // without a P to start editing.
    keys(repeat('D', 9));
    EXPECT_EQ(state.backlight, 10);
    keys("D");
    EXPECT_EQ(state.backlight, 10);
    keys("UU");
    EXPECT_EQ(state.backlight, 30);
    EXPECT_EQ(state.cursor, 0) << "BACKLIGHT keeps the MISC cursor while it is shown";
    keys("P");
    EXPECT_EQ(state.currentScreen, &miscSetupScreen);
    EXPECT_EQ(state.backlight, 30) << "leaving keeps the level";
}

TEST_F(MiscSetup, InfoShowsTwoLinesInThisSimulator)
{
    keys(toInfo);
    frames(1);
    EXPECT_GT(litIn(0, 27, 159, 42), 0);
    EXPECT_GT(litIn(0, 43, 159, 58), 0);
    EXPECT_EQ(litIn(0, 59, 159, 109), 0) << "no sensor lines";
    EXPECT_GOLDEN("misc_info");
}

TEST_F(MiscSetup, InfoShowsTheSensorLinesWhenTheSensorReportsThem)
{
    // Never fed in this simulator, so the record stands in for the sensor.
    keys(toInfo);
    // Set after the walk, so that the one pass below draws the three extra lines, each in its own
    // band of 16 rows.
    state.sensorInfo = 1;
    state.sensorTemp = 21.5f;
    state.sensorPressure = 1013.25f;
    frames(1);
    EXPECT_GT(litIn(0, 59, 159, 74), 0);
    EXPECT_GT(litIn(0, 75, 159, 90), 0);
    EXPECT_GT(litIn(0, 91, 159, 106), 0);
    EXPECT_GOLDEN("misc_info_sensor");
}

std::string snapshot()
{
    std::ostringstream s;
    printState(s);
    return s.str();
}

// Settings and calibration away from every default, the lock on with a code
// of the user's, back on MISC SETUP's DEFAULT SETTINGS row.
std::string changeEverything()
{
    // Counts from the defaults: PUUUP steps a value three times, so altCal and protocol become 3.
    // The code 2468 is dialled twice, as the new code and to confirm it; 2 and 4 are turned up, 6
    // and 8 down by four and two steps.
    return toAltSetup + " PUP U PUP U PUP U PUUP U PUUUP U PUP U PUUUP 1" // alt setup
           + " U P PUP U PUP U PUP U PUUUUUP 1"                             // vsi setup
           + " U P P DDD P"                                                 // backlight 70
           + " U P PUP U P " + codeKeys(testFactoryCode()) + codeKeys(2468) + codeKeys(2468) + "P 1"
           + " UU";
}

TEST_F(MiscSetup, LoadingDefaultsResetsSettingsButKeepsTheCalibration)
{
    // The settings must be away from their defaults before loading; if the walk missed one, the
    // checks further down could pass with nothing reset.
    keys(changeEverything());
    ASSERT_EQ(state.currentScreen, &miscSetupScreen);
    ASSERT_EQ(state.cursor, 3);
    ASSERT_EQ(state.displayStyle, 0);
    ASSERT_EQ(state.altitudeUnit, 1);
    ASSERT_EQ(state.pressureUnit, 1);
    ASSERT_EQ(state.resolution, 2);
    ASSERT_EQ(state.altCal, 3);
    ASSERT_EQ(state.serialOut, 1);
    ASSERT_EQ(state.protocol, 3);
    ASSERT_EQ(state.vsiDisplay, 0);
    ASSERT_EQ(state.vsiUnit, 1);
    ASSERT_EQ(state.vsiScale, 1);
    ASSERT_EQ(state.vsiCal, 105);
    ASSERT_EQ(state.backlight, 70);
    ASSERT_EQ(state.securityOn, 1);
    ASSERT_EQ(state.securityCode, 2468);

    keys("P 2");
    EXPECT_EQ(state.currentScreen, &defaultsMessageScreen);
    EXPECT_EQ(state.returnScreen, &miscSetupScreen);
    EXPECT_EQ(state.backlight, 100);
    EXPECT_EQ(state.securityOn, 0);
    EXPECT_EQ(state.securityCode, testFactoryCode());
    EXPECT_EQ(state.displayStyle, 2);
    EXPECT_EQ(state.altitudeUnit, 0);
    EXPECT_EQ(state.pressureUnit, 0);
    EXPECT_EQ(state.serialOut, 0);
    EXPECT_EQ(state.protocol, 0);
    EXPECT_EQ(state.resolution, 0);
    EXPECT_EQ(state.vsiDisplay, 1);
    EXPECT_EQ(state.vsiUnit, 0);
    EXPECT_EQ(state.vsiScale, 0);
    EXPECT_EQ(state.altCal, 3) << "the calibration is not a setting";
    EXPECT_EQ(state.vsiCal, 105);

    keys("U");
    EXPECT_EQ(state.currentScreen, &miscSetupScreen);
    EXPECT_EQ(state.cursor, 3);

    // The factory code applies again: it opens the code change at once.
    keys("DD P PUP U P " + codeKeys(testFactoryCode()));
    EXPECT_EQ(state.currentScreen, &newCodeScreen);
}

TEST_F(MiscSetup, NoLeavesEverythingAsItWas)
{
    // STYLE is moved off its default first, so defaults loaded by mistake would change the
    // snapshot. Both snapshots are taken one pass after the last key.
    keys(toAltSetup + " PUP 1 UU P UUU");
    frames(1);
    const std::string before = snapshot();
    keys("P 1");
    frames(1);
    EXPECT_EQ(state.currentScreen, &miscSetupScreen);
    EXPECT_EQ(state.cursor, 3);
    EXPECT_EQ(snapshot(), before) << "only the screen went there and back";
}

TEST_F(MiscSetup, DefaultsArePresentOnlyAfterYes)
{
    keys(toAltSetup + " PUP 1 UU P UUU P");
    // Style 0 must outlast three passes with the question open. After the F2 no extra pass is run,
    // which ties the loading to the pass that handles the key.
    frames(3);
    EXPECT_EQ(state.displayStyle, 0) << "the question alone loads nothing";
    keys("2");
    EXPECT_EQ(state.displayStyle, 2) << "loaded in the pass of the YES";
}

TEST_F(MiscSetup, Golden)
{
    // The level starts at 100 in each case, so five D give 50 and nine give 10. D on row 0 of MISC
    // SETUP wraps to row 3, DEFAULT SETTINGS.
    const std::vector<GoldenCase> cases = {
        {"misc_setup", toMiscSetup},
        {"misc_setup_defaults_row", toMiscSetup + " D"},
        {"misc_backlight_100", toBacklight},
        {"misc_backlight_50", toBacklight + " DDDDD"},
        {"misc_backlight_10", toBacklight + repeat('D', 9)},
        {"misc_load_defaults", toLoadDefaults},
        {"misc_defaults_done", toDefaultsMessage},
    };
    expectGoldens(cases);
}

} // namespace
