/*
 * Derives pressure, temperature, altitudes and metric vertical speed from the slider values.
 * computeSensorReadings touches no shared state; updateSensorModel passes it the record's inputs
 * and copies the results back. framePass does this before building the serial sentence, so the
 * sentence uses the readings of the same pass.
 */
#include "instrument/sensor_model.h"

#include <cmath>

#include "instrument/bound.h"
#include "instrument/state.h"

namespace {

constexpr double metresPerFoot = 0.3048;
constexpr double lapseRate = 0.0065;         // K per metre
constexpr double seaLevelTemperature = 288.15; // K
constexpr double pressureExponent = 5.255877;
constexpr double standardPressure = 1013.25;   // hPa
constexpr double pressureAltitudeScale = 44330.77; // metres
constexpr double seaLevelCelsius = 15.0;
constexpr double tropopauseCelsius = -56.5;
constexpr double mpsPerFpm100 = 0.508; // ft/min to hundredths of m/s

// To nearest, halves away from zero.
int32_t roundHalfAway(double v) { return static_cast<int32_t>(std::lround(v)); }

} // namespace

thread_local constinit bool sensorModelSwitch = false;

SensorReadings computeSensorReadings(int32_t altitude, bool metres, uint32_t baroSetting,
                                     int16_t vsiFpm, int16_t altCal)
{
    double h = metres ? altitude / metresPerFoot : double(altitude);
    // The base of the power below reaches zero near 44331 m, and a negative base would give NaN.
    // The limit, about 19975 m, keeps it near 0.55.
    if (h > sensorModelCeilingFeet) h = sensorModelCeilingFeet;
    const double qnh = baroSetting / 1000.0;
    const double hMetres = h * metresPerFoot;

    const double p = qnh * std::pow(1.0 - lapseRate * hMetres / seaLevelTemperature, pressureExponent);
    // At a setting of 1013.25 this undoes the line above, leaving h; a lower setting gives a
    // higher pressure altitude.
    const double paMetres =
        pressureAltitudeScale * (1.0 - std::pow(p / standardPressure, 1.0 / pressureExponent));
    const double celsius = seaLevelCelsius - lapseRate * paMetres;

    SensorReadings r{};
    // The offset is added after the conversion, so it shifts the encoder altitude but not the
    // pressure or temperature.
    r.encoderAltitude = roundHalfAway(paMetres / metresPerFoot) + altCal;
    r.qnhAltitude = roundHalfAway(h);
    // The factor is below 1, so the result fits 16 bits: 2000 ft/min gives 1016, or 10.16 m/s.
    r.vsiMps100 = static_cast<int16_t>(roundHalfAway(vsiFpm * mpsPerFpm100));
    r.sensorPressure = static_cast<float>(p);
    r.sensorTemp = static_cast<float>(celsius < tropopauseCelsius ? tropopauseCelsius : celsius);
    return r;
}

void setSensorModel(bool on)
{
    requireInstrument("setSensorModel");
    sensorModelSwitch = on;
    // Switching on writes no readings; they wait for the next updateSensorModel with the box
    // checked.
    if (on) return;
    state.encoderAltitude = 0;
    state.qnhAltitude = 0;
    state.vsiMps100 = 0;
    state.sensorPressure = 0;
    state.sensorTemp = 0;
    state.sensorInfo = 0;
}

bool sensorModelOn() { return sensorModelSwitch; }

void updateSensorModel(bool sensorChecked)
{
    if (!sensorModelSwitch) return;
    state.sensorInfo = sensorChecked ? 1 : 0;
    if (!sensorChecked) return;
    const SensorReadings r = computeSensorReadings(state.altitude, state.altitudeUnit == AltitudeMetres,
                                                   state.baroSetting, state.vsiFpm, state.altCal);
    state.encoderAltitude = r.encoderAltitude;
    state.qnhAltitude = r.qnhAltitude;
    state.vsiMps100 = r.vsiMps100;
    state.sensorPressure = r.sensorPressure;
    state.sensorTemp = r.sensorTemp;
}
