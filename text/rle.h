// Run-length coded colour images and the instrument's five 50 x 50 icons.
#pragma once

#include <cstddef>
#include <cstdint>

// A coded image and the size of its storage: the decoder never reads past it,
// whatever the codes say.
struct RleImage {
    const uint8_t* bytes;
    size_t size;
};

// Draws the image with its top-left corner at (x, y), pixel by pixel through
// putPixel; colour 0 is written too.
void drawRleImage(int16_t x, int16_t y, const RleImage* image);

extern const RleImage iconExclamation;
extern const RleImage iconQuestion;
extern const RleImage iconAltitude;
extern const RleImage iconVsi;
extern const RleImage iconMisc;
