// The instrument's non-volatile memory, for a shell that offers one. The
// persistence hooks of the record (restoreSettings, saveSettings, saveSetup)
// reach a store only when the shell has installed one; with none installed,
// the default, they do nothing and every power-on loads the defaults.
//
// With a store, power-on restores the stored settings and calibration and
// loads the defaults only when the store has nothing valid to give; the
// defaults so loaded are saved at once (loadDefaultSettings saves), which
// replaces a missing or damaged store.
#pragma once

#include <cstddef>
#include <cstdint>

// Everything loadDefaultSettings and loadDefaultCalibration set.
struct StoredSettings {
    uint8_t backlight;
    uint8_t securityOn;
    uint16_t securityCode;
    uint8_t displayStyle;
    uint8_t altitudeUnit;
    uint8_t pressureUnit;
    uint8_t serialOut;
    uint8_t protocol;
    uint8_t resolution;
    uint32_t baroSetting;
    uint8_t bugOn;
    int32_t bugAltitude;
    uint8_t vsiDisplay;
    uint8_t vsiUnit;
    uint8_t vsiScale;
    int16_t altCal;
    uint8_t vsiCal;
};

struct SettingsStore {
    // Fills settings from the store; false when it holds nothing readable.
    bool (*load)(StoredSettings& settings);
    void (*save)(const StoredSettings& settings);
};

// Installs the store the hooks use; nullptr removes it. The store object
// must outlive its installation.
void setSettingsStore(const SettingsStore* store);

// Whether the last restoreSettings found valid stored settings and applied them.
bool settingsRestored();

StoredSettings captureSettings();
// Every field within what the menus can set.
bool settingsValid(const StoredSettings& settings);
void applySettings(const StoredSettings& settings);

// The stored form, little-endian, with a check value:
//   offset size  field
//   0      4     "TQ20"
//   4      1     format version (1)
//   5      1     payload length (25)
//   6      25    the fields of StoredSettings in declaration order, packed
//   31     4     CRC-32 (IEEE) of bytes 0..30
inline constexpr size_t storedSettingsBytes = 35;
void encodeSettings(const StoredSettings& settings, uint8_t (&out)[storedSettingsBytes]);
// False for anything but a complete, intact record of this format whose
// fields are valid.
bool decodeSettings(const uint8_t* data, size_t size, StoredSettings& settings);
