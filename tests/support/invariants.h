// The instrument's invariants, checked after every pass by the soak test and
// the frame-pass fuzzer: every setting within its range, the key slot empty,
// the current screen one of the graph, the serial line well-formed.
#pragma once

#include <cstdint>
#include <string>

// What a pass may legitimately have copied into the bug: the largest altitude
// fed so far (the bug's F1 copies it, even above the rotary limit of 35000).
struct InvariantContext {
    int32_t highestAltitudeFed = 0;
};

// Empty when every invariant holds, else a description of the first broken one.
std::string checkInvariants(const InvariantContext& context);

// Empty when line is one of the six sentence formats with a correct checksum.
std::string checkSentence(const char* line);
