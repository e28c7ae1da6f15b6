// Proportional text in the nine bitmap fonts (8, 9, 10, 12, 16, 20, 24, 30, 34).
#pragma once

#include <cstdint>

#include "lcd/lcd.h"
#include "text/fonts.h"

enum : uint8_t {
    AlignCentre = 0, // any value other than 1 and 2 centres
    AlignLeft = 1,
    AlignRight = 2,
};

// Draws text with its glyph cells' top on row y, centred on, left-aligned at or
// right-aligned at x. Only inked bits are written. Leaves the column after the
// last glyph's spacing column in state.textEndX and returns it. Font numbers
// without a font of their own select font 8. reserved is not used.
int16_t drawText(int16_t x, int16_t y, const char* text, uint8_t reserved, uint8_t font,
                 uint8_t align, ColourIndex colour);
