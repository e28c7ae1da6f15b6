// drawRleImage with arbitrary byte streams of arbitrary length. The stream is
// copied into storage of exactly its size, so ASan sees any read past it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "text/rle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4) return 0;
    const auto x = int16_t(uint16_t(data[0] | data[1] << 8));
    const auto y = int16_t(uint16_t(data[2] | data[3] << 8));
    const size_t length = size - 4;
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[length == 0 ? 1 : length]);
    if (length != 0) std::memcpy(bytes.get(), data + 4, length);
    const RleImage image{bytes.get(), length};
    drawRleImage(x, y, &image);
    return 0;
}
