// Animated GIFs read back with giflib's decoder, for the tests of the
// writer and of the runner's gif command: every picture composited onto a
// screen as a viewer would (position, disposal, transparency).
#pragma once

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace gifdecode {

struct Rect {
    int left, top, width, height;
    bool operator==(const Rect&) const = default;
};

// Prints a rectangle as (left,top widthxheight): left 3, top 4, width 10, height 5 gives (3,4
// 10x5).
inline std::ostream& operator<<(std::ostream& os, const Rect& r)
{
    return os << "(" << r.left << "," << r.top << " " << r.width << "x" << r.height << ")";
}

// The screen is the whole one, row by row as palette indices, taken before this picture's disposal
// is applied.
struct DecodedPicture {
    Rect rect;
    int delay;
    int disposal;
    std::vector<int> screen; // what a viewer shows once the picture is drawn
};

struct Decoded {
    std::string signature;
    int width = 0;
    int height = 0;
    std::vector<uint32_t> colours; // global colour table as 0x00RRGGBB
    bool loopsForever = false;
    bool endsWithTrailer = false;
    std::vector<DecodedPicture> pictures;
};

// The bytes are borrowed, so the vector must outlive the decoder. Once decoding is done, at tells
// how many bytes were consumed.
struct MemoryInput {
    const std::vector<uint8_t>* bytes;
    size_t at = 0;
};

// giflib's read callback, finding its MemoryInput through UserData. At the end of the data it
// returns fewer bytes than asked, which giflib takes as a failed read.
inline int readMemory(GifFileType* gif, GifByteType* into, int length)
{
    auto* in = static_cast<MemoryInput*>(gif->UserData);
    // With 10 bytes held, at 8 and 5 asked for, this gives 2. As at never passes the size, the
    // subtraction cannot wrap.
    const size_t n = std::min(size_t(length), in->bytes->size() - in->at);
    std::memcpy(into, in->bytes->data() + in->at, n);
    in->at += n;
    return int(n);
}

// Deleter for the unique_ptr in decode, so the decoder is closed on the throwing paths too.
struct GifReader {
    void operator()(GifFileType* gif) const { DGifCloseFile(gif, nullptr); }
};

// NETSCAPE2.0 with loop count 0, anywhere among the extensions read before
// the first picture.
inline bool loopsForever(const SavedImage& first)
{
    // Each step looks at a block and its successor, hence the stop one short; no blocks or a
    // single one give false.
    for (int i = 0; i + 1 < first.ExtensionBlockCount; ++i) {
        const ExtensionBlock& app = first.ExtensionBlocks[i];
        const ExtensionBlock& data = first.ExtensionBlocks[i + 1];
        // The byte counts are tested before the bytes are read. The loop count is two bytes, low
        // byte first, so both must be zero: a count of 256 has only the low one zero.
        if (app.Function == APPLICATION_EXT_FUNC_CODE && app.ByteCount == 11 &&
            std::memcmp(app.Bytes, "NETSCAPE2.0", 11) == 0 && data.Function == CONTINUE_EXT_FUNC_CODE &&
            data.ByteCount == 3 && data.Bytes[0] == 1 && data.Bytes[1] == 0 && data.Bytes[2] == 0)
            return true;
    }
    return false;
}

// Decodes the whole file and composites its pictures. The screen starts
// as -1, "never drawn", so a first picture that leaves a gap shows.
inline Decoded decode(const std::vector<uint8_t>& bytes)
{
    MemoryInput input{&bytes};
    int error = 0;
    // DGifOpen already reads the header through readMemory, so input must be set up first;
    // declared earlier, it also outlives gif.
    std::unique_ptr<GifFileType, GifReader> gif(DGifOpen(&input, readMemory, &error));
    if (!gif) throw std::runtime_error(std::string("DGifOpen: ") + GifErrorString(error));
    if (DGifSlurp(gif.get()) != GIF_OK)
        throw std::runtime_error(std::string("DGifSlurp: ") + GifErrorString(gif->Error));

    Decoded d;
    d.signature.assign(bytes.begin(), bytes.begin() + std::min<size_t>(6, bytes.size()));
    // Bytes left over after the trailer make this false even if the last one is 0x3B, because the
    // decoder stops before them.
    d.endsWithTrailer = !bytes.empty() && bytes.back() == 0x3B && input.at == bytes.size();
    d.width = gif->SWidth;
    d.height = gif->SHeight;
    if (gif->SColorMap != nullptr)
        for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
            const GifColorType& c = gif->SColorMap->Colors[i];
            // Red 255, green 128, blue 0 become 0x00FF8000.
            d.colours.push_back(uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue);
        }
    if (gif->ImageCount > 0) d.loopsForever = loopsForever(gif->SavedImages[0]);

    std::vector<int> screen(size_t(d.width) * size_t(d.height), -1);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        const GifImageDesc& desc = image.ImageDesc;
        GraphicsControlBlock control{};
        if (DGifSavedExtensionToGCB(gif.get(), i, &control) != GIF_OK)
            throw std::runtime_error("picture " + std::to_string(i) + " has no graphics control");
        // The loops below index screen unchecked, so a picture reaching outside must stop here:
        // left 155 and width 10 end at 165, too far for a 160-wide screen.
        if (desc.Left < 0 || desc.Top < 0 || desc.Width < 1 || desc.Height < 1 ||
            desc.Left + desc.Width > d.width || desc.Top + desc.Height > d.height || desc.Interlace)
            throw std::runtime_error("picture " + std::to_string(i) + " is not a plain picture on the screen");

        // Copied before drawing, since DISPOSE_PREVIOUS has to bring back what the picture
        // covered.
        const std::vector<int> before = screen;
        for (int y = 0; y < desc.Height; ++y)
            for (int x = 0; x < desc.Width; ++x) {
                const int index = image.RasterBits[y * desc.Width + x];
                // Without transparency giflib sets TransparentColor to -1, which no raster byte
                // equals, so every pixel is drawn.
                if (index != control.TransparentColor)
                    screen[size_t((desc.Top + y) * d.width + desc.Left + x)] = index;
            }
        // Stored ahead of the disposal below, which only shapes the screen the next picture is
        // drawn on.
        d.pictures.push_back({{desc.Left, desc.Top, desc.Width, desc.Height}, control.DelayTime,
                              control.DisposalMode, screen});
        if (control.DisposalMode == DISPOSE_BACKGROUND || control.DisposalMode == DISPOSE_PREVIOUS)
            for (int y = desc.Top; y < desc.Top + desc.Height; ++y)
                for (int x = desc.Left; x < desc.Left + desc.Width; ++x) {
                    const size_t at = size_t(y * d.width + x);
                    // Only the picture's own rectangle is reset. Background disposal writes a
                    // palette index, so the cleared area no longer reads as -1.
                    screen[at] = control.DisposalMode == DISPOSE_BACKGROUND ? gif->SBackGroundColor : before[at];
                }
    }
    return d;
}

} // namespace gifdecode
