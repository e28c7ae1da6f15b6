// Golden frames of the TAPE and DIAL faces, drawn by the main screen through
// the real frame pass after power-on. Regenerate with TQ20_UPDATE_GOLDEN=1 and
// look at every changed reference before committing it.
#include <gtest/gtest.h>

#include "instrument/state.h"
#include "support/golden.h"
#include "support/instrument_fixture.h"

namespace {

struct FaceFrame {
    const char* name;
    int32_t altitude;
    int16_t vsiFpm;
    uint8_t bugOn;
    int32_t bugAltitude;
    uint8_t vsiDisplay;
};

class FaceGolden : public InstrumentTest {
protected:
    // Power-on defaults (bug on at 1000, VSI display on, 1013 mb), then the
    // fields the case sets, then one pass.
    static void show(uint8_t style, const FaceFrame& f)
    {
        on();
        state.displayStyle = DisplayStyle(style);
        state.altitude = f.altitude;
        state.vsiFpm = f.vsiFpm;
        state.bugOn = f.bugOn;
        state.bugAltitude = f.bugAltitude;
        state.vsiDisplay = f.vsiDisplay;
        frames(1);
    }
};

constexpr uint8_t dialStyle = 1; // not offered by the menus; set directly
constexpr uint8_t tapeStyle = 2;

TEST_F(FaceGolden, Tape)
{
    const FaceFrame cases[] = {
        {"tape_alt0", 0, 0, 1, 1000, 1},
        {"tape_alt50", 50, 0, 1, 1000, 1},
        {"tape_alt1234", 1234, 800, 1, 1000, 1},
        {"tape_alt1295", 1295, 800, 1, 1000, 1},
        {"tape_alt9995", 9995, -1500, 1, 1000, 1},
        {"tape_alt65535", 65535, 6000, 1, 1000, 1},
        {"tape_alt1000_bug_on", 1000, 0, 1, 1000, 1},
        {"tape_alt1000_bug_off", 1000, 0, 0, 1000, 1},
        {"tape_bug_above", 1000, 0, 1, 1200, 1},
        {"tape_bug_below", 1000, 0, 1, 800, 1},
        {"tape_alt1234_vsi_off", 1234, 800, 1, 1250, 0},
    };
    for (const FaceFrame& f : cases) {
        SCOPED_TRACE(f.name);
        show(tapeStyle, f);
        EXPECT_GOLDEN(f.name);
    }
}

TEST_F(FaceGolden, TapeInMetresInchesAndMetresPerSecond)
{
    on();
    state.altitudeUnit = AltitudeMetres;
    state.pressureUnit = PressureInches;
    state.vsiUnit = VsiMetresPerSecond;
    state.vsiScale = VsiScaleX4;
    state.vsiMps100 = -250;
    state.vsiFpm = -1200;
    state.altitude = 4321;
    state.bugAltitude = 4300;
    frames(1);
    EXPECT_GOLDEN("tape_metric_inhg_mps");
}

TEST_F(FaceGolden, Dial)
{
    const FaceFrame cases[] = {
        {"dial_alt0_vsi_on", 0, 0, 1, 1000, 1},
        {"dial_alt0_vsi_off", 0, 0, 1, 1000, 0},
        {"dial_alt1234_vsi_on", 1234, 800, 1, 1000, 1},
        {"dial_alt1234_vsi_off", 1234, 800, 1, 1000, 0},
        {"dial_alt25000_vsi_on", 25000, -2500, 1, 1000, 1},
        {"dial_alt25000_vsi_off", 25000, -2500, 1, 1000, 0},
        {"dial_alt65535_vsi_on", 65535, 6000, 1, 1000, 1},
        {"dial_alt65535_vsi_off", 65535, 6000, 1, 1000, 0},
    };
    for (const FaceFrame& f : cases) {
        SCOPED_TRACE(f.name);
        show(dialStyle, f);
        EXPECT_GOLDEN(f.name);
    }
}

} // namespace
