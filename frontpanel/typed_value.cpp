/*
 * Reads a typed slider value by trimming the text, parsing it as a 64-bit whole number and
 * checking the range, with one refusal message for every kind of failure.
 */
#include "frontpanel/typed_value.h"

#include <charconv>

namespace frontpanel {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t'; }

// The result points into the caller's text; all blanks give an empty view.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

// An optional sign, then decimal digits only: no fraction, exponent or
// grouping, which a slider of whole steps could only round or misread.
std::optional<int64_t> wholeNumber(std::string_view text)
{
    const bool plus = !text.empty() && text.front() == '+';
    if (plus) text.remove_prefix(1);
    // from_chars takes a minus but no plus, so the plus is removed by hand; without this test
    // "+-5" would pass as -5.
    if (text.empty() || text.front() == '+' || (plus && text.front() == '-')) return std::nullopt;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "12.5" stops the parse at the point, so end falls short and it is refused.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace

TypedValue readTypedValue(std::string_view name, std::string_view text, SliderRange range, int32_t current)
{
    const std::string_view typed = trimmed(text);
    const std::optional<int64_t> number = wholeNumber(typed);
    // Narrowed only after the range check: with a maximum of 65535, 4294967297 is refused, not
    // wrapped to 1.
    if (number && *number >= range.min && *number <= range.max) return {int32_t(*number), {}};
    return {std::nullopt, std::string(name) + ": \"" + std::string(typed) + "\" is not a whole number from " +
                              std::to_string(range.min) + " to " + std::to_string(range.max) +
                              "; the value stays " + std::to_string(current) + "."};
}

} // namespace frontpanel
