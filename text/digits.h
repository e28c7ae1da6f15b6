// Fixed-cell digit fonts (10, 12, 20, 30) and the rolling drums of the TAPE face.
#pragma once

#include <cstdint>

#include "lcd/lcd.h"
#include "text/fonts.h"

// Text in a fixed-cell digit font, clipped only at the frame edge. style must
// be 0; a font without a digit table draws nothing.
void drawBigDigits(int16_t x, int16_t y, const char* text, uint8_t style, uint8_t font,
                   ColourIndex colour);

// As drawBigDigits; in font 30 only pixels inside xMin..xMax, yMin..yMax
// (inclusive) are drawn.
void drawDrumDigits(int16_t x, int16_t y, const char* text, uint8_t style, uint8_t font,
                    ColourIndex colour, uint16_t xMin, uint16_t xMax, uint16_t yMin, uint16_t yMax);

// Digit font 20 in white, only on rows 64 - halfHeight .. 64 + halfHeight.
void drawTapeDrum(int16_t x, int16_t y, const char* text, uint8_t halfHeight);

// One drum column of digit font 30 at column x: at rest, or rolling by roll
// rows towards the next digit. text is a one-character buffer; the next digit
// may be left in it.
void drawRollingDigit(bool rolling, int16_t x, char* text, int16_t roll);
