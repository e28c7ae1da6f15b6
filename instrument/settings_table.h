// The instrument's settings and calibration in one table. Each row is one
// field of the state record with its limits and default, the name `state`
// prints and `expect` reads, and its width in the stored record (rows are
// stored in table order). The defaults, the stored record (encode, decode,
// validity), the printed state and the menus' limits all come from here, so a
// new setting is a field of the record, one row below and its menu row.
//
// Included at the end of instrument/state.h: every user of the record sees
// the limits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <type_traits>

#include "instrument/state.h"
#include "tq20_config.h"

enum class SettingGroup : uint8_t {
    settings,    // loaded by loadDefaultSettings ("LOAD DEFAULTS")
    calibration, // loaded by loadDefaultCalibration (power-on only)
};

struct SettingSpec {
    const char* name;     // as state prints it
    int32_t min;          // inclusive
    int32_t max;          // inclusive
    int32_t step;         // values are min + k x step
    int32_t defaultValue;
    uint8_t storedBytes;  // little-endian width in the stored record
    SettingGroup group;
    bool secret;          // never printed, never compared by name
    int32_t (*get)(const InstrumentState&);
    void (*set)(InstrumentState&, int32_t);
};

namespace settingsdetail {

// A row's access to its field: the value widened to 32 bits and back. The
// cast back is exact for every value inside the row's limits.
template <auto Field>
constexpr int32_t get(const InstrumentState& s)
{
    return static_cast<int32_t>(s.*Field);
}

template <auto Field>
constexpr void set(InstrumentState& s, int32_t v)
{
    using T = std::remove_cvref_t<decltype(s.*Field)>;
    s.*Field = static_cast<T>(v);
}

template <auto Field>
constexpr SettingSpec row(const char* name, int32_t min, int32_t max, int32_t step, int32_t defaultValue,
                          uint8_t storedBytes, SettingGroup group = SettingGroup::settings,
                          bool secret = false)
{
    return {name, min, max, step, defaultValue, storedBytes, group, secret, get<Field>, set<Field>};
}

using S = InstrumentState;
constexpr auto calibration = SettingGroup::calibration;

} // namespace settingsdetail

// In stored order. The stored record is read back by this table, so a new
// row goes at the end; the 25 bytes of the first rows are the record's
// original format.
inline constexpr SettingSpec settingSpecs[] = {
    settingsdetail::row<&settingsdetail::S::backlight>("backlight", 10, 100, 10, 100, 1),
    settingsdetail::row<&settingsdetail::S::securityOn>("securityOn", 0, 1, 1, 0, 1),
    settingsdetail::row<&settingsdetail::S::securityCode>("securityCode", 0, 9999, 1, TQ20_FACTORY_CODE, 2,
                                                          SettingGroup::settings, true),
    settingsdetail::row<&settingsdetail::S::displayStyle>("displayStyle", 0, displayStyleCount - 1, 1, StyleTape, 1),
    settingsdetail::row<&settingsdetail::S::altitudeUnit>("altitudeUnit", 0, altitudeUnitCount - 1, 1, AltitudeFeet, 1),
    settingsdetail::row<&settingsdetail::S::pressureUnit>("pressureUnit", 0, pressureUnitCount - 1, 1,
                                                          PressureMillibars, 1),
    settingsdetail::row<&settingsdetail::S::serialOut>("serialOut", 0, 1, 1, 0, 1),
    settingsdetail::row<&settingsdetail::S::protocol>("protocol", 0, protocolCount - 1, 1, ProtocolGarminAt, 1),
    settingsdetail::row<&settingsdetail::S::resolution>("resolution", 0, resolutionCount - 1, 1, Resolution1, 1),
    // Thousandths of a millibar; the rotary control stops one step inside
    // 940.250 and 1080.250.
    settingsdetail::row<&settingsdetail::S::baroSetting>("baroSetting", 940251, 1080249, 1, 1013250, 4),
    settingsdetail::row<&settingsdetail::S::bugOn>("bugOn", 0, 1, 1, 1, 1),
    // The bug screen copies the altitude slider, so a stored bug may stand as
    // high as the slider goes, above what the rotary control reaches.
    settingsdetail::row<&settingsdetail::S::bugAltitude>("bugAltitude", 0, 65535, 1, 1000, 4),
    settingsdetail::row<&settingsdetail::S::vsiDisplay>("vsiDisplay", 0, 1, 1, 1, 1),
    settingsdetail::row<&settingsdetail::S::vsiUnit>("vsiUnit", 0, vsiUnitCount - 1, 1, VsiFeetPerMinute, 1),
    settingsdetail::row<&settingsdetail::S::vsiScale>("vsiScale", 0, vsiScaleCount - 1, 1, VsiScaleX1, 1),
    settingsdetail::row<&settingsdetail::S::altCal>("altCal", -125, 125, 1, 0, 2, settingsdetail::calibration),
    settingsdetail::row<&settingsdetail::S::vsiCal>("vsiCal", 50, 150, 1, 100, 1, settingsdetail::calibration),
};

inline constexpr size_t settingCount = std::size(settingSpecs);

// The row of a setting by its printed name; a name that is not in the table
// does not compile where the row is needed at compile time.
constexpr size_t settingIndex(std::string_view name)
{
    size_t i = 0;
    while (i < settingCount && name != settingSpecs[i].name) ++i;
    return i;
}

constexpr const SettingSpec& setting(std::string_view name)
{
    return settingSpecs[settingIndex(name)];
}

// Limits the menus and the main screen work within, from the table.
inline constexpr int altCalLimit = setting("altCal").max; // feet either way
inline constexpr uint8_t vsiCalMin = uint8_t(setting("vsiCal").min); // percent
inline constexpr uint8_t vsiCalMax = uint8_t(setting("vsiCal").max);
inline constexpr uint8_t backlightMin = uint8_t(setting("backlight").min); // percent
inline constexpr uint8_t backlightMax = uint8_t(setting("backlight").max);
inline constexpr uint8_t backlightStep = uint8_t(setting("backlight").step);
inline constexpr uint32_t baroDefault = uint32_t(setting("baroSetting").defaultValue);
inline constexpr uint32_t baroLowerLimit = uint32_t(setting("baroSetting").min - 1); // exclusive
inline constexpr uint32_t baroUpperLimit = uint32_t(setting("baroSetting").max + 1); // exclusive
static_assert(-setting("altCal").min == altCalLimit, "the calibration is symmetric");

// Whether v is a value the row's field can hold: inside the limits, on a step.
constexpr bool settingValueValid(const SettingSpec& spec, int64_t v)
{
    return v >= spec.min && v <= spec.max && (v - spec.min) % spec.step == 0;
}
