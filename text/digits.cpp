#include "text/digits.h"

#include <bit>

#include "lcd/coords.h"
#include "text/font_tables.h"

namespace {


constexpr uint8_t firstDigitCode = 32; // every digit font starts at the space
constexpr ColourIndex drumColour = colours::white;

// The TAPE face's drum column of digit font 30: at rest its cell top is on
// row 50 (ink rows 50..78); rolling, it is seen through rows 46..82, and the
// next digit follows 37 rows above the current one.
constexpr int16_t restingTop = 50;
constexpr int16_t currentOffset = 164;
constexpr int16_t nextOffset = 201;
constexpr uint16_t drumTop = 46;
constexpr uint16_t drumBottom = 82;

// The tape drums are centred on row 64.
constexpr int tapeCentreRow = 64;

const DigitFontTable* selectDigitFont(uint8_t font)
{
    for (const DigitFontTable& t : digitFonts)
        if (t.number == font) return &t;
    return nullptr; // a number without a digit font draws nothing
}

// Inclusive pixel window; an inactive window lets every pixel through to
// putPixel's clip.
struct Window {
    bool active;
    int xMin, xMax, yMin, yMax;
};

// The pixels a window lets through that putPixel's clip keeps too, as one
// inclusive rectangle of unsigned 16-bit coordinates: a pixel is drawn when
// its coordinates, wrapped and read as unsigned, lie inside both, and the
// intersection of two such ranges is again a range. Empty when lo > hi.
struct Clip {
    int xLo, xHi, yLo, yHi;
    bool hasColumn(uint16_t x) const { return x >= xLo && x <= xHi; }
    bool hasRow(uint16_t y) const { return y >= yLo && y <= yHi; }
};

Clip clipOf(const Window& w)
{
    auto lo = [&w](int windowLo) { return w.active && windowLo > 0 ? windowLo : 0; };
    auto hi = [&w](int windowHi, int frameLast) {
        return w.active && windowHi < frameLast ? windowHi : frameLast;
    };
    return Clip{lo(w.xMin), hi(w.xMax, lcdWidth - 1), lo(w.yMin), hi(w.yMax, lcdHeight - 1)};
}

// Draws text cell by cell through the window. A code outside the table
// (below the space or above its last code) is drawn as a blank cell: the pen
// still advances by one cell, so the digits after it keep their places in a
// fixed-cell readout, and nothing outside the table is read. Window tests use
// the coordinates as unsigned 16-bit numbers, like the clip.
//
// A cell is walked one band of eight rows (byte k of every column) at a time:
// which of the band's rows the clip keeps is the same for every column, so it
// is worked out once per band, and a band wholly outside (most of a tape drum
// label) costs nothing more. Every pixel is one colour, so the order in which
// they are stored does not matter.
void drawCells(int16_t x, int16_t y, const char* text, const DigitFontTable& f, ColourIndex colour,
               const Window& window)
{
    const Clip clip = clipOf(window);
    // Held in a local: a byte store may alias the frame pointer, which would
    // otherwise be reloaded for every pixel.
    ColourIndex* const frame = frameBuffer;
    const auto* codes = reinterpret_cast<const unsigned char*>(text);
    int16_t pen = x;
    for (const unsigned char* p = codes; *p != 0; ++p) {
        const unsigned c = *p;
        const uint32_t start = (c - firstDigitCode) * uint32_t{f.cellBytes};
        if (c < firstDigitCode || c > f.lastCode || start + f.cellBytes > f.size) {
            pen = wrap16(pen + f.drawnColumns);
            continue;
        }
        const uint8_t* const cell = f.bytes + start;
        for (int k = 0; k < f.bytesPerColumn; ++k) {
            // Bit j of byte k is row y + 8k + j.
            const int bandTop = y + 8 * k;
            unsigned visible = 0;
            for (int j = 0; j < 8; ++j)
                if (clip.hasRow(u16(wrap16(bandTop + j)))) visible |= 1u << j;
            if (visible == 0) continue;
            for (int i = 0; i < f.drawnColumns; ++i) {
                const uint16_t px = u16(wrap16(pen + i));
                if (!clip.hasColumn(px)) continue;
                for (unsigned ink = cell[i * f.bytesPerColumn + k] & visible; ink != 0; ink &= ink - 1) {
                    const uint16_t py = u16(wrap16(bandTop + std::countr_zero(ink)));
                    frame[py * lcdWidth + px] = colour;
                }
            }
        }
        pen = wrap16(pen + f.drawnColumns);
    }
}

} // namespace

void drawBigDigits(int16_t x, int16_t y, const char* text, uint8_t style, uint8_t font,
                   ColourIndex colour)
{
    if (style != 0) return;
    const DigitFontTable* f = selectDigitFont(font);
    if (f == nullptr) return;
    drawCells(x, y, text, *f, colour, Window{false, 0, 0, 0, 0});
}

// The window is applied in every digit font, not only in font 30 (the only
// one the instrument passes): a window that some fonts ignore would surprise.
void drawDrumDigits(int16_t x, int16_t y, const char* text, uint8_t style, uint8_t font,
                    ColourIndex colour, uint16_t xMin, uint16_t xMax, uint16_t yMin, uint16_t yMax)
{
    if (style != 0) return;
    const DigitFontTable* f = selectDigitFont(font);
    if (f == nullptr) return;
    drawCells(x, y, text, *f, colour, Window{true, xMin, xMax, yMin, yMax});
}

void drawTapeDrum(int16_t x, int16_t y, const char* text, uint8_t halfHeight)
{
    const DigitFontTable* f = selectDigitFont(20);
    if (f == nullptr) return;
    // Only rows count; the frame edge clips the columns. A band reaching above
    // row 0 holds no negative rows, since rows are tested as unsigned numbers.
    const int top = tapeCentreRow - halfHeight;
    drawCells(x, y, text, *f, drumColour,
              Window{true, 0, 0xFFFF, top < 0 ? 0 : top, tapeCentreRow + halfHeight});
}

void drawRollingDigit(bool rolling, int16_t x, char* text, int16_t roll)
{
    if (!rolling) {
        drawBigDigits(x, restingTop, text, 0, DigitFont30, drumColour);
        return;
    }
    drawDrumDigits(x, wrap16(roll - currentOffset), text, 0, DigitFont30, drumColour, 0, 159, drumTop,
                   drumBottom);
    // The next digit on the drum: nine wraps to zero, a leading blank rolls in a one.
    auto& c = reinterpret_cast<unsigned char&>(text[0]);
    if (c == '9')
        c = '0';
    else if (c == ' ')
        c = '1';
    else if (c != 0) // an empty text stays empty
        c = static_cast<unsigned char>(c + 1);
    drawDrumDigits(x, wrap16(roll - nextOffset), text, 0, DigitFont30, drumColour, 0, 159, drumTop,
                   drumBottom);
}
