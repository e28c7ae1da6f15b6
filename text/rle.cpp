#include "text/rle.h"

#include <cstring>

#include "lcd/lcd.h"
#include "lcd/coords.h"

// Coded image layout:
//
//   offset  size  field
//   0       2     width,  little-endian unsigned: pixels per row
//   2       2     height, little-endian unsigned: number of rows
//   4       ...   codes, top row first
//
// Code byte n:
//   128..255  run:     one colour byte v follows; n - 128 pixels of colour v
//   0..127    literal: n colour bytes follow; one pixel each, in order
//
// A row takes codes until its column count has reached the width; a code that
// goes past the width draws its extra pixels further right on the same row and
// the next row starts again at column 0. Colour 0 is written like any other, so
// an image replaces everything under its rectangle.
//
// Codes are read through a 128-byte block buffer, refilled from the image one
// block at a time. The last block copy is bounded by the image's storage: bytes
// that would lie past it are never delivered (the tail of the buffer is cleared
// so nothing of the previous block lingers), and the first fetch past the end
// ends the drawing. So a stream that runs out before its last row leaves the
// remaining rows (and the rest of an unfinished code) undrawn, and garbage of
// any length ends after at most one fetch per stored byte: every code consumes
// at least one byte and draws at most 127 pixels.

namespace {

constexpr size_t rleHeaderBytes = 4;
constexpr size_t rleBlockBytes = 128;

struct RleBlockReader {
    uint8_t block[rleBlockBytes];
    const uint8_t* readPos; // next byte to deliver, inside block
    uint8_t taken;          // bytes delivered from the current block
    uint8_t valid;          // bytes of the current block that came from the image
    const uint8_t* image;
    size_t imageSize;
    size_t source; // offset in the image of the next block to copy
};

thread_local constinit RleBlockReader rleState{};
thread_local constinit uint16_t rleWidth = 0;
thread_local constinit uint16_t rleHeight = 0;


// Copies the block at the source offset, no further than the end of the image.
void loadBlock()
{
    size_t n = 0;
    if (rleState.source < rleState.imageSize) {
        n = rleState.imageSize - rleState.source;
        if (n > rleBlockBytes) n = rleBlockBytes;
        std::memcpy(rleState.block, rleState.image + rleState.source, n);
    }
    std::memset(rleState.block + n, 0, rleBlockBytes - n);
    rleState.valid = static_cast<uint8_t>(n);
    rleState.readPos = rleState.block;
    rleState.taken = 0;
    rleState.source += rleBlockBytes;
}

// Delivers the next coded byte; false once the image's storage is used up.
bool fetchByte(uint8_t& byte)
{
    if (rleState.taken == rleBlockBytes) loadBlock();
    if (rleState.taken >= rleState.valid) return false;
    byte = *rleState.readPos++;
    ++rleState.taken;
    return true;
}

// Delivers the next n coded bytes straight to out, block by block; false once
// the image's storage runs out, with the bytes before that delivered, just
// as n calls of fetchByte would have delivered them.
bool fetchBytes(uint8_t* out, int n)
{
    while (n > 0) {
        if (rleState.taken == rleBlockBytes) loadBlock();
        if (rleState.taken >= rleState.valid) return false;
        const int available = rleState.valid - rleState.taken;
        const int k = n < available ? n : available;
        std::memcpy(out, rleState.readPos, size_t(k));
        rleState.readPos += k;
        rleState.taken = static_cast<uint8_t>(rleState.taken + k);
        out += k;
        n -= k;
    }
    return true;
}

// Where a code's n pixels from column x + col of row py land in the frame
// buffer when every one of them is on the frame, else nullptr. putPixel
// reads pixel k at column x + col + k wrapped to 16 bits and unsigned; with
// first = that column for k = 0 and first + n <= 160, no later one reaches
// 160 or wraps, so pixel k is simply column first + k of the row.
ColourIndex* spanOnFrame(int16_t x, uint16_t col, int16_t py, int n)
{
    const uint16_t first = u16(wrap16(x + col));
    if (u16(py) >= lcdHeight || first + n > lcdWidth) return nullptr;
    return frameBuffer + u16(py) * lcdWidth + first;
}

// memset for the short runs of the icons (most are under 20 pixels): a call,
// or the string store the compiler puts in its place, costs more than the
// run itself. Stores of 8, 4, 2 bytes that may overlap each other but stay
// inside dst..dst+n-1; every byte there gets the colour.
void fillSpan(ColourIndex* dst, ColourIndex colour, int n)
{
    if (n >= 8) {
        const uint64_t word = uint64_t{colour} * 0x0101010101010101u;
        for (int i = 0; i + 8 < n; i += 8) std::memcpy(dst + i, &word, 8);
        std::memcpy(dst + n - 8, &word, 8);
    } else if (n >= 4) {
        const uint32_t word = uint32_t{colour} * 0x01010101u;
        std::memcpy(dst, &word, 4);
        std::memcpy(dst + n - 4, &word, 4);
    } else if (n >= 2) {
        const auto word = static_cast<uint16_t>(colour * 0x0101u);
        std::memcpy(dst, &word, 2);
        std::memcpy(dst + n - 2, &word, 2);
    } else if (n == 1) {
        dst[0] = colour;
    }
}

} // namespace

void drawRleImage(int16_t x, int16_t y, const RleImage* image)
{
    if (image == nullptr || image->bytes == nullptr || image->size < rleHeaderBytes) return;

    const uint8_t* bytes = image->bytes;
    rleWidth = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    rleHeight = static_cast<uint16_t>(bytes[2] | (bytes[3] << 8));
    rleState.image = bytes;
    rleState.imageSize = image->size;
    rleState.source = rleHeaderBytes;
    loadBlock();

    // Both loops test at the bottom, so even a zero width or height decodes
    // one code, one row; the data running out is what ends any stream.
    uint16_t row = 0;
    do {
        const int16_t py = wrap16(y + row);
        uint16_t col = 0;
        do {
            uint8_t code;
            if (!fetchByte(code)) return;
            const int n = code & 0x7F;
            // Pixels wholly on the frame are stored as a block; any other
            // code goes pixel by pixel through the clip.
            ColourIndex* const span = spanOnFrame(x, col, py, n);
            if (code & 0x80) {
                uint8_t colour;
                if (!fetchByte(colour)) return;
                if (span != nullptr)
                    fillSpan(span, colour, n);
                else
                    for (int k = 0; k < n; ++k) putPixel(wrap16(x + col + k), py, colour);
            } else if (span != nullptr) {
                // The colour bytes are the pixels: copied as they come.
                if (!fetchBytes(span, n)) return;
            } else {
                for (int k = 0; k < n; ++k) {
                    uint8_t colour;
                    if (!fetchByte(colour)) return;
                    putPixel(wrap16(x + col + k), py, colour);
                }
            }
            col = static_cast<uint16_t>(col + n);
        } while (col < rleWidth);
        ++row;
    } while (row < rleHeight);
}
