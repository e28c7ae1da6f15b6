// MISC SETUP and the screens below it: BACKLIGHT, INFO and loading the
// default settings with its confirmation. SECURITY SETUP lives with the lock.
#include <cstdio>

#include "faces/furniture.h"
#include "screens/screens.h"
#include "text/rle.h"
#include "text/text.h"

namespace {

constexpr ColourIndex red = 9;
constexpr ColourIndex white = 15;
constexpr uint8_t smallFont = 8;
constexpr uint8_t questionFont = 9;
constexpr uint8_t doneFont = 16;

enum : uint8_t {
    RowBacklight = 0,
    RowSecurity = 1,
    RowInformation = 2,
    RowDefaults = 3,
};
constexpr uint8_t miscRows = 4;

struct MiscEntry {
    const char* text;
    ScreenFn opens;
};

const MiscEntry miscEntries[miscRows] = {
    {"BACKLIGHT", backlightScreen},
    {"SECURITY SETUP", securitySetupScreen},
    {"INFORMATION", infoScreen},
    {"DEFAULT SETTINGS", loadDefaultsScreen},
};

// Backlight bar: the frame spans columns 10..150 on rows 83..95 and the red
// fill ends at column 10 + 1.4 x level, 23 at level 10 and 149 at level 100.
constexpr int16_t barLeft = 10;
constexpr int16_t barRight = 150;
constexpr int16_t barTop = 83;
constexpr int16_t barBottom = 95;
constexpr uint8_t backlightMax = 100;
constexpr uint8_t backlightMin = 10;
constexpr uint8_t backlightStep = 10;

// 1.4 as a double lies just below 1.4, so level x 1.4 + 10 falls a hair short
// of a whole column and truncates one lower (79 at level 50, 149 at 100). The
// product and sum have to keep the 64-bit mantissa of long double for that:
// rounded to double, every level but 90 comes out as a whole number (80, 150)
// and the bar ends one column too far.
int16_t backlightBarEnd(uint8_t level)
{
    const long double end = static_cast<long double>(level) * static_cast<long double>(1.4) + 10.0L;
    return static_cast<int16_t>(end);
}

void prompt(int16_t y, const char* text)
{
    drawText(80, y, text, 0, smallFont, AlignCentre, white);
}

} // namespace

void miscSetupScreen()
{
    state.scrollTop = state.cursor < 5 ? 0 : uint8_t(state.cursor - 4);
    drawTitle("MISC", "SETUP");
    drawScrollIndicator(state.cursor, miscRows);
    for (uint8_t row = 0; row < miscRows; ++row)
        drawMenuText(int8_t(row - state.scrollTop), miscEntries[row].text,
                     state.cursor == row ? red : white);
    drawSoftKeys(SoftKeysBack);

    switch (state.keyEvent) {
    case KeyF1:
        state.currentScreen = mainMenuScreen;
        enterScreen(2);
        break;
    case KeyPush:
        if (state.cursor < miscRows) {
            state.currentScreen = miscEntries[state.cursor].opens;
            // BACKLIGHT keeps the cursor on its row; the others open on
            // their first row.
            if (state.cursor != RowBacklight) enterScreen(0);
        }
        break;
    case KeyUp:
        state.cursor = state.cursor < miscRows - 1 ? uint8_t(state.cursor + 1) : 0;
        break;
    case KeyDown:
        state.cursor = state.cursor > 0 ? uint8_t(state.cursor - 1) : uint8_t(miscRows - 1);
        break;
    default:
        break;
    }
    state.keyEvent = KeyNone;
}

void backlightScreen()
{
    drawTitle("BACKLIGHT", "");
    prompt(30, "USE THE ROTARY");
    prompt(45, "CONTROL TO ADJUST");
    prompt(60, "THE BACKLIGHT");
    fillRect(barLeft, barTop, backlightBarEnd(state.backlight), barBottom, red);
    drawRect(barLeft, barTop, barRight, barBottom, white);
    drawSoftKeys(SoftKeysBack);

    switch (state.keyEvent) {
    case KeyF1:
    case KeyPush:
        state.currentScreen = miscSetupScreen;
        enterScreen(RowBacklight);
        break;
    case KeyUp:
        state.backlight = state.backlight < backlightMax ? uint8_t(state.backlight + backlightStep)
                                                         : backlightMax;
        break;
    case KeyDown:
        state.backlight = state.backlight > backlightMin ? uint8_t(state.backlight - backlightStep)
                                                         : backlightMin;
        break;
    default:
        break;
    }
    state.keyEvent = KeyNone;
}

void infoScreen()
{
    drawTitle("INFO", "");

    // Each line is formatted in full before it is drawn; 64 characters hold
    // the widest float "%.2f" can print (39 digits, sign and decimals).
    char line[64];
    drawMenuText(0, "MODEL: TQ-20", white);
    std::snprintf(line, sizeof line, "FIRMWARE: V%.2f", firmwareVersion * 0.01);
    drawMenuText(1, line, white);
    // The sensor details exist only when the sensor reports them.
    if (state.sensorInfo == 1) {
        drawMenuText(2, "ALT SENSOR: 1", white);
        std::snprintf(line, sizeof line, "TEMP: %.1f\xb0" "C", double(state.sensorTemp));
        drawMenuText(3, line, white);
        std::snprintf(line, sizeof line, "PRESS: %.2fmB", double(state.sensorPressure));
        drawMenuText(4, line, white);
    }
    drawSoftKeys(SoftKeysBack);

    if (state.keyEvent == KeyF1) {
        state.currentScreen = miscSetupScreen;
        enterScreen(RowInformation);
    }
    state.keyEvent = KeyNone;
}

void loadDefaultsScreen()
{
    drawTitle("MESSAGE", "");
    drawRleImage(5, 42, &iconQuestion);
    drawText(110, 35, "LOAD", 0, questionFont, AlignCentre, white);
    drawText(110, 58, "DEFAULT", 0, questionFont, AlignCentre, white);
    drawText(110, 81, "SETTINGS?", 0, questionFont, AlignCentre, white);
    drawYesNoKeys();

    switch (state.keyEvent) {
    case KeyF1: // NO
        state.currentScreen = miscSetupScreen;
        enterScreen(RowDefaults);
        break;
    case KeyF2: // YES: the calibration is not part of the settings and stays
        state.currentScreen = defaultsMessageScreen;
        state.returnScreen = miscSetupScreen;
        enterScreen(RowDefaults);
        loadDefaultSettings();
        break;
    default:
        break;
    }
    state.keyEvent = KeyNone;
}

void defaultsMessageScreen()
{
    drawTitle("MESSAGE", "");
    drawText(110, 55, "DONE", 0, doneFont, AlignCentre, white);
    drawRleImage(10, 45, &iconExclamation);

    if (state.keyEvent != KeyNone) state.currentScreen = state.returnScreen;
    state.keyEvent = KeyNone;
}
