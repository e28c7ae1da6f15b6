// The main menu and the two setup menus under it, ALTITUDE SETUP and VSI SETUP.
#include <cstdio>
#include <iterator>

#include "faces/furniture.h"
#include "screens/list_menu.h"
#include "screens/screens.h"
#include "text/rle.h"
#include "text/text.h"

namespace {

constexpr FontId entryFont = Font10;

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

// In the order of MainMenuAltSetup, MainMenuVsiSetup, MainMenuMiscSetup.
const MainMenuEntry mainMenuEntries[] = {
    {"ALT", "SETUP", &iconAltitude, altSetupScreen},
    {"VSI", "SETUP", &iconVsi, vsiSetupScreen},
    {"MISC", "SETUP", &iconMisc, miscSetupScreen},
};
constexpr uint8_t mainMenuCount = std::size(mainMenuEntries);

// The ALTITUDE SETUP rows whose number the screen itself needs.
constexpr uint8_t rowCal = 4;

bool serialOn() { return state.serialOut != 0; }

// The STYLE row only offers CLASSIC and TAPE: a step that lands on DIAL
// continues in the direction it came from.
void stepStyle(bool up)
{
    const auto style = DisplayStyle(wrapCursor(state.displayStyle, displayStyleCount, up));
    state.displayStyle = style != StyleDial ? style : up ? StyleTape : StyleClassic;
}

// "%+d %dft": signed offset, a blank, then the encoder altitude, always in feet.
const char* calText(char* text, size_t size)
{
    std::snprintf(text, size, "%+d %dft", int(state.altCal), int(state.encoderAltitude));
    return text;
}

// The offset moves by the step (1, 10 or 100); a step that would leave
// -altCalLimit..altCalLimit is refused, not clamped.
void stepCal(bool up)
{
    const int step = state.stepSize; // unsigned 16-bit, widened before the signed sum
    const int moved = up ? state.altCal + step : state.altCal - step;
    if (moved >= -altCalLimit && moved <= altCalLimit) state.altCal = int16_t(moved);
}

const char* resolutionText(char*, size_t) { return resolutionName(); }

void openEncoderTest() { state.currentScreen = testWarningScreen; }

const char* vsiScaleText(char*, size_t) { return vsiScaleName(); }

// "%d%%": the percentage followed by a percent sign.
const char* vsiCalText(char* text, size_t size)
{
    std::snprintf(text, size, "%d%%", int(state.vsiCal));
    return text;
}

void stepVsiCal(bool up)
{
    if (up && state.vsiCal < vsiCalMax) ++state.vsiCal;
    if (!up && state.vsiCal > vsiCalMin) --state.vsiCal;
}

using S = InstrumentState;

// PROT and TEST ALT ENCODER exist only while the serial output is on.
constexpr MenuRow altSetupRows[] = {
    {"STYLE: ", optionText<&S::displayStyle, styleName>, stepStyle},
    optionRow<&S::altitudeUnit, altitudeUnitCount, altitudeUnitName>("ALTITUDE UNIT: "),
    optionRow<&S::pressureUnit, pressureUnitCount, pressureUnitName>("PRESSURE UNIT:"),
    {"RESOLUTION: ", resolutionText, stepOption<&S::resolution, resolutionCount>},
    {"CAL: ", calText, stepCal},
    optionRow<&S::serialOut, offOnCount, offOnName>("SERIAL OUT: "),
    optionRow<&S::protocol, protocolCount, protocolName>("PROT: ", serialOn),
    actionRow("TEST ALT ENCODER", openEncoderTest, serialOn),
};

constexpr MenuRow vsiSetupRows[] = {
    optionRow<&S::vsiDisplay, offOnCount, offOnName>("VSI DISPLAY: "),
    optionRow<&S::vsiUnit, vsiUnitCount, vsiUnitName>("VSI UNIT: "),
    {"SCALE: ", vsiScaleText, stepOption<&S::vsiScale, vsiScaleCount>},
    {"VSI CAL: ", vsiCalText, stepVsiCal},
};

} // namespace

const ListMenu altSetupMenu = listMenu("ALTITUDE", "SETUP", altSetupRows);
const ListMenu vsiSetupMenu = listMenu("VSI", "SETUP", vsiSetupRows);

void mainMenuScreen()
{
    drawTitle("MAIN MENU", "");
    drawScrollIndicator(state.cursor, mainMenuCount);
    const MainMenuEntry& entry = mainMenuEntries[state.cursor < mainMenuCount ? state.cursor : 0];
    drawText(entryTextX, entryFirstLine, entry.firstLine, 0, entryFont, AlignCentre, colours::white);
    drawText(entryTextX, entrySecondLine, entry.secondLine, 0, entryFont, AlignCentre, colours::white);
    drawRleImage(iconX, iconY, entry.icon);
    drawSoftKeys(SoftKeysExit);

    switch (state.keyEvent) {
    case KeyF1:
        returnToMain();
        break;
    case KeyPush:
        if (state.cursor < mainMenuCount) state.currentScreen = mainMenuEntries[state.cursor].opens;
        // Every setup menu opens on its first row, not editing, step 1.
        state.stepSize = 1;
        state.cursor = 0;
        state.scrollTop = 0;
        state.editing = 0;
        break;
    case KeyUp:
    case KeyDown:
        state.cursor = wrapCursor(state.cursor, mainMenuCount, state.keyEvent == KeyUp);
        break;
    default:
        break;
    }
    state.keyEvent = KeyNone;
}

void altSetupScreen()
{
    drawListMenu(altSetupMenu);
    drawStepLabel(rowCal);
    drawSoftKeys(SoftKeysBack);

    switch (state.keyEvent) {
    case KeyF1:
        saveSetup();
        state.currentScreen = mainMenuScreen;
        enterScreen(MainMenuAltSetup);
        break;
    case KeyF2:
        // Works on every row; only the CAL row uses the step.
        state.stepSize = state.stepSize < 10 ? uint16_t(state.stepSize * 10) : uint16_t(1);
        break;
    default:
        break;
    }
    handleListMenuKey(altSetupMenu);
}

void vsiSetupScreen()
{
    drawListMenu(vsiSetupMenu);
    drawSoftKeys(SoftKeysBack);

    if (state.keyEvent == KeyF1) {
        saveSetup();
        state.currentScreen = mainMenuScreen;
        enterScreen(MainMenuVsiSetup);
    }
    handleListMenuKey(vsiSetupMenu);
}
