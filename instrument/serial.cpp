#include "instrument/serial.h"

#include <cstdio>
#include <cstring>

#include "instrument/state.h"
#include "screens/screens.h"

uint8_t byteSum(const char* text)
{
    uint8_t sum = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p)
        sum = uint8_t(sum + *p);
    return sum;
}

namespace {

struct Rounding {
    int32_t step;
    int32_t half;
};

// Resolution50 is named "50ft" in the menu but rounds to hundreds.
constexpr Rounding roundingTable[resolutionCount] = {{1, 0}, {10, 5}, {25, 12}, {100, 50}};

// Nearest multiple of the step, half-way values away from zero. Formed in
// 64 bits so the widest 32-bit altitudes cannot overflow.
long roundAltitude(int32_t altitude, unsigned resolution)
{
    const Rounding r = roundingTable[resolution < resolutionCount ? resolution : 0];
    const int64_t a = altitude;
    const int64_t t = a > 0 ? a + r.half : a - r.half;
    return long(t / r.step * r.step);
}

// The body's checksum, as two upper-case hex digits and a carriage return.
void appendChecksum(char* sentence, size_t size)
{
    const size_t used = std::strlen(sentence);
    std::snprintf(sentence + used, size - used, "%02X\r", unsigned(byteSum(sentence)));
}

} // namespace

static_assert(protocolSpecs[ProtocolGarminAt].build == protocols::garminAt &&
                  protocolSpecs[ProtocolMicroair].build == protocols::microair,
              "the table follows the setting's values");

namespace protocols {

void garminAt(char* out, size_t size, long reported, long)
{
    std::snprintf(out, size, "#AL %+06ldT+25", reported);
    appendChecksum(out, size);
}

void magellan(char* out, size_t size, long reported, long)
{
    std::snprintf(out, size, "$ZEK%+06ldT+25", reported);
    appendChecksum(out, size);
}

void northstar(char* out, size_t size, long reported, long)
{
    std::snprintf(out, size, "ALT %05ld\r", reported);
}

// The L field is standard pressure, never the baro setting.
void zek(char* out, size_t size, long reported, long second)
{
    std::snprintf(out, size, "ALT%+06ldC%+06ldL%04d%+05dX", reported, second, int(baroDefault / 1000), 0);
    appendChecksum(out, size);
}

// Framed by STX/ETX, no carriage return.
void microair(char* out, size_t size, long reported, long)
{
    std::snprintf(out, size, "\002a=%05ld\003", reported);
}

} // namespace protocols

void buildSerialSentence()
{
    long reported;
    long second;
    if (state.currentScreen == testAltitudeScreen) {
        reported = state.testAltitude; // the test series is sent exactly
        second = state.testAltitude;
    } else {
        reported = roundAltitude(state.encoderAltitude, state.resolution);
        second = state.qnhAltitude;
    }

    char s[serialLineSize];
    // A value outside the table sends GARMIN AT's sentence.
    const ProtocolSpec& protocol = state.protocol < protocolCount ? protocolSpecs[state.protocol] : protocolSpecs[0];
    protocol.build(s, sizeof s, reported, second);
    std::memcpy(state.serialLine, s, sizeof s);
}
