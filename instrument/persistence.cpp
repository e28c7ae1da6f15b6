/*
 * Moves the instrument's settings between the global state, a plain StoredSettings copy and a
 * fixed 35-byte record. Saving captures the state and hands the copy to the installed store;
 * restoring asks the store for a copy, checks its ranges and only then applies it. Encoding and
 * decoding work on the copy alone and touch neither the state nor the store. The capture, apply,
 * encode and decode steps must stay in agreement whenever a field changes.
 */
#include "instrument/persistence.h"

#include <cassert>
#include <cstring>

#include "instrument/state.h"

namespace {

const SettingsStore* installedStore = nullptr;
// Describes the latest restore from the current store; powerOn reads it through settingsRestored
// to decide whether to load the defaults.
bool restored = false;

constexpr uint8_t magic[4] = {'T', 'Q', '2', '0'};
constexpr uint8_t formatVersion = 1;
constexpr size_t headerBytes = 6;
// The sum of the field widths in encodeSettings: thirteen of 1 byte, two of 2 and two of 4, so 13
// + 4 + 8 = 25.
constexpr size_t payloadBytes = 25;
constexpr size_t crcOffset = headerBytes + payloadBytes;
static_assert(crcOffset + 4 == storedSettingsBytes);

// Highest altitude the bug can hold: the bug screen copies the altitude slider.
constexpr int32_t bugAltitudeMax = 65535;

uint32_t crc32(const uint8_t* data, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // The subtraction gives a mask of all ones when the low bit is set and zero otherwise, so
        // the polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Little-endian writer and reader over a fixed buffer.
struct Writer {
    uint8_t* p;
    void put(uint32_t v, int bytes)
    {
        // The low byte goes first: 0x1234 in two bytes is written as 34 12.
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

bool onOff(uint8_t v) { return v <= 1; }

} // namespace

void setSettingsStore(const SettingsStore* store)
{
    installedStore = store;
    // A result obtained from the previous store says nothing about the new one.
    restored = false;
}

bool settingsRestored() { return restored; }

StoredSettings captureSettings()
{
    const InstrumentState& s = state;
    // The values are matched by position, so their order must follow the declaration of
    // StoredSettings.
    return {s.backlight,   s.securityOn, s.securityCode, s.displayStyle, s.altitudeUnit, s.pressureUnit,
            s.serialOut,   s.protocol,   s.resolution,   s.baroSetting,  s.bugOn,        s.bugAltitude,
            s.vsiDisplay,  s.vsiUnit,    s.vsiScale,     s.altCal,       s.vsiCal};
}

// The enum fields are checked against their counts here because applySettings casts them
// unchecked.
bool settingsValid(const StoredSettings& v)
{
    return v.backlight >= backlightMin && v.backlight <= backlightMax && v.backlight % backlightStep == 0 &&
           onOff(v.securityOn) && v.securityCode <= 9999 && v.displayStyle < displayStyleCount &&
           v.altitudeUnit < altitudeUnitCount && v.pressureUnit < pressureUnitCount && onOff(v.serialOut) &&
           v.protocol < protocolCount && v.resolution < resolutionCount && v.baroSetting > baroLowerLimit &&
           v.baroSetting < baroUpperLimit && onOff(v.bugOn) && v.bugAltitude >= 0 &&
           v.bugAltitude <= bugAltitudeMax && onOff(v.vsiDisplay) && v.vsiUnit < vsiUnitCount &&
           v.vsiScale < vsiScaleCount && v.altCal >= -altCalLimit && v.altCal <= altCalLimit &&
           v.vsiCal >= vsiCalMin && v.vsiCal <= vsiCalMax;
}

// Expects values that settingsValid has accepted.
void applySettings(const StoredSettings& v)
{
    InstrumentState& s = state;
    s.backlight = v.backlight;
    s.securityOn = v.securityOn;
    s.securityCode = v.securityCode;
    s.displayStyle = DisplayStyle(v.displayStyle);
    s.altitudeUnit = AltitudeUnit(v.altitudeUnit);
    s.pressureUnit = PressureUnit(v.pressureUnit);
    s.serialOut = v.serialOut;
    s.protocol = Protocol(v.protocol);
    s.resolution = Resolution(v.resolution);
    s.baroSetting = v.baroSetting;
    s.bugOn = v.bugOn;
    s.bugAltitude = v.bugAltitude;
    s.vsiDisplay = v.vsiDisplay;
    s.vsiUnit = VsiUnit(v.vsiUnit);
    s.vsiScale = VsiScale(v.vsiScale);
    s.altCal = v.altCal;
    s.vsiCal = v.vsiCal;
}

void encodeSettings(const StoredSettings& v, uint8_t (&out)[storedSettingsBytes])
{
    std::memcpy(out, magic, sizeof magic);
    Writer w{out + sizeof magic};
    w.put(formatVersion, 1);
    w.put(payloadBytes, 1);
    w.put(v.backlight, 1);
    w.put(v.securityOn, 1);
    w.put(v.securityCode, 2);
    w.put(v.displayStyle, 1);
    w.put(v.altitudeUnit, 1);
    w.put(v.pressureUnit, 1);
    w.put(v.serialOut, 1);
    w.put(v.protocol, 1);
    w.put(v.resolution, 1);
    w.put(v.baroSetting, 4);
    w.put(v.bugOn, 1);
    w.put(uint32_t(v.bugAltitude), 4);
    w.put(v.vsiDisplay, 1);
    w.put(v.vsiUnit, 1);
    w.put(v.vsiScale, 1);
    // Going through the unsigned type keeps the bit pattern: -5 is stored as 0xFFFB, and
    // decodeSettings casts it back to -5.
    w.put(uint16_t(v.altCal), 2);
    w.put(v.vsiCal, 1);
    // The check value is computed before put writes it, when bytes 0 to 30 are already final.
    w.put(crc32(out, crcOffset), 4);
    // A field added to StoredSettings without its put above ends here.
    assert(w.p == out + storedSettingsBytes);
}

// Fields are gathered in a local copy, so the caller's settings stay unchanged on every failure.
bool decodeSettings(const uint8_t* data, size_t size, StoredSettings& settings)
{
    if (data == nullptr || size != storedSettingsBytes) return false;
    if (std::memcmp(data, magic, sizeof magic) != 0) return false;
    Reader r{data + sizeof magic};
    // The || fixes the order of the two reads: version first, then length.
    if (r.get(1) != formatVersion || r.get(1) != payloadBytes) return false;
    StoredSettings v{};
    v.backlight = uint8_t(r.get(1));
    v.securityOn = uint8_t(r.get(1));
    v.securityCode = uint16_t(r.get(2));
    v.displayStyle = uint8_t(r.get(1));
    v.altitudeUnit = uint8_t(r.get(1));
    v.pressureUnit = uint8_t(r.get(1));
    v.serialOut = uint8_t(r.get(1));
    v.protocol = uint8_t(r.get(1));
    v.resolution = uint8_t(r.get(1));
    v.baroSetting = r.get(4);
    v.bugOn = uint8_t(r.get(1));
    v.bugAltitude = int32_t(r.get(4));
    v.vsiDisplay = uint8_t(r.get(1));
    v.vsiUnit = uint8_t(r.get(1));
    v.vsiScale = uint8_t(r.get(1));
    v.altCal = int16_t(uint16_t(r.get(2)));
    v.vsiCal = uint8_t(r.get(1));
    // The reader has consumed header and payload, so it now stands at crcOffset.
    if (r.get(4) != crc32(data, crcOffset)) return false;
    if (!settingsValid(v)) return false;
    settings = v;
    return true;
}

void restoreSettings()
{
    // Cleared first, so that each early exit below reports a failed restore and the state keeps
    // its values.
    restored = false;
    StoredSettings v{};
    // The range check is repeated here because load is supplied by the shell and need not have
    // used decodeSettings.
    if (installedStore == nullptr || !installedStore->load(v) || !settingsValid(v)) return;
    applySettings(v);
    restored = true;
}

void saveSettings()
{
    if (installedStore != nullptr) installedStore->save(captureSettings());
}

void saveSetup() { saveSettings(); }
