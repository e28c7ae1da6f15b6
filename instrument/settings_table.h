// The instrument's settings and calibration in one table. Each row is one
// field of the state record with its limits and default, the name `state`
// prints and `expect` reads, its width in the stored record (rows are stored
// in table order) and, for a setting that picks among options, the names its
// menu row shows. The defaults, the stored record (encode, decode, validity),
// the printed state, settings by name, and the menus' limits, steps and
// option texts all come from here, so a new setting is a field of the record,
// one row below and its menu row.
//
// Included at the end of instrument/state.h: every user of the record sees
// the limits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <array>
#include <iterator>
#include <span>
#include <string_view>
#include <type_traits>

#include "instrument/state.h"
#include "tq20_config.h"

enum class SettingGroup : uint8_t {
    settings,    // loaded by loadDefaultSettings ("LOAD DEFAULTS")
    calibration, // loaded by loadDefaultCalibration (power-on only)
};

// The names of an option setting's values in value order, as its menu row
// shows them.
using OptionNames = std::span<const char* const>;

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
    // An option setting's names, value 0 first; empty for a number.
    OptionNames names;
    // A setting whose names follow a unit: while unit() reads 1 (metres,
    // metres a second) the names are these; null for one list of names.
    OptionNames metricNames;
    int32_t (*unit)(const InstrumentState&);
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

// A number within limits.
template <auto Field>
constexpr SettingSpec number(const char* name, int32_t min, int32_t max, int32_t step, int32_t defaultValue,
                             uint8_t storedBytes, SettingGroup group = SettingGroup::settings,
                             bool secret = false)
{
    return {name, min, max, step, defaultValue, storedBytes, group, secret, get<Field>, set<Field>, {}, {}, nullptr};
}

// One of its names, stored as the name's index in one byte.
template <auto Field>
constexpr SettingSpec option(const char* name, OptionNames names, int32_t defaultValue)
{
    return {name, 0, int32_t(names.size()) - 1, 1, defaultValue, 1, SettingGroup::settings, false,
            get<Field>, set<Field>, names, {}, nullptr};
}

// One of its names, which follow the unit in Unit.
template <auto Field, auto Unit>
constexpr SettingSpec option(const char* name, OptionNames names, OptionNames metricNames, int32_t defaultValue)
{
    SettingSpec spec = option<Field>(name, names, defaultValue);
    spec.metricNames = metricNames;
    spec.unit = get<Unit>;
    return spec;
}

using S = InstrumentState;
constexpr auto calibration = SettingGroup::calibration;

inline constexpr std::array<const char*, protocolCount> protocolNames = [] {
    std::array<const char*, protocolCount> names{};
    for (size_t i = 0; i < protocolCount; ++i) names[i] = protocolSpecs[i].name;
    return names;
}();

} // namespace settingsdetail

// The option names, each list in the order of its setting's values.
inline constexpr const char* offOnNames[] = {"OFF", "ON"};
inline constexpr const char* displayStyleNames[] = {"CLASSIC", "DIAL", "TAPE"};
inline constexpr const char* altitudeUnitNames[] = {"ft", "m"};
inline constexpr const char* pressureUnitNames[] = {"mb", "\"Hg"};
inline constexpr const char* resolutionFeetNames[] = {"1ft", "10ft", "25ft", "50ft"};
inline constexpr const char* resolutionMetreNames[] = {"1m", "10m", "25m", "50m"};
inline constexpr const char* vsiUnitNames[] = {"ft/min", "m/s"};
inline constexpr const char* vsiScaleFpmNames[] = {"1000ft/min", "2000ft/min", "4000ft/min"};
inline constexpr const char* vsiScaleMpsNames[] = {"5m/s", "10m/s", "20m/s"};

// In stored order. The stored record is read back by this table, so a new
// row goes at the end; the 25 bytes of the first rows are the record's
// original format.
inline constexpr SettingSpec settingSpecs[] = {
    settingsdetail::number<&settingsdetail::S::backlight>("backlight", 10, 100, 10, 100, 1),
    settingsdetail::option<&settingsdetail::S::securityOn>("securityOn", offOnNames, 0),
    settingsdetail::number<&settingsdetail::S::securityCode>("securityCode", 0, 9999, 1, TQ20_FACTORY_CODE, 2,
                                                             SettingGroup::settings, true),
    settingsdetail::option<&settingsdetail::S::displayStyle>("displayStyle", displayStyleNames, StyleTape),
    settingsdetail::option<&settingsdetail::S::altitudeUnit>("altitudeUnit", altitudeUnitNames, AltitudeFeet),
    settingsdetail::option<&settingsdetail::S::pressureUnit>("pressureUnit", pressureUnitNames, PressureMillibars),
    settingsdetail::option<&settingsdetail::S::serialOut>("serialOut", offOnNames, 0),
    settingsdetail::option<&settingsdetail::S::protocol>("protocol", settingsdetail::protocolNames,
                                                         ProtocolGarminAt),
    settingsdetail::option<&settingsdetail::S::resolution, &settingsdetail::S::altitudeUnit>(
        "resolution", resolutionFeetNames, resolutionMetreNames, Resolution1),
    // Thousandths of a millibar; the rotary control stops one step inside
    // 940.250 and 1080.250.
    settingsdetail::number<&settingsdetail::S::baroSetting>("baroSetting", 940251, 1080249, 1, 1013250, 4),
    settingsdetail::option<&settingsdetail::S::bugOn>("bugOn", offOnNames, 1),
    // The bug screen copies the altitude slider, so a stored bug may stand as
    // high as the slider goes, above what the rotary control reaches.
    settingsdetail::number<&settingsdetail::S::bugAltitude>("bugAltitude", 0, 65535, 1, 1000, 4),
    settingsdetail::option<&settingsdetail::S::vsiDisplay>("vsiDisplay", offOnNames, 1),
    settingsdetail::option<&settingsdetail::S::vsiUnit>("vsiUnit", vsiUnitNames, VsiFeetPerMinute),
    settingsdetail::option<&settingsdetail::S::vsiScale, &settingsdetail::S::vsiUnit>(
        "vsiScale", vsiScaleFpmNames, vsiScaleMpsNames, VsiScaleX1),
    settingsdetail::number<&settingsdetail::S::altCal>("altCal", -125, 125, 1, 0, 2, settingsdetail::calibration),
    settingsdetail::number<&settingsdetail::S::vsiCal>("vsiCal", 50, 150, 1, 100, 1, settingsdetail::calibration),
};

inline constexpr size_t settingCount = std::size(settingSpecs);

// The row of a setting by its printed name, found while compiling: a name
// that is not in the table does not compile.
consteval size_t settingIndex(std::string_view name)
{
    size_t i = 0;
    while (i < settingCount && name != settingSpecs[i].name) ++i;
    return i;
}

consteval const SettingSpec& setting(std::string_view name)
{
    return settingSpecs[settingIndex(name)];
}

constexpr bool isOption(const SettingSpec& spec) { return !spec.names.empty(); }

// The names an option setting shows in the state s, which holds its unit.
constexpr OptionNames optionNames(const SettingSpec& spec, const InstrumentState& s)
{
    return spec.unit != nullptr && spec.unit(s) == 1 ? spec.metricNames : spec.names;
}

// The name of an option setting's value. The menus never store a value
// outside the names, but one past the end reads the last name rather than
// foreign memory.
constexpr const char* optionName(const SettingSpec& spec, int32_t value, const InstrumentState& s)
{
    const OptionNames names = optionNames(spec, s);
    return names[value >= 0 && size_t(value) < names.size() ? size_t(value) : names.size() - 1];
}

// The name of its value in s.
constexpr const char* optionName(const SettingSpec& spec, const InstrumentState& s)
{
    return optionName(spec, spec.get(s), s);
}

// The option counts the faces and the sentence builder size their own tables by.
inline constexpr uint8_t displayStyleCount = uint8_t(std::size(displayStyleNames));
inline constexpr uint8_t resolutionCount = uint8_t(std::size(resolutionFeetNames));
inline constexpr uint8_t vsiScaleCount = uint8_t(std::size(vsiScaleFpmNames));
static_assert(std::size(resolutionMetreNames) == resolutionCount && std::size(vsiScaleMpsNames) == vsiScaleCount,
              "a unit's names cover the same values");

// Limits the menus and the main screen work within, from the table.
inline constexpr int altCalLimit = setting("altCal").max; // feet either way
inline constexpr uint32_t baroDefault = uint32_t(setting("baroSetting").defaultValue);
inline constexpr uint32_t baroLowerLimit = uint32_t(setting("baroSetting").min - 1); // exclusive
inline constexpr uint32_t baroUpperLimit = uint32_t(setting("baroSetting").max + 1); // exclusive
static_assert(-setting("altCal").min == altCalLimit, "the calibration is symmetric");

// Whether v is a value the row's field can hold: inside the limits, on a step.
constexpr bool settingValueValid(const SettingSpec& spec, int64_t v)
{
    return v >= spec.min && v <= spec.max && (v - spec.min) % spec.step == 0;
}
