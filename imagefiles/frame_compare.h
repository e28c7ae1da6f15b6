// The runner's `compare` command: a frame buffer against a reference file,
// exactly. A reference is one of
// - a raw frame: the 20,480 colour indices `raw` writes;
// - a palette PNG whose colours at the indices it uses are the instrument's
//   palette (as golden frames are stored): compared index for index;
// - any other PNG that `png` could have written: 160k x 128k pixels for a
//   scale k of 1 to 8, every k x k block one opaque colour; compared colour
//   for colour, since several palette entries share a colour.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lcd/lcd.h"

namespace framecompare {

struct Reference {
    enum class Kind { raw, indexedPng, colourPng };
    Kind kind = Kind::raw;
    int scale = 1;                    // pixels per frame pixel across and down
    std::vector<ColourIndex> indices; // raw and indexedPng, one per frame pixel
    std::vector<uint32_t> colours;    // colourPng: 0xRRGGBB per frame pixel
};

// Returns an empty string, or why the file is not a usable reference.
std::string readReference(const std::string& path, Reference& reference);

struct Difference {
    int x = 0;
    int y = 0;
    long count = 0; // pixels that differ, 0 when the frame matches
};

// The first differing pixel in reading order (row by row) and the count.
Difference compareFrame(const Reference& reference, const ColourIndex* frame);

// "dir/NAME.png" -> "dir/NAME" + suffix: the files a mismatch leaves beside
// its reference.
std::string besideReference(const std::string& referencePath, const char* suffix);

// The frame as the reference's kind of picture, so that it can replace the
// reference once it is found right: an RGB PNG at the reference's scale, or
// a palette PNG for indexed and raw references.
std::string writeActual(const std::string& path, const Reference& reference,
                        const ColourIndex* frame);

// The differences at a glance, at the reference's scale: differing pixels in
// full magenta, every other pixel in its frame colour at a quarter of its
// brightness, so the screen stays recognisable without hiding a change.
std::string writeDiff(const std::string& path, const Reference& reference,
                      const ColourIndex* frame);

// "15 #FFFFFF": a palette index and its colour.
std::string describeIndex(ColourIndex index);
// The reference's pixel at a frame position, in the same form; a colour
// outside the palette says so.
std::string describeExpected(const Reference& reference, int x, int y);

} // namespace framecompare
