#include "animation/gif_animation.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

namespace animation {
namespace {

// Palette entries from here on are not instrument colours: the panel leaves
// such pixels unlit, so the file shows them black as the RGB PNG does.
constexpr int firstUnlitEntry = 246;
constexpr int colourTableSize = 256;
// Bits of each primary in the colour table, as the header states them.
constexpr int colourResolution = 8;

// A picture in output pixels, and how long it stays up.
struct Picture {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int delay = 0; // centiseconds, 0..GifAnimation::maxDelay
};

struct GifCloser {
    void operator()(GifFileType* gif) const { EGifCloseFile(gif, nullptr); }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

struct ColourMapDeleter {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

// Bounding box, in LCD pixels, of the pixels where two frames differ;
// false when they are equal.
bool changedBox(const ColourIndex* before, const ColourIndex* after, int& x0, int& y0, int& x1,
                int& y1)
{
    auto rowDiffers = [&](int y) {
        return std::memcmp(before + y * lcdWidth, after + y * lcdWidth, lcdWidth) != 0;
    };
    y0 = 0;
    while (y0 < lcdHeight && !rowDiffers(y0)) ++y0;
    if (y0 == lcdHeight) return false;
    y1 = lcdHeight - 1;
    while (!rowDiffers(y1)) --y1;
    x0 = lcdWidth - 1;
    x1 = 0;
    for (int y = y0; y <= y1; ++y) {
        const ColourIndex* b = before + y * lcdWidth;
        const ColourIndex* a = after + y * lcdWidth;
        int first = 0;
        while (first < x0 && b[first] == a[first]) ++first;
        x0 = std::min(x0, first);
        int last = lcdWidth - 1;
        while (last > x1 && b[last] == a[last]) --last;
        x1 = std::max(x1, last);
    }
    return true;
}

} // namespace

struct GifAnimation::Encoder {
    explicit Encoder(int s) : scale(s), shown(frameBytes), row(size_t(lcdWidth * s)) {}

    int scale;
    std::vector<uint8_t> bytes;
    bool outOfMemory = false; // the byte sink could not grow
    // Declared after the bytes: closing writes the trailer into them.
    GifHandle gif;
    std::vector<ColourIndex> shown; // the frame the pending picture ends on
    Picture pending;
    bool hasPending = false;
    size_t encoded = 0;  // pictures already in the bytes
    bool finished = false;
    std::string failure; // once set, the encoder is spent
    std::vector<GifPixelType> row; // giflib masks the pixels of a line in place

    // giflib's output function. It runs inside C code, so nothing may be
    // thrown through it: a failed append becomes a short write, which giflib
    // reports as a failed write.
    static int append(GifFileType* file, const GifByteType* data, int length)
    {
        auto* self = static_cast<Encoder*>(file->UserData);
        try {
            self->bytes.insert(self->bytes.end(), data, data + length);
            return length;
        } catch (...) {
            self->outOfMemory = true;
            return 0;
        }
    }

    // Drops everything encoded so far and keeps the reason for every later call.
    [[noreturn]] void fail(const char* step, int gifError)
    {
        const char* reason = outOfMemory ? "out of memory for the encoded bytes" : GifErrorString(gifError);
        failure = std::string("GIF encoding failed while ") + step + ": " +
                  (reason != nullptr ? reason : "unknown giflib error");
        gif.reset();
        bytes.clear();
        bytes.shrink_to_fit();
        hasPending = false;
        throw std::runtime_error(failure);
    }

    void check(int result, const char* step)
    {
        if (result == GIF_ERROR) fail(step, gif->Error);
    }

    void start()
    {
        int error = 0;
        gif.reset(EGifOpen(this, append, &error));
        if (!gif) fail("opening the encoder", error);
        // giflib would otherwise stamp GIF87a: it only looks for extensions
        // in a slurped image list, and ours are written as they come.
        EGifSetGifVersion(gif.get(), true);

        GifColorType colours[colourTableSize] = {};
        for (int i = 0; i < firstUnlitEntry; ++i) {
            const uint32_t c = palette[size_t(i)];
            colours[i] = {GifByteType(c >> 16), GifByteType(c >> 8), GifByteType(c)};
        }
        const std::unique_ptr<ColorMapObject, ColourMapDeleter> map(
            GifMakeMapObject(colourTableSize, colours));
        if (!map) fail("building the colour table", E_GIF_ERR_NOT_ENOUGH_MEM);
        check(EGifPutScreenDesc(gif.get(), lcdWidth * scale, lcdHeight * scale, colourResolution,
                                colours::black, map.get()),
              "writing the screen descriptor");

        // NETSCAPE2.0 application extension: sub-block 1 holds the loop
        // count, little-endian, where 0 means forever. Placed before the
        // first picture, where every viewer looks for it.
        static const GifByteType application[] = {'N', 'E', 'T', 'S', 'C', 'A',
                                                  'P', 'E', '2', '.', '0'};
        static const GifByteType loopForever[] = {1, 0, 0};
        check(EGifPutExtensionLeader(gif.get(), APPLICATION_EXT_FUNC_CODE), "writing the loop extension");
        check(EGifPutExtensionBlock(gif.get(), sizeof application, application), "writing the loop extension");
        check(EGifPutExtensionBlock(gif.get(), sizeof loopForever, loopForever), "writing the loop extension");
        check(EGifPutExtensionTrailer(gif.get()), "writing the loop extension");
    }

    // Writes the pending picture: its delay, then its rectangle of `shown`.
    void encodePending()
    {
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSE_DO_NOT;
        control.UserInputFlag = false;
        control.DelayTime = pending.delay;
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&control, extension);
        check(EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, int(length), extension),
              "writing a picture's delay");
        check(EGifPutImageDesc(gif.get(), pending.left, pending.top, pending.width, pending.height,
                               false, nullptr),
              "writing a picture's position");
        for (int y = pending.top; y < pending.top + pending.height; ++y) {
            const ColourIndex* source = shown.data() + (y / scale) * lcdWidth;
            for (int x = 0; x < pending.width; ++x)
                row[size_t(x)] = source[(pending.left + x) / scale];
            check(EGifPutLine(gif.get(), row.data(), pending.width), "writing a picture's pixels");
        }
        ++encoded;
        hasPending = false;
    }

    // Adds time to the pending picture. What a picture cannot hold goes to
    // a following one that redraws a single pixel as it already is, so the
    // screen stays unchanged for the whole time.
    void lengthen(int centiseconds)
    {
        while (centiseconds > maxDelay - pending.delay) {
            centiseconds -= maxDelay - pending.delay;
            pending.delay = maxDelay;
            encodePending();
            pending = Picture{0, 0, 1, 1, 0};
            hasPending = true;
        }
        pending.delay += centiseconds;
    }
};

GifAnimation::GifAnimation(int scale) : scale_(scale)
{
    if (scale < minScale || scale > maxScale)
        throw std::invalid_argument("GIF scale must be " + std::to_string(minScale) + ".." +
                                    std::to_string(maxScale) + ", got " + std::to_string(scale));
    encoder_ = std::make_unique<Encoder>(scale);
    encoder_->start();
}

GifAnimation::~GifAnimation() = default;
GifAnimation::GifAnimation(GifAnimation&&) noexcept = default;
GifAnimation& GifAnimation::operator=(GifAnimation&&) noexcept = default;

GifAnimation::Encoder& GifAnimation::usable(const char* call) const
{
    if (!encoder_) throw std::logic_error(std::string(call) + " on a moved-from GIF animation");
    if (!encoder_->failure.empty()) throw std::runtime_error(encoder_->failure);
    if (encoder_->finished) throw std::logic_error(std::string(call) + " after the GIF animation was finished");
    return *encoder_;
}

void GifAnimation::addFrame(const ColourIndex* indices, int centiseconds)
{
    Encoder& e = usable("addFrame");
    if (indices == nullptr) throw std::invalid_argument("GIF frame: no pixels");
    if (centiseconds < 1)
        throw std::invalid_argument("GIF frame delay must be at least 1 centisecond, got " +
                                    std::to_string(centiseconds));

    if (!e.hasPending) {
        std::copy(indices, indices + frameBytes, e.shown.begin());
        e.pending = Picture{0, 0, lcdWidth * scale_, lcdHeight * scale_, 0};
        e.hasPending = true;
    } else {
        int x0, y0, x1, y1;
        if (changedBox(e.shown.data(), indices, x0, y0, x1, y1)) {
            e.encodePending();
            std::copy(indices, indices + frameBytes, e.shown.begin());
            e.pending = Picture{x0 * scale_, y0 * scale_, (x1 - x0 + 1) * scale_, (y1 - y0 + 1) * scale_, 0};
            e.hasPending = true;
        }
    }
    e.lengthen(centiseconds);
}

size_t GifAnimation::pictureCount() const
{
    if (!encoder_) return 0;
    return encoder_->encoded + (encoder_->hasPending ? 1 : 0);
}

std::vector<uint8_t> GifAnimation::finish()
{
    Encoder& e = usable("finish");
    if (!e.hasPending) throw std::logic_error("GIF animation has no frame to finish");
    e.encodePending();
    // Closing writes the trailer; giflib does not check that write itself.
    int error = 0;
    const int closed = EGifCloseFile(e.gif.release(), &error);
    if (closed == GIF_ERROR || e.outOfMemory) e.fail("writing the trailer", error);
    e.finished = true;
    return std::move(e.bytes);
}

} // namespace animation
