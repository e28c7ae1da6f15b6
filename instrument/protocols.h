// The receiver protocols of the serial output in one table: the name the
// menu shows, the baud rate the protocol's receivers expect (8N1), and the
// routine that writes its sentence. The PROT menu row, the sentence of each
// pass and the window's serial link all read this table, so a new protocol
// is one row here and its builder in instrument/serial.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace protocols {

// Writes one sentence, NUL-terminated, into out (size bytes): reported is the
// altitude rounded to the resolution, second the QNH altitude (the encoder
// test sends its test altitude as both).
using SentenceBuilder = void (*)(char* out, size_t size, long reported, long second);

void garminAt(char* out, size_t size, long reported, long second);
void magellan(char* out, size_t size, long reported, long second);
void northstar(char* out, size_t size, long reported, long second);
void zek(char* out, size_t size, long reported, long second);
void microair(char* out, size_t size, long reported, long second);

} // namespace protocols

struct ProtocolSpec {
    const char* name; // as the PROT row shows it, at most 16 characters
    int32_t baud;
    protocols::SentenceBuilder build;
};

// In the order of the setting's values (enum Protocol).
inline constexpr ProtocolSpec protocolSpecs[] = {
    {"GARMIN AT", 1200, protocols::garminAt},
    {"MAGELLAN", 1200, protocols::magellan},
    {"NORTHSTAR", 2400, protocols::northstar},
    {"TRIMBLE", 9600, protocols::northstar}, // the same sentence as NORTHSTAR
    {"ZEK", 9600, protocols::zek},
    {"MICROAIR", 9600, protocols::microair},
};

inline constexpr uint8_t protocolCount = uint8_t(std::size(protocolSpecs));

// The row of a setting's value; a value past the table reads the last row, as
// the option names do.
constexpr const ProtocolSpec& protocolSpec(unsigned protocol)
{
    return protocolSpecs[protocol < protocolCount ? protocol : protocolCount - 1];
}
