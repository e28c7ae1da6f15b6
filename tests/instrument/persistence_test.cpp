// The instrument's non-volatile memory: the stored form and power-on with and
// without a store.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "instrument/persistence.h"
#include "support/instrument_fixture.h"

namespace {

// A store in memory that a test can fill, damage and inspect.
std::vector<uint8_t> storedBytes;
int saves = 0;

bool loadFromMemory(void*, StoredSettings& settings)
{
    return decodeSettings(storedBytes.data(), storedBytes.size(), settings);
}

void saveToMemory(void*, const StoredSettings& settings)
{
    uint8_t bytes[storedSettingsBytes];
    encodeSettings(settings, bytes);
    storedBytes.assign(bytes, bytes + sizeof bytes);
    ++saves;
}

const SettingsStore memoryStore{nullptr, loadFromMemory, saveToMemory};

class Persistence : public InstrumentTest {
protected:
    void SetUp() override
    {
        InstrumentTest::SetUp();
        storedBytes.clear();
        saves = 0;
    }
    void TearDown() override { setSettingsStore(nullptr); }

    // Settings no default has, every field moved.
    static StoredSettings changed()
    {
        return {40, 1, 4321, StyleClassic, AltitudeMetres, PressureInches, 1, ProtocolZek, Resolution25,
                995000, 0, 12345, 0, VsiMetresPerSecond, VsiScaleX4, -120, 60};
    }
};

TEST_F(Persistence, WithoutAStorePowerOnLoadsTheDefaults)
{
    applySettings(changed());
    on();
    EXPECT_FALSE(settingsRestored());
    EXPECT_EQ(state.displayStyle, StyleTape);
    EXPECT_EQ(state.altCal, 0);
    EXPECT_EQ(saves, 0);
}

TEST_F(Persistence, AStoreCarriesSettingsAndCalibrationOverPowerOn)
{
    setSettingsStore(&memoryStore);
    on(); // nothing stored yet: defaults, saved at once
    EXPECT_FALSE(settingsRestored());
    StoredSettings saved{};
    ASSERT_TRUE(decodeSettings(storedBytes.data(), storedBytes.size(), saved));
    EXPECT_EQ(saved[settingIndex("vsiCal")], 100) << "the saved defaults include the calibration";

    applySettings(changed());
    saveSettings();
    applySettings(StoredSettings{}); // what a power cycle would leave
    on();
    ASSERT_TRUE(settingsRestored());
    // Compared in the stored form, which has no padding.
    uint8_t now[storedSettingsBytes], expected[storedSettingsBytes];
    encodeSettings(captureSettings(), now);
    encodeSettings(changed(), expected);
    EXPECT_EQ(std::memcmp(now, expected, sizeof now), 0);
}

TEST_F(Persistence, LeavingTheMenusSaves)
{
    setSettingsStore(&memoryStore);
    on();
    const int before = saves;
    state.currentScreen = altSetupScreen;
    press(KeyF1); // back to the main menu saves the setup
    EXPECT_EQ(saves, before + 1);
    press(KeyF1); // and leaving the menus saves the settings
    EXPECT_EQ(saves, before + 2);
}

TEST_F(Persistence, DamagedStoresGiveTheDefaults)
{
    uint8_t good[storedSettingsBytes];
    encodeSettings(changed(), good);
    StoredSettings invalid = changed();
    invalid[settingIndex("protocol")] = protocolCount; // a field past its table, with a right check value
    uint8_t badField[storedSettingsBytes];
    encodeSettings(invalid, badField);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"truncated", std::vector<uint8_t>(good, good + storedSettingsBytes - 1)},
        {"one byte too many", std::vector<uint8_t>(good, good + storedSettingsBytes)},
        {"wrong magic", std::vector<uint8_t>(good, good + storedSettingsBytes)},
        {"newer format", std::vector<uint8_t>(good, good + storedSettingsBytes)},
        {"flipped bit", std::vector<uint8_t>(good, good + storedSettingsBytes)},
        {"field out of range", std::vector<uint8_t>(badField, badField + storedSettingsBytes)},
    };
    cases[2].bytes.push_back(0);
    cases[3].bytes[0] = 'X';
    cases[4].bytes[4] = 2;
    cases[5].bytes[20] ^= 0x10;

    setSettingsStore(&memoryStore);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StoredSettings out{};
        EXPECT_FALSE(decodeSettings(c.bytes.data(), c.bytes.size(), out));
        storedBytes = c.bytes;
        applySettings(changed());
        on();
        EXPECT_FALSE(settingsRestored());
        EXPECT_EQ(state.displayStyle, StyleTape) << "the defaults are loaded";
        EXPECT_EQ(state.altCal, 0);
        StoredSettings replaced{};
        EXPECT_TRUE(decodeSettings(storedBytes.data(), storedBytes.size(), replaced))
            << "the defaults replace the damaged store";
    }
}

// Settings files written before the record was read through the settings
// table: the changed() settings as that encoder wrote them, byte for byte.
TEST_F(Persistence, ReadsARecordWrittenByTheFirstFormat)
{
    const uint8_t firstFormat[] = {
        0x54, 0x51, 0x32, 0x30, 0x01, 0x19, 0x28, 0x01, 0xE1, 0x10, 0x00, 0x01, 0x01, 0x01, 0x04, 0x02, 0xB8, 0x2E,
        0x0F, 0x00, 0x00, 0x39, 0x30, 0x00, 0x00, 0x00, 0x01, 0x02, 0x88, 0xFF, 0x3C, 0x15, 0x1F, 0x25, 0xB2,
    };
    StoredSettings read{};
    ASSERT_TRUE(decodeSettings(firstFormat, sizeof firstFormat, read));
    const StoredSettings expected = changed();
    for (size_t row = 0; row < settingCount; ++row)
        EXPECT_EQ(read[row], expected[row]) << settingSpecs[row].name;
    // And today's encoder still writes exactly those bytes.
    uint8_t written[storedSettingsBytes];
    encodeSettings(expected, written);
    ASSERT_EQ(sizeof written, sizeof firstFormat);
    EXPECT_EQ(std::memcmp(written, firstFormat, sizeof written), 0);
}

// The defaults and the limits the menus use come from one table; each row's
// default lies inside its limits and is what power-on loads.
TEST_F(Persistence, EverySettingRowLoadsItsDefaultWithinItsLimits)
{
    on();
    for (const SettingSpec& spec : settingSpecs) {
        SCOPED_TRACE(spec.name);
        EXPECT_TRUE(settingValueValid(spec, spec.defaultValue));
        EXPECT_EQ(spec.get(state), spec.defaultValue);
        EXPECT_FALSE(settingValueValid(spec, int64_t(spec.min) - 1));
        EXPECT_FALSE(settingValueValid(spec, int64_t(spec.max) + 1));
    }
}

} // namespace
