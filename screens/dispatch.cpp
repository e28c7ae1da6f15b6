/*
 * Hands keys to the instrument's state, resets the cursor and editing fields that screens share,
 * and finds the name of a screen function.
 */
#include "screens/screens.h"

#include "instrument/bound.h"

bool deliverKey(uint8_t key)
{
    requireInstrument("deliverKey");
    // Only one key can be pending: a second is refused with false and the first stays.
    if (state.keyEvent != KeyNone) return false;
    state.keyEvent = key;
    return true;
}

void returnToMain()
{
    state.currentScreen = mainScreen;
    state.editing = 0;
    state.cursor = 0;
    state.scrollTop = 0;
    state.stepSize = 1;
    // Saved on each return to the main screen; enterScreen saves nothing.
    saveSettings();
}

// Leaves currentScreen alone, so the caller must set it. The row becomes the starting cursor.
void enterScreen(uint8_t row)
{
    state.codeScratch = 0;
    state.editing = 0;
    state.cursor = row;
    state.scrollTop = 0;
    state.stepSize = 1;
}

const ScreenEntry screenTable[screenCount] = {
    {mainScreen, "mainScreen"},
    {bugScreen, "bugScreen"},
    {mainMenuScreen, "mainMenuScreen"},
    {altSetupScreen, "altSetupScreen"},
    {vsiSetupScreen, "vsiSetupScreen"},
    {miscSetupScreen, "miscSetupScreen"},
    {backlightScreen, "backlightScreen"},
    {infoScreen, "infoScreen"},
    {loadDefaultsScreen, "loadDefaultsScreen"},
    {defaultsMessageScreen, "defaultsMessageScreen"},
    {unlockScreen, "unlockScreen"},
    {securitySetupScreen, "securitySetupScreen"},
    {enterCodeScreen, "enterCodeScreen"},
    {newCodeScreen, "newCodeScreen"},
    {confirmCodeScreen, "confirmCodeScreen"},
    {codeResultScreen, "codeResultScreen"},
    {testWarningScreen, "testWarningScreen"},
    {testAltitudeScreen, "testAltitudeScreen"},
};

const char* screenName(ScreenFn fn)
{
    for (const ScreenEntry& e : screenTable)
        if (e.fn == fn) return e.name;
    // A function outside the table has no name, so callers must allow for null.
    return nullptr;
}
