// The sensor model: readings of a static-pressure sensor computed from the
// altitude slider, so that the encoder altitude, the second altitude, the
// metric vertical speed and the sensor details follow the sliders. Off by
// default, and then the six fields it feeds stay as the instrument leaves
// them (0, never fed).
//
// The indicated altitude h (feet) is taken as the altimeter would show it at
// the barometric setting QNH, and the sensor reports what it would measure
// there:
//   static pressure  p = QNH (1 - 0.0065 h_m / 288.15) ^ 5.255877   (h_m in m)
//   pressure altitude PA_m = 44330.77 (1 - (p / 1013.25) ^ (1 / 5.255877))
//   temperature      15 - 0.0065 PA_m, not below -56.5 (the tropopause)
#pragma once

#include <cstdint>

// The fields the model writes, from one set of inputs; what the pass stores.
struct SensorReadings {
    int32_t encoderAltitude; // round(PA in feet) + the calibration offset
    int32_t qnhAltitude;     // round(h)
    int16_t vsiMps100;       // round(vsiFpm x 0.508)
    float sensorPressure;    // hPa
    float sensorTemp;        // degrees Celsius
};

// h is limited to this: above it the metric slider would take the altimeter
// equation past where it has a real value.
inline constexpr double sensorModelCeilingFeet = 65535.0;

// Pure computation: altitude in slider units, its unit, the barometric setting
// in thousandths of a millibar, the vertical speed and the calibration offset.
SensorReadings computeSensorReadings(int32_t altitude, bool metres, uint32_t baroSetting,
                                     int16_t vsiFpm, int16_t altCal);

// The switch itself, one for each instrument (instrument/instance.h); use
// the functions below.
extern thread_local constinit bool sensorModelSwitch;

// Switches the model on or off; off sets the six fields back to 0.
void setSensorModel(bool on);
bool sensorModelOn();

// Runs at the top of each pass, after the sensor box is read: with the box
// checked the readings are fed and sensorInfo is 1; unchecked, sensorInfo is
// 0 and the readings keep their last values. Does nothing while off.
void updateSensorModel(bool sensorChecked);
