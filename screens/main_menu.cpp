// The main menu and the two setup menus under it, ALTITUDE SETUP and VSI SETUP.
#include <cstdio>

#include "faces/furniture.h"
#include "screens/screens.h"
#include "text/rle.h"
#include "text/text.h"

namespace {

constexpr ColourIndex red = 9;
constexpr ColourIndex white = 15;
constexpr uint8_t entryFont = 10;

// The main menu shows one entry at a time: two lines of text right of its
// icon, centred on the free width between icon and scroll track.
constexpr int16_t entryTextX = 108;
constexpr int16_t entryFirstLine = 50;
constexpr int16_t entrySecondLine = 68;
constexpr int16_t iconX = 10;
constexpr int16_t iconY = 45;

struct MainMenuEntry {
    const char* firstLine;
    const char* secondLine;
    const RleImage* icon;
    ScreenFn opens;
};

const MainMenuEntry mainMenuEntries[] = {
    {"ALT", "SETUP", &iconAltitude, altSetupScreen},
    {"VSI", "SETUP", &iconVsi, vsiSetupScreen},
    {"MISC", "SETUP", &iconMisc, miscSetupScreen},
};
constexpr uint8_t mainMenuLast = 2;

// ALTITUDE SETUP rows. PROT and TEST ALT ENCODER exist only while the serial
// output is on, so the list is 6 or 8 rows long.
enum : uint8_t {
    RowStyle = 0,
    RowAltitudeUnit = 1,
    RowPressureUnit = 2,
    RowResolution = 3,
    RowCal = 4,
    RowSerialOut = 5,
    RowProtocol = 6,
    RowTestEncoder = 7,
};
constexpr uint8_t altRowsSerialOff = 6;
constexpr uint8_t altRowsSerialOn = 8;

// The calibration offset must stay within -125..+125 ft; a step that would
// leave that range is refused, not clamped.
constexpr int altCalAbove = 126;
constexpr int altCalBelow = -126;

constexpr uint8_t styleClassic = 0;
constexpr uint8_t styleDial = 1;
constexpr uint8_t styleTape = 2;

// VSI SETUP rows.
enum : uint8_t {
    RowVsiDisplay = 0,
    RowVsiUnit = 1,
    RowVsiScale = 2,
    RowVsiCal = 3,
};
constexpr uint8_t vsiRows = 4;
constexpr uint8_t vsiCalMax = 150;
constexpr uint8_t vsiCalMin = 50;

// The list menus keep the selected row visible: once it is past the fifth
// row it becomes the bottom visible row.
void scrollToCursor()
{
    state.scrollTop = state.cursor < 5 ? 0 : uint8_t(state.cursor - 4);
}

int8_t visibleRow(uint8_t row) { return int8_t(row - state.scrollTop); }

uint8_t nextWrapped(uint8_t value, uint8_t last) { return value < last ? uint8_t(value + 1) : 0; }
uint8_t previousWrapped(uint8_t value, uint8_t last) { return value > 0 ? uint8_t(value - 1) : last; }
uint8_t flipped(uint8_t value) { return value == 0 ? 1 : 0; }

// The STYLE row only offers CLASSIC and TAPE: a step that lands on DIAL
// continues in the direction it came from.
uint8_t nextStyle(uint8_t style)
{
    const uint8_t s = nextWrapped(style, styleTape);
    return s == styleDial ? styleTape : s;
}

uint8_t previousStyle(uint8_t style)
{
    const uint8_t s = previousWrapped(style, styleTape);
    return s == styleDial ? styleClassic : s;
}

void adjustAltSetting(uint8_t key)
{
    const bool up = key == KeyUp;
    switch (state.cursor) {
    case RowStyle:
        state.displayStyle = up ? nextStyle(state.displayStyle) : previousStyle(state.displayStyle);
        break;
    case RowAltitudeUnit:
        state.altitudeUnit = flipped(state.altitudeUnit);
        break;
    case RowPressureUnit:
        state.pressureUnit = flipped(state.pressureUnit);
        break;
    case RowResolution:
        state.resolution = up ? nextWrapped(state.resolution, 3) : previousWrapped(state.resolution, 3);
        break;
    case RowCal: {
        const int step = state.stepSize; // unsigned 16-bit, widened before the signed sum
        const int moved = up ? state.altCal + step : state.altCal - step;
        if (up ? moved < altCalAbove : moved > altCalBelow) state.altCal = int16_t(moved);
        break;
    }
    case RowSerialOut:
        state.serialOut = up ? nextWrapped(state.serialOut, 1) : previousWrapped(state.serialOut, 1);
        break;
    case RowProtocol:
        state.protocol = up ? nextWrapped(state.protocol, 5) : previousWrapped(state.protocol, 5);
        break;
    default: // TEST ALT ENCODER has no value
        break;
    }
}

void adjustVsiSetting(uint8_t key)
{
    const bool up = key == KeyUp;
    switch (state.cursor) {
    case RowVsiDisplay:
        state.vsiDisplay = flipped(state.vsiDisplay);
        break;
    case RowVsiUnit:
        state.vsiUnit = flipped(state.vsiUnit);
        break;
    case RowVsiScale:
        state.vsiScale = up ? nextWrapped(state.vsiScale, 2) : previousWrapped(state.vsiScale, 2);
        break;
    case RowVsiCal:
        if (up && state.vsiCal < vsiCalMax) ++state.vsiCal;
        if (!up && state.vsiCal > vsiCalMin) --state.vsiCal;
        break;
    default:
        break;
    }
}

} // namespace

void mainMenuScreen()
{
    drawTitle("MAIN MENU", "");
    drawScrollIndicator(state.cursor, mainMenuLast + 1);
    const MainMenuEntry& entry = mainMenuEntries[state.cursor <= mainMenuLast ? state.cursor : 0];
    drawText(entryTextX, entryFirstLine, entry.firstLine, 0, entryFont, AlignCentre, white);
    drawText(entryTextX, entrySecondLine, entry.secondLine, 0, entryFont, AlignCentre, white);
    drawRleImage(iconX, iconY, entry.icon);
    drawSoftKeys(SoftKeysExit);

    switch (state.keyEvent) {
    case KeyF1:
        returnToMain();
        break;
    case KeyPush:
        if (state.cursor <= mainMenuLast) state.currentScreen = mainMenuEntries[state.cursor].opens;
        // Every setup menu opens on its first row, not editing, step 1.
        state.stepSize = 1;
        state.cursor = 0;
        state.scrollTop = 0;
        state.editing = 0;
        break;
    case KeyUp:
        state.cursor = nextWrapped(state.cursor, mainMenuLast);
        break;
    case KeyDown:
        state.cursor = previousWrapped(state.cursor, mainMenuLast);
        break;
    default:
        break;
    }
    state.keyEvent = KeyNone;
}

void altSetupScreen()
{
    const bool serial = state.serialOut != 0;
    const uint8_t last = uint8_t((serial ? altRowsSerialOn : altRowsSerialOff) - 1);

    scrollToCursor();
    drawTitle("ALTITUDE", "SETUP");
    drawScrollIndicator(state.cursor, uint16_t(last + 1));

    // "%+d %dft": signed offset, a blank, then the encoder altitude, always in
    // feet. 32 characters hold the widest int16 and int32 with room to spare.
    char cal[32];
    std::snprintf(cal, sizeof cal, "%+d %dft", int(state.altCal), int(state.encoderAltitude));

    drawMenuRow(visibleRow(RowStyle), "STYLE: ", styleName(state.displayStyle));
    drawMenuRow(visibleRow(RowAltitudeUnit), "ALTITUDE UNIT: ", altitudeUnitName(state.altitudeUnit));
    drawMenuRow(visibleRow(RowPressureUnit), "PRESSURE UNIT:", pressureUnitName(state.pressureUnit));
    drawMenuRow(visibleRow(RowResolution), "RESOLUTION: ", resolutionName());
    drawMenuRow(visibleRow(RowCal), "CAL: ", cal);
    drawStepLabel(RowCal);
    drawMenuRow(visibleRow(RowSerialOut), "SERIAL OUT: ", offOnName(state.serialOut));
    if (serial) {
        drawMenuRow(visibleRow(RowProtocol), "PROT: ", protocolName(state.protocol));
        drawMenuText(visibleRow(RowTestEncoder), "TEST ALT ENCODER",
                     state.cursor == RowTestEncoder ? red : white);
    }
    drawSoftKeys(SoftKeysBack);

    switch (state.keyEvent) {
    case KeyF1:
        saveSetup();
        state.currentScreen = mainMenuScreen;
        enterScreen(0);
        break;
    case KeyF2:
        // Works on every row; only the CAL row uses the step.
        state.stepSize = state.stepSize < 10 ? uint16_t(state.stepSize * 10) : uint16_t(1);
        break;
    case KeyPush:
        if (state.cursor == RowTestEncoder)
            state.currentScreen = testWarningScreen;
        else
            state.editing = flipped(state.editing);
        break;
    case KeyUp:
    case KeyDown:
        if (state.editing == 1)
            adjustAltSetting(state.keyEvent);
        else
            state.cursor = state.keyEvent == KeyUp ? nextWrapped(state.cursor, last)
                                                   : previousWrapped(state.cursor, last);
        break;
    default:
        break;
    }
    state.keyEvent = KeyNone;
}

void vsiSetupScreen()
{
    const uint8_t last = vsiRows - 1;

    scrollToCursor();
    drawTitle("VSI", "SETUP");

    // "%d%%": the percentage followed by a percent sign.
    char cal[8];
    std::snprintf(cal, sizeof cal, "%d%%", int(state.vsiCal));

    drawMenuRow(visibleRow(RowVsiDisplay), "VSI DISPLAY: ", offOnName(state.vsiDisplay));
    drawMenuRow(visibleRow(RowVsiUnit), "VSI UNIT: ", vsiUnitName(state.vsiUnit));
    drawMenuRow(visibleRow(RowVsiScale), "SCALE: ", vsiScaleName());
    drawMenuRow(visibleRow(RowVsiCal), "VSI CAL: ", cal);
    drawScrollIndicator(state.cursor, vsiRows);
    drawSoftKeys(SoftKeysBack);

    switch (state.keyEvent) {
    case KeyF1:
        saveSetup();
        state.currentScreen = mainMenuScreen;
        enterScreen(1);
        break;
    case KeyPush:
        state.editing = flipped(state.editing);
        break;
    case KeyUp:
    case KeyDown:
        if (state.editing == 1)
            adjustVsiSetting(state.keyEvent);
        else
            state.cursor = state.keyEvent == KeyUp ? nextWrapped(state.cursor, last)
                                                   : previousWrapped(state.cursor, last);
        break;
    default:
        break;
    }
    state.keyEvent = KeyNone;
}
