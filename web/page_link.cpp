/*
 * Decides what a page's serial port shows and sends, in two classes that share no state.
 * PageMonitor passes the bytes read to a decoder, which calls back onRecord() for its records;
 * these go to the analysis and to two bounded queues, one drained by takeLines() and one kept for
 * json(). PortSchedule is told of frame passes through passed(), and due() then answers whether
 * the newest sentence is to be written now.
 */
#include "web/page_link.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "link/report.h"

namespace webpage {

namespace {

char kindLetter(receiver::Kind kind)
{
    switch (kind) {
    case receiver::Kind::error: return 'e';
    case receiver::Kind::garbage: return 'g';
    case receiver::Kind::sentence: break;
    }
    return 's';
}

} // namespace

// The empty analysis lets status() and json() work before the first open(); the decoder stays null
// until then.
PageMonitor::PageMonitor() : analysis_(std::make_unique<receiver::Analysis>()) {}

void PageMonitor::open(receiver::Protocol protocol, int32_t baud, std::string_view portName)
{
    receiver::Expectations expect;
    if (protocol != receiver::Protocol::none) expect.protocol = protocol;
    analysis_ = std::make_unique<receiver::Analysis>(expect);
    // The callback captures this, so the monitor must stay at its address while the decoder is in
    // use.
    decoder_ = std::make_unique<receiver::Decoder>([this](const receiver::Record& r) { onRecord(r); });
    decoder_->setProtocol(protocol);
    decoder_->setBaud(baud);
    pending_.clear();
    json_.clear();
    jsonDropped_ = 0;
    records_ = 0;
    portName_ = portName;
    endMessage_.clear();
    open_ = true;
}

void PageMonitor::feed(std::string_view bytes, double timeMs)
{
    if (open_ && decoder_) decoder_->feed(bytes, timeMs);
}

void PageMonitor::portError(receiver::ErrorKind error, double timeMs)
{
    if (open_ && decoder_) decoder_->portError(error, timeMs);
}

void PageMonitor::ended(std::string_view why)
{
    // A port already closed ignores a late end, so the first end message stands.
    if (!open_) return;
    endMessage_ = portName_ + " " + std::string(why);
    close();
}

void PageMonitor::close()
{
    if (!open_) return;
    if (decoder_) decoder_->stop();
    open_ = false;
}

void PageMonitor::onRecord(const receiver::Record& record)
{
    analysis_->add(record);
    ++records_;
    pending_.push_back(kindLetter(record.kind) + receiver::logLine(record));
    // One line is added per call, so dropping one is enough to keep the limit. records_ still
    // counts the dropped ones.
    if (pending_.size() > lineLimit) pending_.pop_front();
    json_.push_back(receiver::recordJson(record));
    if (json_.size() > jsonLimit) {
        json_.pop_front();
        ++jsonDropped_;
    }
}

std::string PageMonitor::takeLines()
{
    std::string text;
    for (const std::string& line : pending_) {
        text += line;
        text += '\n';
    }
    pending_.clear();
    return text;
}

std::string PageMonitor::status() const
{
    const receiver::Summary s = analysis_->summary();
    std::string text = open_ ? portName_ + ": " : std::string();
    text += receiver::statusLine(s);
    text += "  garbage " + std::to_string(s.garbageBytes) + " bytes  gaps " + std::to_string(s.gaps);
    if (s.protocolChanges > 0) text += "  protocol changed " + std::to_string(s.protocolChanges) + "x";
    std::string checks;
    for (const receiver::Check& c : analysis_->checks()) {
        if (!checks.empty()) checks += "; ";
        checks += c.check + (c.held ? " held" : " FAILED: " + c.message);
    }
    text += "\nchecks: " + checks;
    if (!endMessage_.empty()) text += "\n" + endMessage_;
    return text;
}

std::string PageMonitor::json() const
{
    std::string text;
    for (const std::string& line : json_) {
        text += line;
        text += '\n';
    }
    // The summary comes from the analysis, which was given every record since open(), including
    // those whose lines have left json_.
    text += receiver::summaryJson(analysis_->summary(), analysis_->checks());
    text += '\n';
    return text;
}

namespace {

int64_t nanoseconds(double ms) { return int64_t(std::llround(ms * 1e6)); }

} // namespace

void PortSchedule::open(double perSecond, double nowMs)
{
    // Finiteness is tested first because clamp would let a NaN through. A rate of 25 becomes 10
    // and 0.2 becomes 1, but infinity takes the default.
    rate_ = std::isfinite(perSecond) ? std::clamp(perSecond, rateMin, rateMax) : defaultRate;
    pacing_.emplace(nanoseconds(nowMs), rate_);
    output_ = linkout::Output(true);
    sent_ = 0;
    missed_ = 0;
    newest_.clear();
    newestPass_ = 0;
    open_ = true;
}

void PortSchedule::close() { open_ = false; }

void PortSchedule::passed(std::optional<std::string_view> sentence)
{
    // Passes without a sentence count too: after a sentence at pass 7 and none at pass 8,
    // newestPass_ is 7 and passes_ is 8, so due() sends nothing stale.
    ++passes_;
    if (!sentence) return;
    newest_ = *sentence;
    newestPass_ = passes_;
}

std::optional<linkout::Sent> PortSchedule::due(double nowMs, const frontpanel::FrontPanel& panel)
{
    if (!open_ || !pacing_) return std::nullopt;
    const int64_t now = nanoseconds(nowMs);
    if (pacing_->next() > now) return std::nullopt;
    // The schedule advances before the checks below, so a due time with nothing to send is used up
    // and not made good later.
    missed_ += pacing_->advance(now);
    // The test for an empty sentence is needed as well: before the first pass both counters are 0
    // and so equal.
    if (!panel.running() || newestPass_ != passes_ || newest_.empty()) return std::nullopt;
    return panel.send(output_, newest_);
}

} // namespace webpage
