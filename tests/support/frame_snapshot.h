// Whole-frame snapshots for tests that compare what a drawing routine puts
// into an empty frame with what a screen shows.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

#include "lcd/lcd.h"

using Frame = std::array<ColourIndex, frameBytes>;

inline Frame snapshot()
{
    Frame f;
    std::copy(frameBuffer, frameBuffer + frameBytes, f.begin());
    return f;
}

// What draw() puts into an empty frame; the frame buffer is left as it was.
template <typename Draw>
Frame drawnAlone(Draw draw)
{
    const Frame saved = snapshot();
    clearFrame();
    draw();
    const Frame out = snapshot();
    std::copy(saved.begin(), saved.end(), frameBuffer);
    return out;
}

inline ColourIndex at(const Frame& f, int x, int y) { return f[size_t(y * lcdWidth + x)]; }
