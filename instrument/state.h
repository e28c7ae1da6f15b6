// The one global record of the instrument: settings, calibration, live values,
// the state of the screen and menu machine, and the last serial sentence.
// Every routine reads and writes it directly; it starts zero-filled.
#pragma once

#include <cstdint>

using ScreenFn = void (*)();

inline constexpr int serialLineSize = 48; // longest sentence is 40 characters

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
    uint8_t displayStyle;   // 0 CLASSIC, 1 DIAL, 2 TAPE
    uint8_t altitudeUnit;   // 0 ft, 1 m
    uint8_t pressureUnit;   // 0 mb, 1 inHg
    uint8_t serialOut;
    uint8_t protocol;       // 0..5
    uint8_t resolution;     // 0..3
    uint32_t baroSetting;   // thousandths of a millibar
    uint8_t bugOn;
    int32_t bugAltitude;
    uint8_t vsiDisplay;
    uint8_t vsiUnit;        // 0 ft/min, 1 m/s
    uint8_t vsiScale;       // 0..2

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

extern InstrumentState state;

inline constexpr uint16_t firmwareVersion = 100; // hundredths: 1.00

inline constexpr uint32_t baroDefault = 1013250;
inline constexpr uint32_t baroLowerLimit = 940250;  // exclusive
inline constexpr uint32_t baroUpperLimit = 1080250; // exclusive

// Security codes come from the build configuration and are never shown.
extern const uint16_t factoryCode;
extern const uint16_t masterCode;

// Option-name tables, stored as fixed-width entries: a name is at index * width.
inline constexpr int offOnWidth = 4;
inline constexpr int styleWidth = 8;
inline constexpr int altitudeUnitWidth = 3;
inline constexpr int resolutionWidth = 6;
inline constexpr int pressureUnitWidth = 7;
inline constexpr int protocolWidth = 17;
inline constexpr int vsiUnitWidth = 7;
inline constexpr int vsiScaleFpmWidth = 11;
inline constexpr int vsiScaleMpsWidth = 6;

extern const char offOnNames[2 * offOnWidth];
extern const char styleNames[3 * styleWidth];
extern const char altitudeUnitNames[2 * altitudeUnitWidth];
extern const char resolutionFeetNames[4 * resolutionWidth];
extern const char resolutionMetreNames[4 * resolutionWidth];
extern const char pressureUnitNames[2 * pressureUnitWidth];
extern const char protocolNames[6 * protocolWidth];
extern const char vsiUnitNames[2 * vsiUnitWidth];
extern const char vsiScaleFpmNames[3 * vsiScaleFpmWidth];
extern const char vsiScaleMpsNames[3 * vsiScaleMpsWidth];

// Name of a setting in its table. The index is the setting itself; the menus
// never store a value outside the table, but an entry past the end reads the
// last entry rather than foreign memory.
template <int Width, int Size>
const char* optionName(const char (&table)[Size], unsigned index)
{
    constexpr unsigned count = Size / Width;
    return &table[(index < count ? index : count - 1) * Width];
}

inline const char* offOnName(unsigned v) { return optionName<offOnWidth>(offOnNames, v); }
inline const char* styleName(unsigned v) { return optionName<styleWidth>(styleNames, v); }
inline const char* altitudeUnitName(unsigned v) { return optionName<altitudeUnitWidth>(altitudeUnitNames, v); }
inline const char* pressureUnitName(unsigned v) { return optionName<pressureUnitWidth>(pressureUnitNames, v); }
inline const char* protocolName(unsigned v) { return optionName<protocolWidth>(protocolNames, v); }
inline const char* vsiUnitName(unsigned v) { return optionName<vsiUnitWidth>(vsiUnitNames, v); }
const char* resolutionName();  // by resolution and altitudeUnit
const char* vsiScaleName();    // by vsiScale and vsiUnit

void loadDefaultSettings();
void loadDefaultCalibration();

// Persistence hooks: where a stored copy of the settings would be read and
// written. Settings live in memory only, so they do nothing.
void restoreSettings();
void saveSettings();
void saveSetup();
