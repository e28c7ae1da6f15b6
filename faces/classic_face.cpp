#include <cstdio>

#include "faces/faces.h"
#include "instrument/state.h"
#include "text/text.h"

namespace {

constexpr ColourIndex white = 15;
constexpr ColourIndex grey = 229;

// Scale end labels by vsiScale: thousands of ft/min, or m/s.
constexpr const char* upperFpm[3] = {"+1", "+2", "+4"};
constexpr const char* lowerFpm[3] = {"-1", "-2", "-4"};
constexpr const char* upperMps[3] = {"+5", "+10", "+20"};
constexpr const char* lowerMps[3] = {"-5", "-10", "-20"};

} // namespace

void drawClassicFace()
{
    char text[32];

    // Altitude at the top right: font 24 digits are 24 columns plus one
    // spacing column, so five digits right-aligned at 160 span 35..158, clear
    // of the VSI scale on column 28.
    std::snprintf(text, sizeof text, "%ld", long(state.altitude));
    drawText(160, 6, text, 0, 24, AlignRight, white);
    drawText(160, 50, altitudeUnitName(state.altitudeUnit), 0, 10, AlignRight, grey);

    drawVsiBar(0);

    // The number in m/s comes from the metric reading alone; the bar above
    // follows vsiFpm in both units.
    const bool feet = state.vsiUnit == 0;
    if (feet)
        std::snprintf(text, sizeof text, "%+5d", int(state.vsiFpm));
    else
        std::snprintf(text, sizeof text, "%+5.1f", state.vsiMps100 * 0.01);
    drawText(120, 75, text, 0, 16, AlignRight, white);
    drawText(160, 83, feet ? "fpm" : "m/s", 0, 10, AlignRight, grey);

    // Drawn after the bar, so a full-scale bar passes under them. Scales
    // beyond the table read its last entry.
    const unsigned scale = state.vsiScale < 3 ? state.vsiScale : 2u;
    drawText(12, 0, feet ? upperFpm[scale] : upperMps[scale], 0, 8, AlignCentre, grey);
    drawText(12, 115, feet ? lowerFpm[scale] : lowerMps[scale], 0, 8, AlignCentre, grey);

    drawBaroBox();
}
