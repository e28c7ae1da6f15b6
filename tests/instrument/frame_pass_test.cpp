/*
 * Runs whole frame passes through the fixture and checks their order: the serial sentence is built
 * and the frame cleared before the current screen draws and consumes the pending key. The tests
 * share the global instrument state, so those that run passes call on() first to start from a
 * powered-up instrument. Blink and countdown are driven by timerTick() directly, with no pass in
 * between.
 */
#include <gtest/gtest.h>

#include "support/instrument_fixture.h"

namespace {

using FramePass = InstrumentTest;

// A screen that records what it saw and draws one pixel, so the pass order
// can be checked without depending on the real screens.
int probeCalls;
ColourIndex probeSawCorner;
void probeScreen()
{
    ++probeCalls;
    probeSawCorner = frameBuffer[0];
    putPixel(0, 0, 15);
    // The probe keeps the rule that a screen consumes its key.
    state.keyEvent = KeyNone;
}

TEST_F(FramePass, ClearsTheFrameThenRunsTheCurrentScreen)
{
    on();
    state.currentScreen = probeScreen;
    probeCalls = 0;
    // The second pass finds the 15 that the probe drew in the first, so probeSawCorner, which
    // holds the latest reading, is 0 only if the frame was cleared between them.
    frameBuffer[0] = 9;
    frames(2);
    EXPECT_EQ(probeCalls, 2);
    EXPECT_EQ(probeSawCorner, 0) << "the screen must see a cleared frame";
    EXPECT_EQ(pixel(0, 0), 15);
}

TEST_F(FramePass, CopiesTheSensorBoxEveryPass)
{
    on();
    frames(1, false);
    EXPECT_EQ(state.sensorOk, 0);
    frames(1, true);
    EXPECT_EQ(state.sensorOk, 1);
}

TEST_F(FramePass, SerialSentenceOnePerPassOnlyWhileOn)
{
    on();
    EXPECT_TRUE(frames(5).empty());
    state.serialOut = 1;
    const auto lines = frames(3);
    ASSERT_EQ(lines.size(), 3u);
    for (const auto& l : lines) EXPECT_EQ(l, "#AL +00000T+25D1\r");
    state.serialOut = 0;
    EXPECT_TRUE(frames(2).empty());
    EXPECT_EQ(std::string(state.serialLine), "#AL +00000T+25D1\r") << "the last sentence is kept";
}

TEST_F(FramePass, TheSentenceIsBuiltBeforeTheScreenRuns)
{
    on();
    state.serialOut = 1;
    // A screen that switches the protocol: its change shows one pass later.
    state.currentScreen = [] {
        state.protocol = ProtocolNorthstar;
        state.keyEvent = KeyNone;
    };
    EXPECT_EQ(frames(1)[0], "#AL +00000T+25D1\r");
    EXPECT_EQ(frames(1)[0], "ALT 00000\r");
}

TEST_F(FramePass, OneKeyPerPassAndOnlyIntoAnEmptySlot)
{
    on();
    EXPECT_TRUE(deliverKey(KeyUp));
    EXPECT_FALSE(deliverKey(KeyDown)) << "a second click before the pass is dropped";
    EXPECT_EQ(state.keyEvent, KeyUp);
    frames(1);
    EXPECT_EQ(state.keyEvent, KeyNone);
    EXPECT_TRUE(deliverKey(KeyDown));
}

TEST_F(FramePass, EveryScreenConsumesItsKey)
{
    on();
    for (const ScreenEntry& e : screenTable)
        for (uint8_t key = KeyF1; key <= KeyDown; ++key) {
            // Powered on again for each key, because the previous one may have changed the screen
            // or a setting.
            on();
            state.currentScreen = e.fn;
            state.keyEvent = key;
            frames(1);
            EXPECT_EQ(state.keyEvent, KeyNone) << e.name << " left key " << int(key) << " pending";
        }
}

TEST_F(FramePass, AClickWhileOffIsDiscardedByPowerOn)
{
    EXPECT_TRUE(deliverKey(KeyPush));
    on();
    EXPECT_EQ(state.keyEvent, KeyNone);
}

TEST_F(FramePass, TimerTogglesBlinkEveryElevenTicks)
{
    std::vector<int> toggles;
    // Starting from the current value makes the result independent of the blink phase at the
    // start.
    uint8_t last = blinkOn;
    for (int tick = 1; tick <= 40; ++tick) {
        timerTick();
        if (blinkOn != last) toggles.push_back(tick);
        last = blinkOn;
    }
    EXPECT_EQ(toggles, (std::vector<int>{11, 22, 33}));
}

TEST_F(FramePass, CountdownStepsEveryTwentyTicksWhileAboveZero)
{
    on();
    countdown = 2;
    for (int i = 0; i < 19; ++i) timerTick();
    EXPECT_EQ(countdown, 2);
    timerTick();
    EXPECT_EQ(countdown, 1);
    // The first 20 of these ticks take the countdown from 1 to 0; the other 20 would step it again
    // if zero did not stop it.
    for (int i = 0; i < 40; ++i) timerTick();
    EXPECT_EQ(countdown, 0) << "stops at zero";
    on();
    EXPECT_EQ(countdown, 0);
}

} // namespace
