// The screen state machine: key codes, delivery and every instrument screen.
//
// A screen routine draws its whole screen into the freshly cleared frame
// buffer, then handles at most one pending key and clears state.keyEvent.
// It changes screen only by storing another routine in state.currentScreen;
// the new screen is drawn from the next pass on.
#pragma once

#include <cstdint>

#include "instrument/state.h"

enum : uint8_t {
    KeyNone = 0,
    KeyF1 = 1,   // left soft key
    KeyF2 = 2,   // right soft key
    KeyPush = 3, // centre push button
    KeyUp = 4,   // rotary control one detent clockwise
    KeyDown = 5, // rotary control one detent anticlockwise
};

// The main menu's entries, which is also the row a setup menu returns to.
enum : uint8_t {
    MainMenuAltSetup = 0,
    MainMenuVsiSetup = 1,
    MainMenuMiscSetup = 2,
};

// MISC SETUP's rows, the row its sub-screens return to.
enum : uint8_t {
    MiscRowBacklight = 0,
    MiscRowSecuritySetup = 1,
    MiscRowInformation = 2,
    MiscRowDefaults = 3,
};

// Stores a key only into the empty slot; returns false when the key is
// dropped because another one is still pending.
bool deliverKey(uint8_t key);

// Leaves the menus for the main screen and resets the menu state.
void returnToMain();

// Prepares a menu to show with the given row selected; the caller stores the
// screen itself.
void enterScreen(uint8_t row);

// Main screen and altitude bug
void mainScreen();
void bugScreen();
// Main menu and the two setup menus
void mainMenuScreen();
void altSetupScreen();
void vsiSetupScreen();
// MISC SETUP and below
void miscSetupScreen();
void backlightScreen();
void infoScreen();
void loadDefaultsScreen();
void defaultsMessageScreen();
// Security lock
void unlockScreen();
void securitySetupScreen();
void enterCodeScreen();
void newCodeScreen();
void confirmCodeScreen();
void codeResultScreen();
// Encoder test
void testWarningScreen();
void testAltitudeScreen();

// The list menus, for the screens that draw them and for checks that need
// their rows.
struct ListMenu;
extern const ListMenu altSetupMenu;
extern const ListMenu vsiSetupMenu;
extern const ListMenu miscSetupMenu;
extern const ListMenu securitySetupMenu;

// Every screen of the graph with its routine name, for scripts and checks.
struct ScreenEntry {
    ScreenFn fn;
    const char* name;
};
inline constexpr int screenCount = 18;
extern const ScreenEntry screenTable[screenCount];

// The routine's name, or nullptr for something that is not a screen.
const char* screenName(ScreenFn fn);
