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

void openEncoderTest() { state.currentScreen = testWarningScreen; }

// "%d%%": the percentage followed by a percent sign.
const char* vsiCalText(char* text, size_t size)
{
    std::snprintf(text, size, "%d%%", int(state.vsiCal));
    return text;
}

// PROT and TEST ALT ENCODER exist only while the serial output is on. CAL
// moves by the step F2 chooses (1, 10 or 100).
constexpr MenuRow altSetupRows[] = {
    {"STYLE: ", optionText<settingIndex("displayStyle")>, stepStyle},
    optionRow<settingIndex("altitudeUnit")>("ALTITUDE UNIT: "),
    optionRow<settingIndex("pressureUnit")>("PRESSURE UNIT:"),
    optionRow<settingIndex("resolution")>("RESOLUTION: "),
    numberRow<settingIndex("altCal"), StepSize::timesStepSize>("CAL: ", calText),
    optionRow<settingIndex("serialOut")>("SERIAL OUT: "),
    optionRow<settingIndex("protocol")>("PROT: ", serialOn),
    actionRow("TEST ALT ENCODER", openEncoderTest, serialOn),
};

constexpr MenuRow vsiSetupRows[] = {
    optionRow<settingIndex("vsiDisplay")>("VSI DISPLAY: "),
    optionRow<settingIndex("vsiUnit")>("VSI UNIT: "),
    optionRow<settingIndex("vsiScale")>("SCALE: "),
    numberRow<settingIndex("vsiCal")>("VSI CAL: ", vsiCalText),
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
