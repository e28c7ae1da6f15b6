// Writing and reading frame images. Every writer goes through a temporary
// file beside the target and renames it into place, so a target is either
// complete or untouched.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lcd/lcd.h"

namespace imageio {

// Frame as an RGB PNG in palette colours, each pixel repeated scale x scale.
// Returns an empty string on success, else the reason for the failure.
std::string writeRgbPng(const std::string& path, const ColourIndex* frame, int scale);

// The 20,480 colour indices unchanged.
std::string writeRaw(const std::string& path, const ColourIndex* frame);

// Frame as an 8-bit palette PNG: viewable, and the indices survive exactly.
std::string writeIndexedPng(const std::string& path, const ColourIndex* frame,
                            int width = lcdWidth, int height = lcdHeight);

// Reads an 8-bit palette PNG written by writeIndexedPng.
std::string readIndexedPng(const std::string& path, std::vector<ColourIndex>& pixels,
                           int& width, int& height);

// Writes bytes atomically (temporary file, then rename).
std::string writeFileAtomically(const std::string& path, const void* data, size_t size);

} // namespace imageio
