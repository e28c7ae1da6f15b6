// Coordinate arithmetic of the instrument. Coordinates are signed 16-bit and
// every sum wraps as the instrument's 16-bit registers do; the clip rule reads
// a coordinate as unsigned, so negative ones fall off-screen. Sums are formed
// in int and then wrapped, which keeps them defined behaviour.
#pragma once

#include <cstdint>

// An int sum or product wrapped to a 16-bit coordinate.
constexpr int16_t wrap16(int v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

// A coordinate read as unsigned, as the clip rule and span loops compare it.
constexpr uint16_t u16(int16_t v) { return static_cast<uint16_t>(v); }

// base + offset as a coordinate: the layouts give positions relative to a
// face's origin.
constexpr int16_t at(int16_t base, int offset) { return wrap16(base + offset); }
