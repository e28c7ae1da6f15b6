// What the records of a link add up to, and the checks a receiver test asks for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/analysis.h"
#include "link/decoder.h"
#include "link/report.h"

namespace receiver {

namespace {

// "ALT 01230\r"-style sentences are the shortest to write; ZEK's and
// GARMIN AT's carry checksums, worked out here as a receiver would.
std::string zek(int32_t altitude)
{
    char body[64];
    // The format %+06d pads to six characters including the sign, so 1000 becomes +01000 and -100
    // becomes -00100. One altitude fills both fields. The finished sentence is 30 bytes long, and
    // the byte offsets in the expected messages below count on that.
    std::snprintf(body, sizeof body, "ALT%+06dC%+06dL1013+0000X", altitude, altitude);
    // The checksum adds up the bytes through the X, and its low eight bits are sent as two
    // upper-case hex digits. zek(0) ends in AE; zek(2006) has an 8 more in each altitude field, 16
    // in total, and ends in BE.
    unsigned sum = 0;
    for (const char* p = body; *p; ++p) sum += static_cast<unsigned char>(*p);
    char s[72];
    std::snprintf(s, sizeof s, "%s%02X\r", body, sum & 0xFF);
    return s;
}

std::string garmin(int32_t altitude)
{
    // Built like zek(), but with one altitude field and 17 bytes in all, the last three being the
    // checksum and CR. garmin(0) ends in D1.
    char body[64];
    std::snprintf(body, sizeof body, "#AL %+06dT+25", altitude);
    unsigned sum = 0;
    for (const char* p = body; *p; ++p) sum += static_cast<unsigned char>(*p);
    char s[72];
    std::snprintf(s, sizeof s, "%s%02X\r", body, sum & 0xFF);
    return s;
}

// A sender: each sentence with the time it arrived, in ms.
struct Timed {
    std::string bytes;
    // Empty when the stream carries no arrival times; the analysis then has nothing to derive a
    // rate or an interval from.
    std::optional<double> ms;
};

Analysis analyse(const std::vector<Timed>& stream, Expectations expect = {})
{
    Analysis analysis(std::move(expect));
    // The callback holds a reference to the local analysis, so the decoder must have delivered its
    // last record before this function returns.
    Decoder decoder([&](const Record& r) { analysis.add(r); });
    for (const Timed& t : stream) decoder.feed(t.bytes, t.ms);
    // Without this call a sentence still open at the end of the stream would never be reported.
    decoder.finish();
    return analysis;
}

// The expectations of one check each.
Expectations protocolIs(Protocol p)
{
    // The other fields keep their defaults, so besides the check under test only the default limit
    // of 0 errors applies.
    Expectations e;
    e.protocol = p;
    return e;
}
Expectations altitudeIs(int32_t ft, int32_t tolerance = 0)
{
    Expectations e;
    e.altitude = ft;
    e.tolerance = tolerance;
    return e;
}
Expectations rateIs(double hz)
{
    Expectations e;
    e.rateHz = hz;
    return e;
}
Expectations atMostErrors(uint64_t n)
{
    Expectations e;
    e.maxErrors = n;
    return e;
}

// The result refers into the vector passed in, so callers keep the checks in a local variable for
// as long as they use it.
const Check& check(const std::vector<Check>& checks, const std::string& name)
{
    for (const Check& c : checks)
        if (c.check == name) return c;
    // Static, because a reference to it is returned. Its held is false, so a check that is absent
    // fails a test that expects it to hold.
    static const Check none{"missing", false, "no such check"};
    return none;
}

} // namespace

TEST(Analysis, CountsRateIntervalsGapsAndAltitude)
{
    // Ten sentences a second apart with one missing (a gap of two seconds),
    // a jitter of a few ms, the altitude climbing once; garbage and an error
    // between them.
    std::vector<Timed> stream;
    // The nine intervals are 1002, 997, 1002, 1999, 1000, 1003, 995, 1002 and 1000 ms; the one of
    // 1999 stands for the missing sentence.
    const double times[] = {0, 1002, 1999, 3001, 5000, 6000, 7003, 7998, 9000, 10000};
    for (int i = 0; i < 10; ++i) stream.push_back({zek(i < 6 ? 1000 : 1100), times[i]});
    stream.insert(stream.begin() + 3, Timed{"noise!", 2500});
    // Index 5 allows for the noise inserted just before, so this lands between the sentences at
    // 3001 and 5000. Its true checksum is B0, which makes FF an error. The interval of 1999 ms
    // must still be measured from sentence to sentence, across the error.
    stream.insert(stream.begin() + 5, Timed{"ALT+01000C+01000L1013+0000XFF\r", 3500});

    const Summary s = analyse(stream).summary();
    EXPECT_EQ(s.sentences, 10u);
    EXPECT_EQ(s.errorTotal, 1u);
    EXPECT_EQ(s.errors[size_t(ErrorKind::checksum)], 1u);
    EXPECT_EQ(s.garbageBytes, 6u);
    ASSERT_EQ(s.protocols, std::vector<Protocol>{Protocol::zek});
    EXPECT_EQ(s.protocolChanges, 0u);
    ASSERT_TRUE(s.rateHz);
    // Ten sentences span nine intervals, here over 10 seconds, so the rate is 0.9 Hz and not 1.0.
    EXPECT_NEAR(*s.rateHz, 9.0 / 10.0, 1e-9);
    EXPECT_EQ(s.intervalMinMs, 995.0);
    EXPECT_EQ(s.intervalMaxMs, 1999.0);
    EXPECT_EQ(s.intervalMedianMs, 1002.0); // of 995 997 1000 1000 1002 1002 1002 1003 1999
    EXPECT_EQ(s.gaps, 0u); // 1999 is not over twice 1000
    EXPECT_EQ(s.altitudeMin, 1000);
    EXPECT_EQ(s.altitudeMax, 1100);
    EXPECT_EQ(s.altitudeLast, 1100);
    EXPECT_EQ(s.altitudeChanges, 1u);

    // This sentence comes 2500 ms after the one at 10000, well over twice the usual second, so it
    // counts as a gap where 1999 did not.
    stream.push_back({zek(1100), 12500});
    EXPECT_EQ(analyse(stream).summary().gaps, 1u);
}

TEST(Analysis, WithoutTimesThereIsNoRateAndNoInterval)
{
    const Summary s = analyse({{zek(0) + zek(0), std::nullopt}}).summary();
    EXPECT_EQ(s.sentences, 2u);
    EXPECT_FALSE(s.rateHz);
    EXPECT_FALSE(s.intervalMedianMs);
    // A rate that was asked for but can't be measured has to fail the check, not pass for lack of
    // evidence.
    const auto c = analyse({{zek(0) + zek(0), std::nullopt}}, rateIs(1.0)).checks();
    EXPECT_FALSE(check(c, "rate").held);
}

TEST(Analysis, AStreamThatChangesProtocolSaysSo)
{
    // The literal is split after \x02 because a hex escape takes every hex digit that follows, and
    // the a would become part of it. ZEK comes twice, on both sides of MICROAIR: the list names it
    // once, in order of first appearance, while each switch counts, which makes three changes.
    const Summary s = analyse({{garmin(0) + garmin(0) + zek(0) + "\x02" "a=00000\x03" + zek(0), std::nullopt}}).summary();
    EXPECT_EQ(s.protocols, (std::vector<Protocol>{Protocol::garminAt, Protocol::zek, Protocol::microair}));
    EXPECT_EQ(s.protocolChanges, 3u);
    EXPECT_NE(summaryTable(s, {}).find("changed 3 times"), std::string::npos) << summaryTable(s, {});
}

// Checks that settle: the sender being set up may send other sentences
// first; once one meets the check, every later one must.
TEST(Analysis, ChecksHoldFromTheFirstSentenceThatMeetsThem)
{
    // Two sentences of 17 bytes, so what follows starts as sentence 3 at byte 34, and one ZEK
    // sentence later sentence 4 starts at byte 64.
    const std::string leadIn = garmin(0) + garmin(0);
    struct Case {
        std::string stream;
        Expectations expect;
        const char* check;
        bool held;
        const char* messagePart;
    };
    // The altitude limits are inclusive: with 2000 +- 5 a reading of 2005 holds and 2006 fails,
    // and -100 still meets -99 +- 1. An empty stream fails a protocol check, since no sentence
    // ever met it.
    const Case cases[] = {
        {leadIn + zek(0) + zek(0), protocolIs(Protocol::zek), "protocol", true, "from sentence 3 on"},
        {leadIn + zek(0) + garmin(0), protocolIs(Protocol::zek), "protocol", false,
         "sentence 4 at byte 64 \"#AL +00000T+25D1\\r\" is GARMIN AT, expected ZEK"},
        {leadIn, protocolIs(Protocol::zek), "protocol", false, "no sentence is ZEK; the first: sentence 1 at byte 0 \"#AL +00000T+25D1\\r\" is GARMIN AT"},
        {"", protocolIs(Protocol::zek), "protocol", false, "no sentence, expected one that is ZEK"},
        {zek(990) + zek(2000) + zek(2005), altitudeIs(2000, 5), "altitude", true, "from sentence 2 on"},
        {zek(2000) + zek(2006), altitudeIs(2000, 5), "altitude", false,
         "sentence 2 at byte 30 \"ALT+02006C+02006L1013+0000XBE\\r\" reads 2006 ft, expected 2000 ft +- 5"},
        {zek(0) + zek(0), altitudeIs(2000), "altitude", false,
         "no sentence reads 2000 ft +- 0; the first: sentence 1 at byte 0 \"ALT+00000C+00000L1013+0000XAE\\r\" reads 0 ft"},
        {zek(-100), altitudeIs(-99, 1), "altitude", true, "from sentence 1 on"},
        {zek(0) + "#AL +00000T+25D2\r" + "ALT+1\r", atMostErrors(1), "errors", false,
         "2 errors, at most 1 allowed; the first: checksum at byte 30 \"#AL +00000T+25D2\\r\""},
        {zek(0) + "#AL +00000T+25D2\r", atMostErrors(1), "errors", true, "1 error, at most 1 allowed"},
        {zek(0), Expectations{}, "errors", true, "0 errors, at most 0 allowed"},
    };
    for (const Case& c : cases) {
        const Analysis a = analyse({{c.stream, std::nullopt}}, c.expect);
        const auto checks = a.checks();
        const Check& got = check(checks, c.check);
        EXPECT_EQ(got.held, c.held) << got.message;
        EXPECT_NE(got.message.find(c.messagePart), std::string::npos) << got.message;
        // The overall verdict can equal the single check only because the streams for the protocol
        // and altitude checks contain no errors; one error there would break the default limit of
        // 0.
        EXPECT_EQ(a.held(), c.held) << got.message;
    }
}

TEST(Analysis, TheRateCheckAllowsTenPercent)
{
    // Against 1 Hz the allowed range is 0.9 to 1.1 Hz. A period of 909.5 ms gives 1.0995 Hz and
    // 1099 ms gives 0.910 Hz, both just inside; 900 ms gives 1.111 Hz and 1120 ms gives 0.893 Hz,
    // both outside.
    for (const auto& [period, held] : std::vector<std::pair<double, bool>>{{1000, true}, {909.5, true}, {1099, true},
                                                                            {900, false}, {1120, false}}) {
        std::vector<Timed> stream;
        for (int i = 0; i < 5; ++i) stream.push_back({zek(0), i * period});
        const auto c = analyse(stream, rateIs(1.0)).checks();
        EXPECT_EQ(check(c, "rate").held, held) << period << ": " << check(c, "rate").message;
    }
}

TEST(Analysis, IntervalsOfARandomStreamKeepTheirMedianClose)
{
    // More distinct intervals than the buckets hold: they widen, and the
    // median stays within a bucket's width.
    Analysis a;
    Decoder decoder([&](const Record& r) { a.add(r); });
    const std::string s = zek(0);
    double t = 0;
    // The fixed seed makes the stream the same on every run, and the unsigned arithmetic below
    // wraps around by definition.
    uint32_t x = 12345;
    for (int i = 0; i < 20001; ++i) {
        x = x * 1103515245u + 12345u;
        // The fraction is a multiple of 1/4096, which a double adds exactly at this size, so no
        // rounding error can push an interval below 500 in the check of the minimum.
        t += 500 + double((x >> 16) % 1000) + double(x & 0xFFF) / 4096.0; // 500..1500 ms, median ~1000
        decoder.feed(s, t);
    }
    const Summary sum = a.summary();
    ASSERT_TRUE(sum.intervalMedianMs);
    EXPECT_NEAR(*sum.intervalMedianMs, 1000, 20);
    EXPECT_GE(*sum.intervalMinMs, 500);
    EXPECT_LT(*sum.intervalMaxMs, 1501);
}

TEST(Report, SummaryJsonNamesEveryField)
{
    // Two sentences a second apart leave a single interval, so minimum, median and maximum are all
    // 1000 ms and the rate is 1 Hz. The altitude check holds because the second sentence reads 10.
    const Analysis a = analyse({{zek(0), 0.0}, {zek(10), 1000.0}}, altitudeIs(10));
    const std::string j = summaryJson(a.summary(), a.checks());
    for (const char* field : {"\"sentences\": 2", "\"errors\": {\"checksum\": 0", "\"garbage_bytes\": 0",
                              "\"protocols\": [\"ZEK\"]", "\"rate_hz\": 1.0000",
                              "\"interval_ms\": {\"min\": 1000.000, \"median\": 1000.000, \"max\": 1000.000}",
                              "\"gaps\": 0", "\"altitude\": {\"min\": 0, \"max\": 10, \"last\": 10, \"changes\": 1}",
                              "{\"check\": \"altitude\", \"held\": true"})
        EXPECT_NE(j.find(field), std::string::npos) << field << " in " << j;
}

} // namespace receiver
