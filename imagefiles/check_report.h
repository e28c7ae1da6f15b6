// The report of a run's checks as one web page: DIR/index.html and, in
// DIR/pictures/, the pictures it shows. tq20-run --report writes one for a
// script, the pytest plugin's --tq20-report one for a whole test session;
// both through this writer, so the two pages read alike.
//
// The page needs nothing but its folder: no script, no fonts, no address
// outside it, so it opens from a file manager, an archive of a CI job or a
// mail attachment unpacked. Each compare shows the reference, the actual
// frame and the difference side by side, enlarged with the pixels kept
// square (no smoothing would let a one-pixel change blur away), and a box on
// the first differing pixel.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lcd/lcd.h"
#include "imagefiles/frame_compare.h"

namespace checkreport {

// A compare's pictures, as file names relative to the report's folder.
struct Pictures {
    std::string reference; // empty when the reference could not be read
    std::string actual;
    std::string diff;      // empty without a reference
    long count = 0;        // pixels that differ
    int x = 0;             // the first of them, when count > 0
    int y = 0;
};

struct Check {
    std::string group;   // what the check belongs to (a test's id); empty in a script's report
    std::string where;   // where it stands, e.g. "line 12" or "test_x.py:31"
    std::string command; // the check as written
    bool held = false;
    std::string message; // why it failed, or what it found
    std::string accept;  // a command that takes the frame as the new reference; may be empty
    std::optional<Pictures> pictures;
};

struct Page {
    std::string title;
    std::vector<Check> checks;
    bool failedFirst = false; // else in the order of the run
};

// The folder the pictures go in, below the report's.
inline constexpr const char* picturesFolder = "pictures";

// Removes the pictures an earlier report left in dir (only regular .png
// files in its pictures folder; nothing else is touched).
void clearPictures(const std::string& dir);

// Writes the pictures of one compare into dir's pictures folder as
// STEM-reference.png, STEM-frame.png and STEM-difference.png, at the frame's own
// size (the page enlarges them), and fills pictures. reference is null when
// it could not be read: then only the actual frame is written. STEM must be
// a plain file name. Returns an empty string, or why a picture could not be
// written.
std::string writePictures(const std::string& dir, const std::string& stem,
                          const framecompare::Reference* reference, const ColourIndex* frame,
                          Pictures& pictures);

// The page as HTML text.
std::string pageHtml(const Page& page);

// Makes dir when it is missing and writes dir/index.html whole (a temporary
// file, then a rename). Returns an empty string, or why it could not.
std::string writePage(const std::string& dir, const Page& page);

// The path of the page in dir.
std::string pagePath(const std::string& dir);

// A file name made of the text's letters, digits, '-', '_' and '.', others
// replaced by '_', for picture stems built from test ids and the like.
std::string plainName(const std::string& text);

} // namespace checkreport
