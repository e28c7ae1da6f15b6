// The two sliders of the front panel as every feed sets them: the altitude in
// the unit the instrument shows, the vertical speed always in feet per minute.
// A flight-log replay, a UDP stream and a typed value all end here, so they
// round and limit the same way.
#pragma once

#include <cstdint>

namespace feeds {

inline constexpr double metresPerFoot = 0.3048; // exact: the international foot

inline constexpr int32_t altitudeSliderMin = 0;
inline constexpr int32_t altitudeSliderMax = 65535;
inline constexpr int32_t vsiSliderMin = -6000;
inline constexpr int32_t vsiSliderMax = 6000;

// The value of the record's altitudeUnit that shows metres; every other value
// shows feet.
inline constexpr uint8_t altitudeUnitMetres = 1;

struct SliderValues {
    int32_t altitude; // altitude slider, altitudeSliderMin..altitudeSliderMax
    int16_t vsiFpm;   // vertical-speed slider, vsiSliderMin..vsiSliderMax
};

// The nearest integer, halves away from zero, limited to lo..hi (lo <= hi).
// Limiting happens before the conversion, so any double is defined input; a
// NaN counts as 0.
int32_t roundClamped(double value, int32_t lo, int32_t hi);

// Altitude slider position for an altitude given in feet or in metres, in the
// unit altitudeUnit selects. Converting only when the units differ keeps a
// whole number of the shown unit exact.
int32_t altitudeSliderFromFeet(double feet, uint8_t altitudeUnit);
int32_t altitudeSliderFromMetres(double metres, uint8_t altitudeUnit);

int16_t vsiSliderFromFpm(double fpm);

} // namespace feeds
