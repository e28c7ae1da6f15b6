// Cost of one instrument frame for every screen of the graph and for each face
// at several altitudes, each reported against the least work any renderer
// must do for that very frame: writing its lit pixels into a cleared buffer
// from a precomputed list. Both are measured in the same run, so the ratio
// holds on a noisy machine.
//
//   cmake --build build --target tq20-bench && build/bin/tq20-bench
//
// Counters of every frame/ row:
//   frame_ns     clearFrame plus the screen routine (no key pending)
//   lit_ns       the lower bound: clear, then store the frame's lit pixels
//   clear_ns     clearFrame alone
//   ratio        frame_ns / lit_ns, the figure the targets are set on
//   lit_px       lit pixels of the frame
// and panelPass, the cost a front panel's call adds to a pass.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "frontpanel/front_panel.h"
#include "instrument/frame_pass.h"
#include "instrument/instance.h"
#include "instrument/serial.h"
#include "instrument/state.h"
#include "lcd/lcd.h"
#include "runner/script.h"
#include "screens/screens.h"
#include "text/digits.h"
#include "text/font_tables.h"
#include "text/rle.h"
#include "text/text.h"

namespace {

// The benchmarks drive the core's routines directly, on an instrument bound to
// the main thread for the whole program.
InstrumentRecord mainRecord;
const ActiveInstrument mainInstrument(mainRecord);

struct Setup {
    std::string name;
    std::function<void()> prepare; // brings the record into the screen's state
};

void at(ScreenFn screen) { state.currentScreen = screen; }

std::vector<Setup> setups()
{
    std::vector<Setup> s;
    for (int style : {0, 1, 2})
        // 1295 rolls the tape's hundreds drum, 9995 every drum.
        for (int alt : {0, 1234, 1295, 9995, 65535}) {
            static const char* names[] = {"classic", "dial", "tape"};
            s.push_back({std::string("main/") + names[style] + "/" + std::to_string(alt), [style, alt] {
                             state.displayStyle = DisplayStyle(style);
                             state.altitude = alt;
                             state.vsiFpm = -1500;
                             at(mainScreen);
                         }});
        }
    s.push_back({"main/sensorError", [] { state.sensorOk = 0; at(mainScreen); }});
    s.push_back({"bugScreen", [] { state.stepSize = 50; at(bugScreen); }});
    s.push_back({"mainMenuScreen", [] { at(mainMenuScreen); }});
    s.push_back({"altSetupScreen", [] { state.serialOut = 1; state.cursor = 6; at(altSetupScreen); }});
    s.push_back({"vsiSetupScreen", [] { state.cursor = 1; state.editing = 1; at(vsiSetupScreen); }});
    s.push_back({"miscSetupScreen", [] { at(miscSetupScreen); }});
    s.push_back({"backlightScreen", [] { at(backlightScreen); }});
    s.push_back({"infoScreen", [] { at(infoScreen); }});
    // The sensor lines are never fed on this instrument; their state is the
    // fullest the screen can draw.
    s.push_back({"infoScreen/sensorInfo", [] {
                     state.sensorInfo = 1;
                     state.sensorTemp = 21.5f;
                     state.sensorPressure = 1013.25f;
                     at(infoScreen);
                 }});
    s.push_back({"loadDefaultsScreen", [] { at(loadDefaultsScreen); }});
    s.push_back({"defaultsMessageScreen", [] { state.returnScreen = miscSetupScreen; at(defaultsMessageScreen); }});
    s.push_back({"unlockScreen", [] { state.cursor = 2; at(unlockScreen); }});
    s.push_back({"securitySetupScreen", [] { state.securityOn = 1; state.cursor = 1; at(securitySetupScreen); }});
    s.push_back({"enterCodeScreen", [] { at(enterCodeScreen); }});
    s.push_back({"newCodeScreen", [] { at(newCodeScreen); }});
    s.push_back({"confirmCodeScreen", [] { at(confirmCodeScreen); }});
    s.push_back({"codeResultScreen", [] { state.codeScratch = 1; state.returnScreen = mainScreen; at(codeResultScreen); }});
    s.push_back({"testWarningScreen", [] { at(testWarningScreen); }});
    s.push_back({"testAltitudeScreen", [] { state.testAltitude = 6800; at(testAltitudeScreen); }});
    return s;
}

void prepare(const Setup& setup)
{
    resetInstrument();
    powerOn();
    state.sensorOk = 1;
    setup.prepare();
}

struct LitPixel {
    uint16_t offset;
    ColourIndex colour;
};

// The lower bound: clear, then store each lit pixel of the frame. The frame
// pointer is held in a local, as the drawing routines hold it: read through
// frameBuffer, every byte store (which may alias the pointer) would reload it
// and slow the bound, not the frame.
void writeLit(const std::vector<LitPixel>& lit)
{
    clearFrame();
    ColourIndex* const frame = frameBuffer;
    for (const LitPixel& p : lit) frame[p.offset] = p.colour;
}

template <typename F>
double nanosPerCall(F f, int calls)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) {
        f();
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    return took.count() / calls;
}

void frameBenchmark(benchmark::State& bs, const Setup& setup)
{
    prepare(setup);
    clearFrame();
    state.currentScreen();
    std::vector<LitPixel> lit;
    for (int i = 0; i < frameBytes; ++i)
        if (frameBuffer[i] != 0) lit.push_back({uint16_t(i), frameBuffer[i]});

    // A screen routine with no key pending leaves the record as it found it,
    // so every call below draws this same frame.
    auto frame = [] {
        clearFrame();
        state.currentScreen();
    };
    for (auto _ : bs) {
        frame();
        benchmark::ClobberMemory();
    }

    // Many short samples of the three, interleaved, and the fastest of each:
    // another process taking the CPU lengthens a sample but never shortens
    // one, so the minimum is the undisturbed cost and the ratio of minima
    // stays put on a busy machine, where a ratio of means wanders.
    constexpr int rounds = 31;
    constexpr int calls = 100;
    double frameNs = 1e300, litNs = 1e300, clearNs = 1e300;
    for (int round = 0; round < rounds; ++round) {
        frameNs = std::min(frameNs, nanosPerCall(frame, calls));
        litNs = std::min(litNs, nanosPerCall([&lit] { writeLit(lit); }, calls));
        clearNs = std::min(clearNs, nanosPerCall(clearFrame, calls));
    }
    bs.counters["frame_ns"] = frameNs;
    bs.counters["lit_ns"] = litNs;
    bs.counters["clear_ns"] = clearNs;
    bs.counters["lit_px"] = double(lit.size());
    bs.counters["ratio"] = frameNs / litNs;
}

void clearOnly(benchmark::State& bs)
{
    for (auto _ : bs) {
        clearFrame();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(clearOnly);

// Glyphs wholly on the frame: the sample is broken into lines that fit the
// width and stacked, so no glyph is clipped (the clipped path is the rare
// one on the instrument's screens).
void textPerGlyph(benchmark::State& bs)
{
    const auto font = uint8_t(bs.range(0));
    // Fonts 20 and up hold only the space to the digit nine.
    const std::string sample = font >= 20 ? "0123456789" : "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::vector<std::string> lines(1);
    for (char c : sample) {
        const std::string longer = lines.back() + c;
        clearFrame();
        if (drawText(0, 0, longer.c_str(), 0, font, AlignLeft, 15) > lcdWidth) lines.emplace_back();
        lines.back() += c;
    }
    int height = 0;
    for (const FontTable& f : proportionalFonts)
        if (f.number == font) height = f.bytes[7];
    // Lines spread from the top row to the last row that holds a whole line.
    const int last = int(lines.size()) - 1;
    std::vector<int16_t> rows;
    for (int i = 0; i <= last; ++i) rows.push_back(int16_t(last == 0 ? 0 : i * (lcdHeight - height) / last));
    for (auto _ : bs) {
        clearFrame();
        for (size_t i = 0; i < lines.size(); ++i)
            drawText(0, rows[i], lines[i].c_str(), 0, font, AlignLeft, 15);
        benchmark::ClobberMemory();
    }
    bs.SetItemsProcessed(int64_t(bs.iterations()) * int64_t(sample.size()));
}
BENCHMARK(textPerGlyph)->Arg(8)->Arg(9)->Arg(10)->Arg(12)->Arg(16)->Arg(20)->Arg(24)->Arg(30)->Arg(34);

// A readout of five digit cells wholly on the frame, per digit font.
void digitCells(benchmark::State& bs)
{
    const auto font = uint8_t(bs.range(0));
    for (auto _ : bs) {
        drawBigDigits(2, 40, "90817", 0, font, 15);
        benchmark::ClobberMemory();
    }
    bs.SetItemsProcessed(int64_t(bs.iterations()) * 5);
}
BENCHMARK(digitCells)->Arg(10)->Arg(12)->Arg(20)->Arg(30);

// The TAPE face's tens drum: two-digit labels cut to their band.
void tapeDrum(benchmark::State& bs)
{
    for (auto _ : bs) {
        drawTapeDrum(100, 30, "90", 30);
        drawTapeDrum(100, 55, "00", 30);
        drawTapeDrum(100, 80, "10", 30);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(tapeDrum);

void rleIcon(benchmark::State& bs, const RleImage* icon)
{
    for (auto _ : bs) {
        drawRleImage(10, 45, icon);
        benchmark::ClobberMemory();
    }
}
BENCHMARK_CAPTURE(rleIcon, exclamation, &iconExclamation);
BENCHMARK_CAPTURE(rleIcon, question, &iconQuestion);
BENCHMARK_CAPTURE(rleIcon, altitude, &iconAltitude);
BENCHMARK_CAPTURE(rleIcon, vsi, &iconVsi);
BENCHMARK_CAPTURE(rleIcon, misc, &iconMisc);

void serialSentence(benchmark::State& bs)
{
    resetInstrument();
    powerOn();
    state.protocol = Protocol(bs.range(0));
    state.encoderAltitude = 12345;
    state.resolution = Resolution10;
    for (auto _ : bs) {
        buildSerialSentence();
        benchmark::DoNotOptimize(state.serialLine);
    }
}
BENCHMARK(serialSentence)->DenseRange(0, 5);

// What a front panel adds to a pass: its lock and the binding of its
// instrument (the record's fields swapped in and out again), against the
// same pass on the instrument already bound, both in the same run.
//   pass_ns   framePass on the bound instrument
//   panel_ns  FrontPanel::pass
//   ratio     panel_ns / pass_ns
void panelPass(benchmark::State& bs)
{
    frontpanel::FrontPanel panel;
    panel.powerOn();
    resetInstrument();
    powerOn();
    state.sensorOk = 1;
    auto direct = [] { framePass(true); };
    auto viaPanel = [&panel] { panel.pass(); };
    for (auto _ : bs) {
        viaPanel();
        benchmark::ClobberMemory();
    }
    constexpr int rounds = 31;
    constexpr int calls = 100;
    double passNs = 1e300, panelNs = 1e300;
    for (int round = 0; round < rounds; ++round) {
        passNs = std::min(passNs, nanosPerCall(direct, calls));
        panelNs = std::min(panelNs, nanosPerCall(viaPanel, calls));
    }
    bs.counters["pass_ns"] = passNs;
    bs.counters["panel_ns"] = panelNs;
    bs.counters["ratio"] = panelNs / passNs;
}
BENCHMARK(panelPass);

// Every screen of the graph must have a frame benchmark; a screen added
// without one stops the run instead of quietly going unmeasured.
int registerFrames()
{
    static const std::vector<Setup> all = setups();
    for (const ScreenEntry& entry : screenTable) {
        bool covered = false;
        for (const Setup& s : all) {
            prepare(s);
            covered = covered || state.currentScreen == entry.fn;
        }
        if (!covered) {
            std::fprintf(stderr, "tq20-bench: no frame benchmark for %s\n", entry.name);
            std::exit(1);
        }
    }
    for (const Setup& s : all) benchmark::RegisterBenchmark(("frame/" + s.name).c_str(), frameBenchmark, s);
    return 0;
}
[[maybe_unused]] const int registered = registerFrames();

} // namespace

BENCHMARK_MAIN();
