/*
 * Moves the settings and calibration between the state record, an installed store and a checked
 * byte form, walking settingSpecs in order each time. restoreSettings loads into a local copy,
 * validates it and only then applies it, while saveSettings hands the store a fresh capture.
 * encodeSettings and decodeSettings convert between values and bytes without touching the state
 * record or the store.
 */
#include "instrument/persistence.h"

#include <cstring>

#include "instrument/bound.h"
#include "instrument/state.h"

namespace {

constexpr uint8_t magic[4] = {'T', 'Q', '2', '0'};
constexpr uint8_t formatVersion = 1;
constexpr size_t headerBytes = 6;
constexpr size_t crcBytes = 4;
constexpr size_t payloadBytes = storedSettingsBytes - headerBytes - crcBytes;
static_assert(payloadBytes <= 255, "the payload length is one byte");

uint32_t crc32(const uint8_t* data, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, which applies
        // the polynomial without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Little-endian writer and reader over a fixed buffer.
struct Writer {
    uint8_t* p;
    void put(uint32_t v, int bytes)
    {
        for (int i = 0; i < bytes; ++i) *p++ = uint8_t(v >> (8 * i));
    }
};

struct Reader {
    const uint8_t* p;
    uint32_t get(int bytes)
    {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= uint32_t(*p++) << (8 * i);
        return v;
    }
};

// A stored value back to its field's range: the narrow signed fields (altCal)
// come back with their sign.
int32_t widen(uint32_t raw, const SettingSpec& spec)
{
    if (spec.min >= 0 || spec.storedBytes >= 4) return int32_t(raw);
    const uint32_t signBit = 1u << (8 * spec.storedBytes - 1);
    // Flipping the sign bit and then subtracting it extends the sign: altCal -125 is stored as
    // 0xFF83, the flip gives 0x7F83 (32643), and 32643 - 32768 is -125.
    return int32_t(raw ^ signBit) - int32_t(signBit);
}

// The number of rows a payload of this length holds, when it ends on a row.
size_t rowsIn(size_t payload)
{
    // A payload of 4 ends after three rows (1 + 1 + 2 bytes) and gives 3; a payload of 3 ends
    // inside securityCode and gives 0, which decodeSettings rejects.
    size_t bytes = 0;
    for (size_t row = 0; row < settingCount; ++row) {
        if (bytes == payload) return row;
        bytes += settingSpecs[row].storedBytes;
    }
    return bytes == payload ? settingCount : 0;
}

} // namespace

thread_local constinit const SettingsStore* installedSettingsStore = nullptr;
thread_local constinit bool settingsWereRestored = false;

void setSettingsStore(const SettingsStore* store)
{
    requireInstrument("setSettingsStore");
    installedSettingsStore = store;
    // The flag spoke for the previous store; nothing has been restored from this one yet.
    settingsWereRestored = false;
}

bool settingsRestored() { return settingsWereRestored; }

StoredSettings captureSettings()
{
    requireInstrument("captureSettings");
    StoredSettings v{};
    for (size_t row = 0; row < settingCount; ++row) v[row] = settingSpecs[row].get(state);
    return v;
}

bool settingsValid(const StoredSettings& v)
{
    for (size_t row = 0; row < settingCount; ++row)
        if (!settingValueValid(settingSpecs[row], v[row])) return false;
    return true;
}

void applySettings(const StoredSettings& v)
{
    requireInstrument("applySettings");
    for (size_t row = 0; row < settingCount; ++row) settingSpecs[row].set(state, v[row]);
}

void encodeSettings(const StoredSettings& v, uint8_t (&out)[storedSettingsBytes])
{
    std::memcpy(out, magic, sizeof magic);
    Writer w{out + sizeof magic};
    w.put(formatVersion, 1);
    w.put(payloadBytes, 1);
    for (size_t row = 0; row < settingCount; ++row) w.put(uint32_t(v[row]), settingSpecs[row].storedBytes);
    w.put(crc32(out, headerBytes + payloadBytes), 4);
}

bool decodeSettings(const uint8_t* data, size_t size, StoredSettings& settings)
{
    if (data == nullptr || size < headerBytes + crcBytes) return false;
    if (std::memcmp(data, magic, sizeof magic) != 0) return false;
    Reader r{data + sizeof magic};
    const uint32_t version = r.get(1);
    const size_t payload = r.get(1);
    // The exact size match comes before any row is read, so a wrong length byte cannot lead the
    // reader past the data.
    if (version != formatVersion || size != headerBytes + payload + crcBytes) return false;
    const size_t rows = rowsIn(payload);
    if (rows == 0) return false;
    // Decoded into a local, so the caller's settings stay unchanged on every failure.
    StoredSettings v{};
    for (size_t row = 0; row < settingCount; ++row) {
        const SettingSpec& spec = settingSpecs[row];
        v[row] = row < rows ? widen(r.get(spec.storedBytes), spec) : spec.defaultValue;
    }
    // Defaulted rows read nothing, so the reader now stands on the check value.
    if (r.get(4) != crc32(data, headerBytes + payload)) return false;
    if (!settingsValid(v)) return false;
    settings = v;
    return true;
}

void restoreSettings()
{
    requireInstrument("restoreSettings");
    settingsWereRestored = false;
    StoredSettings v{};
    const SettingsStore* const store = installedSettingsStore;
    // Values are validated here too, since load is any function the shell supplies and need not
    // use decodeSettings.
    if (store == nullptr || !store->load(store->context, v) || !settingsValid(v)) return;
    applySettings(v);
    settingsWereRestored = true;
}

void saveSettings()
{
    const SettingsStore* const store = installedSettingsStore;
    if (store != nullptr) store->save(store->context, captureSettings());
}

void saveSetup() { saveSettings(); }
