/*
 * Defines the instrument's shared state record and the option-name tables, and fills the record
 * with defaults. A setting's byte is the index into its table of fixed-width names, and where the
 * wording depends on a unit, the unit setting picks the table first. Settings and calibration are
 * reset separately, and only the settings reset calls a save hook.
 */
#include "instrument/state.h"

#include "tq20_config.h"

// Zero is not a usable default throughout: backlight and vsiCal start below their minimums of 10
// and 50 until values are loaded.
InstrumentState state;

// The values live in the build configuration, not in the source.
const uint16_t factoryCode = TQ20_FACTORY_CODE;
const uint16_t masterCode = TQ20_MASTER_CODE;
// Tests the macro rather than the constant, because narrowing to 16 bits would turn 65537 into a
// passing 1.
static_assert(TQ20_FACTORY_CODE >= 0 && TQ20_FACTORY_CODE <= 9999, "factory code must have four digits");
static_assert(TQ20_MASTER_CODE >= 0 && TQ20_MASTER_CODE <= 9999, "master code must have four digits");

const char offOnNames[offOnCount * offOnWidth] = "OFF\0ON";
const char styleNames[displayStyleCount * styleWidth] = "CLASSIC\0DIAL\0\0\0\0TAPE";
const char altitudeUnitNames[altitudeUnitCount * altitudeUnitWidth] = "ft\0m";
// The literals are split because \0 followed directly by the digits 10 would be read as the single
// octal escape \010, shifting every later entry.
const char resolutionFeetNames[resolutionCount * resolutionWidth] = "1ft\0\0\0" "10ft\0\0" "25ft\0\0" "50ft";
const char resolutionMetreNames[resolutionCount * resolutionWidth] = "1m\0\0\0\0" "10m\0\0\0" "25m\0\0\0" "50m";
const char pressureUnitNames[pressureUnitCount * pressureUnitWidth] = "mb\0\0\0\0\0\"Hg";
// Entries follow the Protocol enum and are padded to 17 bytes, so ZEK, index 4, starts at byte 68.
const char protocolNames[protocolCount * protocolWidth] =
    "GARMIN AT\0\0\0\0\0\0\0\0"
    "MAGELLAN\0\0\0\0\0\0\0\0\0"
    "NORTHSTAR\0\0\0\0\0\0\0\0"
    "TRIMBLE\0\0\0\0\0\0\0\0\0\0"
    "ZEK\0\0\0\0\0\0\0\0\0\0\0\0\0\0"
    "MICROAIR";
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
    // A vsiScale of 1 gives "2000ft/min" or "10m/s", depending on vsiUnit.
    return state.vsiUnit == VsiFeetPerMinute ? optionName<vsiScaleFpmWidth>(vsiScaleFpmNames, state.vsiScale)
                              : optionName<vsiScaleMpsWidth>(vsiScaleMpsNames, state.vsiScale);
}

void loadDefaultSettings()
{
    state.backlight = 100;
    state.securityOn = 0;
    state.securityCode = factoryCode;
    state.displayStyle = StyleTape;
    state.altitudeUnit = AltitudeFeet;
    state.pressureUnit = PressureMillibars;
    state.serialOut = 0;
    state.protocol = ProtocolGarminAt;
    state.resolution = Resolution1;
    state.baroSetting = baroDefault;
    state.bugOn = 1;
    state.bugAltitude = 1000;
    state.vsiDisplay = 1;
    state.vsiUnit = VsiFeetPerMinute;
    state.vsiScale = VsiScaleX1;
    // Comes after the assignments so that the hook sees the complete defaults.
    saveSettings();
    // Clears bit 0 and keeps the other seven flags.
    state.statusFlags &= uint8_t(~1u);
}

void loadDefaultCalibration()
{
    // Both values are the midpoints of their ranges, -125..125 feet and 50..150 percent; a caller
    // that wants them kept must save them itself.
    state.altCal = 0;
    state.vsiCal = 100;
}

