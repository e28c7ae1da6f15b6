// compare's check, for every front end: the frame against a reference
// picture, exactly, with one wording of what differs. Where the picture
// comes from is the front end's: tq20-run, the window and the Python module
// read files (imagefiles/frame_compare.h), the page is handed the pixels the
// browser decoded. A reference is one of
// - the frame's colour indices: a raw frame, or a palette PNG whose colours
//   at the indices it uses are the instrument's palette; compared index for
//   index;
// - colours: 160k x 128k pixels for a scale k of 1 to 8, every k x k block
//   one opaque colour; compared colour for colour, since several palette
//   entries share a colour.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lcd/lcd.h"

namespace framecompare {

inline constexpr int maxScale = 8;

struct Reference {
    enum class Kind { raw, indexedPng, colourPng };
    Kind kind = Kind::raw;
    int scale = 1;                    // pixels per frame pixel across and down
    std::vector<ColourIndex> indices; // raw and indexedPng, one per frame pixel
    std::vector<uint32_t> colours;    // colourPng: 0xRRGGBB per frame pixel
};

// The scale of a frame picture of this size, or 0 when it is none.
int frameScale(long width, long height);
// Why a picture of this size is no reference.
std::string notTheFrame(long width, long height);

// One value per frame pixel of a picture at a scale, after checking that
// each block of the picture holds a single value; at(px, py) is the value
// of picture pixel (px, py). Returns an empty string, or why the picture is
// no frame.
template <typename Value, typename At>
std::string collapseBlocks(int scale, At at, std::vector<Value>& out);

// A picture as 4 bytes a pixel (red, green, blue, alpha), row by row, as a
// colour reference; an empty string, or why it is none.
std::string fromRgba(int width, int height, const uint8_t* rgba, Reference& reference);

struct Difference {
    int x = 0;
    int y = 0;
    long count = 0; // pixels that differ, 0 when the frame matches
};

// The first differing pixel in reading order (row by row) and the count.
Difference compareFrame(const Reference& reference, const ColourIndex* frame);
// Whether frame pixel i differs from the reference's.
bool differsAt(const Reference& reference, const ColourIndex* frame, size_t i);

// "15 #FFFFFF": a palette index and its colour.
std::string describeIndex(ColourIndex index);
// The reference's pixel at a frame position, in the same form; a colour
// outside the palette says so.
std::string describeExpected(const Reference& reference, int x, int y);

// The check's outcome: what differs, and its message (empty when the frame
// matches) for the reference as the script named it: "frame differs from
// PATH: pixel (X, Y) is I #RRGGBB, expected J #RRGGBB (N pixels differ)".
// Short leaves the count out, for a status bar.
enum class Wording { full, short_ };
struct Verdict {
    Difference difference;
    std::string message;
};
Verdict judge(const std::string& path, const Reference& reference, const ColourIndex* frame,
              Wording wording = Wording::full);

// The message of a reference that could not be had.
std::string cannotRead(const std::string& path, const std::string& why);

// ---- template ----

inline std::string blockNotOneColour(int x, int y)
{
    return "the block of frame pixel (" + std::to_string(x) + ", " + std::to_string(y) +
           ") is not one colour: not a picture of a frame";
}

template <typename Value, typename At>
std::string collapseBlocks(int scale, At at, std::vector<Value>& out)
{
    out.assign(frameBytes, Value{});
    for (int y = 0; y < lcdHeight; ++y)
        for (int x = 0; x < lcdWidth; ++x) {
            const Value value = at(x * scale, y * scale);
            for (int by = 0; by < scale; ++by)
                for (int bx = 0; bx < scale; ++bx)
                    if (at(x * scale + bx, y * scale + by) != value) return blockNotOneColour(x, y);
            out[size_t(y) * lcdWidth + size_t(x)] = value;
        }
    return {};
}

} // namespace framecompare
