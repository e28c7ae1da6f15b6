// Frame buffer, palette and raster primitives of the 160 x 128 colour LCD.
//
// Coordinates are signed 16-bit. Clipping happens per pixel and only in
// putPixel, hLine and vLine: a pixel is written when x and y, read as unsigned
// 16-bit numbers, are below the display size, so negative coordinates fall
// off-screen and callers may draw past the edges freely.
#pragma once

#include <array>
#include <cstdint>

using ColourIndex = uint8_t;

inline constexpr int lcdWidth = 160;
inline constexpr int lcdHeight = 128;
inline constexpr int frameBytes = lcdWidth * lcdHeight;

// Row-major colour indices: pixel (x, y) is byte y * 160 + x. Index 0 is unlit.
// The frame of the instrument bound to this thread: a front panel points it
// at its own frame while it works (instrument/instance.h), so that several
// instruments draw side by side. A thread with none bound has no frame (null).
// Always frameBytes long; a pointer, so `sizeof frameBuffer` is not its size.
extern thread_local constinit ColourIndex* frameBuffer;

// 0x00RRGGBB; entries 246..255 are not instrument colours and stay unlit.
extern const std::array<uint32_t, 256> palette;

// The palette entries the screens draw with; nothing else is ever drawn.
namespace colours {
inline constexpr ColourIndex black = 0; // unlit; also what erases
inline constexpr ColourIndex red = 9;   // selection, titles, warnings
inline constexpr ColourIndex green = 10; // vertical-speed bar, tape index
inline constexpr ColourIndex yellow = 11; // altitude bug
inline constexpr ColourIndex cyan = 14;  // altitude bug off the tape's scale
inline constexpr ColourIndex white = 15;
inline constexpr ColourIndex grey = 229; // 0x707070: labels, frames, dial
} // namespace colours

// Whole-degree tables for -360..360 degrees, rounded to single precision.
inline constexpr int trigTableSize = 361;
extern float sinPos[trigTableSize];
extern float sinNeg[trigTableSize];
extern float cosPos[trigTableSize];
extern float cosNeg[trigTableSize];

void clearFrame();
void putPixel(int16_t x, int16_t y, ColourIndex colour);
void hLine(int16_t x0, int16_t x1, int16_t y, ColourIndex colour);
void vLine(int16_t y0, int16_t y1, int16_t x, ColourIndex colour);
void drawLine(int16_t x0, int16_t y0, int16_t x1, int16_t y1, ColourIndex colour);
void drawWideLine(int16_t x0, int16_t y0, int16_t x1, int16_t y1, ColourIndex colour);
void drawRect(int16_t x0, int16_t y0, int16_t x1, int16_t y1, ColourIndex colour);
void fillRect(int16_t x0, int16_t y0, int16_t x1, int16_t y1, ColourIndex colour);
void plotCirclePoints(int16_t cx, int16_t cy, int16_t x, int16_t y, ColourIndex colour);
void drawCircle(int16_t cx, int16_t cy, int16_t r, ColourIndex colour);
void drawArc(int16_t cx, int16_t cy, uint16_t r, int16_t a0, int16_t a1, ColourIndex colour);

void buildTrigTables(); // once per process; later calls return at once
float sinDeg(int16_t angle);
float cosDeg(int16_t angle);
