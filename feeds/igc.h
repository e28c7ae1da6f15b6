// Flight logs in the IGC format, the flight-recorder files of gliding and free
// flight, read into the altitude profile a replay needs.
//
// A log is text, one record a line, the first character naming the record.
// Only two kinds matter here:
//   I  extensions appended to every following B record:
//        I NN (SS FF CCC) x NN     NN fields, each from byte SS to byte FF
//                                  (1-based, inclusive) with a three-letter code
//   B  one fix; bytes (1-based)
//        1      'B'
//        2-7    time HHMMSS, UTC
//        8-15   latitude  DDMMmmm + N|S
//        16-24  longitude DDDMMmmm + E|W
//        25     validity  A (3-D fix) | V (no GNSS fix; pressure still good)
//        26-30  pressure altitude, metres: 5 digits, or '-' and 4 digits
//        31-35  GNSS altitude, same form
//        36-    the extension fields the I record declared
// Every other record (headers, events, comments, the security record) is
// ignored. Lines may end in CR LF, LF or CR.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace feeds {

// One kept fix. Eight bytes, so a ten-hour log at one fix a second (36,000
// fixes) holds under 300 kB.
struct Fix {
    uint32_t seconds; // since the first kept fix; strictly increasing
    int32_t metres;   // the altitude the log is replayed with
};
static_assert(sizeof(Fix) <= 16, "a fix must stay compact");

enum class AltitudeSource : uint8_t {
    pressure, // some kept fix had a non-zero pressure altitude
    gnss,     // every pressure altitude was 0: the recorder has no sensor
};

struct FlightLog {
    std::vector<Fix> fixes;        // at least one in a log that parsed
    uint32_t startTimeOfDay = 0;   // UTC seconds after midnight of the first kept fix
    AltitudeSource source = AltitudeSource::gnss;
    size_t malformedFixes = 0;     // B records that did not parse, skipped
    size_t repeatedFixes = 0;      // fixes not later than the fix kept before, skipped
};

enum class IgcError : uint8_t {
    none,
    unreadable,  // the file could not be opened or read
    tooLarge,    // larger than maxIgcFileBytes
    noUsableFix, // not one B record gave a fix
};

// Far more than any recorder writes (a 1 Hz log of two weeks is 50 MB) and a
// bound on what a mistaken path such as a device or a disk image can cost.
inline constexpr size_t maxIgcFileBytes = size_t(64) << 20;

struct IgcResult {
    FlightLog log;
    IgcError error = IgcError::none;
    std::string message; // for the user when error is not none; ends without a newline

    bool ok() const { return error == IgcError::none; }
};

// Parses a whole log held in memory.
IgcResult parseIgc(std::string_view text);

// Reads and parses a file; the message names the path.
IgcResult loadIgcFile(const std::string& path);

// Fills up to size bytes: how many it read, 0 at the end, or -1 with errno set.
using IgcReader = std::function<long(char* into, size_t size)>;
// Reads a log through read (from a FIFO, say) and parses it as loadIgcFile
// does, with the same limit and messages; sizeHint is the size to expect
// when known, else 0.
IgcResult loadIgc(const std::string& path, const IgcReader& read, size_t sizeHint = 0);

} // namespace feeds
