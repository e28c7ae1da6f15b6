// Size and cost of an animated GIF recording: one minute of menu work at
// scale 2, 600 ticks of 100 ms with one frame pass per tick, every frame
// added for 10 cs, and a key about every second that walks the main menu,
// ALTITUDE SETUP, VSI SETUP, MISC SETUP, BACKLIGHT and INFO and back.
//
//   cmake --build build --target tq20-gif-bench && build/bin/tq20-gif-bench
//
// Counters:
//   gif_bytes    size of the finished file; the target is under 300 kB
//   pictures     pictures in the file (equal frames merge into one)
//   screens      distinct screens the walk showed, so a walk that stalls
//                on one screen shows up as a small file for the wrong reason
//   ticks_per_s  ticks (frame pass plus encoding) per second of CPU time
#include <benchmark/benchmark.h>

#include <set>
#include <string>

#include "animation/gif_animation.h"
#include "instrument/frame_pass.h"
#include "instrument/instance.h"
#include "instrument/state.h"
#include "lcd/lcd.h"
#include "screens/screens.h"

namespace {

// The benchmarks drive the core's routines directly, on an instrument bound to
// the main thread for the whole program.
InstrumentRecord mainRecord;
const ActiveInstrument mainInstrument(mainRecord);

constexpr int ticksPerMinute = 600;
constexpr int centisecondsPerTick = 10;

// Presses as a user makes them (1 = F1, 2 = F2, P = push, U/D = rotary),
// repeated for the whole minute.
const std::string menuWalk =
    "P U D P"       // main menu, then ALTITUDE SETUP
    " U U U U U D D D 1" // its rows, scrolling, and back
    " U P U U 1"         // VSI SETUP's rows
    " U P P U U D 1"     // MISC SETUP > BACKLIGHT, brighter and darker
    " U U P 1 1 1";      // INFO, back to the main screen

// Gaps between presses, in ticks: "about every second", not a metronome.
constexpr int gaps[] = {10, 8, 12, 10, 13, 9, 11, 7};

uint8_t keyOf(char c)
{
    switch (c) {
    case '1': return KeyF1;
    case '2': return KeyF2;
    case 'P': return KeyPush;
    case 'U': return KeyUp;
    case 'D': return KeyDown;
    default: return KeyNone;
    }
}

void BM_GifMenuMinute(benchmark::State& bench)
{
    const int scale = int(bench.range(0));
    std::string keys;
    for (char c : menuWalk)
        if (c != ' ') keys += c;

    size_t bytes = 0;
    size_t pictures = 0;
    std::set<std::string> screens;
    for (auto _ : bench) {
        resetInstrument();
        powerOn();
        animation::GifAnimation gif(scale);
        size_t nextKey = 0;
        size_t gap = 0;
        int keyTick = gaps[0];
        for (int tick = 0; tick < ticksPerMinute; ++tick) {
            timerTick();
            if (tick == keyTick) {
                deliverKey(keyOf(keys[nextKey++ % keys.size()]));
                keyTick += gaps[++gap % std::size(gaps)];
            }
            framePass(true);
            gif.addFrame(frameBuffer, centisecondsPerTick);
            screens.insert(screenName(state.currentScreen));
        }
        pictures = gif.pictureCount();
        const std::vector<uint8_t> file = gif.finish();
        bytes = file.size();
        benchmark::DoNotOptimize(file.data());
    }
    bench.counters["gif_bytes"] = double(bytes);
    bench.counters["pictures"] = double(pictures);
    bench.counters["screens"] = double(screens.size());
    bench.counters["ticks_per_s"] =
        benchmark::Counter(double(ticksPerMinute), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_GifMenuMinute)->Arg(2)->ArgName("scale")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
