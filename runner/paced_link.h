// tq20-run at an encoder's pace: the script's steps at their times on the
// script's clock (a tick each 100 ms, a pass each 50 ms), and between them
// the newest sentence sent to the serial endpoints at the sentence rate, on
// an absolute clock, so nothing drifts however long the run. One thread: the
// waits between steps are where the endpoints are served and sentences go.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frontpanel/front_panel.h"
#include "frontpanel/link_output.h"
#include "linkend/endpoints.h"

class PacedLink {
public:
    // baud 0 follows the panel's protocol; perSecond is the sentence rate.
    PacedLink(const frontpanel::FrontPanel& panel, std::vector<std::unique_ptr<linkend::Endpoint>> endpoints,
              int baud, double perSecond);

    // The monotonic clock, in nanoseconds.
    static int64_t now();
    int64_t origin() const { return origin_; }

    // Serves the endpoints and sends what falls due until the clock reads
    // at least untilNs. Empty, or why an endpoint failed for good.
    std::string waitUntil(int64_t untilNs);

    uint64_t sentCount() const { return sent_; }

private:
    std::string sendDue(int64_t nowNs);
    std::string followProtocol();

    const frontpanel::FrontPanel& panel_;
    std::vector<std::unique_ptr<linkend::Endpoint>> endpoints_;
    int userBaud_;
    int currentBaud_ = 0;
    int64_t origin_;
    linkout::PacingSchedule schedule_;
    linkout::Output output_{true};
    // A sentence a delay holds back, and when it goes.
    std::string delayed_;
    int64_t delayedAt_ = 0;
    bool delaying_ = false;
    uint64_t sent_ = 0;
};
