// The flight-log parser with arbitrary bytes, then a replay of whatever it
// kept, checking what the window and the runner rely on: fixes strictly
// increasing from 0, an error exactly when nothing was kept, a clock that
// never runs backwards or past the last fix, and sliders within their ranges.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "feeds/igc.h"
#include "feeds/replay.h"

namespace {

void check(bool ok)
{
    if (!ok) std::abort();
}

void checkSliders(const feeds::Replay& replay)
{
    for (uint8_t unit : {uint8_t(0), feeds::altitudeUnitMetres}) {
        const feeds::SliderValues v = replay.sliderValues(unit);
        check(v.altitude >= feeds::altitudeSliderMin && v.altitude <= feeds::altitudeSliderMax);
        check(v.vsiFpm >= feeds::vsiSliderMin && v.vsiFpm <= feeds::vsiSliderMax);
    }
    check(replay.timeOfDay() < 86'400u);
    check(replay.progress() >= 0 && replay.progress() <= 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    feeds::IgcResult result = feeds::parseIgc(text);
    const std::vector<feeds::Fix>& fixes = result.log.fixes;
    check(result.ok() == !fixes.empty());
    check(result.ok() == result.message.empty());
    if (!result.ok()) return 0;
    check(fixes.front().seconds == 0);
    for (size_t i = 1; i < fixes.size(); ++i) check(fixes[i].seconds > fixes[i - 1].seconds);
    check(result.log.startTimeOfDay < 86'400u);

    // Fast enough that any log ends within a few hundred ticks.
    constexpr int ticksToEnd = 200;
    const double duration = fixes.back().seconds;
    const double speed = duration > 0 ? duration * feeds::replayTicksPerSecond / ticksToEnd : 1;
    feeds::Replay replay(std::move(result.log), speed);
    checkSliders(replay);
    double last = replay.clock();
    for (int i = 0; i <= ticksToEnd + 1 && !replay.finished(); ++i) {
        replay.tick();
        check(replay.clock() >= last && replay.clock() <= replay.duration());
        last = replay.clock();
        checkSliders(replay);
    }
    check(replay.finished());
    return 0;
}
