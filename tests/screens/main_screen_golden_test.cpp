/*
 * Compares whole pictures of the main screen's faces and of the bug screen with stored reference
 * images. Each test sets the state directly, runs one pass to draw it and then names the image to
 * compare.
 */
#include <gtest/gtest.h>

#include "support/golden.h"
#include "support/instrument_fixture.h"

namespace {

class MainScreenGolden : public InstrumentTest {
protected:
    void SetUp() override
    {
        InstrumentTest::SetUp();
        on();
    }
};

TEST_F(MainScreenGolden, ClassicFace)
{
    // Each case sets all the listed fields, so none leaks into the next. The two speeds are set
    // independently but agree in the metric cases: 300 ft/min is 1.524 m/s, given as 152.
    const struct {
        const char* name;
        int32_t altitude;
        int16_t fpm, mps100;
        uint8_t vsiUnit, vsiScale, pressureUnit;
    } cases[] = {
        {"classic_climb_fpm_scale0", 1234, 600, 0, 0, 0, 0},
        {"classic_descent_fpm_scale1", 8500, -1500, 0, 0, 1, 0},
        {"classic_zero_fpm_scale2", 0, 0, 0, 0, 2, 1},
        {"classic_full_climb_fpm_scale0", 65535, 6000, 0, 0, 0, 0},
        {"classic_climb_mps_scale0", 20500, 300, 152, 1, 0, 1},
        {"classic_zero_mps_scale1", 450, 0, 0, 1, 1, 0},
        {"classic_descent_mps_scale2", 12000, -1200, -610, 1, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state.displayStyle = StyleClassic;
        state.altitude = c.altitude;
        state.vsiFpm = c.fpm;
        state.vsiMps100 = c.mps100;
        state.vsiUnit = VsiUnit(c.vsiUnit);
        state.vsiScale = VsiScale(c.vsiScale);
        state.pressureUnit = PressureUnit(c.pressureUnit);
        frames(1);
        EXPECT_GOLDEN(c.name);
    }
}

TEST_F(MainScreenGolden, SensorFailureOverTheTapeFace)
{
    state.altitude = 1234;
    state.vsiFpm = -1200;
    // The second argument reports the sensor as failed for this pass.
    frames(1, false);
    EXPECT_GOLDEN("main_sensor_failure_tape");
}

TEST_F(MainScreenGolden, BugScreen)
{
    frames(1);
    press(KeyF2);
    frames(1);
    EXPECT_GOLDEN("bug_x50_ft");

    state.altitudeUnit = AltitudeMetres;
    state.bugAltitude = 10670;
    // F2 now switches the step from 50 to 500, hence x500.
    press(KeyF2);
    frames(1);
    EXPECT_GOLDEN("bug_x500_m");
}

} // namespace
