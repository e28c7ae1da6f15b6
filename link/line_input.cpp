#include "link/line_input.h"

namespace receiver {

namespace {

// U+2402, U+2403 and U+240D (SYMBOL FOR START OF TEXT, END OF TEXT, CARRIAGE
// RETURN) in UTF-8, as the log's Show Control Characters draws them.
struct Drawn {
    std::string_view utf8;
    char byte;
};
constexpr Drawn drawn[] = {{"\xE2\x90\x82", '\x02'}, {"\xE2\x90\x83", '\x03'}, {"\xE2\x90\x8D", '\r'}};

} // namespace

std::string LineInput::sentence(std::string_view line)
{
    std::string s;
    s.reserve(line.size() + 1);
    for (size_t i = 0; i < line.size();) {
        bool replaced = false;
        for (const Drawn& d : drawn) {
            if (line.substr(i, d.utf8.size()) == d.utf8) {
                s += d.byte;
                i += d.utf8.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) s += line[i++];
    }
    if (s.empty()) return s;
    const bool framed = s.front() == '\x02';
    if (s.back() != (framed ? '\x03' : '\r')) s += framed ? '\x03' : '\r';
    return s;
}

void LineInput::give()
{
    const std::string s = sentence(line_);
    line_.clear();
    started_ = false;
    if (!s.empty()) sink_(s);
}

void LineInput::feed(std::string_view bytes, std::optional<double> timeMs)
{
    for (const char c : bytes) {
        if (!started_) {
            lineTime_ = timeMs;
            started_ = true;
        }
        if (c == '\n') {
            give();
            continue;
        }
        line_ += c;
        if (line_.size() >= maxLineBytes) {
            // No sentence is this long: what it holds goes to the decoder as
            // it is, which reports it.
            sink_(line_);
            line_.clear();
        }
    }
}

void LineInput::finish()
{
    if (started_ && !line_.empty()) give();
}

} // namespace receiver
