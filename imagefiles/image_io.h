// Writing and reading frame images. Every writer goes through
// filewriter::FileWriter: a regular file is either complete or untouched; a
// FIFO, terminal or device is written in place; a symlink keeps pointing
// where it did.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lcd/lcd.h"
#include "imagefiles/file_writer.h"

namespace imageio {

// Frame as an RGB PNG in palette colours, each pixel repeated scale x scale.
// Returns an empty string on success, else the reason for the failure.
std::string writeRgbPng(const std::string& path, const ColourIndex* frame, int scale,
                        const filewriter::WaitNotice& waiting = {});

// The 20,480 colour indices unchanged.
std::string writeRaw(const std::string& path, const ColourIndex* frame,
                     const filewriter::WaitNotice& waiting = {});

// Frame as an 8-bit palette PNG: viewable, and the indices survive exactly;
// each pixel a block of scale x scale. The PLTE holds all 256 entries, the
// rows are unfiltered and the IDATs are libpng's 8 KiB: the page's Save LCD
// Image (web/page/png.js) writes the same bytes.
std::string writeIndexedPng(const std::string& path, const ColourIndex* frame,
                            int width = lcdWidth, int height = lcdHeight, int scale = 1,
                            const filewriter::WaitNotice& waiting = {});

// Reads an 8-bit palette PNG written by writeIndexedPng.
std::string readIndexedPng(const std::string& path, std::vector<ColourIndex>& pixels,
                           int& width, int& height);

// Writes bytes: a regular file atomically (temporary file, then rename),
// anything else in place.
std::string writeFileAtomically(const std::string& path, const void* data, size_t size,
                                const filewriter::WaitNotice& waiting = {});

} // namespace imageio
