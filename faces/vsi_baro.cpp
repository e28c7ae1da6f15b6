#include <cstdio>

#include "faces/faces.h"
#include "instrument/state.h"
#include "text/text.h"

namespace {


// The bar grows from the middle of the screen: 59 chevron rows either way
// between the zero marks (rows 64, 65) and the ends of the 128-row scale.
constexpr int16_t zeroRow = 64;
constexpr uint32_t fullScaleRows = 59;
constexpr int16_t chevronWidth = 20; // columns x..x+20, tip at x+10
constexpr int16_t chevronDepth = 5;  // tip rows beyond the chevron's ends
constexpr int16_t scaleOffset = 28;  // scale line at x+28
constexpr int16_t longTickOffset = 23;
constexpr int16_t shortTickOffset = 26;

// Vertical speed in ft/min that fills the bar, by scale and unit. In m/s the
// bar is still driven by ft/min, so only the divisor tells the units apart
// (5, 10, 20 m/s are taken as 500, 1000, 2000 ft/min).
constexpr uint16_t fullScaleFpm[vsiScaleCount] = {1000, 2000, 4000};
constexpr uint16_t fullScaleMpsAsFpm[vsiScaleCount] = {500, 1000, 2000};

// Setting box at the bottom centre.
constexpr int16_t boxLeft = 45;
constexpr int16_t boxTop = 109;
constexpr int16_t boxRight = 120;
constexpr int16_t boxBottom = 127;
constexpr int16_t boxTextRow = 110;
constexpr int16_t boxValueCentre = 70;
constexpr FontId valueFont = Font9;
constexpr FontId unitFont = Font8;

// The setting is kept in thousandths of a millibar; one inch of mercury is
// 33.863 mb, so inches = setting / 33863. The instrument multiplies by the
// reciprocal held in extended precision (64-bit mantissa) and formats that.
constexpr long double inchesPerSettingUnit = 1.0L / 33863.0L;

} // namespace

void drawVsiBar(int16_t x)
{
    const int16_t scaleX = int16_t(x + scaleOffset);
    vLine(0, lcdHeight - 1, scaleX, colours::white);

    // Long ticks every 32 rows (the last one on the bottom row), short ones
    // half-way between.
    constexpr int16_t tickRows[] = {0, 16, 32, 48, 64, 80, 96, 112, 127};
    for (int i = 0; i < 9; ++i) {
        const int16_t from = int16_t(x + (i % 2 == 0 ? longTickOffset : shortTickOffset));
        hLine(from, scaleX, tickRows[i], colours::white);
    }

    // |vsiFpm| as an unsigned 16-bit value, so -32768 gives 32768.
    const int16_t fpm = state.vsiFpm;
    const uint16_t magnitude = fpm < 0 ? uint16_t(-int32_t(fpm)) : uint16_t(fpm);
    // Scales beyond the table read its last entry.
    const unsigned scale = state.vsiScale < vsiScaleCount ? unsigned(state.vsiScale) : vsiScaleCount - 1u;
    const uint32_t divisor = state.vsiUnit == VsiFeetPerMinute ? fullScaleFpm[scale] : fullScaleMpsAsFpm[scale];
    uint32_t length = uint32_t(magnitude) * fullScaleRows / divisor;
    if (length > fullScaleRows) length = fullScaleRows;

    const int16_t right = int16_t(x + chevronWidth);
    const int16_t tipX = int16_t(x + chevronWidth / 2);
    if (length == 0) {
        hLine(x, right, zeroRow, colours::green);
        hLine(x, right, zeroRow + 1, colours::green);
        return;
    }

    // One chevron per row of length; drawn a row apart they merge into a
    // solid band with an arrow-shaped end.
    for (int16_t i = 0; i < int16_t(length); ++i) {
        if (fpm < 0) {
            const int16_t ends = int16_t(zeroRow + i);
            const int16_t tip = int16_t(ends + chevronDepth);
            drawLine(x, ends, tipX, tip, colours::green);
            drawLine(tipX, tip, right, ends, colours::green);
        } else {
            const int16_t ends = int16_t(zeroRow - i);
            const int16_t tip = int16_t(ends - chevronDepth);
            drawLine(x, ends, tipX, tip, colours::green);
            drawLine(tipX, tip, right, ends, colours::green);
        }
    }
}

const char* formatVsiReadout(char* text, size_t size)
{
    if (state.vsiUnit == VsiFeetPerMinute) {
        std::snprintf(text, size, "%+5d", int(state.vsiFpm));
        return "fpm";
    }
    std::snprintf(text, size, "%+5.1f", state.vsiMps100 * 0.01);
    return "m/s";
}

void drawBaroBox()
{
    // Erase first: the TAPE face's labels may run under the box.
    fillRect(boxLeft, boxTop, boxRight, boxBottom, colours::black);
    drawRect(boxLeft, boxTop, boxRight, boxBottom, colours::grey);

    char value[32];
    const char* unit;
    int16_t unitX;
    if (state.pressureUnit == PressureInches) {
        std::snprintf(value, sizeof value, "%4.2Lf", (long double)state.baroSetting * inchesPerSettingUnit);
        unit = "IN";
        unitX = 100;
    } else {
        std::snprintf(value, sizeof value, "%4u", unsigned(state.baroSetting / 1000u));
        unit = "mB";
        unitX = 97;
    }
    drawText(boxValueCentre, boxTextRow, value, 0, valueFont, AlignCentre, colours::white);
    drawText(unitX, boxTextRow, unit, 0, unitFont, AlignLeft, colours::grey);
}
