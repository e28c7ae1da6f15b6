#include <cstdio>

#include "faces/faces.h"
#include "instrument/state.h"
#include "text/text.h"

namespace {


// Scale end labels by vsiScale: thousands of ft/min, or m/s.
constexpr const char* upperFpm[vsiScaleCount] = {"+1", "+2", "+4"};
constexpr const char* lowerFpm[vsiScaleCount] = {"-1", "-2", "-4"};
constexpr const char* upperMps[vsiScaleCount] = {"+5", "+10", "+20"};
constexpr const char* lowerMps[vsiScaleCount] = {"-5", "-10", "-20"};

} // namespace

void drawClassicFace()
{
    char text[32];

    // Altitude at the top right: font 24 digits are 24 columns plus one
    // spacing column, so five digits right-aligned at 160 span 35..158, clear
    // of the VSI scale on column 28.
    std::snprintf(text, sizeof text, "%ld", long(state.altitude));
    drawText(160, 6, text, 0, Font24, AlignRight, colours::white);
    drawText(160, 50, optionName(setting("altitudeUnit"), state), 0, Font10, AlignRight, colours::grey);

    drawVsiBar(0);

    // The number in m/s comes from the metric reading alone; the bar above
    // follows vsiFpm in both units.
    const char* unit = formatVsiReadout(text, sizeof text);
    drawText(120, 75, text, 0, Font16, AlignRight, colours::white);
    drawText(160, 83, unit, 0, Font10, AlignRight, colours::grey);

    // Drawn after the bar, so a full-scale bar passes under them. Scales
    // beyond the table read its last entry.
    const bool feet = state.vsiUnit == VsiFeetPerMinute;
    const unsigned scale = state.vsiScale < vsiScaleCount ? unsigned(state.vsiScale) : vsiScaleCount - 1u;
    drawText(12, 0, feet ? upperFpm[scale] : upperMps[scale], 0, Font8, AlignCentre, colours::grey);
    drawText(12, 115, feet ? lowerFpm[scale] : lowerMps[scale], 0, Font8, AlignCentre, colours::grey);

    drawBaroBox();
}
