// The replay clock of a flight log: the 100 ms timer of the front panel
// drives it, and after every tick the sliders take the log's altitude and
// vertical speed at the flight clock.
//
// Use, as the window and the runner both do:
//   Replay replay(std::move(result.log), speed);
//   feed(replay.sliderValues(state.altitudeUnit));       // when it starts
//   on every timer tick, after timerTick():
//       replay.tick();
//       feed(replay.sliderValues(state.altitudeUnit));
//       if (replay.finished()) stop replaying; the last values stay
// The feed is read by the next frame pass. Moving a slider by hand, "Off"
// and stopping the replay drop the Replay.
#pragma once

#include <cstdint>

#include "feeds/igc.h"
#include "feeds/slider_values.h"

namespace feeds {

inline constexpr int replayTicksPerSecond = 10; // the timer ticks every 100 ms
// The vertical speed is the climb over the last ten seconds of the log.
inline constexpr double vsiSpanSeconds = 10;

// A speed the replay accepts: finite and above 0.
bool validReplaySpeed(double speed);

class Replay {
public:
    // The clock starts at 0, on the first fix. A speed that is not valid
    // counts as 1; an empty log replays as one fix at 0 m.
    Replay(FlightLog log, double speed);

    // One tick of the 100 ms timer: the clock advances by speed / 10 seconds
    // and stops at the last fix.
    void tick();

    // Changes the speed from the next tick on; the clock keeps its value.
    void setSpeed(double speed);
    double speed() const { return speed_; }

    double clock() const { return clock_; }       // flight seconds since the first fix
    double duration() const { return duration_; } // flight seconds of the last fix
    bool finished() const { return clock_ >= duration_; }
    double progress() const;                      // clock / duration, 0..1

    // UTC time of day in the log at the clock, whole seconds 0..86399.
    uint32_t timeOfDay() const;

    // The log's altitude at the clock, interpolated linearly between fixes.
    double altitudeMetres() const { return altitudeMetresAt(clock_); }
    // Feet per minute over the last vsiSpanSeconds (less near the start,
    // 0 at 0), from unrounded altitudes.
    double verticalSpeedFpm() const;

    // Both sliders as the feed sets them, the altitude in the unit
    // altitudeUnit (as in the record) selects.
    SliderValues sliderValues(uint8_t altitudeUnit) const;

    double altitudeMetresAt(double seconds) const;
    const FlightLog& log() const { return log_; }

private:
    void updateClock();

    FlightLog log_;
    double speed_ = 1;
    double duration_ = 0;
    // The clock is base + ticks x speed / 10, recomputed rather than summed
    // so that tenths of a second do not gather rounding errors: at speed 1
    // tick 3 is 0.3 exactly as a double gets it, not 0.30000000000000004.
    double baseSeconds_ = 0;
    uint64_t ticksSinceBase_ = 0;
    double clock_ = 0;
};

} // namespace feeds
