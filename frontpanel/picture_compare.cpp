/*
 * Compares a frame of palette indices with a reference picture and words the result. fromRgba
 * turns an RGBA picture, possibly enlarged by a whole factor, into a Reference with one colour for
 * each frame pixel. judge then runs compareFrame and, on a mismatch, describes the first differing
 * pixel. Failures are reported as text, with an empty string meaning success.
 */
#include "frontpanel/picture_compare.h"

#include <cstdio>

namespace framecompare {
namespace {

constexpr unsigned opaque = 0xFF;

std::string hexColour(uint32_t rgb)
{
    // The mask limits the text to seven characters, so it fits the buffer.
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%06X", unsigned(rgb & 0xFFFFFF));
    return buf;
}

} // namespace

// Both sides must be enlarged by the same factor. 320 x 256 gives 2 for a 160 x 128 frame, 320 x
// 128 gives 0, which means no match.
int frameScale(long width, long height)
{
    for (int k = 1; k <= maxScale; ++k)
        if (width == long(lcdWidth) * k && height == long(lcdHeight) * k) return k;
    return 0;
}

std::string notTheFrame(long width, long height)
{
    // The size and scale range are spelled out here and must be kept in step with lcdWidth,
    // lcdHeight and maxScale.
    return "a " + std::to_string(width) + " x " + std::to_string(height) +
           " picture is not the 160 x 128 frame at a scale of 1 to 8";
}

// The reference is written only once every check has passed, so a failure leaves it as it was.
std::string fromRgba(int width, int height, const uint8_t* rgba, Reference& reference)
{
    const int scale = frameScale(width, height);
    if (scale == 0) return notTheFrame(width, height);
    const auto at = [rgba, width](int px, int py) {
        const uint8_t* p = rgba + (size_t(py) * size_t(width) + size_t(px)) * 4;
        // Alpha travels in the top byte for the opacity test below, which then masks it off to
        // leave 0xRRGGBB as the palette has it.
        return (uint32_t(p[3]) << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    };
    std::vector<uint32_t> colours;
    if (std::string failure = collapseBlocks(scale, at, colours); !failure.empty()) return failure;
    for (uint32_t& c : colours) {
        if ((c >> 24) != opaque) return "it has transparent pixels: not a picture of a frame";
        c &= 0xFFFFFF;
    }
    reference.kind = Reference::Kind::colourPng;
    reference.scale = scale;
    // Drops indices left from an earlier use of the same object.
    reference.indices.clear();
    reference.colours = std::move(colours);
    return {};
}

bool differsAt(const Reference& reference, const ColourIndex* frame, size_t i)
{
    // Colours are compared, not indices, so two palette entries of the same colour count as equal.
    if (reference.kind == Reference::Kind::colourPng) return palette[frame[i]] != reference.colours[i];
    return frame[i] != reference.indices[i];
}

Difference compareFrame(const Reference& reference, const ColourIndex* frame)
{
    Difference d;
    for (size_t i = 0; i < size_t(frameBytes); ++i) {
        if (!differsAt(reference, frame, i)) continue;
        // Keeps the first difference in row order; later ones only raise the count.
        if (d.count == 0) {
            d.x = int(i % lcdWidth);
            d.y = int(i / lcdWidth);
        }
        ++d.count;
    }
    return d;
}

std::string describeIndex(ColourIndex index)
{
    return std::to_string(unsigned(index)) + " " + hexColour(palette[index]);
}

std::string describeExpected(const Reference& reference, int x, int y)
{
    const size_t i = size_t(y) * lcdWidth + size_t(x);
    if (reference.kind != Reference::Kind::colourPng) return describeIndex(reference.indices[i]);
    const uint32_t colour = reference.colours[i];
    // If several entries share the colour, the lowest index is named, which need not be the one
    // the picture was drawn with.
    for (size_t index = 0; index < palette.size(); ++index)
        if (palette[index] == colour) return describeIndex(ColourIndex(index));
    return hexColour(colour) + " (no palette colour)";
}

Verdict judge(const std::string& path, const Reference& reference, const ColourIndex* frame, Wording wording)
{
    Verdict v;
    v.difference = compareFrame(reference, frame);
    const Difference& d = v.difference;
    // A match leaves the message empty.
    if (d.count == 0) return v;
    v.message = "frame differs from " + path + ": pixel (" + std::to_string(d.x) + ", " + std::to_string(d.y) +
                ") is " + describeIndex(frame[d.y * lcdWidth + d.x]) + ", expected " +
                describeExpected(reference, d.x, d.y);
    if (wording == Wording::full)
        v.message += " (" + std::to_string(d.count) + (d.count == 1 ? " pixel differs)" : " pixels differ)");
    return v;
}

std::string cannotRead(const std::string& path, const std::string& why)
{
    return "cannot read " + path + ": " + why;
}

} // namespace framecompare
