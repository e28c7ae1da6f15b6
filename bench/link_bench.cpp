// The link decoder's speed and memory:
//   decode/mixed   a stream of the six formats' sentences (built by the
//                  instrument's own builder), checksum and format faults,
//                  and runs of random garbage, fed in 4 kB chunks to the
//                  decoder and the analysis: bytes_per_second is the rate on
//                  one core (the aim: 50 MB/s or more).
//   day/9600baud   a generated file of 24 hours of a 9600-baud link (960
//                  bytes a second, 83 MB: back-to-back sentences of every
//                  format with faults and noise), read in 32-byte chunks with
//                  the arrival time each would have had: the resident memory
//                  after the first hour and at the end, and its growth.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "instrument/protocols.h"
#include "link/analysis.h"
#include "link/decoder.h"

namespace {

std::string sentence(unsigned protocol, long altitude)
{
    char s[64];
    protocolSpecs[protocol % protocolCount].build(s, sizeof s, altitude, altitude / 2);
    return s;
}

// Sentences of every format, one in twenty with a wrong checksum or a cut
// body, and a run of garbage (0..40 random bytes) after one in four.
std::string mixedStream(size_t bytes, uint32_t seed)
{
    std::mt19937 engine(seed);
    const auto random = [&engine] { return uint32_t(engine()); };
    std::string stream;
    stream.reserve(bytes + 128);
    while (stream.size() < bytes) {
        std::string s = sentence(random() % protocolCount, long(random() % 200000) - 100000);
        const uint32_t fault = random() % 20;
        if (fault == 0) s[s.size() - 2] = s[s.size() - 2] == '0' ? '1' : '0';
        if (fault == 1) s.resize(s.size() / 2);
        stream += s;
        if (random() % 4 == 0)
            for (uint32_t n = random() % 41; n > 0; --n) stream += char(random() & 0xFF);
    }
    return stream;
}

void decodeMixed(benchmark::State& st)
{
    const std::string stream = mixedStream(16u << 20, 1);
    constexpr size_t chunk = 4096;
    uint64_t records = 0;
    for (auto _ : st) {
        receiver::Analysis analysis;
        receiver::Decoder decoder([&](const receiver::Record& r) {
            analysis.add(r);
            ++records;
        });
        double t = 0;
        for (size_t at = 0; at < stream.size(); at += chunk, t += 1.0)
            decoder.feed(std::string_view(stream).substr(at, chunk), t);
        decoder.finish();
        benchmark::DoNotOptimize(analysis.summary().sentences);
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(stream.size()));
    st.counters["MB_per_s"] = benchmark::Counter(double(st.iterations()) * double(stream.size()) / 1e6,
                                                 benchmark::Counter::kIsRate);
    st.counters["records"] = double(records) / double(st.iterations());
}
BENCHMARK(decodeMixed)->Name("decode/mixed")->Unit(benchmark::kMillisecond)->UseRealTime();

long residentKb()
{
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void day(benchmark::State& st)
{
    constexpr double bytesPerSecond = 960; // 9600 baud, 8N1: ten bits a byte
    constexpr double seconds = 24 * 3600;
    const size_t total = size_t(bytesPerSecond * seconds);
    char name[] = "/tmp/tq20-link-day-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) {
        st.SkipWithError("cannot make the generated file");
        return;
    }
    close(fd);
    {
        std::ofstream out(name, std::ios::binary);
        constexpr size_t piece = 1u << 20;
        for (size_t written = 0; written < total; written += piece) {
            const std::string s = mixedStream(std::min(piece, total - written), uint32_t(written / piece + 7));
            out.write(s.data(), std::streamsize(std::min(s.size(), total - written)));
        }
    }
    for (auto _ : st) {
        receiver::Analysis analysis;
        receiver::Decoder decoder([&](const receiver::Record& r) { analysis.add(r); });
        std::ifstream in(name, std::ios::binary);
        // What a read of a port returns at this rate: a few dozen bytes,
        // each read with its own arrival time.
        std::vector<char> buffer(32);
        uint64_t offset = 0;
        long afterHour = 0;
        const long before = residentKb();
        while (in.read(buffer.data(), std::streamsize(buffer.size())) || in.gcount() > 0) {
            const auto n = size_t(in.gcount());
            decoder.feed(std::string_view(buffer.data(), n), double(offset) / bytesPerSecond * 1000.0);
            offset += n;
            if (afterHour == 0 && double(offset) >= bytesPerSecond * 3600) afterHour = residentKb();
        }
        decoder.finish();
        const long atEnd = residentKb();
        const receiver::Summary s = analysis.summary();
        st.counters["sentences"] = double(s.sentences);
        st.counters["rss_start_kB"] = double(before);
        st.counters["rss_1h_kB"] = double(afterHour);
        st.counters["rss_24h_kB"] = double(atEnd);
        st.counters["growth_1h_to_24h_kB"] = double(atEnd - afterHour);
        st.counters["median_interval_ms"] = s.intervalMedianMs.value_or(0);
    }
    std::remove(name);
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(total));
}
BENCHMARK(day)->Name("day/9600baud")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
