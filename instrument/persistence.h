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

#include "instrument/state.h"

// Everything loadDefaultSettings and loadDefaultCalibration set: one value for
// each row of settingSpecs, in its order, e.g. settings[settingIndex("vsiCal")].
struct StoredSettings {
    int32_t values[settingCount];

    int32_t& operator[](size_t row) { return values[row]; }
    int32_t operator[](size_t row) const { return values[row]; }
};

// A store is plain functions, as the instrument's memory driver would be,
// with the context of the store they work on: a front end keeps one store
// object per instrument, and the hooks find it here rather than in a
// variable of the calling thread's.
struct SettingsStore {
    void* context;
    // Fills settings from the store; false when it holds nothing readable.
    bool (*load)(void* context, StoredSettings& settings);
    void (*save)(void* context, const StoredSettings& settings);
};

// The installed store and whether the last power-on restored from it: one of
// each for every instrument (instrument/instance.h); use the functions below.
extern thread_local constinit const SettingsStore* installedSettingsStore;
extern thread_local constinit bool settingsWereRestored;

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
//   5      1     payload length P (25 for the first 17 rows)
//   6      P     the values of settingSpecs in table order, each storedBytes wide
//   6+P    4     CRC-32 (IEEE) of bytes 0..5+P
// A record written before rows were added to the table is shorter: it holds
// the values of the first rows, and the rows after them take their defaults.
inline constexpr size_t storedSettingsBytes = [] {
    size_t bytes = 6 + 4;
    for (const SettingSpec& spec : settingSpecs) bytes += spec.storedBytes;
    return bytes;
}();
void encodeSettings(const StoredSettings& settings, uint8_t (&out)[storedSettingsBytes]);
// False for anything but a complete, intact record of this format whose
// fields are valid.
bool decodeSettings(const uint8_t* data, size_t size, StoredSettings& settings);
