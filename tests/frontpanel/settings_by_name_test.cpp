// Settings by name: `set`, `expect` with an option's name, `state names`,
// played through the script player on a front panel as every front end
// plays them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "frontpanel/front_panel.h"
#include "frontpanel/script.h"
#include "instrument/persistence.h"

namespace {

using frontpanel::FrontPanel;

struct Capture : script::Host {
    std::string printed;
    std::vector<std::string> sentences;
    void print(const std::string& text) override { printed += text; }
    void sentence(const std::string& line) override { sentences.push_back(line); }
};

struct Played {
    int status;
    int line;
    std::string message;
    std::string printed;
    std::vector<std::string> sentences;
};

Played play(FrontPanel& panel, const std::string& text)
{
    Capture host;
    script::Player player(panel, host, text);
    player.runToEnd();
    return {player.status(), player.failedLine(), player.message(), host.printed, host.sentences};
}

Played play(const std::string& text)
{
    FrontPanel panel;
    return play(panel, text);
}

std::string field(const FrontPanel& panel, const std::string& name)
{
    for (const frontpanel::StateField& f : panel.stateFields())
        if (f.name == name) return f.text;
    return "(none)";
}

TEST(SettingsByName, SetAndExpectByNumberAndByName)
{
    const struct {
        const char* script; // after "on\nframe\n"
        int status;
        const char* message;
    } cases[] = {
        // expect takes a name in any case, or a script string for one with a blank
        {"expect protocol \"GARMIN AT\"\nexpect protocol garmin at\nexpect displayStyle Tape\n"
         "expect serialOut off\nexpect vsiScale 1000FT/MIN\n",
         script::statusOk, ""},
        {"expect protocol ZEK\n", script::statusCheckFailed, "protocol is 0 (GARMIN AT), expected ZEK"},
        // a number is compared as state prints it, with today's message
        {"expect protocol 0\n", script::statusOk, ""},
        {"expect protocol 4\n", script::statusCheckFailed, "protocol is 0, expected 4"},
        {"expect protocol GARMIN\n", script::statusScriptError,
         "unknown protocol: GARMIN (GARMIN AT, MAGELLAN, NORTHSTAR, TRIMBLE, ZEK, MICROAIR)"},
        // set by name, by number, any case, quoted
        {"set protocol zek\nexpect protocol ZEK\nexpect protocol 4\nset protocol 1\nexpect protocol MAGELLAN\n"
         "set protocol \"Garmin At\"\nexpect protocol 0\n",
         script::statusOk, ""},
        {"set pressureUnit \"\\\"hg\"\nexpect pressureUnit \"\\\"Hg\"\nexpect pressureUnit 1\n", script::statusOk, ""},
        {"set backlight 40\nexpect backlight 40\nset altCal -125\nexpect altCal -125\nset bugAltitude 65535\n"
         "expect bugAltitude 65535\n",
         script::statusOk, ""},
        // the limits and the step of the row, the names of the option
        {"set backlight 45\n", script::statusScriptError, "backlight out of range (10..100 in steps of 10): 45"},
        {"set altCal 126\n", script::statusScriptError, "altCal out of range (-125..125): 126"},
        {"set vsiCal 99999999999999999999\n", script::statusScriptError,
         "vsiCal out of range (50..150): 99999999999999999999"},
        {"set protocol 6\n", script::statusScriptError, "protocol out of range (0..5): 6"},
        {"set displayStyle SQUARE\n", script::statusScriptError,
         "unknown displayStyle: SQUARE (CLASSIC, DIAL, TAPE)"},
        {"set vsiCal high\n", script::statusScriptError, "malformed vsiCal: high"},
        {"set securityCode 1\n", script::statusScriptError,
         "no such setting: securityCode (backlight, securityOn, displayStyle, altitudeUnit, pressureUnit, "
         "serialOut, protocol, resolution, baroSetting, bugOn, bugAltitude, vsiDisplay, vsiUnit, vsiScale, "
         "altCal, vsiCal)"},
        {"set protocol\n", script::statusScriptError, "missing value for set protocol"},
        {"set protocol \"ZEK\" x\n", script::statusScriptError, "unexpected text after the closing quote: x"},
        // names follow the unit as the menu shows them
        {"set altitudeUnit m\nexpect resolution 1m\nset resolution 25M\nexpect resolution 25m\n"
         "set vsiUnit m/s\nset vsiScale 20m/s\nexpect vsiScale 2\n",
         script::statusOk, ""},
        {"set altitudeUnit m\nexpect resolution 1ft\n", script::statusCheckFailed,
         "resolution is 0 (1m), expected 1ft"},
        {"set altitudeUnit m\nset resolution 10ft\n", script::statusScriptError,
         "unknown resolution: 10ft (1m, 10m, 25m, 50m)"},
        {"set resolution 10yd\n", script::statusScriptError,
         "unknown resolution: 10yd (1ft, 10ft, 25ft, 50ft, 1m, 10m, 25m, 50m)"},
        // state keeps its lines; state names is its own form
        {"state everything\n", script::statusScriptError, "state takes nothing or names: everything"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const Played p = play(std::string("on\nframe\n") + c.script);
        EXPECT_EQ(p.status, c.status);
        EXPECT_EQ(p.message, c.message);
    }
}

TEST(SettingsByName, SetOnlyWhileOn)
{
    const Played before = play("set protocol ZEK\n");
    EXPECT_EQ(before.status, script::statusScriptError);
    EXPECT_EQ(before.message, "set while the instrument is off (use on first)");
    const Played after = play("on\noff\nset serialOut on\n");
    EXPECT_EQ(after.status, script::statusScriptError);
    EXPECT_EQ(after.line, 3);
}

// What a check of the whole script can tell before it runs: the setting, a
// number's limits, a name of no unit.
TEST(SettingsByName, CheckFindsBadSetLinesWithoutRunning)
{
    const auto failures = script::check("set protocol ZEK\nset protocol ZAK\nset speed 1\nset backlight 5\n"
                                        "expect displayStyle ROUND\nset altitudeUnit m\nset resolution 10ft\n");
    std::vector<int> lines;
    for (const auto& f : failures) lines.push_back(f.first);
    EXPECT_EQ(lines, (std::vector<int>{2, 3, 4, 5}));
}

// The serial sentence of the pass after set is the protocol's, as after the
// menu: the sentence is built before the screen, so the next pass shows it.
TEST(SettingsByName, TheNextPassSendsWhatSetChose)
{
    const Played p = play("on\nframe\nset protocol ZEK\nset serialOut on\nframe 2\nexpect protocol ZEK\n");
    EXPECT_EQ(p.status, script::statusOk) << p.message;
    ASSERT_EQ(p.sentences.size(), 2u);
    for (const std::string& s : p.sentences) EXPECT_EQ(s.rfind("ALT+00000C+00000L1013", 0), 0u) << s;
}

// set changes the setting as its menu does: the same keys and the same set
// leave the same settings, the same main screen and the same sentences.
TEST(SettingsByName, SetLeavesWhatTheMenuLeaves)
{
    FrontPanel byKeys;
    const std::string walk = "on\nalt 1300\nframe\n" // main menu, ALTITUDE SETUP, SERIAL OUT on, PROT: ZEK, back out
                             "key PUSH\nframe\nkey PUSH\nframe\n"
                             "key UP\nframe\nkey UP\nframe\nkey UP\nframe\nkey UP\nframe\nkey UP\nframe\n"
                             "key PUSH\nframe\nkey UP\nframe\nkey PUSH\nframe\n"
                             "key UP\nframe\nkey PUSH\nframe\nkey UP\nframe\nkey UP\nframe\nkey UP\nframe\n"
                             "key UP\nframe\nkey PUSH\nframe\nkey F1\nframe\nkey F1\nframe 2\n";
    ASSERT_EQ(play(byKeys, walk).status, script::statusOk);
    ASSERT_EQ(field(byKeys, "protocol"), "4");
    FrontPanel bySet;
    ASSERT_EQ(play(bySet, "on\nalt 1300\nframe\nset serialOut ON\nset protocol ZEK\nframe\n").status,
              script::statusOk);

    EXPECT_EQ(byKeys.settingNamesText(), bySet.settingNamesText());
    for (const char* name : {"currentScreen", "serialOut", "protocol"})
        EXPECT_EQ(field(byKeys, name), field(bySet, name)) << name;
    EXPECT_EQ(std::vector<ColourIndex>(byKeys.frame(), byKeys.frame() + frameBytes),
              std::vector<ColourIndex>(bySet.frame(), bySet.frame() + frameBytes));
    EXPECT_EQ(byKeys.pass(), bySet.pass());
}

// Every line of state names reads back through expect, for every value of
// every option setting in both units: the quoting state names writes is the
// quoting expect reads.
TEST(SettingsByName, StateNamesReadsBackThroughExpect)
{
    FrontPanel panel;
    ASSERT_EQ(play(panel, "on\nframe\n").status, script::statusOk);
    size_t lines = 0;
    for (const char* unit : {"ft", "m"}) {
        ASSERT_EQ(panel.setSetting("altitudeUnit", unit), "");
        ASSERT_EQ(panel.setSetting("vsiUnit", std::string(unit) == "m" ? "m/s" : "ft/min"), "");
        for (const frontpanel::NamedSetting& s : panel.settings()) {
            for (size_t v = 0; v < s.names.size(); ++v) {
                if (s.name == "altitudeUnit" || s.name == "vsiUnit") continue;
                ASSERT_EQ(panel.setSetting(s.name, std::to_string(v)), "") << s.name;
                const std::string names = panel.settingNamesText();
                std::string script = "on\nframe\n";
                std::istringstream in(names);
                for (std::string line; std::getline(in, line); ++lines) {
                    const size_t eq = line.find('=');
                    ASSERT_NE(eq, std::string::npos) << line;
                    script += "set " + line.substr(0, eq) + ' ' + line.substr(eq + 1) + '\n';
                }
                std::istringstream again(names);
                for (std::string line; std::getline(again, line);)
                    script += "expect " + line.substr(0, line.find('=')) + ' ' + line.substr(line.find('=') + 1) + '\n';
                script += "state names\n";
                const Played p = play(script);
                EXPECT_EQ(p.status, script::statusOk) << p.message << "\n" << script;
                EXPECT_EQ(p.printed, names);
            }
        }
    }
    EXPECT_GT(lines, 0u);
    const std::string names = panel.settingNamesText();
    EXPECT_NE(names.find("protocol=MICROAIR\n"), std::string::npos) << names;
    EXPECT_NE(names.find("pressureUnit=\"\\\"Hg\"\n"), std::string::npos) << names;
    EXPECT_EQ(names.find("securityCode"), std::string::npos);
    EXPECT_EQ(names.find("backlight"), std::string::npos) << "numbers stay in state";
}

// state prints its lines as it did; only state names gives names.
TEST(SettingsByName, StateKeepsItsNumbers)
{
    FrontPanel panel;
    const Played p = play(panel, "on\nframe\nset protocol ZEK\nstate\n");
    EXPECT_EQ(p.printed, panel.stateText());
    EXPECT_NE(p.printed.find("\nprotocol=4\n"), std::string::npos);
}

struct CountingStore : frontpanel::PanelSettingsStore {
    int saves = 0;
    frontpanel::SettingsRecord last;
    bool load(frontpanel::SettingsRecord&) override { return false; }
    void save(const frontpanel::SettingsRecord& record) override
    {
        ++saves;
        last = record;
    }
    int32_t lastValue(size_t row) const
    {
        StoredSettings settings{};
        EXPECT_TRUE(decodeSettings(last.data(), last.size(), settings));
        return settings[row];
    }
};

// A setting set is kept as leaving its menu keeps it.
TEST(SettingsByName, SetIsSavedToThePanelsStore)
{
    FrontPanel panel;
    CountingStore store;
    panel.setSettingsStore(&store);
    ASSERT_EQ(play(panel, "on\nframe\n").status, script::statusOk);
    const int before = store.saves;
    ASSERT_EQ(panel.setSetting("vsiCal", "137"), "");
    EXPECT_EQ(store.saves, before + 1);
    EXPECT_EQ(store.lastValue(settingIndex("vsiCal")), 137);
    EXPECT_NE(panel.setSetting("vsiCal", "151"), "");
    EXPECT_EQ(store.saves, before + 1) << "a refused value is not saved";
}

} // namespace
