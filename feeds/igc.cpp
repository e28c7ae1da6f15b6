#include "feeds/igc.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

namespace feeds {
namespace {

// Byte offsets (0-based) of the B record's fields; see the table in igc.h.
constexpr size_t timeAt = 1;
constexpr size_t latitudeAt = 7;
constexpr size_t longitudeAt = 15;
constexpr size_t validityAt = 24;
constexpr size_t pressureAt = 25;
constexpr size_t gnssAt = 30;
constexpr size_t fixedFixLength = 35;
constexpr size_t altitudeWidth = 5;
constexpr size_t twoDigits = 2; // each of HH, MM and SS

constexpr size_t latitudeDegreeDigits = 2;
constexpr int maxLatitude = 90;
constexpr size_t longitudeDegreeDigits = 3;
constexpr int maxLongitude = 180;

// The I record: "I", a two-digit count, then seven bytes a field.
constexpr size_t extensionCountAt = 1;
constexpr size_t firstExtensionAt = 3;
constexpr size_t extensionEntryLength = 7;
constexpr int firstExtensionByte = int(fixedFixLength) + 1; // 1-based

constexpr int64_t secondsPerDay = 86'400;
// A fix this much earlier than the one before belongs to the next UTC day.
constexpr int64_t rolloverGap = secondsPerDay / 2;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The value of n decimal digits at p, or -1 when one of them is not a digit.
int digitsAt(const char* p, size_t n)
{
    int value = 0;
    for (size_t i = 0; i < n; ++i) {
        if (!isDigit(p[i])) return -1;
        value = value * 10 + (p[i] - '0');
    }
    return value;
}

bool parseAltitude(const char* p, int32_t& metres)
{
    if (p[0] == '-') {
        const int v = digitsAt(p + 1, altitudeWidth - 1);
        metres = -v;
        return v >= 0;
    }
    const int v = digitsAt(p, altitudeWidth);
    metres = v;
    return v >= 0;
}

// DDMMmmm or DDDMMmmm, then the hemisphere letter.
bool validCoordinate(const char* p, size_t degreeDigits, int maxDegrees, char positive, char negative)
{
    constexpr size_t minuteDigits = 2;
    constexpr size_t thousandthDigits = 3;
    constexpr int minutesPerDegree = 60;
    const int degrees = digitsAt(p, degreeDigits);
    const int minutes = digitsAt(p + degreeDigits, minuteDigits);
    const int thousandths = digitsAt(p + degreeDigits + minuteDigits, thousandthDigits);
    const char hemisphere = p[degreeDigits + minuteDigits + thousandthDigits];
    if (degrees < 0 || minutes < 0 || thousandths < 0) return false;
    if (hemisphere != positive && hemisphere != negative) return false;
    if (minutes >= minutesPerDegree) return false;
    return degrees < maxDegrees || (degrees == maxDegrees && minutes == 0 && thousandths == 0);
}

struct RawFix {
    int32_t timeOfDay; // seconds after midnight
    int32_t pressure;
    int32_t gnss;
};

bool parseFix(std::string_view line, size_t requiredLength, RawFix& fix)
{
    constexpr int hoursPerDay = 24, minutesPerHour = 60, secondsPerMinute = 60;
    if (line.size() < requiredLength) return false;
    const char* p = line.data();
    const int hh = digitsAt(p + timeAt, twoDigits);
    const int mm = digitsAt(p + timeAt + twoDigits, twoDigits);
    const int ss = digitsAt(p + timeAt + 2 * twoDigits, twoDigits);
    if (hh < 0 || mm < 0 || ss < 0) return false;
    if (hh >= hoursPerDay || mm >= minutesPerHour || ss >= secondsPerMinute) return false;
    if (!validCoordinate(p + latitudeAt, latitudeDegreeDigits, maxLatitude, 'N', 'S')) return false;
    if (!validCoordinate(p + longitudeAt, longitudeDegreeDigits, maxLongitude, 'E', 'W'))
        return false;
    if (p[validityAt] != 'A' && p[validityAt] != 'V') return false;
    if (!parseAltitude(p + pressureAt, fix.pressure) || !parseAltitude(p + gnssAt, fix.gnss))
        return false;
    fix.timeOfDay = (hh * minutesPerHour + mm) * secondsPerMinute + ss;
    return true;
}

// The length a B record must reach to hold the declared extensions; a
// declaration that does not parse is ignored, since the fixed fields are
// found without it.
size_t requiredFixLength(std::string_view line)
{
    constexpr size_t countDigits = 2;
    constexpr size_t byteNumberDigits = 2; // SS and FF
    if (line.size() < firstExtensionAt) return fixedFixLength;
    const int count = digitsAt(line.data() + extensionCountAt, countDigits);
    if (count < 0 || line.size() != firstExtensionAt + size_t(count) * extensionEntryLength)
        return fixedFixLength;
    int end = firstExtensionByte - 1;
    for (int i = 0; i < count; ++i) {
        const char* entry = line.data() + firstExtensionAt + size_t(i) * extensionEntryLength;
        const int first = digitsAt(entry, byteNumberDigits);
        const int last = digitsAt(entry + byteNumberDigits, byteNumberDigits);
        if (first < firstExtensionByte || last < first) return fixedFixLength;
        if (last > end) end = last;
    }
    return size_t(end);
}

// Kept fixes and the rules that decide which fixes are kept, in file order.
class FixCollector {
public:
    explicit FixCollector(FlightLog& log) : log_(log) {}

    void add(const RawFix& raw)
    {
        int64_t time = raw.timeOfDay + dayOffset_;
        // Compared with the fix read just before, kept or not: it is the
        // recorder's clock that crosses midnight, whichever fixes are dropped.
        if (haveFix_ && time < previousTime_ - rolloverGap) {
            dayOffset_ += secondsPerDay;
            time += secondsPerDay;
        }
        haveFix_ = true;
        previousTime_ = time;

        if (log_.fixes.empty()) {
            firstTime_ = time;
            log_.startTimeOfDay = uint32_t(raw.timeOfDay);
        } else if (time <= lastKeptTime_) {
            ++log_.repeatedFixes;
            return;
        }
        const int64_t since = time - firstTime_;
        if (since > int64_t(UINT32_MAX)) {
            // Only a log that crosses midnight a hundred thousand times ends
            // here; its later fixes cannot be timed.
            ++log_.malformedFixes;
            return;
        }
        lastKeptTime_ = time;
        if (!usePressure_ && raw.pressure != 0) {
            // Until now every kept pressure altitude was 0, so the fixes kept
            // so far take 0 rather than their GNSS altitude.
            usePressure_ = true;
            for (Fix& f : log_.fixes) f.metres = 0;
        }
        log_.fixes.push_back(Fix{uint32_t(since), usePressure_ ? raw.pressure : raw.gnss});
    }

    void finish() { log_.source = usePressure_ ? AltitudeSource::pressure : AltitudeSource::gnss; }

private:
    FlightLog& log_;
    int64_t dayOffset_ = 0;
    int64_t previousTime_ = 0;
    int64_t firstTime_ = 0;
    int64_t lastKeptTime_ = 0;
    bool haveFix_ = false;
    bool usePressure_ = false;
};

// Calls visit(line) for every line, without its line ending.
template <typename Visit>
void forEachLine(std::string_view text, Visit visit)
{
    size_t start = 0;
    while (start < text.size()) {
        size_t end = start;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
        if (end > start) visit(text.substr(start, end - start));
        start = end + 1;
    }
}

size_t countFixRecords(std::string_view text)
{
    size_t count = 0;
    forEachLine(text, [&count](std::string_view line) { count += line[0] == 'B'; });
    return count;
}

std::string plural(size_t n, const char* one, const char* many)
{
    return std::to_string(n) + ' ' + (n == 1 ? one : many);
}

} // namespace

IgcResult parseIgc(std::string_view text)
{
    IgcResult result;
    FlightLog& log = result.log;
    // Every kept fix comes from one B record: reserving for all of them keeps
    // the vector at its final size without a copy.
    log.fixes.reserve(countFixRecords(text));

    FixCollector collector(log);
    size_t requiredLength = fixedFixLength;
    forEachLine(text, [&](std::string_view line) {
        if (line[0] == 'I') {
            requiredLength = requiredFixLength(line);
        } else if (line[0] == 'B') {
            RawFix raw;
            if (parseFix(line, requiredLength, raw))
                collector.add(raw);
            else
                ++log.malformedFixes;
        }
    });
    collector.finish();

    if (log.fixes.empty()) {
        result.error = IgcError::noUsableFix;
        result.message = log.malformedFixes == 0
                             ? "no usable fix: the log holds no B record"
                             : "no usable fix: " +
                                   plural(log.malformedFixes, "B record does", "B records do") +
                                   " not parse";
    }
    return result;
}

IgcResult loadIgc(const std::string& path, const IgcReader& read, size_t sizeHint)
{
    auto failure = [](IgcError error, std::string message) {
        IgcResult r;
        r.error = error;
        r.message = std::move(message);
        return r;
    };
    // Read in blocks until the end rather than by the size the file claims:
    // devices, pipes and files that grow report no useful size. A regular
    // file's size only saves the copies of a growing buffer.
    constexpr size_t blockBytes = size_t(64) << 10;
    constexpr int mibShift = 20; // 1 MiB is 2^20 bytes
    std::string text;
    if (sizeHint > 0) text.reserve(std::min(sizeHint, maxIgcFileBytes) + blockBytes);
    for (;;) {
        const size_t have = text.size();
        text.resize(have + blockBytes);
        const long got = read(text.data() + have, blockBytes);
        if (got < 0) return failure(IgcError::unreadable, "cannot read " + path + ": " + std::strerror(errno));
        text.resize(have + size_t(got));
        if (text.size() > maxIgcFileBytes)
            return failure(IgcError::tooLarge, path + ": larger than " +
                                                   std::to_string(maxIgcFileBytes >> mibShift) +
                                                   " MiB, not a flight log");
        if (got == 0) break;
    }

    IgcResult result = parseIgc(text);
    if (!result.ok()) result.message = path + ": " + result.message;
    return result;
}

IgcResult loadIgcFile(const std::string& path)
{
    struct Closer {
        void operator()(FILE* f) const { std::fclose(f); }
    };
    const std::unique_ptr<FILE, Closer> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        IgcResult r;
        r.error = IgcError::unreadable;
        r.message = "cannot read " + path + ": " + std::strerror(errno);
        return r;
    }
    struct stat info {};
    const bool regular = fstat(fileno(file.get()), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
    return loadIgc(
        path,
        [&file](char* into, size_t size) -> long {
            const size_t got = std::fread(into, 1, size, file.get());
            if (got < size && std::ferror(file.get())) return -1;
            return long(got);
        },
        regular ? size_t(info.st_size) : 0);
}

} // namespace feeds
