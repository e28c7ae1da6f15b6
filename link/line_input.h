// Input of a sentence a line, as tq20-run --serial writes it (the sentence's
// own bytes, then a newline) and as the window's Communications log saves it
// (control characters possibly drawn as the symbols for STX, ETX and CR).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace receiver {

class LineInput {
public:
    using Sink = std::function<void(std::string_view sentence)>;

    explicit LineInput(Sink sink) : sink_(std::move(sink)) {}

    // Gives each complete line's sentence; a line longer than any sentence
    // could be is given as it stands, in pieces, so memory stays bounded.
    void feed(std::string_view bytes, std::optional<double> timeMs);
    // A last line without its newline.
    void finish();
    // The arrival of the line being given.
    std::optional<double> time() const { return lineTime_; }

    // The bytes of one line: the drawn control characters back to bytes,
    // and the terminator its start calls for (ETX after STX, else CR) when
    // the line ends without one. Empty for a blank line.
    static std::string sentence(std::string_view line);

private:
    void give();

    Sink sink_;
    std::string line_;
    std::optional<double> lineTime_;
    bool started_ = false;
};

// Longer than any sentence and its drawn symbols (three bytes each).
inline constexpr size_t maxLineBytes = 4096;

} // namespace receiver
