// Every raster primitive and the sine/cosine lookups with arbitrary arguments.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "lcd/lcd.h"

namespace {

struct Reader {
    const uint8_t* p;
    size_t left;
    // Reads a little-endian pair. With fewer than two bytes left it returns 0 and drops an odd
    // byte, so an operation cut short still runs with zero arguments and the fuzz loop then ends.
    int16_t next()
    {
        if (left < 2) {
            left = 0;
            return 0;
        }
        const auto v = int16_t(uint16_t(p[0] | p[1] << 8));
        p += 2;
        left -= 2;
        return v;
    }
};

void checkTrig(int16_t angle)
{
    const float s = sinDeg(angle), c = cosDeg(angle);
    // The comparisons are negated so that NaN, which fails <= 1, aborts as well.
    if (!(std::fabs(s) <= 1.0f) || !(std::fabs(c) <= 1.0f)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The tables are filled once, before the first input runs.
    buildTrigTables();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader r{data, size};
    while (r.left >= 2) {
        const int16_t op = r.next();
        const int16_t a = r.next(), b = r.next(), c = r.next(), d = r.next();
        const auto colour = ColourIndex(op >> 8);
        // The cast keeps the remainder between 0 and 10: -1 becomes 65535 and picks case 8, where
        // a signed remainder would be -1.
        switch (uint16_t(op) % 11) {
        case 0: putPixel(a, b, colour); break;
        case 1: hLine(a, b, c, colour); break;
        case 2: vLine(a, b, c, colour); break;
        case 3: drawLine(a, b, c, d, colour); break;
        case 4: drawWideLine(a, b, c, d, colour); break;
        case 5: drawRect(a, b, c, d, colour); break;
        case 6: fillRect(a, b, c, d, colour); break;
        case 7: drawCircle(a, b, c, colour); break;
        case 8: plotCirclePoints(a, b, c, d, colour); break;
        case 9: drawArc(a, b, uint16_t(c), d, r.next(), colour); break;
        default: checkTrig(a); break;
        }
    }
    return 0;
}
