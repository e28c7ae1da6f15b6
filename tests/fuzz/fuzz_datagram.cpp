// The datagram parser with arbitrary bytes. An accepted datagram must hold
// only the characters its grammar allows and exactly one comma, and its
// values must give sliders within their ranges in both units.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "feeds/datagram.h"

namespace {

void check(bool ok)
{
    if (!ok) std::abort();
}

bool allowed(char c)
{
    return (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == ',' || c == ' ' ||
           c == '\t' || c == '\r' || c == '\n';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    feeds::DatagramFeed feed;
    feed.receive(bytes);
    const std::optional<feeds::Datagram> d = feeds::parseDatagram(bytes);
    check(feed.validCount() + feed.invalidCount() == 1);
    check(feed.takeNewest().has_value() == d.has_value());
    if (!d) return 0;

    size_t commas = 0;
    for (char c : bytes) {
        check(allowed(c));
        commas += c == ',';
    }
    check(commas == 1);
    for (uint8_t unit : {uint8_t(0), feeds::altitudeUnitMetres}) {
        const feeds::SliderValues v = feeds::sliderValuesOf(*d, unit);
        check(v.altitude >= feeds::altitudeSliderMin && v.altitude <= feeds::altitudeSliderMax);
        check(v.vsiFpm >= feeds::vsiSliderMin && v.vsiFpm <= feeds::vsiSliderMax);
    }
    return 0;
}
