#include "instrument/state.h"

#include "tq20_config.h"

thread_local constinit InstrumentState state{};

// The values live in the build configuration, not in the source.
const uint16_t factoryCode = TQ20_FACTORY_CODE;
const uint16_t masterCode = TQ20_MASTER_CODE;
static_assert(TQ20_FACTORY_CODE >= 0 && TQ20_FACTORY_CODE <= 9999, "factory code must have four digits");
static_assert(setting("securityCode").defaultValue == TQ20_FACTORY_CODE);
static_assert(TQ20_MASTER_CODE >= 0 && TQ20_MASTER_CODE <= 9999, "master code must have four digits");

const char offOnNames[offOnCount * offOnWidth] = "OFF\0ON";
const char styleNames[displayStyleCount * styleWidth] = "CLASSIC\0DIAL\0\0\0\0TAPE";
const char altitudeUnitNames[altitudeUnitCount * altitudeUnitWidth] = "ft\0m";
const char resolutionFeetNames[resolutionCount * resolutionWidth] = "1ft\0\0\0" "10ft\0\0" "25ft\0\0" "50ft";
const char resolutionMetreNames[resolutionCount * resolutionWidth] = "1m\0\0\0\0" "10m\0\0\0" "25m\0\0\0" "50m";
const char pressureUnitNames[pressureUnitCount * pressureUnitWidth] = "mb\0\0\0\0\0\"Hg";
const char vsiUnitNames[vsiUnitCount * vsiUnitWidth] = "ft/min\0m/s";
const char vsiScaleFpmNames[vsiScaleCount * vsiScaleFpmWidth] = "1000ft/min\0" "2000ft/min\0" "4000ft/min";
const char vsiScaleMpsNames[vsiScaleCount * vsiScaleMpsWidth] = "5m/s\0\0" "10m/s\0" "20m/s";

const char* resolutionName()
{
    return state.altitudeUnit == AltitudeFeet ? optionName<resolutionWidth>(resolutionFeetNames, state.resolution)
                                   : optionName<resolutionWidth>(resolutionMetreNames, state.resolution);
}

const char* vsiScaleName()
{
    return state.vsiUnit == VsiFeetPerMinute ? optionName<vsiScaleFpmWidth>(vsiScaleFpmNames, state.vsiScale)
                              : optionName<vsiScaleMpsWidth>(vsiScaleMpsNames, state.vsiScale);
}

namespace {

void loadDefaults(SettingGroup group)
{
    for (const SettingSpec& spec : settingSpecs)
        if (spec.group == group) spec.set(state, spec.defaultValue);
}

} // namespace

void loadDefaultSettings()
{
    loadDefaults(SettingGroup::settings);
    saveSettings();
    state.statusFlags &= uint8_t(~1u);
}

void loadDefaultCalibration() { loadDefaults(SettingGroup::calibration); }

