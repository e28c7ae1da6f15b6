// drawText, the digit cells and drawRleImage store whatever lies wholly on
// the frame in blocks and send only the rest pixel by pixel through
// putPixel's clip. These tests draw across every edge of the frame, and from
// coordinates that wrap at 16 bits back onto it, and compare each frame with
// a plain decoder of the same tables that plots every pixel through putPixel.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "lcd/lcd.h"
#include "text/digits.h"
#include "text/font_tables.h"
#include "text/rle.h"
#include "text/text.h"

namespace {

using Frame = std::array<ColourIndex, frameBytes>;

// A background of every colour index, so a pixel written with the wrong
// colour, with colour 0, or one written that should not be, all show.
const Frame& background()
{
    static const Frame frame = [] {
        Frame f;
        for (int i = 0; i < frameBytes; ++i) f[size_t(i)] = ColourIndex(i * 7 + i / lcdWidth);
        return f;
    }();
    return frame;
}

void fillBackground() { std::memcpy(frameBuffer, background().data(), frameBytes); }

Frame snapshot()
{
    Frame f;
    std::memcpy(f.data(), frameBuffer, frameBytes);
    return f;
}

std::string firstDifference(const Frame& actual, const Frame& expected)
{
    for (int i = 0; i < frameBytes; ++i)
        if (actual[size_t(i)] != expected[size_t(i)])
            return "first wrong pixel (" + std::to_string(i % lcdWidth) + ", " +
                   std::to_string(i / lcdWidth) + "): " + std::to_string(actual[size_t(i)]) + " instead of " +
                   std::to_string(expected[size_t(i)]);
    return "";
}

int16_t wrap(int v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

// Draws once through the routine under test and once through the reference,
// each on the same background, and reports the first difference.
template <typename Draw, typename Reference>
std::string compare(Draw draw, Reference reference)
{
    fillBackground();
    reference();
    const Frame expected = snapshot();
    fillBackground();
    draw();
    if (std::memcmp(frameBuffer, expected.data(), frameBytes) == 0) return "";
    return firstDifference(snapshot(), expected);
}

// Origins around every edge: the last places wholly off, straddling and
// wholly on, plus sums that wrap at 16 bits.
std::vector<int16_t> edgeOrigins(int size, int extent)
{
    std::vector<int16_t> v;
    for (int p = -extent - 2; p <= 9; ++p) v.push_back(int16_t(p));
    for (int p = size - extent - 9; p <= size + 2; ++p) v.push_back(int16_t(p));
    for (int p : {-32768, -32767, 32767, 32766, 32767 - extent, -32768 + 3}) v.push_back(wrap(p));
    return v;
}

// ---------------------------------------------------------------------------
// Proportional text

// Left-aligned text, glyph by glyph from the table, every inked bit through
// putPixel.
void referenceText(int16_t x, int16_t y, const std::string& text, const FontTable& f, ColourIndex colour)
{
    const uint8_t* t = f.bytes;
    const int first = t[2] | (t[3] << 8), last = t[4] | (t[5] << 8), height = t[7];
    int pen = x;
    for (unsigned char c : text) {
        if (c < first || c > last) continue;
        const uint8_t* rec = t + 8 + 4 * (c - first);
        const int width = rec[1];
        const uint8_t* bits = t + ((rec[0] << 16) | (rec[3] << 8) | rec[2]);
        const int rowBytes = (width + 7) / 8;
        for (int r = 0; r < height; ++r)
            for (int col = 0; col < 8 * rowBytes; ++col)
                if (bits[r * rowBytes + col / 8] & (0x80 >> (col % 8))) putPixel(wrap(pen + col), wrap(y + r), colour);
        pen += width + 1;
    }
}

TEST(ClipEdges, TextAcrossEveryEdgeMatchesPixelByPixel)
{
    for (const FontTable& f : proportionalFonts) {
        const int height = f.bytes[7];
        // Wide glyphs whose bitmap rows take two to four bytes, and narrow ones.
        const std::string text = f.number >= 20 ? "-8014" : "W@%1l";
        for (int16_t x : edgeOrigins(lcdWidth, 30 * int(text.size())))
            for (int16_t y : {int16_t(-height), int16_t(1 - height), int16_t(-1), int16_t(0),
                              int16_t(lcdHeight - height), int16_t(lcdHeight - height + 1),
                              int16_t(lcdHeight - 1), int16_t(lcdHeight), int16_t(-32768), int16_t(32767)}) {
                const std::string diff = compare(
                    [&] { drawText(x, y, text.c_str(), 0, f.number, AlignLeft, 9); },
                    [&] { referenceText(x, y, text, f, 9); });
                ASSERT_EQ(diff, "") << "font " << int(f.number) << " at (" << x << ", " << y << ")";
            }
    }
}

TEST(ClipEdges, TextInColourZeroAndAtEveryColumnOfTheRightEdge)
{
    // A glyph byte goes in whole only when all of its eight columns are on
    // the frame: every start column near the right edge, so each byte of a
    // glyph meets the edge at each of its bits.
    const FontTable& f = proportionalFonts[proportionalFontCount - 1]; // font 34, bytes of four
    for (ColourIndex colour : {ColourIndex{0}, ColourIndex{15}, ColourIndex{245}})
        for (int x = lcdWidth - 40; x < lcdWidth + 1; ++x) {
            const std::string diff =
                compare([&] { drawText(int16_t(x), 40, "80", 0, f.number, AlignLeft, colour); },
                        [&] { referenceText(int16_t(x), 40, "80", f, colour); });
            ASSERT_EQ(diff, "") << "colour " << int(colour) << " at x " << x;
        }
}

// ---------------------------------------------------------------------------
// Digit cells

struct Window {
    bool active;
    int xMin, xMax, yMin, yMax;
};

// Cell by cell from the table, every inked bit tested against the window
// (as unsigned 16-bit coordinates) and then put through putPixel.
void referenceCells(int16_t x, int16_t y, const std::string& text, const DigitFontTable& f,
                    ColourIndex colour, const Window& w)
{
    int pen = x;
    for (unsigned char c : text) {
        const uint32_t start = (c - 32u) * f.cellBytes;
        if (c < 32 || c > f.lastCode || start + f.cellBytes > f.size) {
            pen += f.drawnColumns;
            continue;
        }
        for (int i = 0; i < f.drawnColumns; ++i, ++pen)
            for (int row = 0; row < 8 * f.bytesPerColumn; ++row) {
                if (!(f.bytes[start + uint32_t(i * f.bytesPerColumn + row / 8)] & (1 << (row % 8)))) continue;
                const int16_t px = wrap(pen), py = wrap(y + row);
                const uint16_t ux = uint16_t(px), uy = uint16_t(py);
                if (!w.active || (ux >= w.xMin && ux <= w.xMax && uy >= w.yMin && uy <= w.yMax))
                    putPixel(px, py, colour);
            }
    }
}

TEST(ClipEdges, DigitCellsAcrossEveryEdgeAndWindowMatchPixelByPixel)
{
    const Window windows[] = {
        {false, 0, 0, 0, 0},
        {true, 0, 159, 46, 82},        // the TAPE face's drum window
        {true, 0, 0xFFFF, 34, 94},     // a tape drum band
        {true, 30, 45, 0, 0xFFFF},     // columns only
        {true, 150, 400, 120, 300},    // reaching past the frame
        {true, 60, 50, 10, 100},       // empty: xMin above xMax
        {true, 0, 159, 128, 0xFFFF},   // rows wholly below the frame
        {true, 0, 0xFFFF, 0, 0xFFFF},  // everything
    };
    for (const DigitFontTable& f : digitFonts) {
        const int rows = 8 * f.bytesPerColumn;
        const std::string text = "09 4\x7F" "7";
        for (const Window& w : windows)
            for (int16_t x : edgeOrigins(lcdWidth, f.drawnColumns * int(text.size())))
                for (int16_t y : {int16_t(-rows), int16_t(-9), int16_t(-8), int16_t(-1), int16_t(0), int16_t(3),
                                  int16_t(lcdHeight - rows), int16_t(lcdHeight - 9), int16_t(lcdHeight - 1),
                                  int16_t(lcdHeight), int16_t(-32768), int16_t(32767)}) {
                    const std::string diff = compare(
                        [&] {
                            if (w.active)
                                drawDrumDigits(x, y, text.c_str(), 0, f.number, 11, uint16_t(w.xMin),
                                               uint16_t(w.xMax), uint16_t(w.yMin), uint16_t(w.yMax));
                            else
                                drawBigDigits(x, y, text.c_str(), 0, f.number, 11);
                        },
                        [&] { referenceCells(x, y, text, f, 11, w); });
                    ASSERT_EQ(diff, "") << "digit font " << int(f.number) << " at (" << x << ", " << y
                                        << "), window " << (&w - windows);
                }
    }
}

TEST(ClipEdges, TapeDrumBandsOfEveryHeight)
{
    const DigitFontTable* font20 = nullptr;
    for (const DigitFontTable& f : digitFonts)
        if (f.number == 20) font20 = &f;
    ASSERT_NE(font20, nullptr);
    // Half heights past 64 put the band's top above row 0, where it stops.
    for (int half = 0; half <= 70; ++half)
        for (int16_t y : {int16_t(-20), int16_t(30), int16_t(55), int16_t(64), int16_t(110)}) {
            const int top = 64 - half;
            const Window band{true, 0, 0xFFFF, top < 0 ? 0 : top, 64 + half};
            const std::string diff = compare([&] { drawTapeDrum(-3, y, "90", uint8_t(half)); },
                                             [&] { referenceCells(-3, y, "90", *font20, 15, band); });
            ASSERT_EQ(diff, "") << "half height " << half << ", y " << y;
        }
}

// ---------------------------------------------------------------------------
// Run-length images

using Bytes = std::vector<uint8_t>;

// The coded bytes one after another, every pixel through putPixel; stops at
// the first byte the data does not hold.
void referenceRle(int16_t x, int16_t y, const Bytes& b)
{
    if (b.size() < 4) return;
    const unsigned width = b[0] | (b[1] << 8), height = b[2] | (b[3] << 8);
    size_t i = 4;
    unsigned row = 0;
    do {
        unsigned col = 0;
        do {
            if (i >= b.size()) return;
            const uint8_t code = b[i++];
            const int n = code & 0x7F;
            if (code & 0x80) {
                if (i >= b.size()) return;
                const uint8_t colour = b[i++];
                for (int k = 0; k < n; ++k, ++col) putPixel(wrap(x + int(col)), wrap(y + int(row)), colour);
            } else {
                for (int k = 0; k < n; ++k, ++col) {
                    if (i >= b.size()) return;
                    putPixel(wrap(x + int(col)), wrap(y + int(row)), b[i++]);
                }
            }
        } while ((col & 0xFFFF) < width);
        row = (row + 1) & 0xFFFF;
    } while (row < height);
}

void drawBytes(int16_t x, int16_t y, const Bytes& b)
{
    const RleImage image{b.data(), b.size()};
    drawRleImage(x, y, &image);
}

Bytes withHeader(uint16_t width, uint16_t height, const Bytes& codes)
{
    Bytes b(4 + codes.size());
    b[0] = uint8_t(width);
    b[1] = uint8_t(width >> 8);
    b[2] = uint8_t(height);
    b[3] = uint8_t(height >> 8);
    std::copy(codes.begin(), codes.end(), b.begin() + 4);
    return b;
}

TEST(ClipEdges, IconsAcrossEveryEdgeMatchPixelByPixel)
{
    for (const RleImage* icon : {&iconExclamation, &iconQuestion, &iconAltitude, &iconVsi, &iconMisc}) {
        const Bytes b(icon->bytes, icon->bytes + icon->size);
        for (int16_t x : edgeOrigins(lcdWidth, 50))
            for (int16_t y : {int16_t(-50), int16_t(-49), int16_t(-1), int16_t(0), int16_t(45), int16_t(78),
                              int16_t(79), int16_t(127), int16_t(128), int16_t(-32768), int16_t(32767)}) {
                const std::string diff = compare([&] { drawRleImage(x, y, icon); },
                                                 [&] { referenceRle(x, y, b); });
                ASSERT_EQ(diff, "") << "icon " << (b.size()) << " bytes at (" << x << ", " << y << ")";
            }
    }
}

TEST(ClipEdges, LongRunsAndLiteralsMeetingTheEdgesAndBlockSeams)
{
    // Runs and literals up to 127 pixels, wider than the frame, rows ending
    // inside codes, literals crossing the decoder's 128-byte block seams, and
    // streams cut inside a literal: every one at origins around the edges.
    std::mt19937 rng(20);
    std::uniform_int_distribution<int> kind(0, 1), length(0, 127), colour(0, 255);
    for (int image = 0; image < 12; ++image) {
        Bytes codes;
        while (codes.size() < 1500) {
            const int n = length(rng);
            if (kind(rng) == 0) {
                codes.insert(codes.end(), {uint8_t(0x80 | n), uint8_t(colour(rng))});
            } else {
                codes.push_back(uint8_t(n));
                for (int k = 0; k < n; ++k) codes.push_back(uint8_t(colour(rng)));
            }
        }
        // Cut somewhere, most likely inside a literal.
        codes.resize(codes.size() - size_t(image * 37 % 200));
        const Bytes b = withHeader(uint16_t(100 + 13 * image), 40, codes);
        for (int16_t x : edgeOrigins(lcdWidth, 230))
            for (int16_t y : {int16_t(-39), int16_t(-1), int16_t(0), int16_t(100), int16_t(127)}) {
                const std::string diff = compare([&] { drawBytes(x, y, b); }, [&] { referenceRle(x, y, b); });
                ASSERT_EQ(diff, "") << "image " << image << " at (" << x << ", " << y << ")";
            }
    }

    // A row long enough for its columns to wrap at 16 bits onto the frame
    // from the left: spans before column 0, across it and on it.
    Bytes wideCodes;
    for (int i = 0; i < 262; ++i) wideCodes.insert(wideCodes.end(), {0xFD, uint8_t(1 + i % 200)});
    const Bytes wide = withHeader(33300, 2, wideCodes);
    for (int x : {-32768, -32767 + 40, -32700, 32767}) {
        const std::string diff = compare([&] { drawBytes(wrap(x), 7, wide); }, [&] { referenceRle(wrap(x), 7, wide); });
        ASSERT_EQ(diff, "") << "wide row at x " << x;
    }
}

} // namespace
