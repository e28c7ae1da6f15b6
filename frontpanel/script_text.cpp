#include "frontpanel/script_text.h"

#include <cstdint>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>

#include "link/report.h"

namespace scripttext {
namespace {

constexpr unsigned char firstPrintable = 0x20;
constexpr unsigned char deleteByte = 0x7F;
constexpr unsigned largestByte = 0xFF;
constexpr int octalDigitsMost = 3;

std::string hexEscape(unsigned char byte)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02X", unsigned(byte));
    return buf;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 character at text[at] that prints (not a
// C1 control), or 0. Overlong forms, surrogates and code points above
// U+10FFFF are not well-formed.
size_t printableUtf8Length(std::string_view text, size_t at)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        if (lead == 0xC2) low = 0xA0; // U+0080..U+009F are the C1 controls
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if (!isContinuation(byte(i))) return 0;
    return length;
}

} // namespace

// One spelling of a byte string for scripts, logs and the link checker: the
// link library's, which tq20-link and the monitors print.
std::string cEscaped(std::string_view text) { return receiver::escaped(text); }

std::string parseQuoted(std::string_view text, std::string& decoded, size_t& length)
{
    decoded.clear();
    if (text.empty() || text[0] != '"') return "the text must be in double quotes";
    size_t i = 1;
    while (i < text.size() && text[i] != '"') {
        if (text[i] != '\\') {
            decoded += text[i++];
            continue;
        }
        if (++i >= text.size()) break;
        const char named = text[i];
        switch (named) {
        case 'r': decoded += '\r'; ++i; continue;
        case 'n': decoded += '\n'; ++i; continue;
        case 't': decoded += '\t'; ++i; continue;
        case '\\': decoded += '\\'; ++i; continue;
        case '"': decoded += '"'; ++i; continue;
        case 'x': {
            const int high = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
            const int low = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
            if (high < 0 || low < 0) return "\\x needs two hex digits";
            decoded += char(high * 16 + low);
            i += 3;
            continue;
        }
        default: break;
        }
        if (named < '0' || named > '7')
            return std::string("unknown escape \\") + named + " (\\r \\n \\t \\\\ \\\" \\xHH or octal)";
        unsigned value = 0;
        for (int digits = 0; digits < octalDigitsMost && i < text.size() && text[i] >= '0' &&
                             text[i] <= '7';
             ++digits, ++i)
            value = value * 8 + unsigned(text[i] - '0');
        if (value > largestByte) return "octal escape above \\377";
        decoded += char(value);
    }
    if (i >= text.size()) return "missing closing quote";
    length = i + 1;
    return {};
}

size_t commentStart(std::string_view line)
{
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char ch = line[i];
        if (quoted && ch == '\\') {
            ++i;
        } else if (ch == '"') {
            quoted = !quoted;
        } else if (ch == '#' && !quoted) {
            return i;
        }
    }
    return std::string_view::npos;
}

std::string printable(std::string_view message)
{
    std::string s;
    for (size_t i = 0; i < message.size();) {
        const auto byte = static_cast<unsigned char>(message[i]);
        if (byte >= firstPrintable && byte < deleteByte) {
            s += message[i++];
        } else if (const size_t length = printableUtf8Length(message, i); length > 0) {
            s.append(message.substr(i, length));
            i += length;
        } else {
            s += hexEscape(byte);
            ++i;
        }
    }
    return s;
}

// The shortest text that reads back as v, in the form std::to_chars gives
// (the shorter of fixed and scientific, fixed on a tie), written with printf
// because the web module's library has no floating-point to_chars. Both
// printf forms round correctly, so the digits of one precision agree.
std::string shortestText(double v)
{
    if (!std::isfinite(v)) return v != v ? "nan" : (v < 0 ? "-inf" : "inf");
    char scientific[40];
    int digits = 1;
    for (; digits < 17; ++digits) {
        std::snprintf(scientific, sizeof scientific, "%.*e", digits - 1, v);
        if (std::strtod(scientific, nullptr) == v) break;
    }
    std::snprintf(scientific, sizeof scientific, "%.*e", digits - 1, v);
    // "d.ddde+XX": the exponent follows the 'e'.
    const int exponent = std::atoi(std::strchr(scientific, 'e') + 1);
    char fixed[400];
    std::snprintf(fixed, sizeof fixed, "%.*f", std::max(0, digits - 1 - exponent), v);
    return std::strlen(fixed) <= std::strlen(scientific) ? fixed : scientific;
}

NumberRead readLong(std::string_view word, long& value)
{
    const char* first = word.data();
    const char* last = word.data() + word.size();
    if (first != last && *first == '+') ++first;
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec == std::errc::result_out_of_range) return NumberRead::outOfRange;
    if (ec != std::errc() || end != last || first == last) return NumberRead::notANumber;
    return NumberRead::ok;
}

// Floating-point std::from_chars where the library has it; elsewhere (the
// web module's library) strtod, which reads the C locale there since nothing
// changes it.
NumberRead readDouble(std::string_view word, double& value)
{
    const char* first = word.data();
    const char* last = word.data() + word.size();
    if (first != last && *first == '+') ++first;
    if (first == last) return NumberRead::notANumber;
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec == std::errc::invalid_argument || end != last) return NumberRead::notANumber;
    return ec == std::errc() ? NumberRead::ok : NumberRead::outOfRange;
#else
    // strtod skips blanks and reads hexadecimal, which from_chars does not.
    const std::string_view rest(first, size_t(last - first));
    if (*first == ' ' || *first == '\t' || rest.find_first_of("xX") != std::string_view::npos)
        return NumberRead::notANumber;
    const std::string text(first, last);
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size()) return NumberRead::notANumber;
    return std::isinf(value) && text.find_first_of("iI") == std::string::npos ? NumberRead::outOfRange
                                                                              : NumberRead::ok;
#endif
}

} // namespace scripttext
