/*
 * Feeds small flight logs, written out as text, to parseIgc and compares the whole result: the
 * kept fixes, the altitude source, the counts of dropped records and the start time. logCases
 * holds the logs that must parse, one table entry per rule, and a single loop checks them. A
 * second table holds logs without a usable fix and the message each must give. Most records come
 * from the helper b, while broken ones are spelled out.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "feeds/igc.h"

namespace {

using feeds::AltitudeSource;
using feeds::IgcError;

// A well-formed B record at the given time with both altitudes (5 characters
// each, as they appear in the file) and any extension bytes.
std::string b(const char* hhmmss, const char* pressure, const char* gnss, const char* extensions = "")
{
    return std::string("B") + hhmmss + "5117402N01043915EA" + pressure + gnss + extensions + "\r\n";
}

struct ExpectedFix {
    // Counted from the first kept fix, so a list starts at 0 and keeps rising across midnight.
    uint32_t seconds;
    // Taken from the pressure or the GNSS field, with one source for the whole log.
    int32_t metres;
    bool operator==(const ExpectedFix&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ExpectedFix. Without it a mismatch would be printed as raw bytes.
void PrintTo(const ExpectedFix& f, std::ostream* os) { *os << "{" << f.seconds << " s, " << f.metres << " m}"; }

struct LogCase {
    const char* name;
    std::string text;
    std::vector<ExpectedFix> fixes;
    AltitudeSource source;
    // B records that do not parse. Other unreadable lines are not counted, nor is a record
    // starting with a lower-case b.
    size_t malformed;
    // Well-formed fixes dropped because their time is not later than that of the last kept fix.
    size_t repeated;
    // Seconds since midnight of the first kept fix: 23:59:52 is 23 * 3600 + 59 * 60 + 52 = 86392.
    uint32_t startTimeOfDay;
};

// Declares no extensions, so a bare 35-character B record is complete after it.
const std::string header = "AXXXABC\r\nHFDTEDATE:010824,01\r\nHFPLTPILOTINCHARGE:NOBODY\r\n";

// Two rules need the fixes around a record. A time more than 12 hours earlier than the fix read
// before it belongs to the next day: 00:00:02 after 23:59:58 counts as 86402, which is 10 s after
// a start at 86392. And one non-zero pressure altitude among the kept fixes selects pressure for
// the whole log; GNSS is used only if they are all zero.
std::vector<LogCase> logCases()
{
    return {
        {"PressureAltitudeWithExtensions",
         header + "I033638FXA3940SIU4143ENL\r\n" + b("101500", "01000", "01040", "00510002") +
             b("101504", "01012", "01051", "00609000") + "LXXXCOMMENT\r\n" +
             b("101510", "00998", "01038", "00411015") + "GABCDEF0123\r\n",
         {{0, 1000}, {4, 1012}, {10, 998}}, AltitudeSource::pressure, 0, 0, 10 * 3600 + 15 * 60},
        {"RecordShorterThanItsDeclaredExtensions",
         "I023638FXA3940SIU\r\n" + b("101500", "01000", "01040", "00510") +
             b("101504", "01012", "01051", "0051") + b("101508", "01020", "01060", "005"),
         {{0, 1000}}, AltitudeSource::pressure, 2, 0, 36900},
        {"MalformedExtensionHeaderIsIgnored",
         "I02363XFXA3940SIU\r\n" + b("101500", "01000", "01040") + b("101504", "01012", "01051"),
         {{0, 1000}, {4, 1012}}, AltitudeSource::pressure, 0, 0, 36900},
        {"AcrossMidnight",
         b("235952", "00500", "00530") + b("235958", "00504", "00534") + b("000002", "00508", "00538") +
             b("000010", "00512", "00542"),
         {{0, 500}, {6, 504}, {10, 508}, {18, 512}}, AltitudeSource::pressure, 0, 0, 86392},
        {"RepeatedAndEarlierTimesAreSkipped",
         b("120000", "00500", "00530") + b("120000", "00600", "00630") + b("115959", "00700", "00730") +
             b("120004", "00510", "00540") + b("120004", "00800", "00830") + b("120005", "00520", "00550"),
         {{0, 500}, {4, 510}, {5, 520}}, AltitudeSource::pressure, 0, 3, 43200},
        // Midnight is judged against the fix read just before, kept or not:
        // 07:00 is exactly 12 hours before the skipped 19:00, so no day is
        // added and it is not later than the kept 20:00.
        {"MidnightJudgedAgainstTheFixReadBefore",
         b("200000", "00500", "00530") + b("190000", "00600", "00630") + b("070000", "00700", "00730") +
             b("200001", "00510", "00540"),
         {{0, 500}, {1, 510}}, AltitudeSource::pressure, 0, 2, 72000},
        {"GnssOnlyWhenEveryPressureAltitudeIsZero",
         b("090000", "00000", "00431") + b("090004", "00000", "00435") + b("090008", "00000", "-0003"),
         {{0, 431}, {4, 435}, {8, -3}}, AltitudeSource::gnss, 0, 0, 32400},
        // The sensor starts late: the fixes before it read 0, not their GNSS height.
        {"PressureFromTheFirstNonZeroOnTakesOverEarlierFixes",
         b("090000", "00000", "00431") + b("090004", "00000", "00435") + b("090008", "00402", "00439"),
         {{0, 0}, {4, 0}, {8, 402}}, AltitudeSource::pressure, 0, 0, 32400},
        // A fix skipped for its time does not decide the altitude source.
        {"SkippedFixDoesNotSelectPressure",
         b("090000", "00000", "00431") + b("090000", "00402", "00435") + b("090004", "00000", "00439"),
         {{0, 431}, {4, 439}}, AltitudeSource::gnss, 0, 1, 32400},
        {"NegativeAltitudes",
         b("060000", "-0012", "00020") + b("060004", "-9999", "-0001") + b("060008", "00003", "00033"),
         {{0, -12}, {4, -9999}, {8, 3}}, AltitudeSource::pressure, 0, 0, 21600},
        {"LargestAltitude", b("060000", "99999", "99999"), {{0, 99999}}, AltitudeSource::pressure, 0, 0, 21600},
        {"GarbageLinesAndMalformedFixes",
         std::string("hello\r\n\r\n\x01\x02\xff\r\nb1200005117402N01043915EA0050000530\r\n") +
             b("120000", "00500", "00530") +
             "B1200045117402N01043915EA00500005\r\n"      // too short
             "B2400005117402N01043915EA0050000530\r\n"    // hour 24
             "B1260005117402N01043915EA0050000530\r\n"    // minute 60
             "B1200605117402N01043915EA0050000530\r\n"    // second 60
             "B12000X5117402N01043915EA0050000530\r\n"    // not a digit
             "B1200085117402X01043915EA0050000530\r\n"    // no hemisphere
             "B1200089000001N01043915EA0050000530\r\n"    // beyond the pole
             "B1200085160000N01043915EA0050000530\r\n"    // minute 60 of latitude
             "B1200085117402N18000001EA0050000530\r\n"    // beyond 180 degrees
             "B1200085117402N01043915W A0050000530\r\n"   // shifted field
             "B1200085117402N01043915EX0050000530\r\n"    // validity
             "B1200085117402N01043915EA00-5000530\r\n"    // minus inside the number
             "B1200085117402N01043915EA--05000530\r\n"    // two minus signs
             "B1200085117402N01043915EA00500 0530\r\n"    // blank inside the number
             + b("120012", "00520", "00550"),
         {{0, 500}, {12, 520}}, AltitudeSource::pressure, 14, 0, 43200},
        {"PolesAndAntimeridianAreValid",
         "B1200009000000N18000000WV0050000530\r\nB1200049000000S00000000EA0051000540\r\n",
         {{0, 500}, {4, 510}}, AltitudeSource::pressure, 0, 0, 43200},
        {"AnyLineEnding",
         "B1200005117402N01043915EA0050000530\nB1200045117402N01043915EA0051000540\r"
         "B1200085117402N01043915EA0052000550",
         {{0, 500}, {4, 510}, {8, 520}}, AltitudeSource::pressure, 0, 0, 43200},
    };
}

TEST(IgcParser, LogsOfEveryShape)
{
    for (const LogCase& c : logCases()) {
        SCOPED_TRACE(c.name);
        const feeds::IgcResult r = feeds::parseIgc(c.text);
        // A failed parse ends the test with the remaining cases unchecked, whereas the EXPECT
        // lines below let the loop go on.
        ASSERT_TRUE(r.ok()) << r.message;
        std::vector<ExpectedFix> fixes;
        // Copied into the local type, which brings the equality and printing that the comparison
        // needs.
        for (const feeds::Fix& f : r.log.fixes) fixes.push_back({f.seconds, f.metres});
        EXPECT_EQ(fixes, c.fixes);
        EXPECT_EQ(r.log.source, c.source);
        EXPECT_EQ(r.log.malformedFixes, c.malformed);
        EXPECT_EQ(r.log.repeatedFixes, c.repeated);
        EXPECT_EQ(r.log.startTimeOfDay, c.startTimeOfDay);
    }
}

TEST(IgcParser, ALogWithoutAUsableFixIsAnErrorThatSaysWhy)
{
    // The message tells a log without B records from one whose B records all fail, and its grammar
    // follows the count: 1 record does not parse, 3 records do not. A line holding just "B"
    // already counts as a record. The one in OneMalformedFix breaks off after the pressure
    // altitude.
    const struct {
        const char* name;
        std::string text;
        const char* message;
    } cases[] = {
        {"Empty", "", "no usable fix: the log holds no B record"},
        {"HeadersOnly", header + "I013638FXA\r\nLXXXNOTHING\r\n", "no usable fix: the log holds no B record"},
        {"OneMalformedFix", header + "B1200005117402N01043915EA00500\r\n",
         "no usable fix: 1 B record does not parse"},
        {"OnlyMalformedFixes", "B99\r\nB\r\nBxyz\r\n", "no usable fix: 3 B records do not parse"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const feeds::IgcResult r = feeds::parseIgc(c.text);
        EXPECT_EQ(r.error, IgcError::noUsableFix);
        EXPECT_EQ(r.message, c.message);
        EXPECT_TRUE(r.log.fixes.empty());
    }
}

} // namespace
