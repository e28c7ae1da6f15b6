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

bool loadFromMemory(StoredSettings& settings)
{
    return decodeSettings(storedBytes.data(), storedBytes.size(), settings);
}

void saveToMemory(const StoredSettings& settings)
{
    uint8_t bytes[storedSettingsBytes];
    encodeSettings(settings, bytes);
    storedBytes.assign(bytes, bytes + sizeof bytes);
    ++saves;
}

const SettingsStore memoryStore{loadFromMemory, saveToMemory};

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
    EXPECT_EQ(saved.vsiCal, 100) << "the saved defaults include the calibration";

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
    invalid.protocol = protocolCount; // a field past its table, with a right check value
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

} // namespace
