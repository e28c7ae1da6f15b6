// compare's references as files, for the front ends that have files
// (tq20-run, the window, the Python module): reading one, and the pictures a
// mismatch leaves beside it. The check itself and its wording are the front
// panel's (frontpanel/picture_compare.h). A file is one of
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

#include "frontpanel/picture_compare.h"
#include "lcd/lcd.h"

namespace framecompare {

// Returns an empty string, or why the file is not a usable reference.
std::string readReference(const std::string& path, Reference& reference);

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

} // namespace framecompare
