// The security lock: unlocking the menus, SECURITY SETUP, changing the code
// and the result message.
//
// The stored code and the master code are compared, never drawn: the entry
// screens show only the digits the user is turning.
#include <cstdio>

#include "faces/furniture.h"
#include "screens/list_menu.h"
#include "screens/screens.h"
#include "text/rle.h"
#include "text/text.h"

namespace {

constexpr FontId smallFont = Font8;
constexpr FontId digitFont = Font20;
constexpr FontId messageFont = Font10;

// Four digits, thousands first, centred 20 columns apart from column 50.
constexpr uint8_t digitCount = 4;
constexpr uint8_t lastDigit = digitCount - 1;
constexpr int16_t firstDigitX = 50;
constexpr int16_t digitPitch = 20;
constexpr int16_t digitRow = 65;

enum : uint8_t {
    RowLock = 0,
    RowChangeCode = 1,
};

// codeScratch after a code change: the outcome shown by the result screen.
constexpr uint16_t outcomeError = 0;
constexpr uint16_t outcomeChanged = 1;

void drawCodeEntry(const char* firstPrompt, const char* secondPrompt, uint8_t softKeys)
{
    drawTitle("SECURITY", "CODE");
    drawText(80, 30, firstPrompt, 0, smallFont, AlignCentre, colours::white);
    drawText(80, 45, secondPrompt, 0, smallFont, AlignCentre, colours::white);
    for (uint8_t i = 0; i < digitCount; ++i) {
        char digit[4];
        std::snprintf(digit, sizeof digit, "%d", int(state.codeDigits[i]));
        drawText(int16_t(firstDigitX + digitPitch * i), digitRow, digit, 0, digitFont, AlignCentre,
                 state.cursor == i ? colours::red : colours::white);
    }
    drawSoftKeys(softKeys);
}

uint16_t enteredCode()
{
    const uint8_t* d = state.codeDigits;
    return uint16_t(d[0] * 1000 + d[1] * 100 + d[2] * 10 + d[3]);
}

bool codeAccepted(uint16_t code) { return code == state.securityCode || code == masterCode; }

void clearCodeEntry()
{
    for (uint8_t& d : state.codeDigits) d = 0;
    state.cursor = 0;
}

void showResult(uint16_t outcome, ScreenFn back)
{
    state.codeScratch = outcome;
    state.currentScreen = codeResultScreen;
    state.returnScreen = back;
}

// The keys every digit entry screen shares. Returns true when the push button
// was pressed on the last digit: the caller then acts on the entered code.
// F1 is the caller's too, since its target differs. A cursor past the last
// digit (never set by these screens) selects no digit to turn.
bool handleDigitKeys()
{
    switch (state.keyEvent) {
    case KeyUp:
        if (state.cursor < digitCount) {
            uint8_t& d = state.codeDigits[state.cursor];
            d = d < 9 ? uint8_t(d + 1) : 0;
        }
        break;
    case KeyDown:
        if (state.cursor < digitCount) {
            uint8_t& d = state.codeDigits[state.cursor];
            d = d > 0 ? uint8_t(d - 1) : 9;
        }
        break;
    case KeyPush:
        if (state.cursor < lastDigit) {
            ++state.cursor;
            break;
        }
        return true;
    default:
        break;
    }
    return false;
}

// F1 on the three code-change screens: back to SECURITY SETUP on CHANGE CODE,
// nothing changed.
void backToSecuritySetup()
{
    state.currentScreen = securitySetupScreen;
    enterScreen(RowChangeCode);
}

bool lockOn() { return state.securityOn == 1; }

void openChangeCode()
{
    clearCodeEntry();
    state.currentScreen = enterCodeScreen;
}

// Switching the lock needs no code: this menu is only reachable through the
// lock. CHANGE CODE exists only while the lock is on; with the lock off there
// is one row and nowhere to move.
constexpr MenuRow securitySetupRows[] = {
    optionRow<settingIndex("securityOn")>("SECURITY: "),
    actionRow("CHANGE CODE", openChangeCode, lockOn),
};

} // namespace

void unlockScreen()
{
    drawCodeEntry("ENTER SECURITY", "CODE", SoftKeysExit);

    if (state.keyEvent == KeyF1) {
        state.currentScreen = mainScreen;
    } else if (handleDigitKeys()) {
        if (codeAccepted(enteredCode())) {
            clearCodeEntry();
            state.currentScreen = mainMenuScreen;
        } else {
            // The digits stay as entered; the next unlock clears them.
            showResult(outcomeError, mainScreen);
        }
    }
    state.keyEvent = KeyNone;
}

const ListMenu securitySetupMenu =
    listMenu("SECURITY", "SETUP", securitySetupRows, /*scrollIndicator=*/false);

void securitySetupScreen()
{
    drawListMenu(securitySetupMenu);
    drawSoftKeys(SoftKeysBack);

    if (state.keyEvent == KeyF1) {
        state.currentScreen = miscSetupScreen;
        enterScreen(MiscRowSecuritySetup);
    }
    handleListMenuKey(securitySetupMenu);
}

void enterCodeScreen()
{
    drawCodeEntry("ENTER SECURITY", "CODE", SoftKeysBack);

    if (state.keyEvent == KeyF1) {
        backToSecuritySetup();
    } else if (handleDigitKeys()) {
        if (codeAccepted(enteredCode())) {
            clearCodeEntry();
            state.currentScreen = newCodeScreen;
        } else {
            state.cursor = RowChangeCode;
            showResult(outcomeError, securitySetupScreen);
        }
    }
    state.keyEvent = KeyNone;
}

void newCodeScreen()
{
    drawCodeEntry("ENTER NEW", "CODE", SoftKeysBack);

    if (state.keyEvent == KeyF1) {
        backToSecuritySetup();
    } else if (handleDigitKeys()) {
        state.codeScratch = enteredCode(); // any code 0..9999 is taken
        clearCodeEntry();
        state.currentScreen = confirmCodeScreen;
    }
    state.keyEvent = KeyNone;
}

void confirmCodeScreen()
{
    drawCodeEntry("CONFIRM NEW", "CODE", SoftKeysBack);

    if (state.keyEvent == KeyF1) {
        backToSecuritySetup();
    } else if (handleDigitKeys()) {
        // Only the new code itself confirms it; the master code does not.
        uint16_t outcome = outcomeError;
        if (enteredCode() == state.codeScratch) {
            state.securityCode = state.codeScratch;
            outcome = outcomeChanged;
        }
        state.cursor = RowChangeCode;
        showResult(outcome, securitySetupScreen);
    }
    state.keyEvent = KeyNone;
}

void codeResultScreen()
{
    drawTitle("MESSAGE", "");
    drawRleImage(5, 42, &iconExclamation);
    drawText(110, 45, "CODE", 0, messageFont, AlignCentre, colours::white);
    drawText(110, 65, state.codeScratch == outcomeChanged ? "CHANGED" : "ERROR", 0, messageFont,
             AlignCentre, colours::white);
    drawSoftKeys(SoftKeysBack);

    if (state.keyEvent != KeyNone) state.currentScreen = state.returnScreen;
    state.keyEvent = KeyNone;
}
