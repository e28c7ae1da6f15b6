// TAPE face: an altitude tape along the left edge moving under a fixed index
// on row 64, the altitude bug, a pointer box with an odometer readout (three
// large digit columns and a tens drum), and the VSI and barometric pieces.
//
// Tape scale: 2 altitude units per pixel row. A tape value e ends its two-row
// mark on row
//     Y(e) = 64 + trunc(altitude / 2) - trunc(e / 2)
// so the current altitude is always on row 64, and the 300 values from
// altitude - 150 to altitude + 149 cover rows -11..139, of which 1..127 show.
#include <cstdint>
#include <cstdio>

#include "faces/faces.h"
#include "lcd/coords.h"
#include "instrument/state.h"
#include "lcd/lcd.h"
#include "text/digits.h"
#include "text/text.h"

namespace {


constexpr int16_t indexRow = 64;
constexpr int32_t tapeBelow = 150; // values examined below the altitude
constexpr int32_t tapeAbove = 149; // and above it
constexpr int16_t labelColumn = 19;
constexpr int16_t longTickEnd = 13;
constexpr int16_t shortTickEnd = 7;
constexpr int16_t bugColumn = 13;
// Beyond these distances the bug's tape row would lie under the top or bottom
// marker, so a cyan marker there stands for it instead.
constexpr int32_t offScaleAbove = 126;
constexpr int32_t offScaleBelow = 127;
constexpr int16_t offScaleTopRow = 14;
constexpr int16_t offScaleBottomRow = 114;

// Pointer box rows: the window section holds the big digits, the taller drum
// section the tens drum.
constexpr int16_t windowTop = 44;
constexpr int16_t windowBottom = 84;
constexpr int16_t drumTop = 30;
constexpr int16_t drumBottom = 98;
constexpr int16_t tipTop = 58;    // the slanted edges run from rows 58 and 70
constexpr int16_t tipBottom = 70; // to the tip 6 columns left, on the index row

// Readout columns relative to the box's left column.
constexpr int tenThousandsColumn = 6;
constexpr int thousandsColumn = 28;
constexpr int hundredsColumn = 52;
constexpr int drumColumn = 70;

constexpr int16_t hundredsTopRow = 55; // font 20 digit centred on the index
constexpr uint8_t hundredsHalfHeight = 18; // rows 46..82, the window's inside
constexpr uint8_t drumHalfHeight = 30;     // rows 34..94, the drum section's inside

// Tens drum: labels 25 rows apart. Entry 3 ("00") sits with its top on row 55
// at roll 0, and each unit of altitude moves the drum down 2.5 rows, so ten
// units move it exactly one label.
constexpr int drumLabels[16] = {70, 80, 90, 0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 0, 10, 20};
constexpr int drumFirstRow = 130;
constexpr int drumPitch = 25;
constexpr int drumDrawBelow = 113; // lower labels would fall wholly below row 94
constexpr int drumStopBelow = 15;  // a label above this is the last one needed

// The hundreds digit rolls over the last 9 units before the next hundred: its
// current digit sits 170 rows above the roll, the next one 25 rows higher.
constexpr int hundredsRollsAbove = 90;
constexpr int hundredsCurrentOffset = 170;
constexpr int hundredsNextOffset = 195;
constexpr int thousandsRollsAbove = 990;
constexpr int tenThousandsRollsAbove = 9990;

constexpr int16_t unitColumn = 76;
constexpr int16_t unitRow = 87;

constexpr int16_t vsiBarX = 131;

int digitValue(char c) { return c - '0'; }

// The next character of a drum column: a blank rolls in a one.
char successor(char c)
{
    if (c == '9') return '0';
    if (c == ' ') return '1';
    return static_cast<char>(c + 1);
}

void drawTapeMarks()
{
    char label[32];
    const int64_t altitude = state.altitude;
    const int64_t halfAltitude = altitude / 2;
    for (int64_t e = altitude - tapeBelow; e <= altitude + tapeAbove; ++e) {
        const int64_t row = indexRow + halfAltitude - e / 2;
        if (row < 1 || row > 127) continue;
        const auto y = static_cast<int16_t>(row);
        const auto above = static_cast<int16_t>(row - 1);

        if (e % 50 == 0) {
            if (e % 100 == 0) {
                std::snprintf(label, sizeof label, "%d", static_cast<int>(e));
                drawText(labelColumn, static_cast<int16_t>(row - 8), label, 0, Font8, AlignLeft, colours::white);
                hLine(0, longTickEnd, y, colours::white);
                hLine(0, longTickEnd, above, colours::white);
            }
            hLine(0, shortTickEnd, y, colours::white);
            hLine(0, shortTickEnd, above, colours::white);
        }
        if (state.bugOn == 1 && e == state.bugAltitude) drawBugMarker(bugColumn, colours::yellow, y);
    }

    if (state.bugOn == 1) {
        const int64_t bug = state.bugAltitude;
        if (bug > altitude + offScaleAbove)
            drawBugMarker(bugColumn, colours::cyan, offScaleTopRow);
        else if (bug < altitude - offScaleBelow)
            drawBugMarker(bugColumn, colours::cyan, offScaleBottomRow);
    }
}

void drawPointerBox(int16_t x)
{
    // The window section is cleared inside, so the tape labels passing under it
    // vanish; the tip and the drum section are not filled.
    fillRect(at(x, 1), windowTop, at(x, 62), windowBottom, colours::black);

    const int16_t joint = at(x, 66);
    const int16_t right = at(x, 104);
    const int16_t tip = at(x, -6);
    hLine(x, joint, windowTop, colours::grey);
    vLine(drumTop, windowTop, joint, colours::grey);
    hLine(joint, right, drumTop, colours::grey);
    vLine(drumTop, drumBottom, right, colours::grey);
    hLine(joint, right, drumBottom, colours::grey);
    vLine(windowBottom, drumBottom, joint, colours::grey);
    hLine(x, joint, windowBottom, colours::grey);
    vLine(tipBottom, windowBottom, x, colours::grey);
    drawLine(x, tipBottom, tip, indexRow, colours::grey);
    drawLine(x, tipTop, tip, indexRow, colours::grey);
    vLine(windowTop, tipTop, x, colours::grey);

    // Open the tip into the window: erase the box edge between the slanted
    // edges and whatever tape label lies inside the triangle, keeping the slants.
    putPixel(x, tipTop + 1, colours::black);
    constexpr int reach[9] = {1, 2, 3, 4, 5, 4, 3, 2, 1};
    for (int i = 0; i < 9; ++i)
        hLine(at(x, -reach[i]), x, static_cast<int16_t>(tipTop + 2 + i), colours::black);
    putPixel(x, tipBottom - 1, colours::black);
}

void drawReadout(int16_t x)
{
    char digits[32];
    const auto altitude = static_cast<long>(state.altitude);

    // Zero-padded, for the values that drive the rolls. Outside 0..99999 the
    // text is longer or carries a minus sign; its first five characters are
    // still read, so the readout is wrong there but stays within the buffer.
    std::snprintf(digits, sizeof digits, "%05ld", altitude);
    const int lastTwo = 10 * digitValue(digits[3]) + digitValue(digits[4]);
    const int lastThree = 100 * digitValue(digits[2]) + lastTwo;
    const int lastFour = 1000 * digitValue(digits[1]) + lastThree;
    const auto roll = static_cast<int16_t>(lastTwo * 250 / 100); // 2.5 rows per unit

    const int16_t drumX = at(x, drumColumn);
    char label[32];
    for (int j = 0; j < 16; ++j) {
        std::snprintf(label, sizeof label, "%02d", drumLabels[j]);
        const int yj = drumFirstRow - drumPitch * j + roll;
        if (yj < drumDrawBelow) drawTapeDrum(drumX, static_cast<int16_t>(yj), label, drumHalfHeight);
        if (yj < drumStopBelow) break;
    }

    // Space-padded for the big columns, so leading zeros stay blank.
    std::snprintf(digits, sizeof digits, "%5ld", altitude);

    // Below 100 the hundreds column already shows a zero; only 0 itself is blank.
    char hundreds[2] = {altitude >= 1 && altitude <= 99 ? '0' : digits[2], '\0'};
    const int16_t hundredsX = at(x, hundredsColumn);
    if (lastTwo > hundredsRollsAbove) {
        drawTapeDrum(hundredsX, static_cast<int16_t>(roll - hundredsCurrentOffset), hundreds,
                     hundredsHalfHeight);
        hundreds[0] = successor(hundreds[0]);
        drawTapeDrum(hundredsX, static_cast<int16_t>(roll - hundredsNextOffset), hundreds,
                     hundredsHalfHeight);
    } else {
        drawBigDigits(hundredsX, hundredsTopRow, hundreds, 0, DigitFont20, colours::white);
    }

    char thousands[2] = {digits[1], '\0'};
    drawRollingDigit(lastThree > thousandsRollsAbove, at(x, thousandsColumn), thousands, roll);
    char tenThousands[2] = {digits[0], '\0'};
    drawRollingDigit(lastFour > tenThousandsRollsAbove, at(x, tenThousandsColumn), tenThousands,
                     roll);
}

void drawVsiElements()
{
    drawVsiBar(vsiBarX);

    // The m/s number is narrower: a decimal takes the room of a digit.
    char text[32];
    const bool feet = state.vsiUnit == VsiFeetPerMinute;
    const char* unit = formatVsiReadout(text, sizeof text);
    drawText(130, 0, text, 0, feet ? Font12 : Font9, AlignRight, colours::white);
    drawText(159, 0, unit, 0, Font8, AlignRight, colours::grey);

    // Only the lower end of the scale is labelled (thousands of ft/min, or
    // m/s); the VSI number stands where the upper label would go. A scale
    // index past the table reads its last entry.
    static const char* const lowerFpm[vsiScaleCount] = {"-1", "-2", "-4"};
    static const char* const lowerMps[vsiScaleCount] = {"-5", "-10", "-20"};
    const unsigned scale = state.vsiScale < vsiScaleCount ? unsigned(state.vsiScale) : vsiScaleCount - 1u;
    drawText(142, 115, feet ? lowerFpm[scale] : lowerMps[scale], 0, Font8, AlignCentre,
             colours::grey);
}

} // namespace

void drawBugMarker(int16_t x, ColourIndex colour, int16_t y)
{
    // An 8-column block with a V notch cut into its right side: the row k rows
    // from the apex reaches column x + 1 + |k|, at most x + 7, so the apex row
    // is 2 columns wide and the notch closes 6 rows above and below it.
    for (int k = -14; k <= 14; ++k) {
        const int reach = k < 0 ? 1 - k : 1 + k;
        hLine(x, at(x, reach < 7 ? reach : 7), at(y, k), colour);
    }
}

void drawTapeFace(int16_t x)
{
    drawTapeMarks();
    hLine(0, longTickEnd, indexRow - 1, colours::green);
    hLine(0, longTickEnd, indexRow, colours::green);
    hLine(0, longTickEnd, indexRow + 1, colours::green);
    drawPointerBox(x);
    drawReadout(x);
    drawText(unitColumn, unitRow, optionName(setting("altitudeUnit"), state), 0, Font8, AlignCentre, colours::grey);
    if (state.vsiDisplay == 1) drawVsiElements();
    drawBaroBox();
}
