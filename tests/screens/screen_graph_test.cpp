// The screen graph driven from power-on with real key presses: every
// transition of the graph, every key that must do nothing, and every screen
// reached.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "runner/script.h"
#include "screens/menu_paths.h"

namespace {

using namespace menus;

// Stands for a cursor that is not checked. The cursors expected in the table count from 0, so -1
// cannot be mistaken for one of them.
constexpr int anyCursor = -1;

// One row of the table: walk path, check that the instrument is on from, press key, check that it
// is on to. Rows are filled in by position and the last two fields have defaults, so a row that
// gives returnTo must also give a cursor, if only anyCursor, as the wrong code at unlock does.
struct Transition {
    std::string what;
    std::string path; // from power-on to the screen the key is pressed on
    ScreenFn from;
    char key;
    ScreenFn to;
    int cursor = anyCursor;        // cursor after the key, when it matters
    ScreenFn returnTo = nullptr;   // returnScreen after the key, for message screens
};

// The characters that keyOf turns into a real key; any other would give KeyNone and fail inside
// keys().
const char allKeys[] = {'1', '2', 'P', 'U', 'D'};

// The presses of a code except the last push, which is the key under test.
std::string codeBeforeLastPush(int code)
{
    // codeKeys ends every digit with a push, so the last character is always P. For 4321 it gives
    // UUUUPUUUPUUPUP, and without the final P the last digit is dialled but not yet entered.
    std::string k = codeKeys(code);
    k.pop_back();
    return k;
}

// Builds the table that both graph tests below read, so a new row is walked by the first and
// counted by the second. It is a function because many paths depend on the codes given to the
// build.
std::vector<Transition> transitions()
{
    // These four walks include the last push of the code, so they end on the result message. The
    // rows that test the push itself use codeBeforeLastPush and stop one key earlier.
    const std::string unlockWrong = toUnlock + " " + codeKeys(wrongCode());
    const std::string enterWrong = toEnterCode + " " + codeKeys(wrongCode());
    const std::string changed = toConfirmCode(4321) + " " + codeKeys(4321);
    // 4322 differs from 4321 in the last digit only, so a comparison that skipped that digit would
    // wrongly accept it.
    const std::string notChanged = toConfirmCode(4321) + " " + codeKeys(4322);

    // Each path has to stop on the from screen, one key short of the transition. A path that
    // already contained the key would fail the check made before the press.
    std::vector<Transition> t = {
        // The main screen and the altitude bug (TAPE face after power-on).
        {"main: push opens the main menu", "", mainScreen, 'P', mainMenuScreen, 0},
        {"main: F2 on TAPE opens the bug screen", "", mainScreen, '2', bugScreen},
        {"main: push with the lock on asks for the code", toLockedMain, mainScreen, 'P', unlockScreen, 0},
        {"bug: push returns to the main screen", "2", bugScreen, 'P', mainScreen},

        // Unlock.
        {"unlock: F1 exits", toUnlock, unlockScreen, '1', mainScreen},
        {"unlock: factory code", toUnlock + " " + codeBeforeLastPush(testFactoryCode()), unlockScreen, 'P',
         mainMenuScreen, 0},
        {"unlock: master code", toUnlock + " " + codeBeforeLastPush(testMasterCode()), unlockScreen, 'P',
         mainMenuScreen, 0},
        {"unlock: wrong code", toUnlock + " " + codeBeforeLastPush(wrongCode()), unlockScreen, 'P',
         codeResultScreen, anyCursor, mainScreen},

        // Main menu.
        {"main menu: F1 leaves the menus", toMainMenu, mainMenuScreen, '1', mainScreen, 0},
        {"main menu: ALT SETUP", toMainMenu, mainMenuScreen, 'P', altSetupScreen, 0},
        {"main menu: VSI SETUP", toMainMenu + " U", mainMenuScreen, 'P', vsiSetupScreen, 0},
        {"main menu: MISC SETUP", toMainMenu + " UU", mainMenuScreen, 'P', miscSetupScreen, 0},

        // ALTITUDE SETUP and the encoder test below it.
        {"alt setup: F1 back on ALT", toAltSetup + " UUU", altSetupScreen, '1', mainMenuScreen, 0},
        {"alt setup: push on TEST ALT ENCODER", toAltSetupSerialOn + " UU", altSetupScreen, 'P',
         testWarningScreen, 7},
        {"warning: F1 back on the test row", toTestWarning, testWarningScreen, '1', altSetupScreen, 7},
        {"warning: push starts the test", toTestWarning, testWarningScreen, 'P', testAltitudeScreen, 7},
        {"test altitude: F1 back on the test row", toTestAltitude + " UUU", testAltitudeScreen, '1',
         altSetupScreen, 7},

        // VSI SETUP.
        {"vsi setup: F1 back on VSI", toVsiSetup + " UU", vsiSetupScreen, '1', mainMenuScreen, 1},

        // MISC SETUP and its four entries.
        {"misc: F1 back on MISC", toMiscSetup + " U", miscSetupScreen, '1', mainMenuScreen, 2},
        {"misc: BACKLIGHT", toMiscSetup, miscSetupScreen, 'P', backlightScreen, 0},
        {"misc: SECURITY SETUP", toMiscSetup + " U", miscSetupScreen, 'P', securitySetupScreen, 0},
        {"misc: INFORMATION", toMiscSetup + " UU", miscSetupScreen, 'P', infoScreen, 0},
        {"misc: DEFAULT SETTINGS", toMiscSetup + " UUU", miscSetupScreen, 'P', loadDefaultsScreen, 0},
        {"backlight: F1", toBacklight, backlightScreen, '1', miscSetupScreen, 0},
        {"backlight: push", toBacklight + " DD", backlightScreen, 'P', miscSetupScreen, 0},
        {"info: F1", toInfo, infoScreen, '1', miscSetupScreen, 2},
        {"defaults: NO", toLoadDefaults, loadDefaultsScreen, '1', miscSetupScreen, 3},
        {"defaults: YES", toLoadDefaults, loadDefaultsScreen, '2', defaultsMessageScreen, 3,
         miscSetupScreen},

        // SECURITY SETUP and the code change.
        {"security setup: F1 back on SECURITY SETUP", toSecuritySetup, securitySetupScreen, '1',
         miscSetupScreen, 1},
        {"security setup: F1 with the lock on", toLockOn + " U", securitySetupScreen, '1',
         miscSetupScreen, 1},
        {"security setup: CHANGE CODE", toLockOn + " U", securitySetupScreen, 'P', enterCodeScreen, 0},
        {"enter code: F1", toEnterCode + " UUP", enterCodeScreen, '1', securitySetupScreen, 1},
        {"enter code: factory code", toEnterCode + " " + codeBeforeLastPush(testFactoryCode()),
         enterCodeScreen, 'P', newCodeScreen, 0},
        {"enter code: master code", toEnterCode + " " + codeBeforeLastPush(testMasterCode()),
         enterCodeScreen, 'P', newCodeScreen, 0},
        {"enter code: wrong code", toEnterCode + " " + codeBeforeLastPush(wrongCode()), enterCodeScreen,
         'P', codeResultScreen, 1, securitySetupScreen},
        {"new code: F1", toNewCode() + " DP", newCodeScreen, '1', securitySetupScreen, 1},
        {"new code: last digit", toNewCode() + " " + codeBeforeLastPush(4321), newCodeScreen, 'P',
         confirmCodeScreen, 0},
        {"confirm: F1", toConfirmCode(4321) + " U", confirmCodeScreen, '1', securitySetupScreen, 1},
        {"confirm: same code", toConfirmCode(4321) + " " + codeBeforeLastPush(4321), confirmCodeScreen,
         'P', codeResultScreen, 1, securitySetupScreen},
        {"confirm: different code", toConfirmCode(4321) + " " + codeBeforeLastPush(4322),
         confirmCodeScreen, 'P', codeResultScreen, 1, securitySetupScreen},
    };

    // Message screens leave on any of the five keys.
    for (char k : allKeys) {
        // A string is needed here: adding a bare char to a literal would move the pointer instead
        // of appending the character.
        const std::string key(1, k);
        t.push_back({"defaults message: key " + key, toDefaultsMessage, defaultsMessageScreen, k,
                     miscSetupScreen, 3});
        // The same result screen leads to the main screen after an unlock but to SECURITY SETUP,
        // row 1, after a code change, so it is tried with every key from each way in.
        t.push_back({"code error after unlock: key " + key, unlockWrong, codeResultScreen, k, mainScreen});
        t.push_back({"code error after the present code: key " + key, enterWrong, codeResultScreen, k,
                     securitySetupScreen, 1});
        t.push_back({"code changed: key " + key, changed, codeResultScreen, k, securitySetupScreen, 1});
        t.push_back({"code not changed: key " + key, notChanged, codeResultScreen, k,
                     securitySetupScreen, 1});
    }
    return t;
}

using ScreenGraph = MenuTest;

TEST_F(ScreenGraph, EveryTransitionFromPowerOn)
{
    for (const Transition& tr : transitions()) {
        SCOPED_TRACE(tr.what);
        // SetUp has powered the instrument on only once, for the whole test. Every row needs its
        // own reset, power-on and first pass, since the paths are written from that point and
        // earlier rows leave menus open and settings changed.
        resetInstrument();
        on();
        frames(1);
        keys(tr.path);
        // Compared by name so that a failure prints readable screens. A wrong start ends the whole
        // test, and the rows after it are not tried.
        ASSERT_STREQ(screenName(state.currentScreen), screenName(tr.from)) << "path: " << tr.path;

        keys(std::string(1, tr.key));
        EXPECT_STREQ(screenName(state.currentScreen), screenName(tr.to));
        // The pass that handled the key must also have consumed it.
        EXPECT_EQ(state.keyEvent, KeyNone);
        if (tr.cursor != anyCursor) {
            EXPECT_EQ(state.cursor, tr.cursor);
        }
        // A null returnTo means the row makes no claim about returnScreen, not that it should be
        // null.
        if (tr.returnTo != nullptr) {
            EXPECT_STREQ(screenName(state.returnScreen), screenName(tr.returnTo));
        }
        // The new screen is drawn from the next pass on, and it draws.
        frames(1);
        // Counts the bytes of the frame that are not 0. One is enough, so this catches an empty
        // screen but says nothing about what is drawn.
        int lit = 0;
        for (int i = 0; i < frameBytes; ++i) lit += frameBuffer[i] != 0;
        EXPECT_GT(lit, 0) << "the screen reached draws nothing";
    }
}

// Presses no keys of its own: it checks that the table is complete, while the test above checks
// that its rows are true. A screen in screenTable without a row leading to it and a row leaving it
// fails here.
TEST_F(ScreenGraph, EveryScreenIsReachedAndLeftFromPowerOn)
{
    // The main screen is where power-on starts, so it counts as reached without a key.
    std::set<std::string> reached{"mainScreen"};
    std::set<std::string> left;
    for (const Transition& tr : transitions()) {
        reached.insert(screenName(tr.to));
        left.insert(screenName(tr.from));
    }
    for (const ScreenEntry& e : screenTable) {
        EXPECT_TRUE(reached.count(e.name)) << e.name << " is never reached";
        EXPECT_TRUE(left.count(e.name)) << e.name << " is never left";
    }
}

// The state as printState writes it, for comparing before and after a key. A change that
// printState does not print goes unnoticed.
std::string snapshot()
{
    std::ostringstream s;
    printState(s);
    return s.str();
}

struct InertKey {
    std::string what;
    std::string path;
    ScreenFn screen;
    char key;
};

// Keys that a screen does not use: consumed, and nothing in the record moves.
TEST_F(ScreenGraph, UnusedKeysChangeNothing)
{
    // Many paths first move a cursor or dial a digit, so that a key which wrongly reset it would
    // show. The 55 is dialled as 0055: two bare pushes, then twice five steps up and a push.
    const std::vector<InertKey> inert = {
        {"main menu F2", toMainMenu, mainMenuScreen, '2'},
        {"vsi setup F2", toVsiSetup, vsiSetupScreen, '2'},
        {"misc F2", toMiscSetup, miscSetupScreen, '2'},
        {"backlight F2", toBacklight, backlightScreen, '2'},
        {"info F2", toInfo, infoScreen, '2'},
        {"info push", toInfo, infoScreen, 'P'},
        {"info up", toInfo, infoScreen, 'U'},
        {"info down", toInfo, infoScreen, 'D'},
        {"defaults push", toLoadDefaults, loadDefaultsScreen, 'P'},
        {"defaults up", toLoadDefaults, loadDefaultsScreen, 'U'},
        {"defaults down", toLoadDefaults, loadDefaultsScreen, 'D'},
        {"security setup F2", toSecuritySetup, securitySetupScreen, '2'},
        {"security setup up, lock off", toSecuritySetup, securitySetupScreen, 'U'},
        {"security setup down, lock off", toSecuritySetup, securitySetupScreen, 'D'},
        {"unlock F2", toUnlock + " UU", unlockScreen, '2'},
        {"enter code F2", toEnterCode + " U", enterCodeScreen, '2'},
        {"new code F2", toNewCode() + " U", newCodeScreen, '2'},
        {"confirm F2", toConfirmCode(55) + " U", confirmCodeScreen, '2'},
        {"warning F2", toTestWarning, testWarningScreen, '2'},
        {"warning up", toTestWarning, testWarningScreen, 'U'},
        {"warning down", toTestWarning, testWarningScreen, 'D'},
        {"test altitude F2", toTestAltitude + " U", testAltitudeScreen, '2'},
        {"test altitude push", toTestAltitude + " U", testAltitudeScreen, 'P'},
    };
    for (const InertKey& k : inert) {
        SCOPED_TRACE(k.what);
        resetInstrument();
        on();
        frames(1);
        keys(k.path);
        // Without this a path that went astray could pass, the key happening to do nothing on some
        // other screen.
        ASSERT_STREQ(screenName(state.currentScreen), screenName(k.screen));
        // One more pass before the snapshot, so that anything the path's last key changes a pass
        // late is not blamed on the key under test.
        frames(1);
        const std::string before = snapshot();
        keys(std::string(1, k.key));
        EXPECT_EQ(snapshot(), before);
    }
}

} // namespace
