#include "faces/furniture.h"

#include "instrument/state.h"
#include "text/text.h"

namespace {

constexpr FontId smallFont = Font8;
constexpr FontId logoFont = Font12;

// Soft-key bar: a rule across the screen and two separators split it into
// the F1 field (0..52), the rotary hint field (54..105) and the F2 field
// (107..159). Labels sit centred in their field on the label row.
constexpr int16_t barRule = 110;
constexpr int16_t barBottom = 127;
constexpr int16_t leftSeparator = 53;
constexpr int16_t rightSeparator = 106;
constexpr int16_t f1Centre = 26;
constexpr int16_t f2Centre = 134;
constexpr int16_t labelRow = 112;

// Menu item rows: five rows of 16 pixels from row 27.
constexpr int16_t firstRowTop = 27;
constexpr int16_t rowPitch = 16;
constexpr int8_t visibleRows = 5;

// Scroll track: column 156, rows 30..106 (76 rows); the thumb is 7 columns
// wide, centred on the track. Thumb arithmetic works in tenths of a row.
constexpr int16_t trackColumn = 156;
constexpr int16_t trackTop = 30;
constexpr int16_t trackBottom = 106;
constexpr int16_t thumbLeft = 153;
constexpr int16_t thumbRight = 159;
constexpr uint16_t trackTenths = 760;
constexpr uint16_t maxItems = 76; // one row per item at the least

void drawBarFrame()
{
    hLine(0, lcdWidth - 1, barRule, colours::white);
    vLine(barRule, barBottom, leftSeparator, colours::white);
    vLine(barRule, barBottom, rightSeparator, colours::white);
}

bool rowVisible(int8_t row) { return row >= 0 && row < visibleRows; }

int16_t rowTop(int8_t row) { return int16_t(firstRowTop + rowPitch * row); }

bool isCursorRow(int8_t row) { return row + state.scrollTop == state.cursor; }

} // namespace

void drawTitle(const char* title, const char* subtitle)
{
    // The logo "Sarn" is two texts so that its initial can be red; "arn"
    // starts where the S of font 12 plus its spacing column ends.
    drawText(0, 0, "S", 0, logoFont, AlignLeft, colours::red);
    drawText(15, 0, "arn", 0, logoFont, AlignLeft, colours::white);
    drawText(158, 0, title, 0, smallFont, AlignRight, colours::red);
    drawText(158, 11, subtitle, 0, smallFont, AlignRight, colours::red);
    hLine(0, lcdWidth - 1, 25, colours::white);
}

void drawKnobHint()
{
    // A flat arc whose centre lies below the screen: degrees 220..319 of
    // radius 20 about (80, 132) land on rows 112..120 only.
    drawArc(80, 132, 20, 220, 320, colours::white);

    // Left arrowhead, tip at (60, 117): outline, then filled column by column.
    drawLine(60, 117, 70, 122, colours::white);
    drawLine(60, 117, 62, 126, colours::white);
    drawLine(70, 122, 62, 126, colours::white);
    putPixel(61, 118, colours::white);
    putPixel(61, 119, colours::white);
    vLine(119, 125, 62, colours::white);
    vLine(119, 124, 63, colours::white);
    vLine(120, 124, 64, colours::white);
    vLine(121, 123, 65, colours::white);
    vLine(121, 123, 66, colours::white);
    vLine(121, 123, 67, colours::white);
    putPixel(68, 122, colours::white);

    // Right arrowhead, tip at (100, 117).
    drawLine(90, 122, 100, 117, colours::white);
    drawLine(90, 122, 98, 126, colours::white);
    drawLine(100, 117, 98, 126, colours::white);
    putPixel(92, 122, colours::white);
    putPixel(93, 122, colours::white);
    vLine(121, 123, 94, colours::white);
    vLine(121, 123, 95, colours::white);
    vLine(120, 124, 96, colours::white);
    vLine(120, 124, 97, colours::white);
    vLine(119, 123, 98, colours::white);
    putPixel(99, 119, colours::white);
}

void drawSoftKeys(uint8_t kind)
{
    drawBarFrame();
    const char* label = nullptr;
    switch (kind) {
    case SoftKeysExit: label = "EXIT"; break;
    case SoftKeysBack: label = "BACK"; break;
    case SoftKeysDone: label = "DONE"; break;
    default: break;
    }
    drawSoftKeyLabels(label, nullptr);
    drawKnobHint();
}

void drawYesNoKeys()
{
    drawBarFrame();
    drawSoftKeyLabels("NO", "YES");
}

void drawSoftKeyLabels(const char* f1, const char* f2)
{
    if (f1 != nullptr) drawText(f1Centre, labelRow, f1, 0, smallFont, AlignCentre, colours::white);
    if (f2 != nullptr) drawText(f2Centre, labelRow, f2, 0, smallFont, AlignCentre, colours::white);
}

void drawScrollIndicator(uint16_t cursor, uint16_t itemCount)
{
    vLine(trackTop, trackBottom, trackColumn, colours::white);

    // No menu has an empty list or more items than the track has rows.
    if (itemCount == 0 || itemCount > maxItems) return;

    // step is one item's share of the track in tenths of a row; the thumb
    // covers step / 10 + 1 rows. Worked in 32 bits: a cursor past the list
    // would overflow 16 bits, and its thumb lies below the screen anyway.
    const uint32_t step = trackTenths / itemCount;
    const uint32_t top = (step * cursor + uint32_t(trackTop) * 10) / 10;
    if (top >= uint32_t(lcdHeight)) return;
    uint32_t bottom = top + step / 10;
    if (bottom >= uint32_t(lcdHeight)) bottom = lcdHeight - 1;
    fillRect(thumbLeft, int16_t(top), thumbRight, int16_t(bottom), colours::white);
}

void drawMenuRow(int8_t row, const char* label, const char* value)
{
    if (!rowVisible(row)) return;
    const int16_t y = rowTop(row);
    // While a value is being adjusted only the value stays red, so the
    // label turning white is what tells editing from mere selection.
    const bool selected = isCursorRow(row);
    drawText(0, y, label, 0, smallFont, AlignLeft, selected && state.editing == 0 ? colours::red : colours::white);
    drawText(state.textEndX, y, value, 0, smallFont, AlignLeft, selected ? colours::red : colours::white);
}

void drawMenuText(int8_t row, const char* text, ColourIndex colour)
{
    if (!rowVisible(row)) return;
    drawText(0, rowTop(row), text, 0, smallFont, AlignLeft, colour);
}

void drawStepLabel(uint8_t item)
{
    if (item != state.cursor) return;
    const char* label = nullptr;
    switch (state.stepSize) {
    case 1: label = "X1"; break;
    case 10: label = "X10"; break;
    case 100: label = "X100"; break;
    default: return;
    }
    drawSoftKeyLabels(nullptr, label);
}
