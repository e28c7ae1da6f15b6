/*
 * Checks what the instrument's state holds after power-on and after a reload of its default
 * settings, and what text its option settings show. The fixture tests write straight into the
 * shared state object, call on() or loadDefaultSettings(), and read the same object back, so the
 * values to be judged must be written before the call. The option-name tests walk settingSpecs and
 * compare its rows with tables written out here, passing a state along because some names depend
 * on the units in it. The last test looks at the two security codes the build supplies.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/instrument_fixture.h"

namespace {

using State = InstrumentTest;

TEST_F(State, PowerOnLoadsEveryDefault)
{
    // Spoil everything a user can change, then power on.
    state.backlight = 40;
    // Each value written here differs from the one expected below, so a field that power-on skips
    // fails its check instead of passing by luck. vsiCal, for example, goes in as 60 and has to
    // come back as 100.
    state.securityOn = 1;
    state.securityCode = 4321;
    state.displayStyle = StyleClassic;
    state.altitudeUnit = AltitudeMetres;
    state.pressureUnit = PressureInches;
    state.serialOut = 1;
    state.protocol = ProtocolZek;
    state.resolution = Resolution50;
    state.baroSetting = 950000;
    state.bugOn = 0;
    state.bugAltitude = 30000;
    state.vsiDisplay = 0;
    state.vsiUnit = VsiMetresPerSecond;
    state.vsiScale = VsiScaleX4;
    state.altCal = -120;
    state.vsiCal = 60;
    // All eight bits go in set, so the result shows which ones power-on clears: 0xFF without bit 0
    // is 0xFE.
    state.statusFlags = 0xFF;
    state.stepSize = 500;
    state.keyEvent = KeyF2;
    state.currentScreen = infoScreen;
    on();

    EXPECT_EQ(state.backlight, 100);
    EXPECT_EQ(state.securityOn, 0);
    EXPECT_EQ(state.securityCode, TQ20_TEST_FACTORY_CODE);
    EXPECT_EQ(state.displayStyle, 2);
    // Five settings with default 0 share one check. Each was given a nonzero value above, so one
    // that is left alone, such as protocol at ZEK's 4, keeps the sum from being 0.
    EXPECT_EQ(int(state.altitudeUnit) + int(state.pressureUnit) + state.serialOut + int(state.protocol) +
                  int(state.resolution),
              0);
    EXPECT_EQ(state.baroSetting, 1013250u);
    EXPECT_EQ(state.bugOn, 1);
    EXPECT_EQ(state.bugAltitude, 1000);
    EXPECT_EQ(state.vsiDisplay, 1);
    EXPECT_EQ(state.vsiUnit, 0);
    EXPECT_EQ(state.vsiScale, 0);
    EXPECT_EQ(state.altCal, 0);
    EXPECT_EQ(state.vsiCal, 100);
    EXPECT_EQ(state.statusFlags, 0xFE) << "only bit 0 is cleared";
    EXPECT_EQ(state.stepSize, 1);
    EXPECT_EQ(state.keyEvent, KeyNone);
    EXPECT_EQ(state.currentScreen, &mainScreen);
    EXPECT_EQ(powerOff, 0);
}

TEST_F(State, PowerOnKeepsTheOtherMenuFields)
{
    // A power-on that cleared the whole state object instead of loading single defaults would lose
    // these values and fail here.
    state.cursor = 3;
    state.scrollTop = 2;
    state.editing = 1;
    state.codeDigits[2] = 7;
    state.codeScratch = 1;
    state.testAltitude = 800;
    state.altitude = 5000;
    state.vsiFpm = -300;
    on();
    EXPECT_EQ(state.cursor, 3);
    EXPECT_EQ(state.scrollTop, 2);
    EXPECT_EQ(state.editing, 1);
    EXPECT_EQ(state.codeDigits[2], 7);
    EXPECT_EQ(state.codeScratch, 1);
    EXPECT_EQ(state.testAltitude, 800);
    EXPECT_EQ(state.altitude, 5000) << "power-on does not read the sliders";
    EXPECT_EQ(state.vsiFpm, -300);
}

TEST_F(State, ReloadingDefaultSettingsKeepsTheCalibration)
{
    on();
    // 55 and 130 differ from the power-on values 0 and 100, so a reload that also reset the
    // calibration would show. The two security fields are the counterpart: they must go back.
    state.altCal = 55;
    state.vsiCal = 130;
    state.securityOn = 1;
    state.securityCode = 9;
    loadDefaultSettings();
    EXPECT_EQ(state.altCal, 55);
    EXPECT_EQ(state.vsiCal, 130);
    EXPECT_EQ(state.securityOn, 0);
    EXPECT_EQ(state.securityCode, TQ20_TEST_FACTORY_CODE);
}

TEST(OptionNames, AreTheSettingRowsNames)
{
    const struct {
        const char* setting;
        std::vector<std::string> names;
    } tables[] = {
        {"securityOn", {"OFF", "ON"}},
        {"serialOut", {"OFF", "ON"}},
        {"bugOn", {"OFF", "ON"}},
        {"vsiDisplay", {"OFF", "ON"}},
        {"displayStyle", {"CLASSIC", "DIAL", "TAPE"}},
        {"altitudeUnit", {"ft", "m"}},
        {"resolution", {"1ft", "10ft", "25ft", "50ft"}},
        {"pressureUnit", {"mb", "\"Hg"}},
        {"vsiUnit", {"ft/min", "m/s"}},
        {"vsiScale", {"1000ft/min", "2000ft/min", "4000ft/min"}},
        {"protocol", {"GARMIN AT", "MAGELLAN", "NORTHSTAR", "TRIMBLE", "ZEK", "MICROAIR"}},
    };
    // Counts the option rows met. The final comparison with the 11 tables then also catches a
    // table whose setting has gone from settingSpecs or is no longer an option.
    size_t options = 0;
    for (const SettingSpec& spec : settingSpecs) {
        if (!isOption(spec)) continue;
        ++options;
        // Making one side a std::string compares the text; two char pointers would compare
        // addresses.
        const auto t = std::find_if(std::begin(tables), std::end(tables),
                                    [&](const auto& row) { return spec.name == std::string(row.setting); });
        ASSERT_NE(t, std::end(tables)) << spec.name << " has names no case here expects";
        // A zeroed state has feet and ft/min selected, which the names listed for resolution and
        // vsiScale rely on.
        const InstrumentState feet{};
        // The counts are compared first because the loop below asks only for the names listed
        // here, so an extra option in the program would go unnoticed.
        ASSERT_EQ(optionNames(spec, feet).size(), t->names.size()) << spec.name;
        for (size_t i = 0; i < t->names.size(); ++i) EXPECT_STREQ(optionName(spec, int32_t(i), feet), t->names[i].c_str());
        EXPECT_EQ(spec.min, 0) << spec.name;
        EXPECT_EQ(spec.max, int32_t(t->names.size()) - 1) << spec.name << ": the names are the limits";
        EXPECT_EQ(spec.storedBytes, 1) << spec.name;
    }
    EXPECT_EQ(options, std::size(tables));
}

TEST(OptionNames, ProtocolsComeFromTheirTableWithTheirBaudRates)
{
    const struct {
        const char* name;
        int32_t baud;
    } expected[] = {{"GARMIN AT", 1200}, {"MAGELLAN", 1200}, {"NORTHSTAR", 2400},
                    {"TRIMBLE", 9600},   {"ZEK", 9600},      {"MICROAIR", 9600}};
    // A wrong count ends the test here, since the loop indexes protocolSpecs by the length of the
    // expected list and could read beyond its end.
    ASSERT_EQ(size_t(protocolCount), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_STREQ(optionName(setting("protocol"), int32_t(i), InstrumentState{}), expected[i].name);
        EXPECT_EQ(protocolSpecs[i].baud, expected[i].baud) << expected[i].name;
        // The PROT row has room for 16 characters.
        EXPECT_LE(std::strlen(protocolSpecs[i].name), 16u);
    }
    EXPECT_STREQ(optionName(setting("protocol"), 200, InstrumentState{}), "MICROAIR")
        << "a value past the table reads its last entry";
}

TEST_F(State, NamesFollowTheirSettingAndUnit)
{
    // Without an explicit value, optionName takes the setting's current value from state, and the
    // unit in the same state picks the wording: value 3 reads 50m or 50ft although only
    // altitudeUnit changes.
    state.resolution = Resolution(3);
    state.altitudeUnit = AltitudeMetres;
    EXPECT_STREQ(optionName(setting("resolution"), state), "50m");
    state.altitudeUnit = AltitudeFeet;
    EXPECT_STREQ(optionName(setting("resolution"), state), "50ft");
    state.vsiScale = VsiScaleX2;
    state.vsiUnit = VsiMetresPerSecond;
    EXPECT_STREQ(optionName(setting("vsiScale"), state), "10m/s");
    state.vsiUnit = VsiUnit(0);
    EXPECT_STREQ(optionName(setting("vsiScale"), state), "2000ft/min");
    EXPECT_STREQ(optionName(setting("protocol"), 4, state), "ZEK");
    EXPECT_STREQ(optionName(setting("pressureUnit"), 1, state), "\"Hg");
    EXPECT_STREQ(optionName(setting("serialOut"), 200, state), "ON") << "a value past the table reads its last entry";
}

TEST(SecurityCodes, ComeFromTheBuildConfiguration)
{
    EXPECT_EQ(factoryCode, TQ20_TEST_FACTORY_CODE);
    EXPECT_EQ(masterCode, TQ20_TEST_MASTER_CODE);
    // Both codes have to fit in four decimal digits.
    EXPECT_LE(factoryCode, 9999);
    EXPECT_LE(masterCode, 9999);
}

} // namespace
