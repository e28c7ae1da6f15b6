// The main screen's altimeter faces and their shared pieces.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lcd/lcd.h"

// Vertical-speed scale and bar with its left column at x.
void drawVsiBar(int16_t x);
// The vertical-speed number of the faces, in the unit the VSI shows: ft/min
// from vsiFpm, or m/s from the metric reading vsiMps100 alone. Returns the
// unit's label, "fpm" or "m/s".
const char* formatVsiReadout(char* text, size_t size);
// Barometric setting box at the bottom centre; erases what lies under it.
void drawBaroBox();

void drawClassicFace();
// Dial centred on (cx, cy).
void drawDialFace(int16_t cx, int16_t cy);
// Tape face with the pointer box's left column at x.
void drawTapeFace(int16_t x);
// Altitude-bug symbol: 8 columns from x, rows y-14..y+14, notch apex on row y.
void drawBugMarker(int16_t x, ColourIndex colour, int16_t y);
