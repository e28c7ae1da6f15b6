/*
 * Turns altitudes and climb rates into whole slider positions, passing each through one rounding
 * and limiting step.
 */
#include "feeds/slider_values.h"

#include <cmath>

namespace feeds {

int32_t roundClamped(double value, int32_t lo, int32_t hi)
{
    // NaN fails both comparisons below and would reach the integer cast, which is undefined for
    // it.
    if (std::isnan(value)) value = 0;
    if (value <= lo) return lo;
    if (value >= hi) return hi;
    // std::round takes halves away from zero; the result lies within lo..hi.
    return int32_t(std::round(value));
}

int32_t altitudeSliderFromFeet(double feet, uint8_t altitudeUnit)
{
    const double shown = altitudeUnit == altitudeUnitMetres ? feet * metresPerFoot : feet;
    return roundClamped(shown, altitudeSliderMin, altitudeSliderMax);
}

int32_t altitudeSliderFromMetres(double metres, uint8_t altitudeUnit)
{
    // With feet shown, 1000 m becomes 3280.84 and the slider gets 3281.
    const double shown = altitudeUnit == altitudeUnitMetres ? metres : metres / metresPerFoot;
    return roundClamped(shown, altitudeSliderMin, altitudeSliderMax);
}

int16_t vsiSliderFromFpm(double fpm)
{
    // Both limits fit 16 bits, so the narrowing loses nothing.
    return int16_t(roundClamped(fpm, vsiSliderMin, vsiSliderMax));
}

} // namespace feeds
