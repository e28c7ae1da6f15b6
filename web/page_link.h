// The page's side of a serial port: what its Link Monitor makes of the bytes
// a port reads (the link decoder's records and summary, as the window's
// monitor and tq20-link show them) and when the page writes the instrument's
// sentence to a port. The browser's port only carries bytes; what they mean
// and when they go is decided here, without a toolkit, so it is tested on
// the host as well.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "frontpanel/front_panel.h"
#include "frontpanel/link_output.h"
#include "link/analysis.h"
#include "link/decoder.h"

namespace webpage {

// The records of one opening of a port, from Open to the port's end.
class PageMonitor {
public:
    // As many records as the window's monitor shows, and as many as a
    // download of the JSON Lines holds: the newest ones.
    static constexpr size_t lineLimit = 10000;
    static constexpr size_t jsonLimit = 100000;

    PageMonitor();

    // Starts afresh: protocol none takes every format, another one makes
    // every other format an error and is checked; baud names NORTHSTAR or
    // TRIMBLE for their shared sentence.
    void open(receiver::Protocol protocol, int32_t baud, std::string_view portName);
    void feed(std::string_view bytes, double timeMs);
    // The port reported a framing or parity error: the sentence in
    // progress ends as that error.
    void portError(receiver::ErrorKind error, double timeMs);
    // The port ended on its own (unplugged, a read error): the sentence in
    // progress is dropped, as tq20-link drops it on a hang-up, and why is
    // shown below the summary.
    void ended(std::string_view why);
    // Closed by hand.
    void close();
    bool isOpen() const { return open_; }

    // The log lines of the records since the last call, each a line of its
    // own that starts with the record's kind ('s', 'e' or 'g'); at most
    // lineLimit of them.
    std::string takeLines();
    // The summary and the checks under the log, as the window's monitor has
    // them; the port's name first while it is open.
    std::string status() const;
    // The records as tq20-link --json prints them, the summary last; the
    // oldest records beyond jsonLimit are left out (jsonDropped() counts them).
    std::string json() const;
    uint64_t jsonDropped() const { return jsonDropped_; }
    uint64_t records() const { return records_; }

private:
    void onRecord(const receiver::Record& record);

    std::unique_ptr<receiver::Decoder> decoder_;
    std::unique_ptr<receiver::Analysis> analysis_;
    std::deque<std::string> pending_;
    std::deque<std::string> json_;
    uint64_t jsonDropped_ = 0;
    uint64_t records_ = 0;
    std::string portName_;
    std::string endMessage_;
    bool open_ = false;
};

// When the page writes to its port and what: the newest sentence, at the
// sentence rate on the link's pacing schedule, while the instrument runs
// and its serial output is on, with the panel's link faults as this output
// draws them, as the window's port does. The sentence is the one the last
// frame pass built; a pass that built none (SERIAL OUT off) leaves nothing
// to send.
class PortSchedule {
public:
    static constexpr double rateMin = 1.0;
    static constexpr double rateMax = 10.0;
    static constexpr double defaultRate = 1.0;

    // The sending starts on an absolute clock from nowMs: the kth sentence
    // is due at nowMs + k periods, so no lateness piles up. A rate outside
    // 1..10 takes the nearer end; one that is no number, the default. The
    // faults count this port's sentences from here.
    void open(double perSecond, double nowMs);
    void close();
    bool isOpen() const { return open_; }
    double rate() const { return rate_; }

    // After every frame pass, with the sentence it built, if any.
    void passed(std::optional<std::string_view> sentence);

    // What to write now: the sentence as the faults leave it when one is
    // due and there is one to send, else nothing. A page woken late (a
    // hidden tab) sends one sentence, not the ones it missed. A sentence
    // the faults dropped is due with no bytes.
    std::optional<linkout::Sent> due(double nowMs, const frontpanel::FrontPanel& panel);
    // Whether the write of the last due sentence completed: only then does
    // it count as sent.
    void written() { ++sent_; }
    uint64_t sent() const { return sent_; }
    uint64_t missed() const { return missed_; }

private:
    bool open_ = false;
    double rate_ = defaultRate;
    std::optional<linkout::PacingSchedule> pacing_;
    linkout::Output output_{true};
    uint64_t passes_ = 0;
    uint64_t newestPass_ = 0;
    std::string newest_;
    uint64_t sent_ = 0;
    uint64_t missed_ = 0;
};

} // namespace webpage
