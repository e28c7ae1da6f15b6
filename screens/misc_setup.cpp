// MISC SETUP and the screens below it: BACKLIGHT, INFO and loading the
// default settings with its confirmation. SECURITY SETUP lives with the lock.
#include <cstdio>

#include "faces/furniture.h"
#include "screens/list_menu.h"
#include "screens/screens.h"
#include "text/rle.h"
#include "text/text.h"

namespace {

constexpr FontId smallFont = Font8;
constexpr FontId questionFont = Font9;
constexpr FontId doneFont = Font16;

// BACKLIGHT keeps the cursor on its row; the others open on their first row.
void openBacklight() { state.currentScreen = backlightScreen; }

void openSecuritySetup()
{
    state.currentScreen = securitySetupScreen;
    enterScreen(0);
}

void openInformation()
{
    state.currentScreen = infoScreen;
    enterScreen(0);
}

void openDefaults()
{
    state.currentScreen = loadDefaultsScreen;
    enterScreen(0);
}

// In the order of MiscRowBacklight .. MiscRowDefaults.
constexpr MenuRow miscSetupRows[] = {
    actionRow("BACKLIGHT", openBacklight),
    actionRow("SECURITY SETUP", openSecuritySetup),
    actionRow("INFORMATION", openInformation),
    actionRow("DEFAULT SETTINGS", openDefaults),
};

// Backlight bar: the frame spans columns 10..150 on rows 83..95 and the red
// fill ends at column 10 + 1.4 x level, 23 at level 10 and 149 at level 100.
constexpr int16_t barLeft = 10;
constexpr int16_t barRight = 150;
constexpr int16_t barTop = 83;
constexpr int16_t barBottom = 95;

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
    drawText(80, y, text, 0, smallFont, AlignCentre, colours::white);
}

} // namespace

const ListMenu miscSetupMenu = listMenu("MISC", "SETUP", miscSetupRows);

void miscSetupScreen()
{
    drawListMenu(miscSetupMenu);
    drawSoftKeys(SoftKeysBack);

    if (state.keyEvent == KeyF1) {
        state.currentScreen = mainMenuScreen;
        enterScreen(MainMenuMiscSetup);
    }
    handleListMenuKey(miscSetupMenu);
}

void backlightScreen()
{
    drawTitle("BACKLIGHT", "");
    prompt(30, "USE THE ROTARY");
    prompt(45, "CONTROL TO ADJUST");
    prompt(60, "THE BACKLIGHT");
    fillRect(barLeft, barTop, backlightBarEnd(state.backlight), barBottom, colours::red);
    drawRect(barLeft, barTop, barRight, barBottom, colours::white);
    drawSoftKeys(SoftKeysBack);

    switch (state.keyEvent) {
    case KeyF1:
    case KeyPush:
        state.currentScreen = miscSetupScreen;
        enterScreen(MiscRowBacklight);
        break;
    case KeyUp:
    case KeyDown:
        stepNumber<settingIndex("backlight")>(state.keyEvent == KeyUp);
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
    drawMenuText(0, "MODEL: TQ-20", colours::white);
    std::snprintf(line, sizeof line, "FIRMWARE: V%.2f", firmwareVersion * 0.01);
    drawMenuText(1, line, colours::white);
    // The sensor details exist only when the sensor reports them.
    if (state.sensorInfo == 1) {
        drawMenuText(2, "ALT SENSOR: 1", colours::white);
        std::snprintf(line, sizeof line, "TEMP: %.1f\xb0" "C", double(state.sensorTemp));
        drawMenuText(3, line, colours::white);
        std::snprintf(line, sizeof line, "PRESS: %.2fmB", double(state.sensorPressure));
        drawMenuText(4, line, colours::white);
    }
    drawSoftKeys(SoftKeysBack);

    if (state.keyEvent == KeyF1) {
        state.currentScreen = miscSetupScreen;
        enterScreen(MiscRowInformation);
    }
    state.keyEvent = KeyNone;
}

void loadDefaultsScreen()
{
    drawTitle("MESSAGE", "");
    drawRleImage(5, 42, &iconQuestion);
    drawText(110, 35, "LOAD", 0, questionFont, AlignCentre, colours::white);
    drawText(110, 58, "DEFAULT", 0, questionFont, AlignCentre, colours::white);
    drawText(110, 81, "SETTINGS?", 0, questionFont, AlignCentre, colours::white);
    drawYesNoKeys();

    switch (state.keyEvent) {
    case KeyF1: // NO
        state.currentScreen = miscSetupScreen;
        enterScreen(MiscRowDefaults);
        break;
    case KeyF2: // YES: the calibration is not part of the settings and stays
        state.currentScreen = defaultsMessageScreen;
        state.returnScreen = miscSetupScreen;
        enterScreen(MiscRowDefaults);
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
    drawText(110, 55, "DONE", 0, doneFont, AlignCentre, colours::white);
    drawRleImage(10, 45, &iconExclamation);

    if (state.keyEvent != KeyNone) state.currentScreen = state.returnScreen;
    state.keyEvent = KeyNone;
}
