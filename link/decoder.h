// What a receiver gets on a serial link from an altitude encoder: the bytes,
// as they arrive in chunks of any size, decoded into records (a sentence, an
// error, or a run of bytes outside any sentence). The inverse of the sentence
// builder of the instrument, and held against it in the tests; toolkit-free so
// that the window, tq20-link, the Python module and the page share it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace receiver {

// The formats a receiver tells apart. NORTHSTAR and TRIMBLE send the same
// sentence: only the baud rate of the port names one of them.
enum class Protocol : uint8_t { none, garminAt, magellan, northstarTrimble, northstar, trimble, zek, microair };

// "GARMIN AT", "MAGELLAN", "NORTHSTAR/TRIMBLE", "NORTHSTAR", "TRIMBLE", "ZEK",
// "MICROAIR"; "" for none.
const char* protocolName(Protocol protocol);
// A name as protocolName gives it, upper or lower case, '_' or '-' for the
// blank ("garmin-at"); nullopt for any other text.
std::optional<Protocol> protocolFromName(std::string_view name);
// The baud rate the protocol's receivers expect; 0 for none and for
// NORTHSTAR/TRIMBLE, which differ in it.
int32_t protocolBaud(Protocol protocol);
// Whether a sentence decoded as found is one of expected: NORTHSTAR/TRIMBLE
// is both NORTHSTAR and TRIMBLE when the baud rate did not tell them apart.
bool protocolMatches(Protocol found, Protocol expected);

enum class Kind : uint8_t { sentence, error, garbage };
enum class ErrorKind : uint8_t { none, checksum, format, truncated, tooLong, framing, parity };
inline constexpr size_t errorKindCount = 7;

const char* kindName(Kind kind);          // "sentence", "error", "garbage"
const char* errorName(ErrorKind error);   // "checksum", "format", "truncated", "too-long", "framing", "parity"; "" for none

// A sentence is at most this long, its terminator included: the longest the
// builder makes (ZEK with two ten-digit altitudes) is 41 bytes.
inline constexpr size_t maxSentenceBytes = 64;
// A run of garbage keeps its first bytes only; bytes counts all of them.
inline constexpr size_t maxGarbageRawBytes = 64;

struct Record {
    Kind kind = Kind::sentence;
    ErrorKind error = ErrorKind::none;
    Protocol protocol = Protocol::none; // as far as the start and body named one
    std::optional<int32_t> altitude;
    std::optional<int32_t> secondAltitude; // ZEK's C field
    std::optional<uint8_t> checksum;         // as received (formats that carry one)
    std::optional<uint8_t> checksumComputed; // the byte sum of the body
    std::string raw;                         // the bytes (a garbage run: its first maxGarbageRawBytes)
    uint64_t offset = 0;                     // of the first byte, in the stream
    uint64_t bytes = 0;                      // how many bytes the record covers
    std::optional<double> timeMs;            // arrival of the chunk that held the first byte
};

// Decodes a byte stream. feed() may be called with chunks cut anywhere: the
// records are the same, whatever the cuts. Memory stays bounded whatever the
// stream: a sentence in progress is at most maxSentenceBytes.
class Decoder {
public:
    using Sink = std::function<void(const Record&)>;

    // sink receives every record as it completes; the reference is valid
    // only during the call.
    explicit Decoder(Sink sink);

    // Only sentences of this protocol are valid; every other format is an
    // error of kind format. none (the default) takes every format.
    void setProtocol(Protocol fixed) { fixed_ = fixed; }
    Protocol protocol() const { return fixed_; }
    // The port's baud rate, 0 when unknown: 2400 names the shared sentence
    // NORTHSTAR, 9600 TRIMBLE.
    void setBaud(int32_t baud) { baud_ = baud; }

    void feed(std::string_view bytes, std::optional<double> timeMs = std::nullopt);
    // The port reported a framing or parity error at this point of the
    // stream: the sentence in progress ends as that error.
    void portError(ErrorKind error, std::optional<double> timeMs = std::nullopt);
    // The end of the input: a sentence in progress is truncated, and pending
    // bytes are given as garbage.
    void finish();
    // Listening ends before the input does (a duration, a count, Ctrl+C, a
    // hang-up): the garbage read so far is given, and a sentence in progress
    // is dropped, for the input did not cut it off.
    void stop();

    uint64_t offset() const { return offset_; }
    // Bytes read that no record holds yet (a garbage run that may go on, a
    // sentence in progress).
    uint64_t pendingBytes() const { return garbageBytes_ + prefixLength_ + length_; }

private:
    void byte(unsigned char b, double time, bool timed);
    void hunt();
    void prefixByteToGarbage();
    void startSentence();
    void emitBuffer(ErrorKind error, size_t length);
    void addGarbage(unsigned char b, uint64_t at, double time, bool timed);
    void flushGarbage();
    void decodeBody(Record& r, std::string_view s) const;

    Sink sink_;
    Protocol fixed_ = Protocol::none;
    int32_t baud_ = 0;
    uint64_t offset_ = 0;

    // A start being matched ("#AL", "$ZEK", "ALT", STX), byte by byte with
    // the arrival of each.
    std::array<unsigned char, 4> prefix_{};
    std::array<double, 4> prefixTime_{};
    std::array<bool, 4> prefixTimed_{};
    size_t prefixLength_ = 0;
    uint64_t prefixOffset_ = 0;

    // The sentence in progress, from its start.
    std::array<char, maxSentenceBytes> buffer_{};
    size_t length_ = 0;
    size_t startLength_ = 0; // of its start pattern
    // Arrival of its last four bytes, by index modulo 4: a start found
    // inside it (at most four bytes) takes the time of its own first byte.
    std::array<double, 4> byteTime_{};
    std::array<bool, 4> byteTimed_{};
    uint64_t sentenceOffset_ = 0;
    double sentenceTime_ = 0;
    bool sentenceTimed_ = false;

    // The garbage run in progress.
    uint64_t garbageBytes_ = 0;
    uint64_t garbageOffset_ = 0;
    double garbageTime_ = 0;
    bool garbageTimed_ = false;
    std::string garbageRaw_;

    Record record_; // reused, so a steady stream allocates nothing
};

// Every record of a whole input, for tests and scripts.
std::vector<Record> decode(std::string_view bytes, Protocol fixed = Protocol::none, int32_t baud = 0);

} // namespace receiver
