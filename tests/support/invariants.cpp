/*
 * Tests the global instrument state rule by rule and returns at the first one broken, so later
 * ones go unreported. The current screen is confirmed as known before its cursor limit and name
 * are used. A serial line, if there is one, comes last: it must match a sentence pattern in full,
 * and its checksum is recomputed where the format carries one.
 */
#include "support/invariants.h"

#include <cstdio>
#include <cstring>
#include <regex>

#include "instrument/serial.h"
#include "instrument/state.h"
#include "screens/list_menu.h"
#include "screens/screens.h"

namespace {

// Highest cursor value a screen may show, or -1 where the cursor is not used.
int lastRow(ScreenFn screen)
{
    static const struct {
        ScreenFn screen;
        const ListMenu& menu;
    } listScreens[] = {
        {altSetupScreen, altSetupMenu},
        {vsiSetupScreen, vsiSetupMenu},
        {miscSetupScreen, miscSetupMenu},
        {securitySetupScreen, securitySetupMenu},
    };
    // The row count is asked for on each call, not kept in the table; five rows allow cursor
    // values 0 to 4.
    for (const auto& l : listScreens)
        if (screen == l.screen) return presentRowCount(l.menu) - 1;
    if (screen == mainMenuScreen) return MainMenuMiscSetup;
    if (screen == unlockScreen || screen == enterCodeScreen || screen == newCodeScreen ||
        screen == confirmCodeScreen)
        return 3;
    return -1;
}

// snprintf cuts a text longer than the buffer short instead of overrunning it.
std::string describe(const char* what, long value)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s = %ld", what, value);
    return buf;
}

} // namespace

std::string checkSentence(const char* line)
{
    // Static, so the patterns are compiled once and not on every call. Group 1 is either the
    // checksum or an altitude such as 00500 or -0200, where the minus takes the place of one
    // digit.
    static const std::regex formats[] = {
        std::regex(R"(#AL [+-]\d{5,10}T\+25([0-9A-F]{2})\r)"),
        std::regex(R"(\$ZEK[+-]\d{5,10}T\+25([0-9A-F]{2})\r)"),
        std::regex(R"(ALT (\d{5}|-\d{4,10})\r)"),
        std::regex(R"(ALT[+-]\d{5,10}C[+-]\d{5,10}L1013\+0000X([0-9A-F]{2})\r)"),
        std::regex("\002a=(\\d{5}|-\\d{4,10})\003"),
    };
    const std::string s = line;
    std::smatch m;
    for (const std::regex& f : formats) {
        if (!std::regex_match(s, m, f)) continue;
        // An altitude in group 1 has at least five characters, so a length of 2 marks a checksum.
        if (m[1].length() == 2 && m[1].str()[0] != '-' && s.back() == '\r') {
            // Drops the two checksum digits and the carriage return: of the 17 characters of a #AL
            // sentence with a five-digit altitude, the first 14 are summed.
            const std::string body = s.substr(0, s.size() - 3);
            char sum[3];
            std::snprintf(sum, sizeof sum, "%02X", unsigned(byteSum(body.c_str())));
            if (m[1].str() != sum) return "checksum " + m[1].str() + " should be " + sum + " in " + s;
        }
        return {};
    }
    return "malformed sentence: " + s;
}

std::string checkInvariants(const InvariantContext& context)
{
    const InstrumentState& s = state;
    if (s.keyEvent != KeyNone) return describe("keyEvent left pending", s.keyEvent);
    // Also guards the cursor message below, which builds a string from this name and must not get
    // a null pointer.
    if (screenName(s.currentScreen) == nullptr) return "currentScreen is not a screen of the graph";
    // Every setting inside its row's limits and on its step, so an option
    // within its names; the bug may stand higher where the slider put it.
    for (const SettingSpec& spec : settingSpecs)
        if (!settingValueValid(spec, spec.get(s)))
            return spec.secret ? std::string(spec.name) + " is outside its limits" : describe(spec.name, spec.get(s));
    // Both limits must be exceeded: a bug of 40000, if above bugCeiling, passes once 41000 has
    // been fed but not when 39000 was the highest.
    if (s.bugAltitude > bugCeiling && s.bugAltitude > context.highestAltitudeFed)
        return describe("bugAltitude", s.bugAltitude);
    if (s.editing > 1) return describe("editing", s.editing);
    for (uint8_t d : s.codeDigits)
        if (d > 9) return describe("code digit", d);
    const int last = lastRow(s.currentScreen);
    // A limit of -1 skips the check, whatever the cursor holds.
    if (last >= 0 && s.cursor > last)
        return describe((std::string("cursor on ") + screenName(s.currentScreen)).c_str(), s.cursor);
    if (s.serialLine[0] != '\0') {
        // checkSentence reads up to the terminator, so one must be found inside the array first.
        if (std::memchr(s.serialLine, '\0', sizeof s.serialLine) == nullptr) return "serialLine unterminated";
        if (std::string problem = checkSentence(s.serialLine); !problem.empty()) return problem;
    }
    return {};
}
