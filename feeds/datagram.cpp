#include "feeds/datagram.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace feeds {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Reads one number of the grammar in datagram.h at pos, advancing pos past it.
bool readNumber(std::string_view s, size_t& pos, double& value)
{
    size_t i = pos;
    const bool plus = i < s.size() && s[i] == '+';
    if (plus) ++i;
    // from_chars takes a minus sign but not a plus; it starts after the plus.
    const size_t numberStart = i;
    if (!plus && i < s.size() && s[i] == '-') ++i;
    size_t digits = 0;
    for (; i < s.size() && isDigit(s[i]); ++i) ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        for (; i < s.size() && isDigit(s[i]); ++i) ++digits;
    }
    if (digits == 0) return false;
    // The grammar is checked above; from_chars only converts. It rounds
    // correctly and fails on magnitudes beyond a double.
    const auto [end, ec] =
        std::from_chars(s.data() + numberStart, s.data() + i, value, std::chars_format::fixed);
    if (ec != std::errc() || end != s.data() + i || !std::isfinite(value)) return false;
    pos = i;
    return true;
}

void skipBlanks(std::string_view s, size_t& pos)
{
    while (pos < s.size() && isBlank(s[pos])) ++pos;
}

} // namespace

std::optional<Datagram> parseDatagram(std::string_view bytes)
{
    std::string_view s = bytes;
    if (!s.empty() && s.back() == '\n') s.remove_suffix(1);
    if (!s.empty() && s.back() == '\r') s.remove_suffix(1);

    Datagram d{};
    size_t pos = 0;
    skipBlanks(s, pos);
    if (!readNumber(s, pos, d.altitudeFt)) return std::nullopt;
    skipBlanks(s, pos);
    if (pos >= s.size() || s[pos] != ',') return std::nullopt;
    ++pos;
    skipBlanks(s, pos);
    if (!readNumber(s, pos, d.vsiFpm)) return std::nullopt;
    skipBlanks(s, pos);
    if (pos != s.size()) return std::nullopt;
    return d;
}

SliderValues sliderValuesOf(const Datagram& datagram, uint8_t altitudeUnit)
{
    return SliderValues{altitudeSliderFromFeet(datagram.altitudeFt, altitudeUnit),
                        vsiSliderFromFpm(datagram.vsiFpm)};
}

void DatagramFeed::receive(std::string_view bytes)
{
    if (const std::optional<Datagram> d = parseDatagram(bytes)) {
        newest_ = d;
        ++valid_;
    } else {
        ++invalid_;
    }
}

std::optional<Datagram> DatagramFeed::takeNewest()
{
    std::optional<Datagram> d = newest_;
    newest_.reset();
    return d;
}

} // namespace feeds
