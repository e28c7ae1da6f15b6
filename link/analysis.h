// What the records of a link add up to: counts, rate, intervals and gaps,
// the altitude's course, and the checks a receiver test asks for. Memory
// stays bounded over a stream of any length.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "link/decoder.h"

namespace receiver {

struct Expectations {
    std::optional<int32_t> altitude; // every valid sentence, once one reads it, reads it +- tolerance
    int32_t tolerance = 0;
    std::optional<Protocol> protocol; // every valid sentence, once one is of it, is of it
    std::optional<double> rateHz;     // the rate within 10%
    uint64_t maxErrors = 0;
};

struct Check {
    std::string check;   // "protocol", "altitude", "rate", "errors"
    bool held = false;
    std::string message;
};

struct Summary {
    uint64_t sentences = 0;
    std::array<uint64_t, errorKindCount> errors{}; // by ErrorKind; [none] unused
    uint64_t errorTotal = 0;
    uint64_t garbageBytes = 0;
    uint64_t bytes = 0;
    std::vector<Protocol> protocols; // of valid sentences, in the order first seen
    uint64_t protocolChanges = 0;    // between consecutive valid sentences
    std::optional<double> rateHz;    // sentences a second between the first and the last
    std::optional<double> intervalMinMs, intervalMedianMs, intervalMaxMs;
    uint64_t gaps = 0;               // intervals over twice the median
    std::optional<int32_t> altitudeMin, altitudeMax, altitudeLast;
    uint64_t altitudeChanges = 0;
};

// The rate check's margin, as a fraction of the expected rate.
inline constexpr double rateTolerance = 0.10;

class Analysis {
public:
    explicit Analysis(Expectations expect = {});

    void add(const Record& record);
    Summary summary() const;
    std::vector<Check> checks() const;
    bool held() const;
    const Expectations& expectations() const { return expect_; }

private:
    // A settling check: once a sentence meets it, every later one must; the
    // first that does not (or, never met, the first sentence) is kept.
    struct Settling {
        bool met = false;
        uint64_t metAt = 0; // number of the sentence that first met it
        std::optional<std::string> failure;
        std::optional<std::string> firstSentence;
    };
    void addInterval(double ms);
    std::optional<double> intervalAt(uint64_t index) const;

    Expectations expect_;
    Summary s_;
    std::optional<double> firstTime_, lastTime_;
    uint64_t timedSentences_ = 0;
    std::optional<Protocol> lastProtocol_;

    // Intervals in microseconds, counted in buckets of 2^shift_ us; the
    // buckets widen when there are too many distinct ones.
    std::map<uint64_t, uint64_t> intervals_;
    unsigned shift_ = 0;
    uint64_t intervalCount_ = 0;

    Settling altitudeCheck_, protocolCheck_;
    std::optional<std::string> firstError_;
};

// A sentence as a message names it: its number among the valid sentences,
// its offset and its bytes escaped.
std::string describe(const Record& record, uint64_t sentenceNumber);

} // namespace receiver
