// drawText with arbitrary text bytes, fonts, alignments and coordinates.
#include <cstddef>
#include <cstdint>
#include <string>

#include "text/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 7) return 0;
    const auto x = int16_t(uint16_t(data[0] | data[1] << 8));
    const auto y = int16_t(uint16_t(data[2] | data[3] << 8));
    // The copy adds the terminating zero that the raw input lacks. An input of exactly seven bytes
    // is all parameters and gives an empty text.
    const std::string text(reinterpret_cast<const char*>(data + 7), size - 7);
    drawText(x, y, text.c_str(), 0, data[4], data[5], data[6]);
    return 0;
}
