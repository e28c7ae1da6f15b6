#include "lcd/lcd.h"
#include "lcd/coords.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

thread_local constinit ColourIndex* frameBuffer = nullptr;

namespace {

// A thread with no instrument bound has no frame. Checked once a frame, in
// clearFrame, which every pass runs first; in a debug build every primitive
// checks too.
[[noreturn]] void noFrame(const char* routine)
{
    std::fprintf(stderr,
                 "tq20: %s called with no instrument bound on this thread, so there is no frame to "
                 "draw into; drive the instrument through a frontpanel::FrontPanel\n",
                 routine);
    std::abort();
}

inline void requireFrame(const char* routine)
{
    if (frameBuffer == nullptr) [[unlikely]]
        noFrame(routine);
}

#ifdef NDEBUG
inline void debugRequireFrame(const char*) {}
#else
inline void debugRequireFrame(const char* routine) { requireFrame(routine); }
#endif

} // namespace

float sinPos[trigTableSize];
float sinNeg[trigTableSize];
float cosPos[trigTableSize];
float cosNeg[trigTableSize];

namespace {

// Coordinate sums wrap at 16 bits on the instrument; these keep that wrap
// defined in C++ (int arithmetic, then a modular conversion).

constexpr std::array<uint32_t, 256> makePalette()
{
    std::array<uint32_t, 256> p{};
    constexpr uint32_t base[16] = {
        0x000000, 0xA52A2A, 0x008000, 0x504000, 0x000080, 0x500080, 0x008080, 0x555555,
        0xAAAAAA, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
    };
    for (int i = 0; i < 16; ++i) p[i] = base[i];

    // Colour grid: 14 red x 5 green x 3 blue levels; combination n = 15r + 3g + b
    // lands on index 15 + n, leaving out black (n = 0) and white (n = 209).
    constexpr uint32_t red[14] = {0x00, 0x14, 0x28, 0x3C, 0x50, 0x64, 0x78,
                                  0x8C, 0xA0, 0xB4, 0xC8, 0xDC, 0xF0, 0xFF};
    constexpr uint32_t green[5] = {0x00, 0x40, 0x80, 0xC0, 0xFF};
    constexpr uint32_t blue[3] = {0x00, 0x80, 0xFF};
    for (int r = 0; r < 14; ++r)
        for (int g = 0; g < 5; ++g)
            for (int b = 0; b < 3; ++b) {
                const int n = 15 * r + 3 * g + b;
                if (n >= 1 && n <= 208) p[15 + n] = (red[r] << 16) | (green[g] << 8) | blue[b];
            }

    for (uint32_t i = 224; i <= 237; ++i) {
        const uint32_t level = 0x20 + 0x10 * (i - 224);
        p[i] = (level << 16) | (level << 8) | level;
    }

    constexpr uint32_t tints[8] = {0xC89696, 0xD3A5A5, 0xD9B3B3, 0xE5C2C2,
                                   0xEFD5D5, 0xF7E7E7, 0xF5FAFA, 0xFCFDFD};
    for (int i = 0; i < 8; ++i) p[238 + i] = tints[i];
    return p; // 246..255 stay 0: unlit
}

// A pixel into a frame held in a local: a byte store may alias the frame
// pointer itself, so a loop that read frameBuffer for every pixel would
// reload it each time.
inline void plotInto(ColourIndex* frame, int16_t x, int16_t y, ColourIndex colour)
{
    if (u16(x) < lcdWidth && u16(y) < lcdHeight) frame[u16(y) * lcdWidth + u16(x)] = colour;
}

// Walks the inclusive unsigned 16-bit range first..last and calls f for each
// value. Written so that a last value of 65535 still terminates.
template <typename F>
inline void forEachU16(uint16_t first, uint16_t last, F f)
{
    if (first > last) return;
    for (uint16_t v = first;; ++v) {
        f(v);
        if (v == last) break;
    }
}

// One Bresenham walk for drawLine and drawWideLine; plot receives each position.
template <typename Plot>
void bresenham(int16_t x0, int16_t y0, int16_t x1, int16_t y1, Plot plot)
{
    const uint16_t ux0 = u16(x0), uy0 = u16(y0), ux1 = u16(x1), uy1 = u16(y1);
    const int16_t dx = wrap16(ux1 >= ux0 ? ux1 - ux0 : ux0 - ux1);
    const int16_t dy = wrap16(uy1 >= uy0 ? uy1 - uy0 : uy0 - uy1);
    const int sx = ux0 <= ux1 ? 1 : -1;
    const int sy = uy0 <= uy1 ? 1 : -1;

    int16_t x = x0, y = y0;
    if (dx >= dy) {
        int16_t e = wrap16(2 * dy - dx);
        const int16_t diagonal = wrap16(2 * dy - 2 * dx);
        const int16_t straight = wrap16(2 * dy);
        for (uint32_t n = uint32_t(u16(dx)) + 1; n != 0; --n) {
            plot(x, y);
            if (e > 0) {
                x = wrap16(x + sx);
                y = wrap16(y + sy);
                e = wrap16(e + diagonal);
            } else {
                x = wrap16(x + sx);
                e = wrap16(e + straight);
            }
        }
    } else {
        int16_t e = wrap16(2 * dx - dy);
        const int16_t diagonal = wrap16(2 * dx - 2 * dy);
        const int16_t straight = wrap16(2 * dx);
        for (uint32_t n = uint32_t(u16(dy)) + 1; n != 0; --n) {
            plot(x, y);
            if (e > 0) {
                x = wrap16(x + sx);
                y = wrap16(y + sy);
                e = wrap16(e + diagonal);
            } else {
                y = wrap16(y + sy);
                e = wrap16(e + straight);
            }
        }
    }
}

// Angles outside the tables fold back into -360..360 by whole turns, so no
// argument reads outside them.
inline int tableAngle(int16_t angle)
{
    return (angle > 360 || angle < -360) ? angle % 360 : angle;
}

} // namespace

const std::array<uint32_t, 256> palette = makePalette();

void clearFrame()
{
    requireFrame("clearFrame");
    std::memset(frameBuffer, 0, frameBytes);
}

void putPixel(int16_t x, int16_t y, ColourIndex colour)
{
    debugRequireFrame("putPixel");
    plotInto(frameBuffer, x, y, colour);
}

void hLine(int16_t x0, int16_t x1, int16_t y, ColourIndex colour)
{
    debugRequireFrame("hLine");
    const uint16_t first = u16(x0), last = u16(x1);
    // Everything from column 160 on is clipped, so the walk stops there; a
    // span that starts past the right edge (a negative x0 included) is empty.
    if (u16(y) >= lcdHeight || first > last || first >= lcdWidth) return;
    const uint16_t end = last < lcdWidth ? last : lcdWidth - 1;
    std::memset(&frameBuffer[u16(y) * lcdWidth + first], colour, size_t(end - first + 1));
}

void vLine(int16_t y0, int16_t y1, int16_t x, ColourIndex colour)
{
    debugRequireFrame("vLine");
    const uint16_t first = u16(y0), last = u16(y1);
    if (u16(x) >= lcdWidth || first > last || first >= lcdHeight) return;
    const uint16_t end = last < lcdHeight ? last : lcdHeight - 1;
    // A byte store may alias the frame pointer itself, so the loop keeps it in
    // a local rather than reloading it for every pixel.
    ColourIndex* const column = frameBuffer + u16(x);
    for (uint16_t y = first; y <= end; ++y) column[y * lcdWidth] = colour;
}

void drawLine(int16_t x0, int16_t y0, int16_t x1, int16_t y1, ColourIndex colour)
{
    debugRequireFrame("drawLine");
    ColourIndex* const frame = frameBuffer;
    bresenham(x0, y0, x1, y1, [colour, frame](int16_t x, int16_t y) { plotInto(frame, x, y, colour); });
}

void drawWideLine(int16_t x0, int16_t y0, int16_t x1, int16_t y1, ColourIndex colour)
{
    debugRequireFrame("drawWideLine");
    ColourIndex* const frame = frameBuffer;
    bresenham(x0, y0, x1, y1, [colour, frame](int16_t x, int16_t y) {
        plotInto(frame, x, y, colour);
        plotInto(frame, wrap16(x - 1), y, colour);
        plotInto(frame, wrap16(x + 1), y, colour);
        plotInto(frame, x, wrap16(y - 1), colour);
        plotInto(frame, x, wrap16(y + 1), colour);
    });
}

void drawRect(int16_t x0, int16_t y0, int16_t x1, int16_t y1, ColourIndex colour)
{
    if (y0 == y1) return;
    vLine(y0, y1, x0, colour);
    hLine(x0, x1, y0, colour);
    vLine(y0, y1, x1, colour);
    hLine(x0, x1, y1, colour);
}

void fillRect(int16_t x0, int16_t y0, int16_t x1, int16_t y1, ColourIndex colour)
{
    if (y0 == y1) return;
    const uint16_t last = u16(y1) < lcdHeight ? u16(y1) : lcdHeight - 1;
    if (u16(y0) > u16(y1)) return;
    forEachU16(u16(y0), last, [&](uint16_t y) { hLine(x0, x1, int16_t(y), colour); });
}

void plotCirclePoints(int16_t cx, int16_t cy, int16_t x, int16_t y, ColourIndex colour)
{
    debugRequireFrame("plotCirclePoints");
    ColourIndex* const frame = frameBuffer;
    auto plot = [colour, frame](int px, int py) { plotInto(frame, wrap16(px), wrap16(py), colour); };
    if (x == 0) {
        plot(cx, cy + y);
        plot(cx, cy - y);
        plot(cx + y, cy);
        plot(cx - y, cy);
    } else if (x == y) {
        plot(cx + x, cy + y);
        plot(cx - x, cy + y);
        plot(cx + x, cy - y);
        plot(cx - x, cy - y);
    } else if (u16(x) < u16(y)) {
        plot(cx + x, cy + y);
        plot(cx - x, cy + y);
        plot(cx + x, cy - y);
        plot(cx - x, cy - y);
        plot(cx + y, cy + x);
        plot(cx - y, cy + x);
        plot(cx + y, cy - x);
        plot(cx - y, cy - x);
    }
}

void drawCircle(int16_t cx, int16_t cy, int16_t r, ColourIndex colour)
{
    int16_t x = 0;
    int16_t y = r;
    // (5 - 4r) / 4 truncated toward zero, not the textbook 1 - r: the
    // instrument's circles (and the dial built on them) depend on it.
    int16_t p = wrap16((5 - 4 * int(r)) / 4);
    plotCirclePoints(cx, cy, x, y, colour);
    while (u16(x) < u16(y)) {
        x = wrap16(x + 1);
        if (p < 0) {
            p = wrap16(p + 2 * x + 1);
        } else {
            y = wrap16(y - 1);
            p = wrap16(p + 2 * (x - y) + 1);
        }
        plotCirclePoints(cx, cy, x, y, colour);
    }
}

void drawArc(int16_t cx, int16_t cy, uint16_t r, int16_t a0, int16_t a1, ColourIndex colour)
{
    // A float times an integer below 65536 is exact in double; the cast then
    // truncates toward zero, which is what places the pixel.
    int16_t a = a0;
    do {
        const int16_t dx = wrap16(int(double(cosDeg(a)) * r));
        const int16_t dy = wrap16(int(double(sinDeg(a)) * r));
        a = wrap16(a + 1);
        putPixel(wrap16(cx + dx), wrap16(cy + dy), colour);
    } while (a != a1);
}

namespace {

void fillTrigTables()
{
    // The double nearest to pi/180. Results are rounded to float on purpose:
    // that makes sin 30 exactly 0.5, and the truncated pixel offsets rely on it.
    constexpr double degree = 0.017453292519943295;
    for (int k = 0; k <= 360; ++k) {
        const double rad = double(k) * degree;
        sinPos[k] = static_cast<float>(std::sin(rad));
        cosPos[k] = static_cast<float>(std::cos(rad));
    }
    for (int n = 0; n >= -360; --n) {
        const double rad = double(n) * degree;
        sinNeg[-n] = static_cast<float>(std::sin(rad));
        cosNeg[-n] = static_cast<float>(std::cos(rad));
    }
}

} // namespace

// Every power-on asks for the tables; the values never change, so they are
// computed once for the process, and instruments powering on in several
// threads at once neither race nor repeat the work.
void buildTrigTables()
{
    static const bool built = (fillTrigTables(), true);
    (void)built;
}

float sinDeg(int16_t angle)
{
    const int a = tableAngle(angle);
    return a < 0 ? sinNeg[-a] : sinPos[a];
}

float cosDeg(int16_t angle)
{
    const int a = tableAngle(angle);
    return a < 0 ? cosNeg[-a] : cosPos[a];
}
