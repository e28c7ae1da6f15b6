#include "text/text.h"

#include <array>
#include <cstring>

#include "instrument/state.h"
#include "lcd/coords.h"
#include "text/font_tables.h"

namespace {

// Pen and pixel positions wrap at 16 bits like every coordinate; int
// arithmetic followed by a modular conversion keeps that defined.

constexpr int headerSize = 8;
constexpr int recordSize = 4;

const FontTable& selectFont(uint8_t font)
{
    // Entry 0 is font 8, the fallback for every number without a font.
    for (const FontTable& f : proportionalFonts)
        if (f.number == font) return f;
    return proportionalFonts[0];
}

struct Glyph {
    uint8_t width = 0;
    uint32_t bitmap = 0; // offset from the start of the table
};

// Looks up the glyph of code c. A code outside the table's range has no glyph:
// drawText then draws nothing for it and does not advance the pen. The
// instrument never sends such codes (fonts 20 to 34 see only digits and the
// minus sign); skipping them, rather than substituting a glyph, keeps a stray
// byte from moving the rest of a right-aligned or centred text. The bitmap
// bounds are checked too, so no byte of text can make this read outside the
// table.
bool findGlyph(const FontTable& f, uint8_t c, uint8_t height, Glyph& g)
{
    const uint8_t* t = f.bytes;
    const unsigned firstCode = t[2] | (t[3] << 8);
    const unsigned lastCode = t[4] | (t[5] << 8);
    if (c < firstCode || c > lastCode) return false;
    const uint8_t* rec = t + headerSize + recordSize * (c - firstCode);
    g.width = rec[1];
    g.bitmap = (uint32_t{rec[0]} << 16) | (uint32_t{rec[3]} << 8) | rec[2];
    const uint32_t bytes = uint32_t{height} * ((g.width + 7u) / 8u);
    return g.bitmap <= f.size && bytes <= f.size - g.bitmap;
}

// Byte mask of each bitmap byte: entry b holds 0xFF in byte k exactly when
// bit 0x80 >> k of b is set, byte 0 being the leftmost pixel. Kept as bytes
// and loaded with memcpy, so it means the same on any byte order.
using ByteMask = std::array<uint8_t, 8>;

constexpr std::array<ByteMask, 256> makeByteMasks()
{
    std::array<ByteMask, 256> masks{};
    for (int b = 0; b < 256; ++b)
        for (int k = 0; k < 8; ++k) masks[b][k] = (b & (0x80 >> k)) ? 0xFF : 0x00;
    return masks;
}

constexpr std::array<ByteMask, 256> byteMasks = makeByteMasks();

// The inked pixels of one bitmap byte whose eight columns x..x+7 all lie on
// the frame row: the eight frame bytes are read, the inked ones replaced by
// the colour and all eight written back. Uninked bytes get their own value
// again, so the frame ends up exactly as with one putPixel per set bit.
inline void storeByte(ColourIndex* pixels, uint8_t byte, uint64_t colourBytes)
{
    uint64_t mask, under;
    std::memcpy(&mask, byteMasks[byte].data(), sizeof mask);
    std::memcpy(&under, pixels, sizeof under);
    under = (under & ~mask) | (colourBytes & mask);
    std::memcpy(pixels, &under, sizeof under);
}

} // namespace

int16_t drawText(int16_t x, int16_t y, const char* text, uint8_t /*reserved*/, uint8_t font,
                 uint8_t align, ColourIndex colour)
{
    const FontTable& f = selectFont(font);
    const uint8_t height = f.bytes[7];
    const auto* codes = reinterpret_cast<const unsigned char*>(text);

    int16_t start = x;
    if (align != AlignLeft) {
        // Advance = width + 1: the trailing spacing column counts too.
        uint16_t total = 0;
        Glyph g;
        for (const unsigned char* p = codes; *p != 0; ++p)
            if (findGlyph(f, *p, height, g)) total = static_cast<uint16_t>(total + g.width + 1);
        start = align == AlignRight ? wrap16(x - total) : wrap16(x - total / 2);
    }

    // The colour in all eight bytes, for storeByte.
    const uint64_t colourBytes = uint64_t{colour} * 0x0101010101010101u;

    int16_t pen = start;
    for (const unsigned char* p = codes; *p != 0; ++p) {
        Glyph g;
        if (!findGlyph(f, *p, height, g)) continue;
        const int rowBytes = (g.width + 7) / 8;
        const uint8_t* bits = f.bytes + g.bitmap;
        for (int r = 0; r < height; ++r, bits += rowBytes) {
            // Each pixel is clipped as putPixel clips it: coordinates wrapped
            // to 16 bits, then read as unsigned. A row below the frame (or
            // above it, which wraps to a large number) shows nothing.
            const uint16_t py = u16(wrap16(y + r));
            if (py >= lcdHeight) continue;
            ColourIndex* const line = frameBuffer + py * lcdWidth;
            for (int b = 0; b < rowBytes; ++b) {
                const uint8_t byte = bits[b];
                if (byte == 0) continue;
                const uint16_t px = u16(wrap16(pen + 8 * b));
                if (px <= lcdWidth - 8) {
                    // Columns px..px+7 are all on the frame: none can clip
                    // or wrap, so the byte goes in whole.
                    storeByte(line + px, byte, colourBytes);
                    continue;
                }
                // Straddling the right edge (or wrapping in from the left):
                // column by column through the clip.
                for (int k = 0; k < 8; ++k)
                    if (byte & (0x80 >> k)) putPixel(wrap16(pen + 8 * b + k), int16_t(py), colour);
            }
        }
        pen = wrap16(pen + g.width + 1);
    }

    state.textEndX = pen;
    return pen;
}
