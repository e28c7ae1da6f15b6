// DIAL face: a round altimeter dial with three pointers, the altitude as a
// number under it, the barometric setting in a small box inside the dial and,
// when the VSI display is on, the vertical-speed bar at the right edge.
#include <cstdio>

#include "faces/faces.h"
#include "lcd/coords.h"
#include "instrument/state.h"
#include "lcd/lcd.h"
#include "text/text.h"

namespace {


constexpr int16_t outerRingRadius = 49; // drawn twice, 49 and 50, for a 2-pixel ring
constexpr int16_t hubRadius = 15;
constexpr int16_t pointerInnerRadius = 16; // pointers start just outside the hub
constexpr int16_t vsiBarX = 131;

// Top-left of each one-character numeral, relative to the centre, "0" first.
struct NumeralOffset {
    int16_t dx;
    int16_t dy;
};
constexpr NumeralOffset numeralOffsets[10] = {
    {-3, -48}, {21, -41}, {37, -21}, {37, 6},   {24, 26},
    {-3, 35},  {-31, 26}, {-44, 6},  {-43, -21}, {-28, -41},
};

// One pointer from the hub out to outerRadius at the dial reading value x
// degreesPerUnit, clockwise from the "0" at the top.
void drawPointer(int16_t cx, int16_t cy, int32_t value, double degreesPerUnit,
                 int16_t outerRadius)
{
    // The dial angle is kept in single precision, and so is the shift to the
    // table's angle (0 pointing right, clockwise because y grows downwards).
    const float a = static_cast<float>(static_cast<double>(value) * degreesPerUnit);
    const float shifted = a - 90.0f;
    const float t = shifted >= 0.0f ? shifted : a + 270.0f;

    // Truncated, not rounded: 9999 on the thousands pointer sits at 269, one
    // degree short of the top. A dial angle in -630..450 (every altitude of
    // -175000..125000) already lands in the tables' -360..360; anything further
    // out is folded back by whole turns rather than read past the tables.
    int32_t d = static_cast<int32_t>(t);
    if (d > 360 || d < -360) d %= 360;
    const auto deg = static_cast<int16_t>(d);

    // A float times a radius is exact in double; truncation toward zero then
    // decides the pixel (cos 270 is a tiny negative number and still gives 0).
    const double c = cosDeg(deg);
    const double s = sinDeg(deg);
    const auto x0 = static_cast<int>(c * pointerInnerRadius);
    const auto y0 = static_cast<int>(s * pointerInnerRadius);
    const auto x1 = static_cast<int>(c * outerRadius);
    const auto y1 = static_cast<int>(s * outerRadius);
    drawWideLine(at(cx, x0), at(cy, y0), at(cx, x1), at(cy, y1), colours::white);
}

} // namespace

void drawDialFace(int16_t cx, int16_t cy)
{
    char text[32];

    // Barometric setting inside the dial under the hub: an outline with the
    // bare number, no unit, and nothing under it erased.
    drawRect(at(cx, -23), at(cy, 19), at(cx, 22), at(cy, 36), colours::grey);
    if (state.pressureUnit == PressureInches) {
        // Millibars to inches of mercury: 33.863 mb per inch, with the setting
        // in thousandths of a millibar.
        static const long double perInch = 1.0L / 33863.0L;
        const long double inches = static_cast<long double>(state.baroSetting) * perInch;
        std::snprintf(text, sizeof text, "%4.2f", static_cast<double>(inches));
    } else {
        std::snprintf(text, sizeof text, "%4u", static_cast<unsigned>(state.baroSetting / 1000u));
    }
    drawText(cx, at(cy, 20), text, 0, Font8, AlignCentre, colours::white);

    drawCircle(cx, cy, outerRingRadius, colours::grey);
    drawCircle(cx, cy, outerRingRadius + 1, colours::grey);
    drawCircle(cx, cy, hubRadius, colours::grey);
    drawText(cx, at(cy, -8), "ALT", 0, Font8, AlignCentre, colours::grey);

    char numeral[2] = {'0', '\0'};
    for (const NumeralOffset& n : numeralOffsets) {
        drawText(at(cx, n.dx), at(cy, n.dy), numeral, 0, Font8, AlignLeft, colours::grey);
        ++numeral[0];
    }

    std::snprintf(text, sizeof text, "%ld", static_cast<long>(state.altitude));
    drawText(cx, at(cy, 50), text, 0, Font16, AlignCentre, colours::white);
    drawText(at(cx, 46), at(cy, 58), optionName(setting("altitudeUnit"), state), 0, Font8, AlignLeft, colours::grey);

    // Ten-thousands: one turn per 100000, negative altitudes turn anticlockwise.
    const int32_t altitude = state.altitude;
    drawPointer(cx, cy, altitude, 0.0036, 25);

    // Thousands: one turn per 10000. Whole turns are taken off only while the
    // value exceeds 10000, so 10000 itself stays 10000 (a full turn, at the top).
    int32_t thousands = altitude < 0 ? 0 : altitude;
    if (thousands > 10000) thousands = (thousands - 1) % 10000 + 1;
    drawPointer(cx, cy, thousands, 0.036, 35);

    // Hundreds: one turn per 1000; the remainder takes the sign of the altitude
    // and a negative one parks the pointer at the top.
    int32_t hundreds = altitude % 1000;
    if (hundreds < 0) hundreds = 0;
    drawPointer(cx, cy, hundreds, 0.36, 46);

    if (state.vsiDisplay == 1) {
        drawVsiBar(vsiBarX);
        const char* unit = formatVsiReadout(text, sizeof text);
        drawText(155, 0, text, 0, Font12, AlignRight, colours::white);
        drawText(155, 18, unit, 0, Font8, AlignRight, colours::grey);
    }
}
