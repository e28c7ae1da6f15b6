// Flight-log loading: parsing speed and the memory a kept fix costs, on a
// made-up ten-hour log at one fix a second (36,000 fixes) with three
// extension fields, as a competition recorder writes it.
//
//   cmake --build build --target tq20-feeds-bench && build/bin/tq20-feeds-bench
//
// Counters:
//   fixes/s         kept fixes parsed per second of processor time, steadier than
//                   wall time on a shared machine (target >= 1,000,000)
//   bytes_per_fix   the fix vector's allocation divided by the kept fixes (target <= 16)
//   log_kB          the fix vector's allocation for the whole log
// The time of one iteration is the time to load the whole log, from memory
// and from a file.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "feeds/igc.h"

namespace {

constexpr int tenHours = 10 * 3600;

// A climb-and-glide profile with noise-free arithmetic, so the log is the
// same in every run.
std::string tenHourLog()
{
    std::string text =
        "AXXXBEN\r\nHFDTEDATE:010824,01\r\nHFPLTPILOTINCHARGE:BENCH\r\n"
        "HFGTYGLIDERTYPE:BENCH\r\nI033638FXA3940SIU4143ENL\r\n";
    text.reserve(text.size() + size_t(tenHours) * 45);
    const int start = 8 * 3600;
    char line[64];
    for (int s = 0; s < tenHours; ++s) {
        const int t = start + s;
        const int pressure = 300 + int(1200 * (1 + std::sin(s / 900.0)) / 2);
        const int minutes = (s / 10) % 60000; // a slow drift east
        std::snprintf(line, sizeof line, "B%02d%02d%02d5117402N010%05dEA%05d%05d%03d%02d%03d\r\n",
                      t / 3600, t / 60 % 60, t % 60, minutes, pressure, pressure + 31, 5, 10, 2);
        text += line;
        if (s % 600 == 0) text += "LXXXTEN MINUTES\r\n";
    }
    return text;
}

const std::string& log()
{
    static const std::string text = tenHourLog();
    return text;
}

void BM_ParseTenHourLog(benchmark::State& st)
{
    const std::string& text = log();
    size_t fixes = 0;
    size_t allocated = 0;
    for (auto _ : st) {
        feeds::IgcResult r = feeds::parseIgc(text);
        fixes = r.log.fixes.size();
        allocated = r.log.fixes.capacity() * sizeof(feeds::Fix);
        benchmark::DoNotOptimize(r);
    }
    if (fixes != size_t(tenHours)) st.SkipWithError("the log did not parse whole");
    st.counters["fixes/s"] = benchmark::Counter(double(fixes) * double(st.iterations()),
                                                benchmark::Counter::kIsRate);
    st.counters["bytes_per_fix"] = double(allocated) / double(fixes);
    st.counters["log_kB"] = double(allocated) / 1024.0;
    st.SetBytesProcessed(int64_t(text.size()) * st.iterations());
}
BENCHMARK(BM_ParseTenHourLog)->Unit(benchmark::kMillisecond);

// The same log read from a file, as "replay" and the window load it.
void BM_LoadTenHourLogFile(benchmark::State& st)
{
    char path[] = "/tmp/tq20-feeds-bench-XXXXXX";
    const int fd = mkstemp(path);
    FILE* file = fd < 0 ? nullptr : fdopen(fd, "wb");
    const bool written = file != nullptr && std::fwrite(log().data(), 1, log().size(), file) == log().size();
    if (file != nullptr) std::fclose(file);
    if (!written) {
        st.SkipWithError("cannot write the log file");
        std::remove(path);
        return;
    }
    size_t fixes = 0;
    for (auto _ : st) {
        feeds::IgcResult r = feeds::loadIgcFile(path);
        fixes = r.log.fixes.size();
        benchmark::DoNotOptimize(r);
    }
    std::remove(path);
    if (fixes != size_t(tenHours)) st.SkipWithError("the log did not load whole");
    st.counters["fixes/s"] = benchmark::Counter(double(fixes) * double(st.iterations()),
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadTenHourLogFile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
