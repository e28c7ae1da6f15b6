// Arbitrary bytes on a receiver's link: the records cover the stream exactly
// once, in order, each sentence at most the longest allowed; a second pass
// in chunks cut where the input's first bytes say gives the same records;
// the analysis and the reports take whatever comes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "link/analysis.h"
#include "link/decoder.h"
#include "link/line_input.h"
#include "link/report.h"

namespace {

struct Collected {
    std::vector<receiver::Record> records;
};

bool same(const receiver::Record& a, const receiver::Record& b)
{
    return a.kind == b.kind && a.error == b.error && a.protocol == b.protocol && a.altitude == b.altitude &&
           a.secondAltitude == b.secondAltitude && a.checksum == b.checksum &&
           a.checksumComputed == b.checksumComputed && a.raw == b.raw && a.offset == b.offset && a.bytes == b.bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const receiver::Protocol fixed = size > 0 ? receiver::Protocol(data[0] % 8) : receiver::Protocol::none;

    receiver::Analysis analysis;
    std::vector<receiver::Record> whole;
    receiver::Decoder decoder([&](const receiver::Record& r) {
        whole.push_back(r);
        analysis.add(r);
    });
    decoder.setProtocol(fixed);
    decoder.feed(bytes, 0.0);
    decoder.finish();

    uint64_t end = 0;
    for (const receiver::Record& r : whole) {
        if (r.offset != end) std::abort();
        if (r.kind != receiver::Kind::garbage && (r.bytes != r.raw.size() || r.bytes > receiver::maxSentenceBytes))
            std::abort();
        if (r.kind == receiver::Kind::garbage && (r.bytes == 0 || r.raw.size() > receiver::maxGarbageRawBytes))
            std::abort();
        if (r.kind == receiver::Kind::sentence && !r.altitude) std::abort();
        end += r.bytes;
        (void)receiver::recordJson(r);
        (void)receiver::logLine(r);
    }
    if (end != size) std::abort();
    const auto summary = analysis.summary();
    (void)receiver::summaryJson(summary, analysis.checks());
    (void)receiver::summaryTable(summary, analysis.checks());

    // Chunks of 1..16 bytes, their lengths taken from the input itself.
    std::vector<receiver::Record> chunked;
    receiver::Decoder again([&](const receiver::Record& r) { chunked.push_back(r); });
    again.setProtocol(fixed);
    for (size_t at = 0, i = 0; at < size; ++i) {
        const size_t n = std::min<size_t>(size - at, 1 + data[i % size] % 16);
        again.feed(bytes.substr(at, n));
        at += n;
    }
    again.finish();
    if (chunked.size() != whole.size()) std::abort();
    for (size_t i = 0; i < whole.size(); ++i)
        if (!same(whole[i], chunked[i])) std::abort();

    // The same bytes as a file of a sentence a line: each line given is
    // bounded and ends in a terminator.
    receiver::Decoder lineDecoder([](const receiver::Record&) {});
    receiver::LineInput lines([&](std::string_view line) {
        if (line.empty() || line.size() > receiver::maxLineBytes) std::abort();
        lineDecoder.feed(line, lines.time());
    });
    lines.feed(bytes, 1.0);
    lines.finish();
    lineDecoder.finish();
    return 0;
}
