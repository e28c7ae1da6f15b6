// Fixture that drives the real frame pass from the program-start state.
#pragma once

#include <gtest/gtest.h>

#include "instrument/frame_pass.h"
#include "instrument/state.h"
#include "lcd/lcd.h"
#include "screens/screens.h"

class InstrumentTest : public ::testing::Test {
protected:
    void SetUp() override { resetInstrument(); }

    // Power-on as the "On" button does.
    static void on() { powerOn(); }

    // Runs n passes; returns the serial sentences they produced.
    static std::vector<std::string> frames(int n = 1, bool sensor = true)
    {
        std::vector<std::string> lines;
        for (int i = 0; i < n; ++i)
            if (framePass(sensor)) lines.emplace_back(state.serialLine);
        return lines;
    }

    // A key press followed by the pass that handles it.
    static void press(uint8_t key)
    {
        ASSERT_TRUE(deliverKey(key)) << "a key was still pending";
        frames(1);
    }

    static ColourIndex pixel(int x, int y) { return frameBuffer[y * lcdWidth + x]; }
};
