#include <cstdio>

#include "faces/faces.h"
#include "faces/furniture.h"
#include "screens/screens.h"
#include "text/text.h"

namespace {


// One detent of the rotary control on the barometric setting, in thousandths
// of a millibar: 1 mb, or one hundredth of an inch of mercury (0.338 mb).
constexpr uint32_t baroStepMb = 1000;
constexpr uint32_t baroStepInches = 338;

// Altitude bug: the two adjust steps.
constexpr uint16_t bugStepFine = 50;
constexpr uint16_t bugStepCoarse = 500;

void drawFace()
{
    switch (state.displayStyle) {
    case StyleDial:
        // The dial moves left to make room for the VSI bar at the right edge.
        drawDialFace(state.vsiDisplay == 1 ? 53 : 80, 50);
        break;
    case StyleTape: drawTapeFace(22); break;
    default: drawClassicFace(); break;
    }
}

void drawSensorFailure()
{
    fillRect(16, 40, 145, 88, colours::red);
    drawRect(16, 40, 145, 88, colours::white);
    drawText(80, 42, "SENSOR", 0, Font12, AlignCentre, colours::white);
    drawText(80, 65, "ERROR", 0, Font12, AlignCentre, colours::white);
}

// A detent that would reach or cross a limit is refused whole rather than
// clamped. Sum, difference and comparison are unsigned 32-bit, as the
// setting is; from the settings the keys can reach nothing wraps.
void stepBaro(bool up)
{
    const uint32_t step = state.pressureUnit == PressureMillibars ? baroStepMb : baroStepInches;
    if (up) {
        const uint32_t next = state.baroSetting + step;
        if (next < baroUpperLimit) state.baroSetting = next;
    } else {
        const uint32_t next = state.baroSetting - step;
        if (next > baroLowerLimit) state.baroSetting = next;
    }
}

} // namespace

void mainScreen()
{
    drawFace();
    if (state.sensorOk == 0) drawSensorFailure();

    switch (state.keyEvent) {
    case KeyF1:
        // The bug is shown only on the tape, so only the tape face toggles it.
        if (state.displayStyle == StyleTape) {
            state.bugOn = state.bugOn == 1 ? 0 : 1;
            saveSettings();
        }
        break;
    case KeyF2:
        if (state.displayStyle == StyleTape) {
            state.stepSize = bugStepFine;
            state.currentScreen = bugScreen;
        }
        break;
    case KeyPush:
        state.cursor = 0;
        state.editing = 0;
        if (state.securityOn == 1) {
            for (uint8_t& digit : state.codeDigits) digit = 0;
            state.currentScreen = unlockScreen;
        } else {
            state.currentScreen = mainMenuScreen;
        }
        break;
    case KeyUp: stepBaro(true); break;
    case KeyDown: stepBaro(false); break;
    default: break;
    }
    state.keyEvent = KeyNone;
}

void bugScreen()
{
    drawText(80, 0, "USE THE ROTARY", 0, Font8, AlignCentre, colours::white);
    drawText(80, 20, "CONTROL TO ADJUST", 0, Font8, AlignCentre, colours::white);
    drawText(80, 40, "THE ALTITUDE BUG", 0, Font8, AlignCentre, colours::white);

    char text[32];
    std::snprintf(text, sizeof text, "%ld", long(state.bugAltitude));
    drawText(80, 60, text, 0, Font20, AlignCentre, colours::red);
    drawText(140, 66, state.altitudeUnit == AltitudeFeet ? "ft" : "m", 0, Font16, AlignCentre, colours::red);

    drawSoftKeys(SoftKeysNone);
    drawSoftKeyLabels("ALT", state.stepSize == bugStepFine ? "X50" : "X500");

    // Sums are formed in 64 bits: the record's 32-bit bug value must not
    // overflow, and every reachable value compares as in 32 bits.
    const int64_t bug = state.bugAltitude;
    const int64_t step = state.stepSize;
    switch (state.keyEvent) {
    case KeyF1: state.bugAltitude = state.altitude; break;
    case KeyF2: state.stepSize = state.stepSize == bugStepFine ? bugStepCoarse : bugStepFine; break;
    case KeyPush:
        state.currentScreen = mainScreen;
        saveSettings();
        break;
    case KeyUp:
        // Not truncated: a bug copied from the altitude keeps its last digit
        // until the first step down.
        state.bugAltitude = bug + step > bugCeiling ? bugCeiling : int32_t(bug + step);
        break;
    case KeyDown: {
        const int64_t tens = bug / 10 * 10;
        state.bugAltitude = tens - step < 0 ? 0 : int32_t(tens - step);
        break;
    }
    default: break;
    }
    state.keyEvent = KeyNone;
}
