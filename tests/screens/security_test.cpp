// The security lock: unlocking, SECURITY SETUP and the code change, driven
// with real key presses.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "runner/script.h"
#include "screens/menu_paths.h"
#include "support/golden.h"

namespace {

using namespace menus;

using Security = MenuTest;

// The digits as text, leftmost first and with leading zeros kept, so 55 reads 0055.
std::string digitsOf()
{
    std::string s;
    for (uint8_t d : state.codeDigits) s += char('0' + d);
    return s;
}

TEST_F(Security, DigitsWrapAndOnlyTheSelectedOneTurns)
{
    keys(toUnlock);
    ASSERT_EQ(state.currentScreen, &unlockScreen);
    EXPECT_EQ(digitsOf(), "0000");
    EXPECT_EQ(state.cursor, 0);
    // The steps build on each other; nothing is reset between them. From 0 one D gives 9, nine U
    // also give 9, and the next U wraps to 0 without a carry. On the second digit DD goes 0, 9, 8,
    // which reads 0800.
    const struct {
        std::string keys;
        const char* digits;
        int cursor;
    } steps[] = {
        {"D", "9000", 0},    {"U", "0000", 0},   {"UUUUUUUUU", "9000", 0}, {"U", "0000", 0},
        {"P", "0000", 1},    {"DD", "0800", 1},  {"P", "0800", 2},         {"UUU", "0830", 2},
        {"P", "0830", 3},    {"D", "0839", 3},   {"U", "0830", 3},
    };
    for (const auto& s : steps) {
        keys(s.keys);
        EXPECT_EQ(digitsOf(), s.digits) << s.keys;
        EXPECT_EQ(state.cursor, s.cursor) << s.keys;
        EXPECT_EQ(state.currentScreen, &unlockScreen) << "only the push on the last digit checks";
    }
}

TEST_F(Security, UnlockWithTheStoredCodeAndWithAWrongOne)
{
    keys(toUnlock + " " + codeKeys(testFactoryCode()));
    EXPECT_EQ(state.currentScreen, &mainMenuScreen);
    EXPECT_EQ(digitsOf(), "0000") << "the code is not left behind";
    EXPECT_EQ(state.cursor, 0);

    // F1 leaves the menus and the push asks for the code again: a correct entry opens the menus
    // once and does not switch the lock off.
    keys("1 P " + codeKeys(wrongCode()));
    EXPECT_EQ(state.currentScreen, &codeResultScreen);
    // codeScratch holds the outcome of the entry: 0 after a refused code, 1 after a changed one.
    EXPECT_EQ(state.codeScratch, 0);
    keys("U");
    EXPECT_EQ(state.currentScreen, &mainScreen);
    EXPECT_EQ(std::stoi(digitsOf()), wrongCode()) << "a wrong entry stays until the next unlock";
    keys("P");
    EXPECT_EQ(state.currentScreen, &unlockScreen);
    EXPECT_EQ(digitsOf(), "0000");
    EXPECT_EQ(state.cursor, 0);
}

TEST_F(Security, UnlockExitLeavesTheMenusLocked)
{
    keys(toUnlock + " UUP 1");
    EXPECT_EQ(state.currentScreen, &mainScreen);
    keys("P");
    EXPECT_EQ(state.currentScreen, &unlockScreen);
    EXPECT_EQ(digitsOf(), "0000");
}

TEST_F(Security, TheLastDigitDecides)
{
    // The stored code with only its last digit changed is refused.
    const int code = testFactoryCode();
    // Keeps the first three digits and turns the last one up with a wrap: 1239 gives 1230 + (9 +
    // 1) % 10 = 1230, without a carry to 1240.
    const int lastChanged = code / 10 * 10 + (code % 10 + 1) % 10;
    // The master code is accepted as well, so if the altered code happens to equal it, no refusal
    // can be expected.
    if (lastChanged == testMasterCode()) GTEST_SKIP() << "the build's codes differ only in the last digit";
    keys(toUnlock + " " + codeKeys(lastChanged));
    EXPECT_EQ(state.currentScreen, &codeResultScreen);
}

// The master code opens the lock and the code change, whatever the stored
// code is, but it does not confirm a new code.
TEST_F(Security, MasterCode)
{
    const int userCode = testMasterCode() == 1111 ? 2222 : 1111;
    // Present code, new code and confirmation run on without a break because the last push of each
    // opens the next screen. The final P leaves the message.
    keys(toEnterCode + " " + codeKeys(testFactoryCode()) + codeKeys(userCode) + codeKeys(userCode) + "P");
    ASSERT_EQ(state.securityCode, userCode);

    keys("1 1 1 P " + codeKeys(testMasterCode()));
    EXPECT_EQ(state.currentScreen, &mainMenuScreen) << "unlock";
    // From the main menu UU P opens MISC SETUP, U P opens SECURITY SETUP and U P opens CHANGE
    // CODE.
    keys("UU P U P U P " + codeKeys(testMasterCode()));
    EXPECT_EQ(state.currentScreen, &newCodeScreen) << "present-code check";
    // Adding 5000 modulo 10000 gives a four-digit code that always differs from the master code,
    // 7000 becoming 2000, so the master code typed as the confirmation has to be a mismatch.
    keys(codeKeys((testMasterCode() + 5000) % 10000) + codeKeys(testMasterCode()));
    EXPECT_EQ(state.currentScreen, &codeResultScreen);
    EXPECT_EQ(state.codeScratch, 0) << "the confirmation compares with the new code only";
    EXPECT_EQ(state.securityCode, userCode);
}

TEST_F(Security, AWrongPresentCodeEndsTheChangeAtOnce)
{
    keys(toEnterCode + " " + codeKeys(wrongCode()));
    EXPECT_EQ(state.currentScreen, &codeResultScreen);
    EXPECT_EQ(state.codeScratch, 0);
    keys("2");
    EXPECT_EQ(state.currentScreen, &securitySetupScreen);
    EXPECT_EQ(state.cursor, 1);
    EXPECT_EQ(state.securityCode, testFactoryCode());
}

TEST_F(Security, AMismatchedConfirmationKeepsTheOldCode)
{
    keys(toConfirmCode(5555) + " " + codeKeys(5556));
    EXPECT_EQ(state.currentScreen, &codeResultScreen);
    EXPECT_EQ(state.codeScratch, 0);
    EXPECT_EQ(state.securityCode, testFactoryCode());
    EXPECT_EQ(digitsOf(), "5556") << "the digits stay until the next entry";
}

TEST_F(Security, F1OnTheCodeScreensChangesNothing)
{
    // The last path has all the digits of a matching confirmation set and lacks only the final
    // push, so it shows that nothing is stored before that push.
    const std::vector<std::string> paths = {
        toEnterCode + " UUP",
        toNewCode() + " DP",
        toConfirmCode(4242) + " UP",
        toConfirmCode(4242) + " " + codeKeys(4242).substr(0, codeKeys(4242).size() - 1),
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        resetInstrument();
        on();
        frames(1);
        keys(path + " 1");
        EXPECT_EQ(state.currentScreen, &securitySetupScreen);
        EXPECT_EQ(state.cursor, 1);
        EXPECT_EQ(state.securityCode, testFactoryCode());
        EXPECT_EQ(state.securityOn, 1);
        EXPECT_EQ(state.codeScratch, 0) << "the unconfirmed code is dropped";
    }
}

TEST_F(Security, SetupRowsAndTheLockSwitch)
{
    keys(toSecuritySetup);
    keys("U D");
    EXPECT_EQ(state.cursor, 0) << "one row while the lock is off";
    // The push starts editing and U then switches the lock, so the cursor stays on row 0 although
    // there are now two rows.
    keys("P U");
    EXPECT_EQ(state.securityOn, 1);
    EXPECT_EQ(state.cursor, 0);
    keys("D");
    EXPECT_EQ(state.securityOn, 0);
    // D has just turned the lock off and now turns it on: with two values either direction
    // toggles. The push ends editing.
    keys("D P");
    EXPECT_EQ(state.securityOn, 1);
    EXPECT_EQ(state.editing, 0);
    // With the lock on there are two rows and the cursor wraps both ways: U from row 1 goes to 0,
    // D from row 0 goes to 1.
    const struct {
        const char* key;
        int cursor;
    } moves[] = {{"U", 1}, {"U", 0}, {"D", 1}, {"D", 0}};
    for (const auto& m : moves) {
        keys(m.key);
        EXPECT_EQ(state.cursor, m.cursor) << m.key;
    }
    // Switching the lock off from row 0 leaves one row again.
    keys("P U P U");
    EXPECT_EQ(state.securityOn, 0);
    EXPECT_EQ(state.cursor, 0);
}

TEST_F(Security, TheLockGuardsTheMenusUntilSwitchedOff)
{
    // After the unlock, UU P and U P lead to SECURITY SETUP, P U P switches the lock off there,
    // three F1 return to the main screen, and the last P must open the main menu directly.
    keys(toLockedMain + " P " + codeKeys(testFactoryCode()) + " UU P U P P U P 1 1 1 P");
    EXPECT_EQ(state.securityOn, 0);
    EXPECT_EQ(state.currentScreen, &mainMenuScreen) << "no code asked once the lock is off";
}

// Every code 0..9999 can be set and is accepted afterwards: each code is set
// with the previous one as the present code, so every code is also accepted
// once by the present-code check; the unlock is tried on a spread of them.
TEST_F(Security, EveryCodeCanBeSetAndIsAccepted)
{
    keys(toEnterCode);
    int present = testFactoryCode();
    for (int code = 0; code <= 9999; ++code) {
        // The first entry must be the code stored by the previous round, which is why present
        // follows code below; the first round uses the factory code.
        keys(codeKeys(present) + codeKeys(code) + codeKeys(code));
        ASSERT_EQ(state.currentScreen, &codeResultScreen) << code;
        ASSERT_EQ(state.codeScratch, 1) << "code " << code << " not changed";
        ASSERT_EQ(state.securityCode, code);
        keys("P P"); // back to SECURITY SETUP on CHANGE CODE, then open it again
        present = code;
        // Twelve codes in all: the eleven multiples of 997 from 0 to 9970, and 9999.
        if (code % 997 == 0 || code == 9999) {
            // CHANGE CODE is already open, so it takes four F1 to reach the main screen, where the
            // push asks for the code.
            keys("1 1 1 1 P " + codeKeys(code));
            ASSERT_EQ(state.currentScreen, &mainMenuScreen) << "unlock with " << code;
            keys("UU P U P U P");
        }
        ASSERT_EQ(state.currentScreen, &enterCodeScreen);
    }
}

std::string snapshot()
{
    std::ostringstream s;
    printState(s);
    return s.str();
}

// Neither the stored code nor the new one appears on any screen of the code
// change or in the state printout: the frames of the confirmation are the
// same whatever code is being confirmed.
TEST_F(Security, CodesAreNeverShown)
{
    std::vector<ColourIndex> frames1;
    std::string state1;
    // The two codes share no digit, so a picture that depended on any digit of the code could
    // differ. Neither starts with 0, which std::to_string would drop from the text searched for.
    for (int code : {1357, 8642}) {
        resetInstrument();
        on();
        frames(1);
        keys(toConfirmCode(code));
        frames(1);
        const std::vector<ColourIndex> f(frameBuffer, frameBuffer + frameBytes);
        const std::string s = snapshot();
        EXPECT_EQ(s.find(std::to_string(code)), std::string::npos);
        if (frames1.empty()) {
            frames1 = f;
            state1 = s;
        } else {
            EXPECT_EQ(f, frames1);
            EXPECT_EQ(s, state1);
        }
    }
}

TEST_F(Security, Golden)
{
    // Each path ends on the state to be pictured. For the third digit of the unlock, U sets 1, DD
    // sets 8 and UUU sets 3, so the digits are 1830 with the third one selected.
    const std::vector<GoldenCase> cases = {
        {"security_unlock", toUnlock},
        {"security_unlock_third_digit", toUnlock + " UP DDP UUU"},
        {"security_setup_off", toSecuritySetup},
        {"security_setup_editing", toSecuritySetup + " PU"},
        {"security_setup_on", toLockOn},
        {"security_setup_change_code", toLockOn + " U"},
        {"security_enter_code", toEnterCode + " UUUP"},
        {"security_new_code", toNewCode() + " P D"},
        {"security_confirm_code", toConfirmCode(4321) + " PPP"},
        {"security_code_error", toEnterCode + " " + codeKeys(wrongCode())},
        {"security_code_changed", toConfirmCode(4321) + " " + codeKeys(4321)},
    };
    expectGoldens(cases);
}

} // namespace
