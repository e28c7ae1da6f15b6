// The nine proportional fonts. drawText takes a font by the height of its
// glyph cells in pixels; any other number selects Font8.
#pragma once

#include <cstdint>

enum FontId : uint8_t {
    Font8 = 8,   // menu rows, prompts, soft-key labels, small units
    Font9 = 9,   // barometric value, questions
    Font10 = 10, // main-menu entries, messages, headings
    Font12 = 12, // the logo, the sensor failure, the DIAL's VSI number
    Font16 = 16,
    Font20 = 20, // code digits, bug and test altitudes
    Font24 = 24, // CLASSIC altitude
    Font30 = 30,
    Font34 = 34,
};

// The four fixed-cell digit fonts of the altitude readouts, by cell height.
enum DigitFontId : uint8_t {
    DigitFont10 = 10,
    DigitFont12 = 12,
    DigitFont20 = 20, // TAPE readout columns
    DigitFont30 = 30, // TAPE rolling drums
};
