// Animated GIF of instrument frames, encoded as the frames arrive.
//
// The file shows the LCD as the runner's RGB PNG does: the global colour
// table is the instrument palette (entries 246..255, which the panel never
// lights, are black), and every pixel keeps its frame-buffer index, so a
// decoder reads back exactly the indices the frames held. Each LCD pixel
// becomes a scale x scale block.
//
// Only two things are held while recording: the last distinct frame and the
// bytes encoded so far. A picture's delay is written before its pixels, and
// it is known only once a different frame (or finish) arrives, so the latest
// picture waits, unencoded, until then.
//
// This is a writer of frame buffers, whose every byte is a valid index; it
// parses no outside input and so has no fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "lcd/lcd.h"

namespace animation {

// Collects frames of the instrument and encodes one animated GIF in memory.
//
// Errors: bad arguments throw std::invalid_argument; a call out of order
// (a frame after finish, finish with no frame) throws std::logic_error; a
// failure inside giflib throws std::runtime_error naming giflib's reason,
// after which the animation is spent and every call throws it again, so
// a partly encoded file is never handed out.
class GifAnimation {
public:
    static constexpr int minScale = 1;
    static constexpr int maxScale = 8;
    // A GIF delay is a 16-bit count of hundredths of a second.
    static constexpr int maxDelay = 65535;

    // scale: minScale..maxScale output pixels per LCD pixel, each way.
    explicit GifAnimation(int scale = 1);
    ~GifAnimation();
    GifAnimation(GifAnimation&&) noexcept;
    GifAnimation& operator=(GifAnimation&&) noexcept;
    GifAnimation(const GifAnimation&) = delete;
    GifAnimation& operator=(const GifAnimation&) = delete;

    // One frame (lcdWidth x lcdHeight indices, row-major) shown for
    // `centiseconds` (>= 1; a 100 ms tick is 10). A frame equal to the
    // previous one lengthens the previous picture instead of adding one;
    // otherwise the new picture holds only the bounding rectangle of the
    // pixels that changed, drawn over the previous picture (disposal: leave
    // in place). A delay past maxDelay continues in further pictures of one
    // unchanged pixel.
    void addFrame(const ColourIndex* indices, int centiseconds);

    // Pictures in the file so far, the one still waiting for its delay
    // included.
    size_t pictureCount() const;

    int scale() const { return scale_; }

    // The whole file: GIF89a, looping forever, every picture with its delay.
    // Throws std::logic_error when no frame was added (the animation stays
    // usable); afterwards the animation is finished and takes no more frames.
    std::vector<uint8_t> finish();

private:
    struct Encoder;

    Encoder& usable(const char* call) const;

    int scale_;
    std::unique_ptr<Encoder> encoder_;
};

} // namespace animation
