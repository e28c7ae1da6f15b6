/*
 * Waits out the time between script steps in one poll loop that also does the sending. Each round
 * first passes on whatever sentence has fallen due, then sleeps until the nearest of the caller's
 * deadline, the next scheduled start and a held-back sentence, or until an endpoint has work. The
 * first endpoint failure ends the wait and its reason goes back to the caller.
 */
#include "runner/paced_link.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <utility>

#include <poll.h>

// schedule_ is built from origin_, so origin_ must stay declared before it in the class.
PacedLink::PacedLink(const frontpanel::FrontPanel& panel, std::vector<std::unique_ptr<linkend::Endpoint>> endpoints,
                     int baud, double perSecond)
    : panel_(panel), endpoints_(std::move(endpoints)), userBaud_(baud), currentBaud_(baud != 0 ? baud : panel.protocolBaud()),
      origin_(now()), schedule_(origin_, perSecond)
{
}

int64_t PacedLink::now()
{
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

std::string PacedLink::waitUntil(int64_t untilNs)
{
    std::vector<pollfd> fds;
    for (;;) {
        const int64_t t = now();
        // Comes before the deadline test, so a deadline already past still gets one round of
        // sending.
        if (const std::string failure = sendDue(t); !failure.empty()) return failure;
        if (t >= untilNs) return {};
        int64_t wake = std::min(untilNs, schedule_.next());
        if (delaying_) wake = std::min(wake, delayedAt_);
        fds.clear();
        for (const auto& e : endpoints_) e->watch(fds);
        const int64_t wait = std::max<int64_t>(0, wake - t);
        // Whole seconds and the remainder: 1,250,000,000 ns becomes 1 s and 250,000,000 ns.
        const timespec timeout{time_t(wait / 1'000'000'000), long(wait % 1'000'000'000)};
        const int ready = ::ppoll(fds.data(), fds.size(), &timeout, nullptr);
        // After a timeout or an interrupting signal the loop just reads the clock again and waits
        // for what remains.
        if (ready > 0)
            for (const auto& e : endpoints_) e->serviced(fds);
    }
}

// A sentence starts at each point of the schedule: the newest the loop
// built, while the instrument runs with its serial output on, as the faults
// make it. A delay holds it back, but the next start stays where the
// schedule puts it.
std::string PacedLink::sendDue(int64_t nowNs)
{
    if (delaying_ && nowNs >= delayedAt_) {
        delaying_ = false;
        for (const auto& e : endpoints_)
            if (const std::string failure = e->send(delayed_); !failure.empty()) return failure;
        ++sent_;
    }
    if (nowNs < schedule_.next()) return {};
    // Uses up this start before the early returns below, so one with nothing to send is skipped,
    // not retried each round.
    schedule_.advance(nowNs);
    const std::string sentence = panel_.running() ? panel_.lastSentence() : std::string();
    if (sentence.empty()) return {};
    if (const std::string failure = followProtocol(); !failure.empty()) return failure;
    linkout::Sent out = panel_.send(output_, sentence);
    if (!out.sent) return {};
    // At one sentence a second and a 1500 ms delay, the sentence of 0 s is due at 1.5 s, but the
    // start at 1 s pushes it out and holds its own until 2.5 s.
    if (out.delayMs > 0) {
        // One waiting at most: a sentence still held back goes now.
        if (delaying_) {
            for (const auto& e : endpoints_)
                if (const std::string failure = e->send(delayed_); !failure.empty()) return failure;
            ++sent_;
        }
        delayed_ = std::move(out.bytes);
        delayedAt_ = nowNs + int64_t(out.delayMs) * 1'000'000;
        delaying_ = true;
        return {};
    }
    for (const auto& e : endpoints_)
        if (const std::string failure = e->send(out.bytes); !failure.empty()) return failure;
    ++sent_;
    return {};
}

std::string PacedLink::followProtocol()
{
    if (userBaud_ != 0) return {};
    const int wanted = panel_.protocolBaud();
    if (wanted == currentBaud_) return {};
    for (const auto& e : endpoints_)
        if (const std::string failure = e->setBaud(wanted); !failure.empty()) return failure;
    // Recorded only once every endpoint has accepted the new speed.
    currentBaud_ = wanted;
    return {};
}
