/*
 * Tests what the main screen and the bug screen draw and how they answer keys. A test sets the
 * shared state, lets a key or a plain pass run the current screen, and then inspects the state or
 * the frame. Expected pictures are drawn into the same frameBuffer with the face and text routines
 * and copied by snapshot() before the pass overwrites them. A pass draws first and handles its key
 * afterwards, so tests that check a key's effect on the picture need one pass more.
 */
#include <gtest/gtest.h>

#include <vector>

#include "faces/faces.h"
#include "faces/furniture.h"
#include "support/instrument_fixture.h"
#include "text/text.h"

namespace {

using Frame = std::vector<ColourIndex>;

Frame snapshot() { return Frame(frameBuffer, frameBuffer + frameBytes); }

class MainScreen : public InstrumentTest {
protected:
    void SetUp() override
    {
        InstrumentTest::SetUp();
        on();
        frames(1);
    }

    // Presses key n times; returns how many presses changed the setting.
    static int turn(uint8_t key, int n)
    {
        int taken = 0;
        for (int i = 0; i < n; ++i) {
            const uint32_t before = state.baroSetting;
            // Besides delivering the key, press runs the pass that handles it, so the setting can
            // be compared right away.
            press(key);
            if (state.baroSetting != before) ++taken;
        }
        return taken;
    }
};

TEST_F(MainScreen, MillibarDetentsStopShortOfTheLimits)
{
    ASSERT_EQ(state.baroSetting, 1013250u);
    EXPECT_EQ(turn(KeyUp, 66), 66);
    EXPECT_EQ(state.baroSetting, 1079250u);
    EXPECT_EQ(turn(KeyUp, 1), 0) << "1080250 is not below the upper limit";
    EXPECT_EQ(state.baroSetting, 1079250u);

    // 66 steps undo the climb back to 1013250 and 72 more lead to 941250.
    EXPECT_EQ(turn(KeyDown, 66 + 72), 66 + 72);
    EXPECT_EQ(state.baroSetting, 941250u);
    EXPECT_EQ(turn(KeyDown, 1), 0) << "940250 is not above the lower limit";
    EXPECT_EQ(state.baroSetting, 941250u);
}

TEST_F(MainScreen, BarometricStepsByUnit)
{
    // Unit 0 steps by 1000, units 1 and 3 by 338. A step is taken only if its result lies strictly
    // inside the limit in its own direction: 941251 may go down to 940251, but 941250 may not
    // reach 940250. The other limit is not looked at, so 2000000 still steps down to 1999000.
    // Wrapped results are judged the same way: 500 - 1000 becomes 4294966796, which is above the
    // lower limit, and 4294967000 + 338 becomes 42, which is below the upper one.
    const struct {
        uint8_t unit;
        uint32_t from;
        uint8_t key;
        uint32_t to;
    } cases[] = {
        {1, 1079250, KeyUp, 1079588},   {1, 1079588, KeyUp, 1079926},  {1, 1079926, KeyUp, 1079926},
        {1, 940600, KeyDown, 940262},   {1, 940262, KeyDown, 940262},  {1, 1013250, KeyDown, 1012912},
        {3, 1013250, KeyUp, 1013588},   {0, 1080249, KeyDown, 1079249}, {0, 1080249, KeyUp, 1080249},
        {0, 940251, KeyUp, 941251},     {0, 941250, KeyDown, 941250},   {0, 941251, KeyDown, 940251},
        {0, 942000, KeyDown, 941000},
        // Settings the keys cannot reach: only the unsigned comparison with
        // the limit decides, so differences and sums wrap around 2^32.
        {0, 2000000, KeyUp, 2000000},   {0, 2000000, KeyDown, 1999000}, {0, 500, KeyUp, 1500},
        {0, 500, KeyDown, 4294966796u}, {1, 4294967000u, KeyUp, 42},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "unit " << int(c.unit) << " from " << c.from << " key " << int(c.key));
        state.pressureUnit = PressureUnit(c.unit);
        state.baroSetting = c.from;
        press(c.key);
        EXPECT_EQ(state.baroSetting, c.to);
        EXPECT_EQ(state.keyEvent, KeyNone);
        EXPECT_EQ(state.currentScreen, &mainScreen);
    }
}

TEST_F(MainScreen, SoftKeysWorkOnlyOnTheTapeFace)
{
    for (uint8_t style : {uint8_t(0), uint8_t(1), uint8_t(3), uint8_t(2)}) {
        SCOPED_TRACE(int(style));
        state.displayStyle = DisplayStyle(style);
        state.currentScreen = mainScreen;
        state.bugOn = 1;
        state.stepSize = 1;
        const bool tape = style == 2;

        // On the tape face the first F1 turns the bug off and the second turns it on again;
        // elsewhere it stays 1 throughout. The check after the second press can therefore be the
        // same for all styles.
        press(KeyF1);
        EXPECT_EQ(state.keyEvent, KeyNone);
        EXPECT_EQ(state.bugOn, tape ? 0 : 1);
        press(KeyF1);
        EXPECT_EQ(state.bugOn, 1);
        state.bugOn = 7; // anything but 1 turns on
        press(KeyF1);
        EXPECT_EQ(state.bugOn, tape ? 1 : 7);

        press(KeyF2);
        EXPECT_EQ(state.keyEvent, KeyNone);
        EXPECT_EQ(state.stepSize, tape ? 50 : 1);
        EXPECT_EQ(state.currentScreen, tape ? &bugScreen : &mainScreen);
    }
}

TEST_F(MainScreen, PushOpensTheMenusThroughTheLockWhenItIsOn)
{
    for (uint8_t lock : {uint8_t(0), uint8_t(1)}) {
        for (bool sensor : {true, false}) {
            SCOPED_TRACE(testing::Message() << "lock " << int(lock) << " sensor " << sensor);
            state.currentScreen = mainScreen;
            state.securityOn = lock;
            // Cursor, editing and code digits start with leftovers, so the test can tell clearing
            // from leaving alone.
            state.cursor = 3;
            state.editing = 1;
            state.codeDigits[0] = 1;
            state.codeDigits[1] = 2;
            state.codeDigits[2] = 3;
            state.codeDigits[3] = 9;
            ASSERT_TRUE(deliverKey(KeyPush));
            // Delivering the key and running the pass separately lets the pass see a failed
            // sensor; the menus must open all the same.
            frames(1, sensor);
            EXPECT_EQ(state.keyEvent, KeyNone);
            EXPECT_EQ(state.cursor, 0);
            EXPECT_EQ(state.editing, 0);
            if (lock == 1) {
                EXPECT_EQ(state.currentScreen, &unlockScreen);
                for (uint8_t d : state.codeDigits) EXPECT_EQ(d, 0);
            } else {
                EXPECT_EQ(state.currentScreen, &mainMenuScreen);
                EXPECT_EQ(state.codeDigits[3], 9) << "the code is left alone without the lock";
            }
        }
    }
}

TEST_F(MainScreen, FaceByDisplayStyle)
{
    // Style 1 has two layouts: vsiDisplay 1 puts the dial at 53, other values at 80. Styles
    // without a face of their own, 3 and 255, fall back to the classic one.
    const struct {
        uint8_t style, vsiDisplay;
        void (*draw)();
    } cases[] = {
        {0, 1, [] { drawClassicFace(); }},    {1, 1, [] { drawDialFace(53, 50); }},
        {1, 0, [] { drawDialFace(80, 50); }}, {1, 5, [] { drawDialFace(80, 50); }},
        {2, 1, [] { drawTapeFace(22); }},     {2, 0, [] { drawTapeFace(22); }},
        {3, 1, [] { drawClassicFace(); }},    {255, 0, [] { drawClassicFace(); }},
    };
    // The draw functions take no readings as arguments, so these must be set before the expected
    // face is drawn and stay unchanged for the pass.
    state.altitude = 1234;
    state.vsiFpm = -700;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << int(c.style) << " vsiDisplay " << int(c.vsiDisplay));
        state.displayStyle = DisplayStyle(c.style);
        state.vsiDisplay = c.vsiDisplay;
        // The direct call draws over whatever is there, so the previous case's face has to go
        // first.
        clearFrame();
        c.draw();
        const Frame face = snapshot();
        frames(1);
        EXPECT_EQ(snapshot(), face);
    }
}

TEST_F(MainScreen, SensorFailureBoxOverTheFace)
{
    state.altitude = 1234;
    frames(1);
    const Frame face = snapshot();
    clearFrame();
    drawText(80, 42, "SENSOR", 0, 12, AlignCentre, 15);
    drawText(80, 65, "ERROR", 0, 12, AlignCentre, 15);
    // The words are captured alone on an empty frame, so every nonzero pixel belongs to a letter.
    const Frame words = snapshot();

    frames(1, false);
    for (int y = 0; y < lcdHeight; ++y)
        for (int x = 0; x < lcdWidth; ++x) {
            const size_t i = size_t(y * lcdWidth + x);
            // The box covers columns 16 to 145 and rows 40 to 88, border included. Border pixels
            // must be 15, and inside it a letter pixel wins over the fill of 9. Everything outside
            // must still equal the face drawn with a working sensor.
            const bool edge = (x == 16 || x == 145) && y >= 40 && y <= 88;
            const bool rim = (y == 40 || y == 88) && x >= 16 && x <= 145;
            const bool inside = x > 16 && x < 145 && y > 40 && y < 88;
            ColourIndex want = face[i];
            if (edge || rim) want = 15;
            else if (inside) want = words[i] ? words[i] : ColourIndex(9);
            ASSERT_EQ(pixel(x, y), want) << "(" << x << ", " << y << ")";
        }

    // The keys keep working under the box.
    const uint32_t before = state.baroSetting;
    ASSERT_TRUE(deliverKey(KeyUp));
    // Again a failed sensor, so the key is handled while the box is showing.
    frames(1, false);
    EXPECT_EQ(state.baroSetting, before + 1000);
}

// The screen draws before it takes the key: the new setting shows one pass later.
TEST_F(MainScreen, KeyEffectShowsFromTheNextPass)
{
    state.displayStyle = StyleClassic;
    frames(1);
    const Frame before = snapshot();
    press(KeyUp);
    EXPECT_EQ(snapshot(), before);
    frames(1);
    EXPECT_NE(snapshot(), before);
}

class BugScreen : public InstrumentTest {
protected:
    void SetUp() override
    {
        InstrumentTest::SetUp();
        on();
        frames(1);
        press(KeyF2); // from the TAPE face, the default
        EXPECT_EQ(state.currentScreen, &bugScreen);
        EXPECT_EQ(state.stepSize, 50);
    }
};

TEST_F(BugScreen, RotaryStepsAndLimits)
{
    // Up adds the step and stops at 35000: 34990 + 50 would be 35040. Down subtracts, drops the
    // last digit and stops at 0: 1234 - 50 = 1184 gives 1180, and 59 - 50 = 9 gives 0. Up does not
    // round, so 1234 becomes 1284. Each direction checks its own limit only: 40000 goes down to
    // 39950, still above the ceiling, and -15 goes up to 35.
    const struct {
        int32_t from;
        uint16_t step;
        uint8_t key;
        int32_t to;
    } cases[] = {
        {34990, 50, KeyUp, 35000},  {35000, 50, KeyUp, 35000}, {34950, 50, KeyUp, 35000},
        {34900, 50, KeyUp, 34950},  {1234, 50, KeyDown, 1180}, {1234, 50, KeyUp, 1284},
        {30, 50, KeyDown, 0},       {50, 50, KeyDown, 0},      {59, 50, KeyDown, 0},
        {60, 50, KeyDown, 10},      {1234, 500, KeyDown, 730}, {1234, 500, KeyUp, 1734},
        {34600, 500, KeyUp, 35000}, {40000, 50, KeyDown, 39950}, {-15, 50, KeyUp, 35},
        {-15, 50, KeyDown, 0},      {499, 500, KeyDown, 0},    {500, 500, KeyDown, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " step " << c.step << " key " << int(c.key));
        state.bugAltitude = c.from;
        state.stepSize = c.step;
        press(c.key);
        EXPECT_EQ(state.bugAltitude, c.to);
        EXPECT_EQ(state.stepSize, c.step);
        EXPECT_EQ(state.currentScreen, &bugScreen);
        EXPECT_EQ(state.keyEvent, KeyNone);
    }
}

TEST_F(BugScreen, AltKeyCopiesTheAltitudeAboveTheCeiling)
{
    state.altitude = 40000;
    press(KeyF1);
    EXPECT_EQ(state.bugAltitude, 40000);
    press(KeyUp);
    // The copy itself is not limited, but the next step up pulls the value back to the ceiling.
    EXPECT_EQ(state.bugAltitude, 35000);

    state.altitude = 1234;
    press(KeyF1);
    EXPECT_EQ(state.bugAltitude, 1234) << "copied value keeps its last digit";
    press(KeyDown);
    EXPECT_EQ(state.bugAltitude, 1180);
}

TEST_F(BugScreen, StepToggleAndReturn)
{
    press(KeyF2);
    EXPECT_EQ(state.stepSize, 500);
    press(KeyF2);
    EXPECT_EQ(state.stepSize, 50);
    state.stepSize = 10;
    press(KeyF2);
    EXPECT_EQ(state.stepSize, 50) << "anything but 50 goes to 50";
    press(KeyF2);
    EXPECT_EQ(state.stepSize, 500);

    press(KeyPush);
    EXPECT_EQ(state.currentScreen, &mainScreen);
    // returnToMain would set the step to 1, so this way back must not reset it.
    EXPECT_EQ(state.stepSize, 500) << "the step is kept after the return";
}

TEST_F(BugScreen, ShowsTheBugAndTheSoftKeyLabels)
{
    // The label reads X50 for a step of exactly 50 and X500 for anything else, so 10 shows X500
    // although the next F2 would set 50. A negative bug is shown with its sign.
    const struct {
        int32_t bug;
        uint8_t unit;
        uint16_t step;
        const char *value, *unitText, *stepText;
    } cases[] = {
        {1000, 0, 50, "1000", "ft", "X50"},
        {35000, 0, 500, "35000", "ft", "X500"},
        {0, 1, 10, "0", "m", "X500"},
        {-40, 1, 50, "-40", "m", "X50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        state.bugAltitude = c.bug;
        state.altitudeUnit = AltitudeUnit(c.unit);
        state.stepSize = c.step;
        clearFrame();
        drawText(80, 0, "USE THE ROTARY", 0, 8, AlignCentre, 15);
        drawText(80, 20, "CONTROL TO ADJUST", 0, 8, AlignCentre, 15);
        drawText(80, 40, "THE ALTITUDE BUG", 0, 8, AlignCentre, 15);
        drawText(80, 60, c.value, 0, 20, AlignCentre, 9);
        drawText(140, 66, c.unitText, 0, 16, AlignCentre, 9);
        drawSoftKeys(SoftKeysNone);
        drawText(26, 112, "ALT", 0, 8, AlignCentre, 15);
        drawText(134, 112, c.stepText, 0, 8, AlignCentre, 15);
        // Has to be copied before the pass, which draws into the same buffer.
        const Frame expected = snapshot();
        frames(1);
        EXPECT_EQ(snapshot(), expected);
    }
}

} // namespace
