/*
 * Advances a flight clock over the fixes of a log and works out altitude, climb and time of day at
 * that clock. Ticks and speed changes move only the clock; the other values are computed from it
 * on request, so readings taken between two ticks agree. The constructor makes sure there is at
 * least one fix, which the lookups by front and back rely on.
 */
#include "feeds/replay.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace feeds {
namespace {

constexpr double secondsPerMinute = 60;
constexpr uint32_t secondsPerDay = 86'400;

} // namespace

bool validReplaySpeed(double speed)
{
    return std::isfinite(speed) && speed > 0;
}

Replay::Replay(FlightLog log, double speed) : log_(std::move(log))
{
    // The added fix gives a duration of 0, so the replay is finished before its first tick and
    // progress() returns 1.
    if (log_.fixes.empty()) log_.fixes.push_back(Fix{0, 0});
    speed_ = validReplaySpeed(speed) ? speed : 1;
    duration_ = log_.fixes.back().seconds;
}

void Replay::setSpeed(double speed)
{
    if (!validReplaySpeed(speed)) return;
    // Restarting the tick count from the current clock keeps past ticks from being rescaled: after
    // 100 ticks at speed 1 (10 s), a change to 2 makes the next tick 10.2 s, not 20.2 s.
    baseSeconds_ = clock_;
    ticksSinceBase_ = 0;
    speed_ = speed;
}

void Replay::tick()
{
    if (finished()) return;
    ++ticksSinceBase_;
    updateClock();
}

void Replay::updateClock()
{
    const double t = baseSeconds_ + double(ticksSinceBase_) * speed_ / replayTicksPerSecond;
    clock_ = std::min(t, duration_);
}

double Replay::progress() const
{
    return duration_ > 0 ? clock_ / duration_ : 1;
}

uint32_t Replay::timeOfDay() const
{
    // The clock never exceeds the duration, which fits 32 bits.
    const uint64_t seconds = uint64_t(log_.startTimeOfDay) + uint64_t(clock_);
    return uint32_t(seconds % secondsPerDay);
}

double Replay::altitudeMetresAt(double seconds) const
{
    const std::vector<Fix>& fixes = log_.fixes;
    if (seconds <= 0) return fixes.front().metres;
    // The first fix later than the given time; the one before it is not.
    const auto after = std::upper_bound(fixes.begin(), fixes.end(), seconds,
                                        [](double s, const Fix& f) { return s < double(f.seconds); });
    if (after == fixes.end()) return fixes.back().metres;
    // The first fix is at 0 and seconds is above 0, so a fix before this one exists. Strictly
    // increasing times keep the divisor above 0.
    const Fix& a = *(after - 1);
    const Fix& b = *after;
    const double fraction = (seconds - a.seconds) / double(b.seconds - a.seconds);
    return a.metres + (double(b.metres) - a.metres) * fraction;
}

double Replay::verticalSpeedFpm() const
{
    if (clock_ <= 0) return 0;
    const double earlier = std::max(0.0, clock_ - vsiSpanSeconds);
    const double feetNow = altitudeMetresAt(clock_) / metresPerFoot;
    const double feetEarlier = altitudeMetresAt(earlier) / metresPerFoot;
    // Divides by the time really covered: 4 s into the log, a climb of 20 ft gives 20 * 60 / 4 =
    // 300 ft/min.
    return (feetNow - feetEarlier) * secondsPerMinute / std::min(clock_, vsiSpanSeconds);
}

SliderValues Replay::sliderValues(uint8_t altitudeUnit) const
{
    return SliderValues{altitudeSliderFromMetres(altitudeMetres(), altitudeUnit),
                        vsiSliderFromFpm(verticalSpeedFpm())};
}

} // namespace feeds
