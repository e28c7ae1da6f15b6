#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "lcd/lcd.h"
#include "text/rle.h"

namespace {

// Not an instrument colour: marks every pixel the decoder left alone.
constexpr ColourIndex untouched = 247;

using Bytes = std::vector<uint8_t>;
using Frame = std::array<ColourIndex, frameBytes>;

Bytes header(uint16_t width, uint16_t height)
{
    return {uint8_t(width & 0xFF), uint8_t(width >> 8), uint8_t(height & 0xFF), uint8_t(height >> 8)};
}

Bytes concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Draws from a heap copy of exactly bytes.size() bytes, so that under
// AddressSanitizer a read past the image's storage is caught.
void drawExact(int16_t x, int16_t y, const Bytes& bytes)
{
    const std::unique_ptr<uint8_t[]> copy(bytes.empty() ? nullptr : new uint8_t[bytes.size()]);
    if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
    const RleImage image{copy.get(), bytes.size()};
    drawRleImage(x, y, &image);
}

void fillUntouched() { std::memset(frameBuffer, untouched, frameBytes); }

Frame snapshot()
{
    Frame f;
    std::memcpy(f.data(), frameBuffer, frameBytes);
    return f;
}

ColourIndex at(int x, int y) { return frameBuffer[y * lcdWidth + x]; }

// A straightforward decoder over the whole byte array, index by index, with no
// block buffer: what drawRleImage must be equivalent to. It stops at the first
// byte past the end of the data, and places pixels with 16-bit wrap and the
// unsigned clip rule.
void referenceDraw(Frame& frame, int x, int y, const Bytes& b)
{
    if (b.size() < 4) return;
    const unsigned width = b[0] | (b[1] << 8), height = b[2] | (b[3] << 8);
    size_t i = 4;
    auto plot = [&](unsigned col, unsigned row, uint8_t colour) {
        const unsigned px = (unsigned(x) + col) & 0xFFFF, py = (unsigned(y) + row) & 0xFFFF;
        if (px < unsigned(lcdWidth) && py < unsigned(lcdHeight)) frame[py * lcdWidth + px] = colour;
    };
    unsigned row = 0;
    do {
        unsigned col = 0;
        do {
            if (i >= b.size()) return;
            const uint8_t code = b[i++];
            if (code >= 128) {
                if (i >= b.size()) return;
                const uint8_t colour = b[i++];
                for (int k = 0; k < code - 128; ++k) plot(col++, row, colour);
            } else {
                for (int k = 0; k < code; ++k) {
                    if (i >= b.size()) return;
                    plot(col++, row, b[i++]);
                }
            }
        } while ((col & 0xFFFF) < width);
        row = (row + 1) & 0xFFFF;
    } while (row < height);
}

Frame referenceFrame(int x, int y, const Bytes& bytes)
{
    Frame f;
    f.fill(untouched);
    referenceDraw(f, x, y, bytes);
    return f;
}

// First differing pixel, for readable failures.
std::string firstDifference(const Frame& actual, const Frame& expected)
{
    for (int i = 0; i < frameBytes; ++i)
        if (actual[i] != expected[i])
            return "(" + std::to_string(i % lcdWidth) + ", " + std::to_string(i / lcdWidth) +
                   "): drawn " + std::to_string(actual[i]) + ", expected " +
                   std::to_string(expected[i]);
    return "none";
}

// Random code streams: a mix of runs and literals of every length, colours
// 0..15. Codes are not aligned to rows, so rows end anywhere inside codes.
Bytes randomCodes(std::mt19937& rng, size_t minBytes)
{
    Bytes codes;
    std::uniform_int_distribution<int> kind(0, 3), colour(0, 15), run(128, 255), literal(0, 40);
    while (codes.size() < minBytes) {
        if (kind(rng) == 0) {
            const int n = literal(rng);
            codes.push_back(uint8_t(n));
            for (int k = 0; k < n; ++k) codes.push_back(uint8_t(colour(rng)));
        } else {
            codes.push_back(uint8_t(run(rng) % 140 + 128)); // mostly short runs
            codes.push_back(uint8_t(colour(rng)));
        }
    }
    return codes;
}

class RleDecoder : public ::testing::Test {
protected:
    void SetUp() override { fillUntouched(); }
};

TEST_F(RleDecoder, RunOfFiftyFillsARowWithColourZeroOverWhatWasThere)
{
    std::memset(frameBuffer, 15, frameBytes);
    drawExact(10, 45, concat(header(50, 1), {0xB2, 0x00}));
    for (int x = 10; x < 60; ++x) EXPECT_EQ(at(x, 45), 0) << "x " << x;
    EXPECT_EQ(at(9, 45), 15);
    EXPECT_EQ(at(60, 45), 15);
    EXPECT_EQ(at(30, 44), 15);
    EXPECT_EQ(at(30, 46), 15);
}

TEST_F(RleDecoder, ExclamationTopRowIsTwentyUnlitTenWhiteTwentyUnlit)
{
    const Bytes row = {0x94, 0x00, 0x8A, 0x0F, 0x94, 0x00};
    ASSERT_GE(iconExclamation.size, 10u);
    EXPECT_EQ(Bytes(iconExclamation.bytes + 4, iconExclamation.bytes + 10), row);

    drawExact(0, 0, concat(header(50, 1), row));
    for (int x = 0; x < 50; ++x) EXPECT_EQ(at(x, 0), x >= 20 && x < 30 ? 15 : 0) << "x " << x;
    EXPECT_EQ(at(50, 0), untouched);
}

TEST_F(RleDecoder, ZeroPixelCodesConsumeTheirBytesAndDrawNothing)
{
    // Each stream must end as row 0 = 1, 2, 3 with nothing drawn elsewhere; a
    // code that consumed one byte too few or too many would shift the rest.
    const struct {
        const char* name;
        Bytes codes;
    } cases[] = {
        {"literal 0", {0x00, 0x03, 1, 2, 3}},
        {"run 128", {0x80, 0x05, 0x03, 1, 2, 3}},
        {"run 128 with a colour that looks like a code", {0x80, 0x83, 0x03, 1, 2, 3}},
        {"several", {0x00, 0x80, 0x07, 0x00, 0x00, 0x80, 0xFF, 0x03, 1, 2, 3}},
        {"between pixels", {0x01, 1, 0x00, 0x80, 0x09, 0x02, 2, 3}},
    };
    for (const auto& c : cases) {
        fillUntouched();
        drawExact(20, 30, concat(header(3, 1), c.codes));
        EXPECT_EQ(at(20, 30), 1) << c.name;
        EXPECT_EQ(at(21, 30), 2) << c.name;
        EXPECT_EQ(at(22, 30), 3) << c.name;
        Frame expected;
        expected.fill(untouched);
        expected[30 * lcdWidth + 20] = 1;
        expected[30 * lcdWidth + 21] = 2;
        expected[30 * lcdWidth + 22] = 3;
        EXPECT_EQ(snapshot(), expected) << c.name << ": " << firstDifference(snapshot(), expected);
    }
}

TEST_F(RleDecoder, CodePastTheWidthDrawsRightOfTheImageAndTheNextRowStartsAtColumnZero)
{
    // Width 4: row 0 is one run of 6, row 1 a literal of 2 and a run of 3.
    drawExact(100, 10, concat(header(4, 2), {0x86, 9, 0x02, 10, 11, 0x83, 12}));
    for (int x = 100; x < 106; ++x) EXPECT_EQ(at(x, 10), 9) << "x " << x;
    EXPECT_EQ(at(106, 10), untouched);
    const ColourIndex row1[] = {10, 11, 12, 12, 12};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(at(100 + i, 11), row1[i]) << "x " << 100 + i;
    EXPECT_EQ(at(99, 11), untouched);
    EXPECT_EQ(at(105, 11), untouched);
    EXPECT_EQ(at(100, 12), untouched);
}

TEST_F(RleDecoder, AcrossBlockSeamsMatchesDecodingTheWholeArray)
{
    // Literal-0 codes in front shift every later code against the 128-byte
    // seams, so codes, run colours and literal bytes all land on a seam in
    // some of the cases.
    std::mt19937 rng(20240611);
    for (int shift = 0; shift < 6; ++shift) {
        for (int seed = 0; seed < 8; ++seed) {
            Bytes codes(size_t(shift), 0x00);
            const Bytes body = randomCodes(rng, 1500);
            codes.insert(codes.end(), body.begin(), body.end());
            const uint16_t width = uint16_t(20 + 17 * seed);
            const Bytes image = concat(header(width, 200), codes);
            ASSERT_GT(image.size(), 132u);

            const int16_t x = int16_t(seed * 7 - 20), y = int16_t(-seed);
            fillUntouched();
            drawExact(x, y, image);
            const Frame expected = referenceFrame(x, y, image);
            EXPECT_EQ(snapshot(), expected) << "shift " << shift << " seed " << seed << ": "
                                            << firstDifference(snapshot(), expected);
        }
    }
}

TEST_F(RleDecoder, ExactlyOneFullBlockOfCodesThenOneMore)
{
    // A literal of 127 fills offsets 4..131, the first block exactly; the code
    // at offset 132 is the first byte of the second block.
    Bytes codes = {0x7F};
    for (int i = 0; i < 127; ++i) codes.push_back(uint8_t(1 + i % 15));
    codes.insert(codes.end(), {0x83, 14});
    const Bytes image = concat(header(130, 1), codes);
    ASSERT_EQ(image.size(), 134u);
    drawExact(0, 0, image);
    for (int x = 0; x < 127; ++x) EXPECT_EQ(at(x, 0), 1 + x % 15) << "x " << x;
    for (int x = 127; x < 130; ++x) EXPECT_EQ(at(x, 0), 14) << "x " << x;
    EXPECT_EQ(at(130, 0), untouched);
}

TEST_F(RleDecoder, PlacesPixelsWithSixteenBitWrapAndTheClipRule)
{
    std::mt19937 rng(7);
    const Bytes image = concat(header(60, 40), randomCodes(rng, 900));
    const struct {
        int16_t x, y;
    } origins[] = {{-30, -20}, {130, 100}, {-59, 0}, {0, -39}, {159, 127}, {-32768, 32767}};
    for (const auto& o : origins) {
        fillUntouched();
        drawExact(o.x, o.y, image);
        const Frame expected = referenceFrame(o.x, o.y, image);
        EXPECT_EQ(snapshot(), expected) << "origin (" << o.x << ", " << o.y << "): "
                                        << firstDifference(snapshot(), expected);
    }

    // Column 33,536 of an image drawn at x 32,000 lands on column 0 of the
    // screen (32,000 + 33,536 = 65,536), and row 33,536 at y 32,000 on row 0.
    Bytes wide = header(33546, 1);
    for (int i = 0; i < 264; ++i) wide.insert(wide.end(), {0xFF, 3}); // 264 x 127 = 33,528
    wide.insert(wide.end(), {0x88, 3, 0x8A, 9});
    fillUntouched();
    drawExact(32000, 5, wide);
    for (int x = 0; x < 10; ++x) EXPECT_EQ(at(x, 5), 9) << "x " << x;
    EXPECT_EQ(at(10, 5), untouched);
    EXPECT_EQ(at(159, 5), untouched);

    // Width 0: every row is a single code, here a literal 0 drawing nothing.
    Bytes tall = header(0, 33537);
    tall.insert(tall.end(), 33536, 0x00);
    tall.insert(tall.end(), {0x81, 11});
    fillUntouched();
    drawExact(7, 32000, tall);
    EXPECT_EQ(at(7, 0), 11);
    Frame expected;
    expected.fill(untouched);
    expected[7] = 11;
    EXPECT_EQ(snapshot(), expected) << firstDifference(snapshot(), expected);
}

TEST_F(RleDecoder, MissingOrShortImagesDrawNothing)
{
    drawRleImage(0, 0, nullptr);
    const RleImage noBytes{nullptr, 100};
    drawRleImage(0, 0, &noBytes);
    for (const Bytes& b : {Bytes{}, Bytes{50}, Bytes{50, 0}, Bytes{50, 0, 50}})
        drawExact(0, 0, b);
    // A header with no codes at all.
    drawExact(0, 0, header(50, 50));
    Frame expected;
    expected.fill(untouched);
    EXPECT_EQ(snapshot(), expected) << firstDifference(snapshot(), expected);
}

TEST_F(RleDecoder, TruncatedStreamsStopAtTheEndOfTheDataAndInventNoPixels)
{
    // Every icon cut at every length: what is drawn is exactly what the bytes
    // present describe, and agrees with the whole icon wherever it drew.
    for (const RleImage* icon : {&iconExclamation, &iconQuestion, &iconAltitude, &iconVsi, &iconMisc}) {
        const Bytes whole(icon->bytes, icon->bytes + icon->size);
        fillUntouched();
        drawExact(3, 4, whole);
        const Frame full = snapshot();
        for (size_t n = 0; n < whole.size(); ++n) {
            const Bytes cut(whole.begin(), whole.begin() + ptrdiff_t(n));
            fillUntouched();
            drawExact(3, 4, cut);
            const Frame drawn = snapshot();
            const Frame expected = referenceFrame(3, 4, cut);
            ASSERT_EQ(drawn, expected) << "cut at " << n << ": " << firstDifference(drawn, expected);
            for (int i = 0; i < frameBytes; ++i)
                if (drawn[i] != untouched) {
                    ASSERT_EQ(drawn[i], full[i]) << "cut at " << n;
                }
        }
    }
}

TEST_F(RleDecoder, ArbitraryBytesEndWithTheData)
{
    // Garbage of every kind, including headers that promise 65535 x 65535
    // pixels: decoding must end when the bytes do, and agree with the
    // reference on what it drew.
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> byte(0, 255), length(0, 700);
    for (int i = 0; i < 300; ++i) {
        Bytes b(size_t(length(rng)));
        for (auto& v : b) v = uint8_t(byte(rng));
        if (i % 3 == 0 && b.size() >= 4) b[0] = b[1] = b[2] = b[3] = 0xFF;
        const int16_t x = int16_t(byte(rng) - 128), y = int16_t(byte(rng) - 128);
        fillUntouched();
        drawExact(x, y, b);
        const Frame expected = referenceFrame(x, y, b);
        ASSERT_EQ(snapshot(), expected) << "case " << i << ": " << firstDifference(snapshot(), expected);
    }
}

TEST_F(RleDecoder, HugeDimensionsCostNoMoreThanTheData)
{
    // Zero-pixel codes never complete a row of width 65535; only the end of
    // the data ends this stream.
    Bytes zeros = header(65535, 65535);
    zeros.insert(zeros.end(), 1 << 20, 0x00);
    drawExact(0, 0, zeros);
    Frame expected;
    expected.fill(untouched);
    EXPECT_EQ(snapshot(), expected);

    // Real data: every two bytes draw at most 127 pixels, then the data ends.
    Bytes runs = header(65535, 65535);
    for (int i = 0; i < 20000; ++i) runs.insert(runs.end(), {0xFF, uint8_t(1 + i % 15)});
    drawExact(-5, 3, runs);
    const Frame reference = referenceFrame(-5, 3, runs);
    EXPECT_EQ(snapshot(), reference) << firstDifference(snapshot(), reference);
}

// ---------------------------------------------------------------------------
// The icon set

using Bitmap = std::array<std::array<ColourIndex, 50>, 50>;

struct IconSpec {
    const char* name;
    const RleImage* image;
    std::map<ColourIndex, int> counts; // every allowed colour with its target pixel count
};

const IconSpec icons[] = {
    {"iconExclamation", &iconExclamation, {{0, 1987}, {9, 173}, {15, 340}}},
    {"iconQuestion", &iconQuestion, {{0, 1850}, {9, 261}, {15, 389}}},
    {"iconAltitude", &iconAltitude, {{0, 2166}, {7, 78}, {15, 256}}},
    {"iconVsi", &iconVsi, {{0, 2016}, {13, 64}, {15, 420}}},
    {"iconMisc", &iconMisc, {{0, 1969}, {7, 148}, {8, 48}, {9, 90}, {10, 146}, {11, 99}}},
};

// Pixel counts are targets for hand-drawn art: each colour within 8 % of its
// target, and never off by more than 16 pixels.
int countTolerance(int target) { return std::min(16, std::max(4, target * 8 / 100)); }

Bitmap decodeIcon(const RleImage& image)
{
    fillUntouched();
    drawRleImage(0, 0, &image);
    Bitmap b;
    for (int r = 0; r < 50; ++r)
        for (int c = 0; c < 50; ++c) b[r][c] = at(c, r);
    return b;
}

struct Box {
    int count = 0, top = 99, bottom = -1, left = 99, right = -1;
    int height() const { return bottom - top + 1; }
    int width() const { return right - left + 1; }
};

template <typename Pred>
Box boxOf(const Bitmap& b, Pred pred)
{
    Box box;
    for (int r = 0; r < 50; ++r)
        for (int c = 0; c < 50; ++c)
            if (pred(b[r][c], c, r)) {
                ++box.count;
                box.top = std::min(box.top, r);
                box.bottom = std::max(box.bottom, r);
                box.left = std::min(box.left, c);
                box.right = std::max(box.right, c);
            }
    return box;
}

// 8-connected components of the pixels whose colour is in `colours`, with the
// component of every pixel (-1 for the others).
struct Parts {
    std::vector<Box> boxes;
    std::array<std::array<int, 50>, 50> label;
    size_t size() const { return boxes.size(); }
    auto begin() const { return boxes.begin(); }
    auto end() const { return boxes.end(); }
};

Parts components(const Bitmap& b, std::initializer_list<ColourIndex> colours)
{
    auto in = [&](int c, int r) {
        return c >= 0 && c < 50 && r >= 0 && r < 50 &&
               std::find(colours.begin(), colours.end(), b[r][c]) != colours.end();
    };
    Parts parts;
    for (auto& row : parts.label) row.fill(-1);
    for (int r0 = 0; r0 < 50; ++r0)
        for (int c0 = 0; c0 < 50; ++c0) {
            if (parts.label[r0][c0] >= 0 || !in(c0, r0)) continue;
            const int id = int(parts.boxes.size());
            Box box;
            std::vector<std::pair<int, int>> stack{{c0, r0}};
            parts.label[r0][c0] = id;
            while (!stack.empty()) {
                const auto [c, r] = stack.back();
                stack.pop_back();
                ++box.count;
                box.top = std::min(box.top, r);
                box.bottom = std::max(box.bottom, r);
                box.left = std::min(box.left, c);
                box.right = std::max(box.right, c);
                for (int dr = -1; dr <= 1; ++dr)
                    for (int dc = -1; dc <= 1; ++dc)
                        if (in(c + dc, r + dr) && parts.label[r + dr][c + dc] < 0) {
                            parts.label[r + dr][c + dc] = id;
                            stack.push_back({c + dc, r + dr});
                        }
            }
            parts.boxes.push_back(box);
        }
    return parts;
}

// The component holding pixel (c, r), if any.
const Box* componentAt(const Parts& parts, int c, int r)
{
    const int id = parts.label[r][c];
    return id >= 0 ? &parts.boxes[size_t(id)] : nullptr;
}

int runLength(const Bitmap& b, int row, int col, int step, ColourIndex colour)
{
    int n = 0;
    for (int c = col; c >= 0 && c < 50 && b[row][c] == colour; c += step) ++n;
    return n;
}

int redWidth(const Bitmap& b, int row) { return boxOf(b, [&](ColourIndex v, int, int r) { return r == row && v == 9; }).count; }

TEST(RleIcons, CodesFollowTheIconFormat)
{
    for (const IconSpec& icon : icons) {
        SCOPED_TRACE(icon.name);
        const uint8_t* p = icon.image->bytes;
        const size_t size = icon.image->size;
        ASSERT_GE(size, 4u);
        EXPECT_EQ(p[0] | (p[1] << 8), 50);
        EXPECT_EQ(p[2] | (p[3] << 8), 50);
        size_t i = 4;
        for (int row = 0; row < 50; ++row) {
            int col = 0;
            while (col < 50) {
                ASSERT_LT(i, size) << "codes end inside row " << row;
                const uint8_t code = p[i++];
                if (code >= 128) {
                    EXPECT_GE(code - 128, 3) << "short run in row " << row;
                    ASSERT_LT(i, size);
                    EXPECT_NE(icon.counts.count(p[i]), 0u) << "colour " << int(p[i]) << " in row " << row;
                    ++i;
                    col += code - 128;
                } else {
                    EXPECT_GE(code, 1) << "empty literal in row " << row;
                    EXPECT_LE(code, 17) << "long literal in row " << row;
                    for (int k = 0; k < code; ++k) {
                        ASSERT_LT(i, size);
                        EXPECT_NE(icon.counts.count(p[i]), 0u) << "colour " << int(p[i]) << " in row " << row;
                        ++i;
                    }
                    col += code;
                }
            }
            EXPECT_EQ(col, 50) << "codes of row " << row << " end past the last column";
        }
        EXPECT_EQ(i, size) << "bytes after the last row";
    }
}

TEST(RleIcons, CoverExactlyTheirSquareAndEraseWhatLayUnder)
{
    const struct {
        int16_t x, y;
    } positions[] = {{10, 45}, {5, 42}, {0, 0}, {110, 78}};
    for (const IconSpec& icon : icons)
        for (const auto& pos : positions) {
            SCOPED_TRACE(std::string(icon.name) + " at " + std::to_string(pos.x) + ", " +
                         std::to_string(pos.y));
            const Bitmap alone = decodeIcon(*icon.image);
            std::memset(frameBuffer, 15, frameBytes);
            drawRleImage(pos.x, pos.y, icon.image);
            for (int y = 0; y < lcdHeight; ++y)
                for (int x = 0; x < lcdWidth; ++x) {
                    const bool inside = x >= pos.x && x < pos.x + 50 && y >= pos.y && y < pos.y + 50;
                    const ColourIndex expected = inside ? alone[y - pos.y][x - pos.x] : 15;
                    ASSERT_EQ(at(x, y), expected) << "(" << x << ", " << y << ")";
                }
        }
}

TEST(RleIcons, PixelCountsPerColourAreCloseToTheirTargets)
{
    for (const IconSpec& icon : icons) {
        SCOPED_TRACE(icon.name);
        const Bitmap b = decodeIcon(*icon.image);
        std::map<ColourIndex, int> counts;
        for (const auto& row : b)
            for (ColourIndex v : row) ++counts[v];
        std::printf("%-16s %4zu bytes:", icon.name, icon.image->size);
        for (const auto& [colour, target] : icon.counts)
            std::printf("  colour %2d %4d (target %4d)", colour, counts[colour], target);
        std::printf("\n");
        for (const auto& [colour, n] : counts)
            EXPECT_NE(icon.counts.count(colour), 0u) << "colour " << int(colour) << " is not in this icon";
        for (const auto& [colour, target] : icon.counts)
            EXPECT_NEAR(counts[colour], target, countTolerance(target)) << "colour " << int(colour);
    }
}

// The white ring of the two message symbols: two pixels thick, rows 0..48,
// columns 0..49, top and bottom rows 20 unlit, 10 white, 20 unlit.
void expectMessageRing(const Bitmap& b)
{
    const auto parts = components(b, {15, 9});
    const Box* ring = componentAt(parts, 0, 24);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->top, 0);
    EXPECT_EQ(ring->bottom, 48);
    EXPECT_EQ(ring->left, 0);
    EXPECT_EQ(ring->right, 49);
    for (int c = 0; c < 50; ++c) {
        EXPECT_EQ(b[0][c], c >= 20 && c < 30 ? 15 : 0) << "row 0, column " << c;
        EXPECT_EQ(b[48][c], c >= 20 && c < 30 ? 15 : 0) << "row 48, column " << c;
        EXPECT_EQ(b[49][c], 0) << "row 49, column " << c;
    }
    // Two pixels thick where the ring crosses the axes.
    EXPECT_EQ(runLength(b, 24, 0, +1, 15), 2);
    EXPECT_EQ(runLength(b, 24, 49, -1, 15), 2);
    for (int c : {24, 25}) {
        EXPECT_EQ(b[0][c], 15);
        EXPECT_EQ(b[1][c], 15);
        EXPECT_EQ(b[2][c], 0);
        EXPECT_EQ(b[47][c], 15);
        EXPECT_EQ(b[46][c], 0);
    }
}

// Mirror symmetry about the line between columns 24 and 25.
bool mirrored(const Bitmap& b, ColourIndex colour)
{
    for (int r = 0; r < 50; ++r)
        for (int c = 0; c < 50; ++c)
            if ((b[r][c] == colour) != (b[r][49 - c] == colour)) return false;
    return true;
}

TEST(RleIcons, ExclamationIsARedMarkOutlinedInWhiteInsideTheRing)
{
    const Bitmap b = decodeIcon(iconExclamation);
    expectMessageRing(b);
    EXPECT_TRUE(mirrored(b, 9));
    EXPECT_TRUE(mirrored(b, 15));

    const auto parts = components(b, {15, 9});
    ASSERT_EQ(parts.size(), 3u) << "ring, bar and dot";
    const Box* bar = componentAt(parts, 24, 15);
    const Box* dot = componentAt(parts, 24, 38);
    ASSERT_TRUE(bar && dot && bar != dot);
    EXPECT_EQ(bar->top, 4);
    EXPECT_EQ(bar->bottom, 28);
    EXPECT_EQ(dot->top, 34);
    EXPECT_EQ(dot->bottom, 43);

    // Pointed at the top, 8 wide on rows 9..18, narrowing to 2 below.
    const Box red = boxOf(b, [](ColourIndex v, int, int r) { return v == 9 && r < 30; });
    EXPECT_LE(redWidth(b, red.top), 2);
    for (int r = red.top; r < 9; ++r) EXPECT_LE(redWidth(b, r), redWidth(b, r + 1)) << "row " << r;
    for (int r = 9; r <= 18; ++r) {
        EXPECT_EQ(redWidth(b, r), 8) << "row " << r;
        EXPECT_EQ(b[r][21], 9);
        EXPECT_EQ(b[r][28], 9);
    }
    for (int r = 18; r < red.bottom; ++r) EXPECT_GE(redWidth(b, r), redWidth(b, r + 1)) << "row " << r;
    EXPECT_EQ(redWidth(b, red.bottom), 2);
    EXPECT_EQ(b[red.bottom][24], 9);

    // The dot is round: as wide as it is tall.
    const Box dotRed = boxOf(b, [](ColourIndex v, int, int r) { return v == 9 && r > 30; });
    EXPECT_EQ(dotRed.width(), dotRed.height());

    // Every red pixel is outlined: no red pixel touches an unlit one.
    for (int r = 1; r < 49; ++r)
        for (int c = 1; c < 49; ++c)
            if (b[r][c] == 9) {
                for (auto [dc, dr] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
                    EXPECT_NE(b[r + dr][c + dc], 0) << "red (" << c << ", " << r << ") open to black";
            }
}

TEST(RleIcons, QuestionIsARedQuestionMarkOutlinedInWhiteInsideTheSameRing)
{
    const Bitmap q = decodeIcon(iconQuestion);
    const Bitmap e = decodeIcon(iconExclamation);
    expectMessageRing(q);

    // The same ring, pixel for pixel.
    const auto ringsE = components(e, {15, 9}), ringsQ = components(q, {15, 9});
    const int ringE = ringsE.label[24][0], ringQ = ringsQ.label[24][0];
    for (int r = 0; r < 50; ++r)
        for (int c = 0; c < 50; ++c)
            EXPECT_EQ(ringsE.label[r][c] == ringE, ringsQ.label[r][c] == ringQ) << "(" << c << ", " << r << ")";

    const auto parts = components(q, {15, 9});
    ASSERT_EQ(parts.size(), 3u) << "ring, hook and dot";
    const Box* hook = componentAt(parts, 24, 28);
    const Box* dot = componentAt(parts, 24, 40);
    ASSERT_TRUE(hook && dot && hook != dot);
    EXPECT_EQ(hook->top, 5);
    EXPECT_EQ(hook->bottom, 32);
    EXPECT_EQ(dot->top, 36);
    EXPECT_EQ(dot->bottom, 45);
    const Box dotRed = boxOf(q, [](ColourIndex v, int, int r) { return v == 9 && r > 34; });
    EXPECT_EQ(dotRed.width(), dotRed.height());
    EXPECT_EQ(dotRed.left + dotRed.right, 49) << "dot centred on columns 24..25";

    // A hook: open on the lower left (unlit below the left end of the bow),
    // the stem under the middle.
    const Box hookRed = boxOf(q, [](ColourIndex v, int, int r) { return v == 9 && r < 34; });
    EXPECT_LT(hookRed.left, 20);
    EXPECT_GT(hookRed.right, 29);
    EXPECT_EQ(q[28][16], 0);
    EXPECT_EQ(q[30][24], 9);
    EXPECT_EQ(q[30][25], 9);
}

TEST(RleIcons, AltitudeIsADialWithHubHandsAndWindow)
{
    const Bitmap b = decodeIcon(iconAltitude);

    // Thin ring filling the square, with the ticks attached inside it.
    const auto white = components(b, {15});
    const Box* ring = componentAt(white, 0, 24);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->top, 0);
    EXPECT_EQ(ring->bottom, 48);
    EXPECT_EQ(ring->left, 0);
    EXPECT_EQ(ring->right, 49);
    EXPECT_EQ(runLength(b, 10, 4, +1, 15), 1) << "thin ring";
    int topTick = 0, bottomTick = 0;
    while (topTick < 48 && b[topTick][24] == 15) ++topTick;
    while (bottomTick < 48 && b[48 - bottomTick][24] == 15) ++bottomTick;
    const int leftTick = runLength(b, 24, 0, +1, 15), rightTick = runLength(b, 24, 49, -1, 15);
    EXPECT_GE(topTick, 3);
    EXPECT_GE(bottomTick, 3);
    EXPECT_GT(leftTick, topTick);
    EXPECT_GT(rightTick, bottomTick);
    EXPECT_EQ(leftTick, rightTick);

    // Hub.
    const Box* hub = componentAt(white, 25, 24);
    ASSERT_NE(hub, nullptr);
    EXPECT_EQ(hub->top, 23);
    EXPECT_EQ(hub->bottom, 26);
    EXPECT_EQ(hub->left, 23);
    EXPECT_EQ(hub->right, 27);

    // Three dark grey hands from the hub: upper left, upper right, lower left.
    const auto hands = components(b, {7});
    ASSERT_EQ(hands.size(), 3u);
    int upperLeft = 0, upperRight = 0, lowerLeft = 0;
    for (const Box& h : hands) {
        EXPECT_TRUE(h.bottom >= 22 && h.top <= 27 && h.left <= 28 && h.right >= 22) << "hand off the hub";
        if (h.top < 20 && h.left < 20) ++upperLeft;
        if (h.top < 20 && h.right > 30) ++upperRight;
        if (h.bottom > 30 && h.left < 20) ++lowerLeft;
    }
    EXPECT_EQ(upperLeft, 1);
    EXPECT_EQ(upperRight, 1);
    EXPECT_EQ(lowerLeft, 1);
    EXPECT_EQ(boxOf(b, [](ColourIndex v, int c, int r) { return v == 7 && c > 27 && r > 26; }).count, 0)
        << "no hand to the lower right";

    // The window: a white frame on rows 22..28, columns 31..43, digits inside.
    for (int c = 31; c <= 43; ++c) {
        EXPECT_EQ(b[22][c], 15);
        EXPECT_EQ(b[28][c], 15);
        EXPECT_EQ(b[21][c], 0);
        EXPECT_EQ(b[29][c], 0);
    }
    for (int r = 22; r <= 28; ++r) {
        EXPECT_EQ(b[r][31], 15);
        EXPECT_EQ(b[r][43], 15);
        EXPECT_EQ(b[r][30], 0);
    }
    const Box digits = boxOf(b, [](ColourIndex v, int c, int r) {
        return v == 15 && c > 31 && c < 43 && r > 22 && r < 28;
    });
    EXPECT_GE(digits.count, 8);
    EXPECT_GE(digits.width(), 7);
}

TEST(RleIcons, VsiIsAScaleWithAClimbBarAndAReadout)
{
    const Bitmap b = decodeIcon(iconVsi);
    const std::vector<int> longTicks = {0, 1, 12, 13, 24, 25, 36, 37, 48, 49};
    const std::vector<int> shortTicks = {6, 7, 18, 19, 30, 31, 42, 43};
    auto in = [](const std::vector<int>& v, int r) { return std::find(v.begin(), v.end(), r) != v.end(); };

    for (int r = 0; r < 50; ++r) {
        EXPECT_EQ(b[r][0], 0) << "row " << r;
        EXPECT_EQ(b[r][1], 15) << "spine, row " << r;
        EXPECT_EQ(b[r][2], 15) << "spine, row " << r;
        const int tick = in(longTicks, r) ? 7 : in(shortTicks, r) ? 5 : 2;
        for (int c = 3; c <= tick; ++c) EXPECT_EQ(b[r][c], 15) << "tick, row " << r << " column " << c;
        // The climb bar fills columns 3..7 from row 8 to the middle, under the ticks.
        for (int c = tick + 1; c <= 8; ++c) {
            const bool bar = r >= 8 && r <= 24 && c <= 7;
            EXPECT_EQ(b[r][c], bar ? 13 : 0) << "row " << r << " column " << c;
        }
    }

    // Five numerals, 3 pixels wide, in the column right of the ticks: 2 at the
    // top, 0 on the middle tick, 2 at the bottom.
    const auto numerals = components(b, {15});
    std::vector<Box> scale;
    for (const Box& n : numerals)
        if (n.left > 8 && n.right < 19) scale.push_back(n);
    ASSERT_EQ(scale.size(), 5u);
    std::sort(scale.begin(), scale.end(), [](const Box& a, const Box& z) { return a.top < z.top; });
    for (const Box& n : scale) EXPECT_EQ(n.width(), 3);
    EXPECT_EQ(scale[0].top, 0);
    EXPECT_TRUE(scale[2].top <= 24 && scale[2].bottom >= 25);
    EXPECT_EQ(scale[4].bottom, 49);
    EXPECT_EQ(scale[1].count, scale[3].count) << "both 1s alike";
    EXPECT_EQ(scale[0].count, scale[4].count) << "both 2s alike";

    // The readout box: 2-pixel frame on rows 18..31, columns 19..47.
    for (int c = 19; c <= 47; ++c)
        for (int r : {18, 19, 30, 31}) EXPECT_EQ(b[r][c], 15) << "frame (" << c << ", " << r << ")";
    for (int r = 18; r <= 31; ++r)
        for (int c : {19, 20, 46, 47}) EXPECT_EQ(b[r][c], 15) << "frame (" << c << ", " << r << ")";
    for (int r = 0; r < 50; ++r)
        for (int c = 19; c < 50; ++c) {
            const bool box = r >= 18 && r <= 31 && c <= 47;
            if (!box) {
                EXPECT_EQ(b[r][c], 0) << "(" << c << ", " << r << ")";
            }
        }
    std::vector<Box> digits;
    for (const Box& n : numerals)
        if (n.left > 20 && n.right < 46 && n.top > 19 && n.bottom < 30) digits.push_back(n);
    ASSERT_EQ(digits.size(), 4u) << "1300";
    std::sort(digits.begin(), digits.end(), [](const Box& a, const Box& z) { return a.left < z.left; });
    EXPECT_EQ(digits[0].count, scale[1].count) << "the same 1 as the scale's";
    EXPECT_EQ(digits[2].count, digits[3].count) << "two zeros";
    EXPECT_EQ(digits[2].count, scale[2].count) << "the same 0 as the scale's";
    EXPECT_EQ(digits[0].left - 21, 45 - digits[3].right) << "centred in the box";
}

TEST(RleIcons, MiscHoldsFourSymbolsInItsQuarters)
{
    const Bitmap b = decodeIcon(iconMisc);
    auto colourBox = [&](ColourIndex colour) {
        return boxOf(b, [colour](ColourIndex v, int, int) { return v == colour; });
    };

    // Red question mark (rows 2..15) and diamond dot (rows 18..22), top left.
    const Box red = colourBox(9);
    EXPECT_EQ(red.top, 2);
    EXPECT_EQ(red.bottom, 22);
    EXPECT_LT(red.right, 25);
    for (int r = 16; r <= 17; ++r) EXPECT_EQ(redWidth(b, r), 0) << "row " << r;
    const int diamond[] = {1, 3, 5, 3, 1};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(redWidth(b, 18 + i), diamond[i]) << "row " << 18 + i;
    EXPECT_EQ(redWidth(b, 15), redWidth(b, 14)) << "a straight stem";

    // Yellow bulb, top right: round body on rows 5..15, base bars on rows 17,
    // 19 and 21 with gaps between, seven rays apart from the body.
    const Box yellow = colourBox(11);
    EXPECT_GE(yellow.left, 25);
    EXPECT_LT(yellow.bottom, 25);
    const auto yellowParts = components(b, {11});
    ASSERT_EQ(yellowParts.size(), 11u) << "body, 3 base bars, 7 rays";
    const Box* body = &*std::max_element(yellowParts.begin(), yellowParts.end(),
                                         [](const Box& a, const Box& z) { return a.count < z.count; });
    EXPECT_EQ(body->top, 5);
    EXPECT_EQ(body->bottom, 15);
    int bars = 0;
    for (const Box& p : yellowParts)
        if (p.height() == 1 && p.top >= 17) {
            EXPECT_TRUE(p.top == 17 || p.top == 19 || p.top == 21) << "bar on row " << p.top;
            ++bars;
        }
    EXPECT_EQ(bars, 3);
    for (int r : {16, 18, 20})
        EXPECT_EQ(boxOf(b, [r](ColourIndex v, int, int row) { return v == 11 && row == r; }).count, 0);

    // Padlock, bottom left: light grey shackle on rows 27..35 over a dark grey
    // body on rows 36..47, columns 1..15, with a keyhole.
    const Box shackle = colourBox(8), lockBody = colourBox(7);
    EXPECT_EQ(shackle.top, 27);
    EXPECT_EQ(shackle.bottom, 35);
    EXPECT_EQ(lockBody.top, 36);
    EXPECT_EQ(lockBody.bottom, 47);
    EXPECT_EQ(lockBody.left, 1);
    EXPECT_EQ(lockBody.right, 15);
    EXPECT_GT(shackle.left, lockBody.left);
    EXPECT_LT(shackle.right, lockBody.right);
    const auto holes = components(b, {0});
    int keyholes = 0;
    for (const Box& h : holes)
        if (h.top > 36 && h.bottom < 47 && h.left > 1 && h.right < 15) ++keyholes;
    EXPECT_EQ(keyholes, 1);

    // Green ring on rows 25..48, columns 23..46 around a lower-case i.
    const auto green = components(b, {10});
    const Box* ring = &*std::max_element(green.begin(), green.end(),
                                         [](const Box& a, const Box& z) { return a.count < z.count; });
    EXPECT_EQ(ring->top, 25);
    EXPECT_EQ(ring->bottom, 48);
    EXPECT_EQ(ring->left, 23);
    EXPECT_EQ(ring->right, 46);
    ASSERT_EQ(green.size(), 3u) << "ring, dot and stem of the i";
    for (const Box& p : green)
        if (&p != ring) {
            EXPECT_TRUE(p.top > 25 && p.bottom < 48 && p.left > 23 && p.right < 46);
        }
}

} // namespace
