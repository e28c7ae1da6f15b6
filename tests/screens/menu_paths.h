// Key sequences through the menus, written as strings so that a path from
// power-on to any screen reads like the presses a user makes:
//   1 = F1, 2 = F2, P = push button, U = rotary clockwise, D = anticlockwise;
// blanks are ignored and only group the presses for the reader.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "support/golden.h"
#include "support/instrument_fixture.h"

namespace menus {

#define TQ20_MENUS_STRINGIFY2(x) #x
#define TQ20_MENUS_STRINGIFY(x) TQ20_MENUS_STRINGIFY2(x)

// The build's codes, read as the decimal digits the build was given (a
// leading zero must not turn them into octal).
inline int testFactoryCode() { return std::atoi(TQ20_MENUS_STRINGIFY(TQ20_TEST_FACTORY_CODE)); }
inline int testMasterCode() { return std::atoi(TQ20_MENUS_STRINGIFY(TQ20_TEST_MASTER_CODE)); }

// A code that neither the factory code nor the master code is.
inline int wrongCode()
{
    int c = (testFactoryCode() + 1) % 10000;
    while (c == testFactoryCode() || c == testMasterCode()) c = (c + 1) % 10000;
    return c;
}

inline uint8_t keyOf(char c)
{
    switch (c) {
    case '1': return KeyF1;
    case '2': return KeyF2;
    case 'P': return KeyPush;
    case 'U': return KeyUp;
    case 'D': return KeyDown;
    default: return KeyNone;
    }
}

inline std::string repeat(char key, int n) { return std::string(size_t(n < 0 ? 0 : n), key); }

// The presses that dial a four-digit code on a fresh entry (all digits 0,
// first selected): each digit the short way round, then a push. The last
// push is the one that checks the code.
inline std::string codeKeys(int code)
{
    std::string keys;
    const int digits[4] = {code / 1000 % 10, code / 100 % 10, code / 10 % 10, code % 10};
    for (int d : digits) keys += (d <= 5 ? repeat('U', d) : repeat('D', 10 - d)) + "P";
    return keys;
}

// Paths from the main screen right after power-on (lock off, defaults).
inline const std::string toMainMenu = "P";
inline const std::string toAltSetup = "P P";
inline const std::string toVsiSetup = "P U P";
inline const std::string toMiscSetup = "P UU P";
inline const std::string toBacklight = toMiscSetup + " P";
inline const std::string toSecuritySetup = toMiscSetup + " U P";
inline const std::string toInfo = toMiscSetup + " UU P";
inline const std::string toLoadDefaults = toMiscSetup + " UUU P";
inline const std::string toDefaultsMessage = toLoadDefaults + " 2";
// ALTITUDE SETUP with the serial output switched on, cursor on SERIAL OUT.
inline const std::string toAltSetupSerialOn = toAltSetup + " UUUUU PUP";
inline const std::string toTestWarning = toAltSetupSerialOn + " UU P";
inline const std::string toTestAltitude = toTestWarning + " P";
// SECURITY SETUP with the lock switched on, not editing, cursor on row 0.
inline const std::string toLockOn = toSecuritySetup + " PUP";
inline const std::string toEnterCode = toLockOn + " U P";
// Back out to the main screen with the lock on.
inline const std::string toLockedMain = toLockOn + " 1 1 1";
inline const std::string toUnlock = toLockedMain + " P";

inline std::string toNewCode() { return toEnterCode + " " + codeKeys(testFactoryCode()); }
inline std::string toConfirmCode(int newCode) { return toNewCode() + " " + codeKeys(newCode); }

} // namespace menus

// A golden frame reached by a key walk from power-on.
struct GoldenCase {
    const char* name;
    std::string keys;
};

// Powers on, runs the first pass and offers the key strings above.
class MenuTest : public InstrumentTest {
protected:
    void SetUp() override
    {
        InstrumentTest::SetUp();
        on();
        frames(1);
    }

    // Each key is delivered and handled by its own pass; returns the serial
    // sentences of those passes.
    static std::vector<std::string> keys(const std::string& sequence)
    {
        std::vector<std::string> lines;
        for (char c : sequence) {
            if (c == ' ') continue;
            const uint8_t key = menus::keyOf(c);
            EXPECT_NE(key, KeyNone) << "bad key '" << c << "' in " << sequence;
            EXPECT_TRUE(deliverKey(key)) << "a key was still pending";
            for (std::string& l : frames(1)) lines.push_back(std::move(l));
        }
        return lines;
    }

    // Each case from a fresh power-on; the frame after its last key is compared.
    static void expectGoldens(const std::vector<GoldenCase>& cases)
    {
        for (const GoldenCase& c : cases) {
            SCOPED_TRACE(c.name);
            resetInstrument();
            on();
            frames(1);
            keys(c.keys);
            frames(1);
            EXPECT_GOLDEN(c.name);
        }
    }
};
