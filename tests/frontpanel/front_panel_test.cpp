// The front panel: its rules between the controls and the instrument, and
// instruments as independent instances, side by side and in threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "frontpanel/front_panel.h"
#include "frontpanel/keys.h"
#include "frontpanel/script.h"
#include "frontpanel/script_text.h"
#include "instrument/frame_pass.h"
#include "instrument/state.h"
#include "screens/screens.h"

namespace {

using frontpanel::FrontPanel;

// What one session gives: every sentence and the frame after every pass.
struct Trace {
    std::vector<std::string> sentences;
    std::vector<std::vector<ColourIndex>> frames;
    bool operator==(const Trace&) const = default;
};

// A session of menu work that changes settings and turns serial output on:
// main menu, ALTITUDE SETUP, SERIAL OUT on, protocol stepped, out again.
const char sessionKeys[] = "PPUUUUUPUPUUPU1PUP1111";

void record(FrontPanel& panel, Trace& trace)
{
    const std::optional<std::string> sent = panel.pass();
    trace.sentences.push_back(sent.value_or("-"));
    trace.frames.emplace_back(panel.frame(), panel.frame() + frameBytes);
}

void keyStep(FrontPanel& panel, char k, Trace& trace, int altitude)
{
    static const std::array<std::pair<char, const char*>, 5> names = {
        {{'1', "F1"}, {'2', "F2"}, {'P', "PUSH"}, {'U', "UP"}, {'D', "DOWN"}}};
    for (const auto& [c, name] : names)
        if (c == k) {
            EXPECT_TRUE(panel.key(name));
        }
    panel.setAltitude(altitude);
    record(panel, trace);
    panel.tick();
}

Trace alone(int altitude, const char* keys)
{
    FrontPanel panel;
    Trace trace;
    panel.powerOn();
    for (const char* k = keys; *k != '\0'; ++k) keyStep(panel, *k, trace, altitude);
    return trace;
}

TEST(Instances, TwoPanelsInterleavedKeyByKeyMatchEachRunAlone)
{
    const char otherKeys[] = "PUUPUPUUUP1P1";
    const Trace firstAlone = alone(1234, sessionKeys);
    const Trace secondAlone = alone(35000, otherKeys);
    ASSERT_NE(firstAlone.frames.back(), secondAlone.frames.back()) << "the two sessions must differ to show anything";

    FrontPanel first, second;
    Trace a, b;
    first.powerOn();
    second.powerOn();
    const char* p = sessionKeys;
    const char* q = otherKeys;
    while (*p != '\0' || *q != '\0') {
        if (*p != '\0') keyStep(first, *p++, a, 1234);
        if (*q != '\0') keyStep(second, *q++, b, 35000);
    }
    EXPECT_EQ(a, firstAlone);
    EXPECT_EQ(b, secondAlone);
}

// A panel leaves the instrument bound to the thread (the test program's) as it
// found it, and that instrument does not reach into a panel.
TEST(Instances, APanelDoesNotTouchTheThreadsInstrument)
{
    resetInstrument();
    state.altitude = 777;
    frameBuffer[5] = 9;
    FrontPanel panel;
    panel.powerOn();
    panel.setAltitude(4321);
    panel.pass();
    EXPECT_EQ(state.altitude, 777);
    EXPECT_EQ(frameBuffer[5], 9);
    EXPECT_EQ(powerOff, 0);
    EXPECT_EQ(panel.altitude(), 4321);
    EXPECT_NE(panel.frame(), frameBuffer);
}

// Two threads, each playing a long script on its own panel, give what the
// same scripts give one after the other. Under ThreadSanitizer this is also
// the check that the panels share nothing.
TEST(Instances, ThreadsDriveTheirOwnPanelsAsIfAlone)
{
    const std::string scripts[2] = {
        "on\nalt 1200\nsensor-model on\nkey PUSH\nframe\nkey PUSH\nframe\nkey UP\nframe 200\ntick 30\n"
        "key PUSH\nframe\nkey UP\nframe\nkey PUSH\nframe 500\n",
        "on\nalt 65535\nvsi -3000\nkey PUSH\nframe\nkey UP\nframe\nkey UP\nframe\nkey PUSH\nframe\n"
        "key PUSH\nframe\nkey UP\nframe\nkey PUSH\nframe 300\ntick 45\nframe 400\n"};
    struct Outcome {
        std::string state;
        std::vector<ColourIndex> frame;
    };
    const auto play = [](const std::string& text) {
        FrontPanel panel;
        script::Host host;
        script::Player player(panel, host, text);
        player.runToEnd();
        EXPECT_EQ(player.status(), script::statusOk) << player.message();
        return Outcome{panel.stateText(), {panel.frame(), panel.frame() + frameBytes}};
    };
    const Outcome sequential[2] = {play(scripts[0]), play(scripts[1])};
    Outcome threaded[2];
    std::thread worker([&] { threaded[1] = play(scripts[1]); });
    threaded[0] = play(scripts[0]);
    worker.join();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(threaded[i].state, sequential[i].state) << "script " << i;
        EXPECT_EQ(threaded[i].frame, sequential[i].frame) << "script " << i;
    }
}

// The rules between the controls and the instrument.
class Panel : public ::testing::Test {
protected:
    FrontPanel panel;
};

TEST_F(Panel, SlidersRoundAndLimitToTheirRanges)
{
    const struct {
        double in;
        int32_t altitude;
        int16_t vsi;
    } cases[] = {{-5, 0, -5}, {99999, 65535, 6000}, {1234.5, 1235, 1235}, {-1234.5, 0, -1235}, {-7000, 0, -6000}};
    for (const auto& c : cases) {
        panel.setAltitude(c.in);
        panel.setVsi(c.in);
        EXPECT_EQ(panel.altitude(), c.altitude) << c.in;
        EXPECT_EQ(panel.vsi(), c.vsi) << c.in;
    }
}

TEST_F(Panel, OneKeyIsPendingAndADroppedKeyIsReported)
{
    struct Keys : frontpanel::PanelObserver {
        std::vector<std::pair<uint8_t, bool>> seen;
        void keyPressed(uint8_t key, bool taken) override { seen.emplace_back(key, taken); }
    } keys;
    panel.addObserver(&keys);
    panel.powerOn();
    EXPECT_TRUE(panel.key("PUSH"));
    EXPECT_FALSE(panel.key("UP")) << "PUSH is still pending";
    EXPECT_FALSE(panel.key("LEFT")) << "no such key";
    panel.pass();
    EXPECT_TRUE(panel.key(KeyUp));
    const std::vector<std::pair<uint8_t, bool>> expected = {{KeyPush, true}, {KeyUp, false}, {KeyUp, true}};
    EXPECT_EQ(keys.seen, expected);
    panel.removeObserver(&keys);
}

TEST_F(Panel, AHandOnASliderAndOffEndAReplayAndAFeedDoesNot)
{
    const auto replay = [this] {
        feeds::FlightLog log;
        log.fixes = {{0, 100}, {60, 400}};
        panel.startReplay(log, 1);
        ASSERT_TRUE(panel.replaying());
    };
    replay();
    panel.feedSliders({500, 100});
    EXPECT_TRUE(panel.replaying()) << "a feed is no hand";
    panel.setVsi(10);
    EXPECT_FALSE(panel.replaying());
    replay();
    panel.setAltitude(10);
    EXPECT_FALSE(panel.replaying());
    replay();
    panel.powerOn();
    panel.powerOff();
    EXPECT_FALSE(panel.replaying());
}

// What each reported input ends, as the guide lists them: a replay at a
// hand on a slider, a typed or stepped value, Off and a datagram; a playing
// script at a hand on a control of the panel. The actions that stand for a
// hand (a slider set, Off) end a replay by the same rule and say so.
TEST_F(Panel, ReportedInputsEndAReplayAndAPlaybackAsTheGuideSays)
{
    using frontpanel::Input;
    using How = frontpanel::ReplayEnding::How;
    struct Ends : frontpanel::PanelObserver {
        std::vector<frontpanel::ReplayEnding> replays;
        std::vector<Input> playbacks;
        void replayEnded(const frontpanel::ReplayEnding& ending) override { replays.push_back(ending); }
        void playbackTakenOver(Input input) override { playbacks.push_back(input); }
    } ends;
    panel.addObserver(&ends);
    const auto replay = [this] {
        feeds::FlightLog log;
        log.fixes = {{0, 100}, {60, 400}};
        panel.startReplay(log, 1);
    };
    const struct {
        Input input;
        bool endsReplay;
        bool endsPlayback;
    } cases[] = {
        {Input::powerOn, false, true},       {Input::powerOff, true, true},
        {Input::key, false, true},           {Input::altitudeSlider, true, true},
        {Input::vsiSlider, true, true},      {Input::sensorBox, false, true},
        {Input::sensorModel, false, true},   {Input::flightLog, false, true},
        {Input::typedValue, true, false},    {Input::altitudeStep, true, false},
        {Input::datagram, true, false},
    };
    ASSERT_EQ(std::size(cases), std::size(frontpanel::inputRules)) << "every input has its case";
    for (const auto& c : cases) {
        const std::string name = frontpanel::inputRule(c.input).name;
        ends.replays.clear();
        ends.playbacks.clear();
        replay();
        panel.report(c.input);
        EXPECT_EQ(panel.replaying(), !c.endsReplay) << name;
        if (c.endsReplay) {
            ASSERT_EQ(ends.replays.size(), 1u) << name;
            EXPECT_EQ(ends.replays[0].how, How::input) << name;
            EXPECT_EQ(ends.replays[0].input, c.input) << name;
        }
        EXPECT_EQ(ends.playbacks, c.endsPlayback ? std::vector<Input>{c.input} : std::vector<Input>{}) << name;
        panel.stopReplay();
    }

    // The actions: by hand, stopped, and at the last fix.
    const struct {
        const char* what;
        void (*act)(frontpanel::FrontPanel&);
        How how;
        Input input;
    } actions[] = {
        {"setAltitude", [](frontpanel::FrontPanel& p) { p.setAltitude(10); }, How::input, Input::altitudeSlider},
        {"setVsi", [](frontpanel::FrontPanel& p) { p.setVsi(10); }, How::input, Input::vsiSlider},
        {"powerOff", [](frontpanel::FrontPanel& p) { p.powerOff(); }, How::input, Input::powerOff},
        {"stopReplay", [](frontpanel::FrontPanel& p) { p.stopReplay(); }, How::stopped, Input::powerOff},
        // A script played from the program start over a running replay.
        {"reset", [](frontpanel::FrontPanel& p) { p.reset(); }, How::stopped, Input::powerOff},
    };
    ends.playbacks.clear();
    for (const auto& a : actions) {
        ends.replays.clear();
        replay();
        a.act(panel);
        ASSERT_EQ(ends.replays.size(), 1u) << a.what;
        EXPECT_EQ(ends.replays[0].how, a.how) << a.what;
        if (a.how == How::input) {
            EXPECT_EQ(ends.replays[0].input, a.input) << a.what;
        }
        EXPECT_TRUE(ends.playbacks.empty()) << a.what << ": a script's own actions do not end it";
    }
    ends.replays.clear();
    ends.playbacks.clear();
    feeds::FlightLog shortLog;
    shortLog.fixes = {{0, 100}, {1, 110}};
    panel.startReplay(shortLog, 10);
    for (int i = 0; i < 20 && panel.replaying(); ++i) panel.tick();
    ASSERT_EQ(ends.replays.size(), 1u);
    EXPECT_EQ(ends.replays[0].how, How::lastFix);
    EXPECT_TRUE(ends.playbacks.empty()) << "a replay's own end takes no playback";
    panel.removeObserver(&ends);
}

// The timer first, then the replay, then its feed: after one tick at speed
// 10 the sliders stand where the log is one second in.
TEST_F(Panel, ATickAdvancesTheReplayAndFeedsTheSliders)
{
    feeds::FlightLog log;
    log.fixes = {{0, 0}, {10, 3048}}; // 10,000 ft in ten seconds
    panel.startReplay(log, 10);
    EXPECT_EQ(panel.altitude(), 0);
    panel.tick();
    EXPECT_DOUBLE_EQ(panel.replayClock(), 1);
    EXPECT_EQ(panel.altitude(), 1000);
    EXPECT_EQ(panel.withInstrument([] { return int(blinkTicks); }), 1);
    for (int i = 0; i < 9; ++i) panel.tick();
    EXPECT_FALSE(panel.replaying()) << "the last fix ends the replay";
    EXPECT_EQ(panel.altitude(), 10000) << "and its values stay";
}

TEST_F(Panel, TheFrameInPaletteColours)
{
    panel.powerOn();
    panel.pass();
    std::vector<uint8_t> rgb(frameBytes * 3), rgba(frameBytes * 4);
    panel.frameRgb(rgb.data());
    panel.frameRgba(rgba.data());
    int lit = 0;
    for (int i = 0; i < frameBytes; ++i) {
        const uint32_t c = palette[panel.frame()[i]];
        lit += panel.frame()[i] != 0;
        ASSERT_EQ(rgb[size_t(i) * 3], uint8_t(c >> 16)) << i;
        ASSERT_EQ(rgb[size_t(i) * 3 + 2], uint8_t(c)) << i;
        ASSERT_EQ(rgba[size_t(i) * 4 + 1], uint8_t(c >> 8)) << i;
        ASSERT_EQ(rgba[size_t(i) * 4 + 3], 0xFF) << i;
    }
    EXPECT_GT(lit, 1000);
}

// The state fields are typed for programs and spelled as `state` prints them.
TEST_F(Panel, StateFieldsAreTypedAndHideTheCode)
{
    panel.powerOn();
    panel.setAltitude(2500);
    panel.pass();
    const std::vector<frontpanel::StateField> fields = panel.stateFields();
    const auto find = [&](const std::string& name) -> const frontpanel::StateField* {
        for (const auto& f : fields)
            if (f.name == name) return &f;
        return nullptr;
    };
    ASSERT_NE(find("altitude"), nullptr);
    EXPECT_EQ(std::get<int64_t>(find("altitude")->value), 2500);
    EXPECT_EQ(std::get<std::string>(find("currentScreen")->value), "mainScreen");
    EXPECT_EQ(std::get<double>(find("sensorPressure")->value), 0.0);
    EXPECT_EQ(find("sensorPressure")->text, "0.00");
    EXPECT_EQ(std::get<int64_t>(find("running")->value), 1);
    EXPECT_EQ(find("securityCode"), nullptr);
    EXPECT_EQ(panel.stateText().rfind("altitude=2500\n", 0), 0u);
}

// A player stepped one unit at a time ends where a run to the end does, and
// says what each step is.
TEST(ScriptPlayer, SteppingMatchesARunToTheEnd)
{
    const std::string text = "on\n# a caption\nframe 3\ntick 2\nkey PUSH\nframe\nexpect currentScreen mainMenuScreen\n";
    FrontPanel whole, stepped;
    script::Host host;
    script::Player a(whole, host, text);
    a.runToEnd();
    ASSERT_EQ(a.status(), script::statusOk) << a.message();

    script::Player b(stepped, host, text);
    std::string kinds;
    for (script::Player::Step s; (s = b.next()) != script::Player::Step::end; b.step())
        kinds += s == script::Player::Step::pass ? 'p' : s == script::Player::Step::tick ? 't' : 'o';
    EXPECT_EQ(kinds, "opppttopo");
    EXPECT_EQ(b.status(), script::statusOk);
    EXPECT_EQ(whole.stateText(), stepped.stateText());
}

// A failed check can be gone past: the player carries on from the next line
// as if it had held, and ends where the script without the check ends. A
// bad line, a refused file or a run to its end cannot be resumed.
TEST(ScriptPlayer, GoesOnPastAFailedCheckOnlyWhenAsked)
{
    const std::string checked = "on\nframe 2\nexpect altitude 5\nkey PUSH\nframe 3\nexpect altitude 7\ntick 2\nframe\n";
    const std::string unchecked = "on\nframe 2\nkey PUSH\nframe 3\ntick 2\nframe\n";
    FrontPanel resumed, plain, stopped;
    script::Host host;
    script::Player a(resumed, host, checked);
    std::vector<int> failedLines;
    for (;;) {
        a.runToEnd();
        if (a.status() == script::statusOk) break;
        EXPECT_EQ(a.status(), script::statusCheckFailed);
        failedLines.push_back(a.failedLine());
        ASSERT_TRUE(a.resumeAfterFailedCheck());
        EXPECT_EQ(a.status(), script::statusOk);
        EXPECT_EQ(a.failedLine(), 0);
        EXPECT_FALSE(a.finished());
    }
    EXPECT_EQ(failedLines, (std::vector<int>{3, 6}));
    EXPECT_FALSE(a.resumeAfterFailedCheck()); // at its end
    script::Player b(plain, host, unchecked);
    b.runToEnd();
    ASSERT_EQ(b.status(), script::statusOk);
    EXPECT_EQ(resumed.stateText(), plain.stateText());
    EXPECT_TRUE(std::equal(resumed.frame(), resumed.frame() + frameBytes, plain.frame()));

    // Without resuming, the first failure ends it, as tq20-run stops there.
    script::Player c(stopped, host, checked);
    c.runToEnd();
    EXPECT_EQ(c.failedLine(), 3);
    EXPECT_TRUE(c.finished());

    for (const char* text : {"on\nframe 2\nkey LEFT\nframe\n", "on\nframe\npng x.png\nframe\n"}) {
        FrontPanel panel;
        script::Player d(panel, host, text);
        d.runToEnd();
        EXPECT_NE(d.status(), script::statusOk) << text;
        EXPECT_FALSE(d.resumeAfterFailedCheck()) << text;
        EXPECT_TRUE(d.finished()) << text;
    }
}

TEST(ScriptPlayer, TheDefaultHostRefusesFilesAndABadLineStopsThePlayer)
{
    FrontPanel panel;
    script::Host host;
    script::Player files(panel, host, "on\nframe\npng x.png\nframe\n");
    files.runToEnd();
    EXPECT_EQ(files.status(), script::statusIoError);
    EXPECT_EQ(files.failedLine(), 3);
    EXPECT_EQ(files.message(), "cannot write x.png: png needs files, which this player does not write");

    script::Player bad(panel, host, "on\nframe 2\nkey LEFT\nframe\n");
    bad.runToEnd();
    EXPECT_EQ(bad.status(), script::statusScriptError);
    EXPECT_EQ(bad.failedLine(), 3);
    EXPECT_EQ(panel.stateFields()[0].name, "altitude");
    EXPECT_EQ(panel.running(), true) << "the lines before the bad one ran";
}

TEST(ScriptLines, TheRecordersLinesReadBackAndABadOneSaysSo)
{
    EXPECT_EQ(script::line("alt", 1200), "alt 1200");
    EXPECT_EQ(script::line("key", "PUSH"), "key PUSH");
    EXPECT_EQ(script::line("frame", 12), "frame 12");
    EXPECT_EQ(script::line("on"), "on");
    EXPECT_EQ(script::line("alt", 70000).rfind("# cannot record: altitude out of range", 0), 0u);
}

// The replay clock is printed as std::to_chars prints it; the web module
// has no floating-point to_chars, so the printf route must agree with it:
// shortest digits, fixed unless scientific is shorter (100 is "100", not
// "1e+02").
TEST(ScriptText, ShortestTextReadsAsToChars)
{
    auto toChars = [](double v) {
        char text[64];
        const auto result = std::to_chars(text, text + sizeof text, v);
        return std::string(text, result.ptr);
    };
    for (double v : {0.0, 60.0, 100.0, 0.1, 2.5, 7.25, 1e22, 1e21, 123456789012.0, 1e-5, 0.0001,
                     1.5e-7, 6.000000000000001, -2.5, -1e-300, 5e-324, 1.7976931348623157e308})
        EXPECT_EQ(scripttext::shortestText(v), toChars(v)) << v;

    std::mt19937_64 random(20261216);
    for (int i = 0; i < 20000; ++i) {
        std::uint64_t bits = random();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        if (!std::isfinite(v)) continue;
        ASSERT_EQ(scripttext::shortestText(v), toChars(v)) << v;
        // Replay clocks: tenths of a second times a speed.
        const double clock = static_cast<double>(i % 5000) * 0.1 * (1 + i % 7) / 4;
        ASSERT_EQ(scripttext::shortestText(clock), toChars(clock)) << clock;
    }
}

} // namespace

