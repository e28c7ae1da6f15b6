/*
 * Judges a stream of decoded records against expected values, keeping running totals instead of
 * the records themselves. add() takes records in stream order and updates the totals, a histogram
 * of arrival intervals and a settling state each for altitude and protocol. summary() works on a
 * copy of the totals and derives rate, median and gaps, so it can be called between additions.
 * checks() turns that summary and the settling states into pass or fail messages, and held()
 * combines them.
 */
#include "link/analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "link/report.h"

namespace receiver {

namespace {

// Distinct interval buckets kept before they widen: a steady sender's jitter
// fills a few hundred; widening keeps a random stream's memory bounded.
constexpr size_t maxIntervalBuckets = 4096;

std::string feet(int64_t ft) { return std::to_string(ft) + " ft"; }

} // namespace

std::string describe(const Record& record, uint64_t sentenceNumber)
{
    std::string s = "sentence " + std::to_string(sentenceNumber) + " at byte " + std::to_string(record.offset);
    s += " \"" + escaped(record.raw) + "\"";
    return s;
}

Analysis::Analysis(Expectations expect) : expect_(std::move(expect)) {}

void Analysis::add(const Record& r)
{
    s_.bytes += r.bytes;
    // Garbage and error records return early, so sentence numbers, intervals and expectations see
    // sentences alone.
    if (r.kind == Kind::garbage) {
        s_.garbageBytes += r.bytes;
        return;
    }
    if (r.kind == Kind::error) {
        ++s_.errors[size_t(r.error)];
        ++s_.errorTotal;
        if (!firstError_)
            firstError_ = std::string(errorName(r.error)) + " at byte " + std::to_string(r.offset) + " \"" +
                          escaped(r.raw) + "\"";
        return;
    }

    const uint64_t number = ++s_.sentences;
    if (std::find(s_.protocols.begin(), s_.protocols.end(), r.protocol) == s_.protocols.end())
        s_.protocols.push_back(r.protocol);
    // Counts transitions, not distinct protocols: the order A, B, A, B gives three changes but two
    // list entries.
    if (lastProtocol_ && *lastProtocol_ != r.protocol) ++s_.protocolChanges;
    lastProtocol_ = r.protocol;

    if (r.timeMs) {
        // A sentence without an arrival time is skipped, so the next interval runs from the last
        // timed one.
        if (lastTime_) addInterval(*r.timeMs - *lastTime_);
        if (!firstTime_) firstTime_ = r.timeMs;
        lastTime_ = r.timeMs;
        ++timedSentences_;
    }

    if (r.altitude) {
        const int32_t a = *r.altitude;
        // Compares with the last altitude reported: 2000, none, 2000 counts no change.
        if (s_.altitudeLast && *s_.altitudeLast != a) ++s_.altitudeChanges;
        s_.altitudeMin = std::min(a, s_.altitudeMin.value_or(a));
        s_.altitudeMax = std::max(a, s_.altitudeMax.value_or(a));
        s_.altitudeLast = a;
    }

    if (expect_.altitude) {
        // Misses before the first match are tolerated as settling; after it, the first miss is
        // kept for good. With 2000 expected at tolerance 0, readings 1900, 2000, 1990 set metAt to
        // 2 and record sentence 3 as the failure.
        Settling& c = altitudeCheck_;
        const int64_t got = r.altitude.value_or(0);
        const bool meets = r.altitude && std::llabs(got - int64_t(*expect_.altitude)) <= expect_.tolerance;
        if (!c.firstSentence)
            c.firstSentence = describe(r, number) + " reads " + (r.altitude ? feet(got) : std::string("no altitude"));
        if (meets && !c.met) {
            c.met = true;
            c.metAt = number;
        } else if (!meets && c.met && !c.failure) {
            c.failure = describe(r, number) + " reads " + feet(got);
        }
    }
    if (expect_.protocol) {
        Settling& c = protocolCheck_;
        const bool meets = protocolMatches(r.protocol, *expect_.protocol);
        if (!c.firstSentence) c.firstSentence = describe(r, number) + " is " + protocolName(r.protocol);
        if (meets && !c.met) {
            c.met = true;
            c.metAt = number;
        } else if (!meets && c.met && !c.failure) {
            c.failure = describe(r, number) + " is " + protocolName(r.protocol);
        }
    }
}

void Analysis::addInterval(double ms)
{
    // Buckets are whole microseconds shifted right by shift_. A negative interval lands in bucket
    // 0, since the key is unsigned, while the minimum below keeps its sign.
    const auto us = uint64_t(std::llround(std::max(0.0, ms) * 1000.0));
    ++intervals_[us >> shift_];
    ++intervalCount_;
    s_.intervalMinMs = std::min(ms, s_.intervalMinMs.value_or(ms));
    s_.intervalMaxMs = std::max(ms, s_.intervalMaxMs.value_or(ms));
    // Each pass doubles the bucket width and merges neighbours: 250 and 251 both become 125.
    // Sparse keys may merge little, so it repeats until the map fits. shift_ must rise with each
    // pass, or stored keys and new ones would use different widths.
    while (intervals_.size() > maxIntervalBuckets) {
        std::map<uint64_t, uint64_t> wider;
        for (const auto& [bucket, count] : intervals_) wider[bucket >> 1] += count;
        intervals_.swap(wider);
        ++shift_;
    }
}

// The interval of the given rank (0 the shortest), in ms: exact while the
// buckets are single microseconds, else the middle of its bucket.
std::optional<double> Analysis::intervalAt(uint64_t index) const
{
    // Relies on the map's ascending keys. With shift_ 1, bucket 125 covers 250 and 251
    // microseconds and yields 251, or 0.251 ms.
    uint64_t seen = 0;
    for (const auto& [bucket, count] : intervals_) {
        seen += count;
        if (seen > index) {
            const double width = double(uint64_t(1) << shift_);
            const double us = double(bucket) * width + (shift_ > 0 ? width / 2 : 0);
            return us / 1000.0;
        }
    }
    return std::nullopt;
}

Summary Analysis::summary() const
{
    Summary s = s_;
    // N arrivals span N - 1 intervals: 11 sentences over 10 seconds give 1 Hz. Requiring time to
    // advance keeps the divisor above zero.
    if (timedSentences_ >= 2 && *lastTime_ > *firstTime_)
        s.rateHz = double(timedSentences_ - 1) / ((*lastTime_ - *firstTime_) / 1000.0);
    if (intervalCount_ > 0) {
        // Takes the lower middle for an even count: four intervals use rank 1.
        s.intervalMedianMs = intervalAt((intervalCount_ - 1) / 2);
        // A gap is strictly longer than twice the median, judged by the lower edge of its bucket.
        const double limitUs = *s.intervalMedianMs * 2 * 1000.0;
        for (const auto& [bucket, count] : intervals_)
            if (double(bucket << shift_) > limitUs) s.gaps += count;
    }
    return s;
}

std::vector<Check> Analysis::checks() const
{
    std::vector<Check> out;
    const Summary s = summary();
    // verb: how a sentence meets it ("is ZEK", "reads 2000 ft +- 0").
    const auto settled = [&](const char* name, const Settling& c, const std::string& verb, const std::string& wanted) {
        Check check{name, false, {}};
        // The order matters: firstSentence is dereferenced only once a sentence is known to exist,
        // and a failure can be set only after a match.
        if (!c.firstSentence) {
            check.message = "no sentence, expected one that " + verb;
        } else if (!c.met) {
            check.message = "no sentence " + verb + "; the first: " + *c.firstSentence;
        } else if (c.failure) {
            check.message = *c.failure + ", expected " + wanted;
        } else {
            check.held = true;
            check.message = "every sentence from sentence " + std::to_string(c.metAt) + " on " + verb;
        }
        out.push_back(check);
    };
    if (expect_.protocol) {
        const std::string p = protocolName(*expect_.protocol);
        settled("protocol", protocolCheck_, "is " + p, p);
    }
    if (expect_.altitude) {
        const std::string a = feet(*expect_.altitude) + " +- " + std::to_string(expect_.tolerance);
        settled("altitude", altitudeCheck_, "reads " + a, a);
    }
    if (expect_.rateHz) {
        Check check{"rate", false, {}};
        const std::string wanted = fixed(*expect_.rateHz, 2) + " Hz +- 10%";
        if (!s.rateHz) {
            check.message = "no rate (fewer than two sentences with arrival times), expected " + wanted;
        } else {
            check.held = std::fabs(*s.rateHz - *expect_.rateHz) <= *expect_.rateHz * rateTolerance;
            check.message = "rate " + fixed(*s.rateHz, 2) + " Hz, expected " + wanted;
        }
        out.push_back(check);
    }
    // Added whatever was expected, so the list is never empty and held() depends on the error
    // count even with no other expectation.
    Check errors{"errors", s.errorTotal <= expect_.maxErrors, {}};
    errors.message = std::to_string(s.errorTotal) + (s.errorTotal == 1 ? " error" : " errors") + ", at most " +
                     std::to_string(expect_.maxErrors) + " allowed";
    if (firstError_) errors.message += "; the first: " + *firstError_;
    out.push_back(errors);
    return out;
}

bool Analysis::held() const
{
    const auto all = checks();
    return std::all_of(all.begin(), all.end(), [](const Check& c) { return c.held; });
}

} // namespace receiver
