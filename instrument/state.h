// The one global record of the instrument: settings, calibration, live values,
// the state of the screen and menu machine, and the last serial sentence.
// Every routine reads and writes it directly; it starts zero-filled.
#pragma once

#include <cstdint>

#include "instrument/protocols.h"

using ScreenFn = void (*)();

inline constexpr int serialLineSize = 48; // longest sentence is 40 characters

// Settings that choose among named options. Each is one byte in the record,
// its value the index into the option's names, which its row of the settings
// table holds (instrument/settings_table.h).
enum DisplayStyle : uint8_t { StyleClassic = 0, StyleDial = 1, StyleTape = 2 };
enum AltitudeUnit : uint8_t { AltitudeFeet = 0, AltitudeMetres = 1 };
enum PressureUnit : uint8_t { PressureMillibars = 0, PressureInches = 1 };
enum Protocol : uint8_t {
    ProtocolGarminAt = 0,
    ProtocolMagellan = 1,
    ProtocolNorthstar = 2,
    ProtocolTrimble = 3,
    ProtocolZek = 4,
    ProtocolMicroair = 5,
};
// Rounding of the reported altitude: 1, 10, 25 and (named 50) 100 units.
enum Resolution : uint8_t { Resolution1 = 0, Resolution10 = 1, Resolution25 = 2, Resolution50 = 3 };
enum VsiUnit : uint8_t { VsiFeetPerMinute = 0, VsiMetresPerSecond = 1 };
// Full scale of the VSI bar: 1000, 2000, 4000 ft/min or 5, 10, 20 m/s.
enum VsiScale : uint8_t { VsiScaleX1 = 0, VsiScaleX2 = 1, VsiScaleX4 = 2 };

struct InstrumentState {
    // Vertical speed (live)
    int16_t vsiFpm;    // ft/min, positive climbing; from the VSI slider
    int16_t vsiMps100; // hundredths of m/s; never fed

    // UI state of the screen and menu machine
    int16_t textEndX;       // column after the last text drawn
    uint8_t editing;        // 1 while the selected row's value is being changed
    uint8_t codeDigits[4];  // code being entered, thousands first
    uint8_t scrollTop;      // first visible menu row
    uint8_t cursor;         // selected row, main-menu entry or code digit
    uint16_t codeScratch;   // new code until confirmed, then 1 changed / 0 error
    uint8_t keyEvent;       // pending key, 0 = none
    uint16_t stepSize;      // 1/10 on the CAL row, 50/500 on the bug screen
    int32_t testAltitude;   // feet, sent during the encoder test

    // Settings
    uint8_t backlight;      // 10..100 percent in tens
    uint8_t securityOn;
    uint16_t securityCode;  // 0..9999
    DisplayStyle displayStyle;
    AltitudeUnit altitudeUnit;
    PressureUnit pressureUnit;
    uint8_t serialOut;
    Protocol protocol;
    Resolution resolution;
    uint32_t baroSetting;   // thousandths of a millibar
    uint8_t bugOn;
    int32_t bugAltitude;
    uint8_t vsiDisplay;
    VsiUnit vsiUnit;
    VsiScale vsiScale;

    // Calibration
    int16_t altCal;         // feet, -125..125
    uint8_t vsiCal;         // percent, 50..150

    // Further live values
    uint8_t sensorOk;
    uint8_t sensorInfo;     // never fed
    int32_t altitude;       // altitude units, from the altitude slider
    int32_t qnhAltitude;    // never fed
    int32_t encoderAltitude; // never fed
    float sensorTemp;       // never fed
    float sensorPressure;   // never fed

    // Screen pointers
    ScreenFn returnScreen;
    ScreenFn currentScreen;

    // Status and output
    uint8_t statusFlags;
    char serialLine[serialLineSize];
};

// The record of the instrument bound to this thread. A front panel swaps its
// own instrument's record in while it works (instrument/instance.h); code
// that drives the core directly, as the tests do, binds a record first.
extern thread_local constinit InstrumentState state;

inline constexpr uint16_t firmwareVersion = 100; // hundredths: 1.00

// Highest altitude the bug can be set to with the rotary control.
inline constexpr int32_t bugCeiling = 35000;

// Security codes come from the build configuration and are never shown.
extern const uint16_t factoryCode;
extern const uint16_t masterCode;

void loadDefaultSettings();
void loadDefaultCalibration();

// Persistence hooks: where a stored copy of the settings is read and written.
// They reach a store only when the shell installs one (instrument/persistence.h);
// by default the settings live in memory only and the hooks do nothing.
void restoreSettings();
void saveSettings();
void saveSetup();

// The settings' limits, defaults and option names (altCalLimit, baroDefault, optionName, ...).
#include "instrument/settings_table.h"
