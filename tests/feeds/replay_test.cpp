/*
 * Drives a Replay tick by tick over short hand-made flight logs and compares its clock, progress
 * and slider values with figures worked by hand. logOf() builds a log, ticks() moves the clock,
 * and sliderValues() then reads that moment in the unit asked for. A tick is worth a tenth of a
 * second times the speed, up to the last fix. The last two tests call the rounding and conversion
 * functions directly, without a replay.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "feeds/replay.h"
#include "feeds/slider_values.h"

namespace {

using feeds::Fix;
using feeds::FlightLog;
using feeds::Replay;

// Unit codes for sliderValues() and the conversion functions. Case tables below have fields of the
// same names, which hold expected altitudes and are reached through c.
constexpr uint8_t feet = 0;
constexpr uint8_t metres = feeds::altitudeUnitMetres;

// Each fix is seconds since the start, then altitude in metres. startTimeOfDay counts seconds from
// midnight, so 12 * 3600 is noon.
FlightLog logOf(std::vector<Fix> fixes, uint32_t startTimeOfDay = 0)
{
    FlightLog log;
    log.fixes = std::move(fixes);
    log.startTimeOfDay = startTimeOfDay;
    return log;
}

// 300 m, a climb to 360 m over 8 s (faster in its second half), level, then
// down to 300 m over the last 10 s.
FlightLog climbAndDescent()
{
    return logOf({{0, 300}, {4, 320}, {8, 360}, {20, 360}, {30, 300}}, 12 * 3600);
}

void ticks(Replay& r, int n)
{
    for (int i = 0; i < n; ++i) r.tick();
}

// Figures worked by hand from the log above: a(t) by interpolation, feet as
// a / 0.3048, the vertical speed as (a_ft(t) - a_ft(max(0, t - 10))) x 60 /
// min(t, 10).
TEST(Replay, AltitudeAndVerticalSpeedAlongTheLog)
{
    const struct {
        int ticks;        // at speed 1
        double seconds;
        int32_t feet;     // altitude slider, feet shown
        int32_t metres;   // altitude slider, metres shown
        int16_t vsiFpm;
    } cases[] = {
        {0, 0, 984, 300, 0},          // 300 m = 984.25 ft; no climb yet
        {1, 0.1, 986, 301, 984},      // 300.5 m: halves round up; 0.5 m in 0.1 s
        {20, 2, 1017, 310, 984},      // 310 m = 1017.06 ft; 10 m in 2 s = 984.25
        {60, 6, 1115, 340, 1312},     // 340 m = 1115.49 ft; 40 m in 6 s = 1312.34
        {120, 12, 1181, 360, 984},    // 360 m; 50 m since t = 2 (310 m)
        {250, 25, 1083, 330, -591},   // 330 m = 1082.68 ft; -30 m since 15 s = -590.55
        {300, 30, 984, 300, -1181},   // last fix; -60 m since 20 s = -1181.10
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("after " + std::to_string(c.ticks) + " ticks");
        Replay r(climbAndDescent(), 1);
        ticks(r, c.ticks);
        EXPECT_DOUBLE_EQ(r.clock(), c.seconds);
        const feeds::SliderValues inFeet = r.sliderValues(feet);
        const feeds::SliderValues inMetres = r.sliderValues(metres);
        EXPECT_EQ(inFeet.altitude, c.feet);
        EXPECT_EQ(inMetres.altitude, c.metres);
        EXPECT_EQ(inFeet.vsiFpm, c.vsiFpm);
        EXPECT_EQ(inMetres.vsiFpm, c.vsiFpm) << "the vertical speed is in ft/min whatever the unit";
    }
}

TEST(Replay, ClockAdvancesBySpeedTenthsWithoutDriftAndStopsAtTheLastFix)
{
    Replay r(climbAndDescent(), 1);
    ticks(r, 3);
    EXPECT_EQ(r.clock(), 0.3); // three sums of 0.1 would give 0.30000000000000004
    // 100,000 ticks would make 10,000 s, far past the log's 30 s, so the clock must hold at
    // exactly 30 and the altitude at the last fix.
    ticks(r, 99'997);
    EXPECT_EQ(r.clock(), 30);
    EXPECT_TRUE(r.finished());
    EXPECT_EQ(r.sliderValues(feet).altitude, 984);

    // One tick at speed 60 is 6 s: four ticks reach 24 s and the fifth lands exactly on the last
    // fix and finishes. Speed 1e300 oversteps the end in one tick and must still read 30.
    const struct {
        double speed;
        int ticks;
        double seconds;
        bool finished;
    } cases[] = {
        {2.5, 4, 1, false}, {60, 1, 6, false}, {60, 4, 24, false}, {60, 5, 30, true},
        {0.5, 3, 0.15, false}, {1e300, 1, 30, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("speed " + std::to_string(c.speed));
        Replay s(climbAndDescent(), c.speed);
        ticks(s, c.ticks);
        EXPECT_DOUBLE_EQ(s.clock(), c.seconds);
        EXPECT_EQ(s.finished(), c.finished);
    }
}

TEST(Replay, SpeedChangeKeepsTheClock)
{
    Replay r(climbAndDescent(), 1);
    ticks(r, 10);
    // The new speed counts from here on: 1 s already replayed plus one tick of 1 s gives 2 s.
    // Applying speed 10 to all 11 ticks would give 11 s.
    r.setSpeed(10);
    EXPECT_EQ(r.clock(), 1);
    ticks(r, 1);
    EXPECT_EQ(r.clock(), 2);
    r.setSpeed(0); // refused: the speed stays 10
    r.setSpeed(-1);
    // NaN compares false with every number, so a test for speed <= 0 alone would let it through
    // and spoil the clock.
    r.setSpeed(std::numeric_limits<double>::quiet_NaN());
    ticks(r, 1);
    EXPECT_EQ(r.clock(), 3);
}

TEST(Replay, StatusFiguresForTheWindow)
{
    // The log starts at 23:59:58; 5 s later it is 00:00:03 of the next day.
    Replay r(logOf({{0, 100}, {10, 100}}, 86'398), 1);
    EXPECT_EQ(r.timeOfDay(), 86'398u);
    EXPECT_EQ(r.progress(), 0);
    ticks(r, 50);
    EXPECT_EQ(r.timeOfDay(), 3u);
    EXPECT_DOUBLE_EQ(r.progress(), 0.5);
    ticks(r, 50);
    EXPECT_EQ(r.progress(), 1);
    EXPECT_EQ(r.duration(), 10);
}

TEST(Replay, ExtremesAreClampedToTheSliders)
{
    // 30000 m is 98,425 ft, so the feet slider stops at 65535 while the metre slider still shows
    // the true value. In the fast cases five ticks are 0.5 s, half of a 100 m change: 50 m or 164
    // ft.
    const struct {
        const char* name;
        std::vector<Fix> fixes;
        int ticks;
        int32_t feet, metres;
        int16_t vsiFpm;
    } cases[] = {
        {"BelowSeaLevel", {{0, -12}, {10, -12}}, 5, 0, 0, 0},
        {"HigherThanTheSliderInFeet", {{0, 30000}, {10, 30000}}, 5, 65535, 30000, 0},
        {"HigherThanTheSliderInMetres", {{0, 70000}, {10, 70000}}, 5, 65535, 65535, 0},
        {"FastClimb", {{0, 0}, {1, 100}}, 5, 164, 50, 6000},   // 19,685 ft/min
        {"FastDescent", {{0, 100}, {1, 0}}, 5, 164, 50, -6000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Replay r(logOf(c.fixes), 1);
        ticks(r, c.ticks);
        EXPECT_EQ(r.sliderValues(feet).altitude, c.feet);
        EXPECT_EQ(r.sliderValues(metres).altitude, c.metres);
        EXPECT_EQ(r.sliderValues(feet).vsiFpm, c.vsiFpm);
    }
}

TEST(Replay, OneFixEndsAtOnceAndAnEmptyLogReadsZero)
{
    // With a single fix the duration is zero, so progress cannot come from dividing by it; it must
    // read 1, in agreement with finished().
    Replay one(logOf({{0, 500}}), 1);
    EXPECT_TRUE(one.finished());
    EXPECT_EQ(one.sliderValues(metres).altitude, 500);
    EXPECT_EQ(one.sliderValues(metres).vsiFpm, 0);
    EXPECT_EQ(one.progress(), 1);

    Replay none(FlightLog{}, 1);
    EXPECT_TRUE(none.finished());
    EXPECT_EQ(none.sliderValues(feet).altitude, 0);
}

TEST(SliderValues, RoundHalvesAwayFromZeroAndClamp)
{
    // The limits must apply before the conversion to an integer, because converting 1e300 or
    // infinity to int32_t is undefined in C++. NaN is neither above nor below a limit and must
    // give 0.
    const struct {
        double value;
        int32_t lo, hi, expected;
    } cases[] = {
        {2.5, -10, 10, 3},   {-2.5, -10, 10, -3},  {2.4999, -10, 10, 2}, {-0.5, -10, 10, -1},
        {10.4, -10, 10, 10}, {10.5, -10, 10, 10},  {-11, -10, 10, -10},  {1e300, -10, 10, 10},
        {-1e300, -10, 10, -10}, {std::numeric_limits<double>::infinity(), 0, 65535, 65535},
        {std::numeric_limits<double>::quiet_NaN(), -10, 10, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(feeds::roundClamped(c.value, c.lo, c.hi), c.expected) << c.value;
}

TEST(SliderValues, AltitudeInTheShownUnit)
{
    // Conversion comes before rounding: 1000 ft is 304.8 m and gives 305. Values that round back
    // onto a limit stay there, such as 65535.49 ft, while -6001 ft/min is cut to -6000.
    EXPECT_EQ(feeds::altitudeSliderFromFeet(1000.5, feet), 1001);
    EXPECT_EQ(feeds::altitudeSliderFromFeet(1000, metres), 305);      // 304.8 m
    EXPECT_EQ(feeds::altitudeSliderFromFeet(3280.84, metres), 1000);  // 1000.0000 m
    EXPECT_EQ(feeds::altitudeSliderFromMetres(1000, feet), 3281);     // 3280.84 ft
    EXPECT_EQ(feeds::altitudeSliderFromMetres(304.8, feet), 1000);
    EXPECT_EQ(feeds::altitudeSliderFromMetres(-0.4, metres), 0);
    EXPECT_EQ(feeds::altitudeSliderFromFeet(65535.49, feet), 65535);
    EXPECT_EQ(feeds::vsiSliderFromFpm(-1234.5), -1235);
    EXPECT_EQ(feeds::vsiSliderFromFpm(6000.4), 6000);
    EXPECT_EQ(feeds::vsiSliderFromFpm(-6001), -6000);
}

} // namespace
