// The stored settings record with arbitrary bytes: decoding never reads past
// the input, and whatever it accepts is a valid record that encodes back to
// the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "instrument/persistence.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size == 0 ? 1 : size]);
    if (size != 0) std::memcpy(bytes.get(), data, size);
    StoredSettings settings{};
    if (!decodeSettings(bytes.get(), size, settings)) return 0;
    if (!settingsValid(settings)) std::abort();
    uint8_t again[storedSettingsBytes];
    encodeSettings(settings, again);
    if (size != storedSettingsBytes || std::memcmp(again, bytes.get(), size) != 0) std::abort();
    return 0;
}
