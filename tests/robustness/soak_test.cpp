// Random input through the real frame pass: key clicks, slider moves, sensor
// toggles and power cycles, with every invariant checked after every pass.
// TQ20_SOAK_EVENTS sets the number of events (default: a short run for CI),
// TQ20_SOAK_SEED the seed (default: a fixed one; "random" draws one). The
// seed used is printed, so a failing soak can be run again.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <random>

#include "support/instrument_fixture.h"
#include "support/invariants.h"

namespace {

long soakEvents()
{
    const char* v = std::getenv("TQ20_SOAK_EVENTS");
    return v != nullptr ? std::atol(v) : 300'000;
}

uint64_t soakSeed()
{
    constexpr uint64_t fixedSeed = 20261215;
    const char* v = std::getenv("TQ20_SOAK_SEED");
    if (v == nullptr || *v == '\0') return fixedSeed;
    if (std::string(v) == "random") return (uint64_t(std::random_device{}()) << 32) | std::random_device{}();
    return std::strtoull(v, nullptr, 10);
}

using Soak = InstrumentTest;

TEST_F(Soak, RandomInputKeepsEveryInvariant)
{
    const uint64_t seed = soakSeed();
    std::printf("soak seed: %llu (TQ20_SOAK_SEED=%llu repeats this run)\n", static_cast<unsigned long long>(seed),
                static_cast<unsigned long long>(seed));
    RecordProperty("seed", std::to_string(seed));
    std::mt19937_64 rng(seed);
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };

    InvariantContext context;
    bool sensor = true;
    long passes = 0;
    const long events = soakEvents();
    on();
    for (long e = 0; e < events; ++e) {
        const int what = pick(0, 999);
        if (what < 700) {
            // Mostly keys, weighted towards the rotary control and the push
            // button, which walk deepest into the menus.
            static const uint8_t keys[] = {KeyF1, KeyF2, KeyPush, KeyPush, KeyUp, KeyUp, KeyDown, KeyDown};
            deliverKey(keys[pick(0, 7)]);
        } else if (what < 800) {
            state.altitude = pick(0, 65535);
            context.highestAltitudeFed = std::max(context.highestAltitudeFed, state.altitude);
        } else if (what < 900) {
            state.vsiFpm = int16_t(pick(-6000, 6000));
        } else if (what < 950) {
            sensor = !sensor;
        } else if (what < 952) {
            on(); // a power cycle
        }
        const int n = pick(1, 3);
        for (int i = 0; i < n; ++i) {
            framePass(sensor);
            ++passes;
            const std::string broken = checkInvariants(context);
            ASSERT_EQ(broken, "") << "after event " << e << ", pass " << passes << " on "
                                  << screenName(state.currentScreen);
        }
    }
    RecordProperty("events", std::to_string(events));
    RecordProperty("passes", std::to_string(passes));
    std::printf("soak: %ld events, %ld passes, every invariant held\n", events, passes);
}

TEST(SentenceCheck, AcceptsTheSixFormatsAndRejectsDamage)
{
    for (const char* good : {"#AL +01230T+25D7\r", "$ZEK+01230T+2515\r", "ALT 01230\r", "ALT -1000\r",
                             "ALT+01230C+00000L1013+0000XB4\r", "\002a=-1000\003"})
        EXPECT_EQ(checkSentence(good), "") << good;
    for (const char* bad : {"#AL +01230T+25D8\r", "$ZEK+01230T+2515", "ALT 1230\r", "", "ALT+01230C+00000L1013+0000XB5\r",
                            "\002a=01230"})
        EXPECT_NE(checkSentence(bad), "") << bad;
}

} // namespace
