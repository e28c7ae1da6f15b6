// What leaves the instrument on its serial link, after the frame pass built
// the sentence: the framing a port is set to, the faults a user switches on
// to see how a receiver copes with a real link, and the schedule on which a
// paced sender starts its sentences. Every front end (the window's port and
// log, tq20-run's outputs, the Python module) sends through this, so the same
// run with the same seed gives the same bytes everywhere; the endpoints only
// carry them. The sentence the instrument built (serialLine, `state`,
// `expect-serial`) is never the faulted one.
//
// Faults are written KIND:RATE. A sentence fault's rate is every:N (the Nth
// sentence, the 2Nth, ...) or p:P (each sentence with probability P, drawn
// from the seed); a time fault takes S/M (S seconds in every M, the last S
// of each M, on the instrument's 100 ms timer) and delay takes MS. Rates
// count the sentences as each output sends them, from the moment the fault
// was set; times count the panel's ticks from then.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace linkout {

// ---- Framing ----

struct Framing {
    int dataBits = 8;   // 7 or 8
    char parity = 'N';  // 'N', 'E' or 'O'
    int stopBits = 1;   // 1 or 2
    bool operator==(const Framing&) const = default;
};
inline constexpr Framing defaultFraming{};

// "8N1", "7E1", "8E1", "7O2" ... (the parity letter in either case). On a bad
// text: nothing, and why holds the reason.
std::optional<Framing> parseFraming(std::string_view text, std::string& why);
std::string framingText(Framing framing);

// ---- Faults ----

enum class FaultKind : uint8_t {
    // Sentence faults, taking every:N or p:P.
    checksum,   // the last hex digit of the checksum changed; a digit of the altitude where there is none
    drop,       // the sentence not sent
    truncate,   // cut after a random byte
    noise,      // a random byte before the sentence
    terminator, // the closing CR or ETX left out
    crlf,       // CR LF where the sentence ends in CR
    // Time faults.
    freeze, // S/M: the sentence, and so the altitude, stops changing
    outage, // S/M: nothing sent
    delay,  // MS: each sentence up to MS milliseconds late, on a port only
};
inline constexpr size_t faultKindCount = 9;
inline constexpr long maxEvery = 1'000'000;
inline constexpr long maxSeconds = 86'400;      // of a time fault's period
inline constexpr long maxDelayMs = 60'000;
inline constexpr int ticksPerSecond = 10;       // the instrument's 100 ms timer

const char* faultKindName(FaultKind kind);
std::optional<FaultKind> faultKindNamed(std::string_view name);
// The kinds as --help lists them: "checksum, drop, ...".
std::string faultKindList();
bool isSentenceFault(FaultKind kind);

struct Fault {
    FaultKind kind = FaultKind::checksum;
    long every = 0;           // sentence faults: every Nth; 0 when drawn by probability
    double probability = 0;   // sentence faults with p:P, 0 < P <= 1
    long activeTicks = 0;     // freeze, outage: S in ticks
    long periodTicks = 0;     // freeze, outage: M in ticks
    long delayMs = 0;         // delay
    bool operator==(const Fault&) const = default;
};

// "checksum:every:5", "drop:p:0.1", "outage:3/20", "delay:200".
std::optional<Fault> parseFault(std::string_view text, std::string& why);
// The kind and the rate apart, as the script's `fault KIND RATE` has them.
std::optional<Fault> parseFault(std::string_view kind, std::string_view rate, std::string& why);
// As parseFault reads it: KIND:RATE; the rate alone with rateText.
std::string faultText(const Fault& fault);
std::string rateText(const Fault& fault);

// Faults separated by blanks, as FaultSet::text writes them ("none" or
// nothing for none); a kind given twice keeps the last.
std::optional<std::vector<Fault>> parseFaultList(std::string_view text, std::string& why);

// A seed as --fault-seed and the dialog take it: a whole number 0..2^64-1.
std::optional<uint64_t> parseSeed(std::string_view text, std::string& why);

// The faults of one panel, at most one of each kind, with the seed they are
// drawn from. Each kind remembers when it was set (a tick count) and a
// generation that changes whenever it is set again, so an output restarts
// its count and its draws for that kind from the same place everywhere.
class FaultSet {
public:
    void set(const Fault& fault, uint64_t tick);
    void clear(FaultKind kind);
    void clearAll();
    // Everything restarts: a panel reset starts its clock from 0 again.
    void restart();
    void setSeed(uint64_t seed);

    bool empty() const;
    uint64_t seed() const { return seed_; }
    const std::optional<Fault>& get(FaultKind kind) const { return entries_[size_t(kind)].fault; }
    uint64_t setAt(FaultKind kind) const { return entries_[size_t(kind)].setAt; }
    uint64_t generation(FaultKind kind) const { return entries_[size_t(kind)].generation; }
    // The faults in kind order.
    std::vector<Fault> faults() const;
    // "checksum:every:5 outage:3/20", or "none".
    std::string text() const;

private:
    struct Entry {
        std::optional<Fault> fault;
        uint64_t setAt = 0;
        uint64_t generation = 0;
    };
    std::array<Entry, faultKindCount> entries_{};
    uint64_t seed_ = 1;
    uint64_t nextGeneration_ = 1;
};

// The reproducible random numbers of the faults: SplitMix64, written out so
// that every compiler and library (the page's too) draws the same values.
class Random {
public:
    Random() = default;
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t next();
    double unit();                      // [0, 1)
    uint64_t below(uint64_t bound);     // [0, bound), bound > 0

private:
    uint64_t state_ = 0;
};

// One sentence as an output sends it.
struct Sent {
    std::string bytes;       // what leaves; empty when nothing does
    bool sent = true;        // false: dropped, or in an outage
    std::string faults;      // what was done to it, "checksum, noise"; empty when nothing
    uint16_t kinds = 0;      // the same as bits, 1 << FaultKind
    long delayMs = 0;        // a port waits this long after the sentence's start
};

// One output of the link (a port, a log, a file): it counts its own
// sentences and draws its own numbers, so two outputs at different paces
// each fault at their own rate from the same seed.
class Output {
public:
    // onPort: the output has a pace of its own, where a delay means something.
    explicit Output(bool onPort = false) : onPort_(onPort) {}

    Sent send(std::string_view sentence, const FaultSet& faults, uint64_t tick);

private:
    struct KindState {
        uint64_t generation = 0;
        uint64_t count = 0;
        Random random;
    };
    KindState& state(const FaultSet& faults, FaultKind kind);

    bool onPort_;
    std::array<KindState, faultKindCount> kinds_{};
    std::string previous_;   // the sentence offered last, unfaulted
    std::string frozen_;     // what a freeze keeps sending
    bool freezing_ = false;
};

// The names of the bits of Sent::kinds, "checksum, noise", in kind order.
std::string faultNames(uint16_t kinds);

// Whether a time fault set at setAt is in its S seconds at tick.
bool timeFaultActive(const Fault& fault, uint64_t setAt, uint64_t tick);

// The random byte noise puts before a sentence: 7 bits, so every framing
// carries it whole, and never a character that starts or ends a sentence, so
// a receiver sees one byte of garbage and the sentence after it intact.
uint8_t noiseByte(Random& random);

// ---- Pacing ----

// Sentence starts on an absolute clock: the kth start (k from 0) is at origin
// + k periods, computed from k, so no error piles up. A sender that wakes late
// takes the next start still ahead and counts the ones it missed.
class PacingSchedule {
public:
    PacingSchedule(int64_t originNs, double perSecond);
    int64_t periodNs() const { return periodNs_; }
    // The start now due or next: a time at or after now.
    int64_t next() const { return originNs_ + int64_t(index_) * periodNs_; }
    // Moves past the start at next(); returns the starts skipped on the way
    // when now is already past later ones.
    uint64_t advance(int64_t nowNs);

private:
    int64_t originNs_;
    int64_t periodNs_;
    uint64_t index_ = 0;
};

} // namespace linkout
