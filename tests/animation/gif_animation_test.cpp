// The animated GIF writer, read back with giflib's decoder: every picture is
// composited onto a screen as a viewer would (position, disposal,
// transparency) and the screen after each picture is compared index for
// index with the frame that was given, scaled.
#include <gtest/gtest.h>

#include <gif_lib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "animation/gif_animation.h"
#include "screens/menu_paths.h"
#include "support/frame_snapshot.h"
#include "support/gif_decode.h"
#include "support/instrument_fixture.h"

namespace {

using namespace gifdecode;

using animation::GifAnimation;

// The screen equals the frame with every LCD pixel a scale x scale block;
// names the first pixel that is not.
::testing::AssertionResult showsFrame(const std::vector<int>& screen, const Frame& frame, int scale)
{
    const int width = lcdWidth * scale;
    if (screen.size() != size_t(width * lcdHeight * scale))
        return ::testing::AssertionFailure() << "screen of " << screen.size() << " pixels";
    for (int y = 0; y < lcdHeight * scale; ++y)
        for (int x = 0; x < width; ++x) {
            const int shown = screen[size_t(y * width + x)];
            const int wanted = at(frame, x / scale, y / scale);
            if (shown != wanted)
                return ::testing::AssertionFailure()
                       << "first difference at output pixel (" << x << "," << y << "), LCD pixel ("
                       << x / scale << "," << y / scale << "): shows " << shown << ", frame has " << wanted;
        }
    return ::testing::AssertionSuccess();
}

// ------------------------------------------------------------------ frames

Frame afterPass()
{
    framePass(true);
    return snapshot();
}

// Frames of a menu walk from power-on: the first pass, then one per key.
std::vector<Frame> menuWalk(const std::string& keys)
{
    resetInstrument();
    powerOn();
    std::vector<Frame> frames{afterPass()};
    for (char c : keys) {
        if (c == ' ') continue;
        EXPECT_TRUE(deliverKey(menus::keyOf(c)));
        frames.push_back(afterPass());
    }
    return frames;
}

// Brute force: the box of all differing pixels, in LCD pixels.
Rect changedBox(const Frame& a, const Frame& b)
{
    int x0 = lcdWidth, y0 = lcdHeight, x1 = -1, y1 = -1;
    for (int y = 0; y < lcdHeight; ++y)
        for (int x = 0; x < lcdWidth; ++x)
            if (at(a, x, y) != at(b, x, y)) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

Rect scaled(const Rect& r, int s) { return {r.left * s, r.top * s, r.width * s, r.height * s}; }

const Rect wholeFrame{0, 0, lcdWidth, lcdHeight};

struct Step {
    Frame frame;
    int centiseconds;
};

std::vector<uint8_t> encode(const std::vector<Step>& steps, int scale)
{
    GifAnimation gif(scale);
    for (const Step& s : steps) gif.addFrame(s.frame.data(), s.centiseconds);
    return gif.finish();
}

class GifAnimationTest : public InstrumentTest {};

// ------------------------------------------------------------------- tests

// A menu walk with a repeated frame and a synthetic frame holding every
// index: each picture shows its frame exactly, for its time, and stores
// exactly the box of pixels that changed.
TEST_F(GifAnimationTest, PicturesShowTheFramesForTheirTimes)
{
    const std::vector<Frame> walk = menuWalk("P U U P U U P 1");
    Frame everyIndex;
    for (size_t i = 0; i < everyIndex.size(); ++i) everyIndex[i] = ColourIndex((i * 7 + i / lcdWidth) % 256);

    std::vector<Step> steps;
    const int times[] = {10, 1, 25, 300, 10, 7, 65535, 10, 2};
    for (size_t i = 0; i < walk.size(); ++i) steps.push_back({walk[i], times[i % std::size(times)]});
    steps.insert(steps.begin() + 2, {walk[1], 15}); // the same frame again
    steps.push_back({everyIndex, 10});
    steps.push_back({walk.front(), 20});

    // What a viewer should see: runs of equal frames are one picture.
    std::vector<Step> shown;
    for (const Step& s : steps) {
        if (!shown.empty() && shown.back().frame == s.frame)
            shown.back().centiseconds += s.centiseconds;
        else
            shown.push_back(s);
    }
    for (const Step& s : shown) ASSERT_LE(s.centiseconds, GifAnimation::maxDelay) << "the walk needs no split";
    ASSERT_LT(shown.size(), steps.size()) << "the walk must repeat a frame";

    for (int scale : {1, 3}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        const Decoded d = decode(encode(steps, scale));
        EXPECT_EQ(d.signature, "GIF89a");
        EXPECT_TRUE(d.endsWithTrailer);
        EXPECT_TRUE(d.loopsForever);
        EXPECT_EQ(d.width, lcdWidth * scale);
        EXPECT_EQ(d.height, lcdHeight * scale);
        ASSERT_EQ(d.pictures.size(), shown.size());
        for (size_t i = 0; i < shown.size(); ++i) {
            SCOPED_TRACE("picture " + std::to_string(i));
            const DecodedPicture& p = d.pictures[i];
            EXPECT_TRUE(showsFrame(p.screen, shown[i].frame, scale));
            EXPECT_EQ(p.delay, shown[i].centiseconds);
            EXPECT_EQ(p.disposal, DISPOSE_DO_NOT);
            const Rect box = i == 0 ? wholeFrame : changedBox(shown[i - 1].frame, shown[i].frame);
            EXPECT_EQ(p.rect, scaled(box, scale));
        }
    }
}

// Only the box around the changed pixels is stored, in output pixels.
TEST_F(GifAnimationTest, StoresOnlyTheChangedRectangle)
{
    struct Case {
        std::vector<std::pair<int, int>> changed;
        Rect stored; // in LCD pixels
    };
    const std::vector<Case> cases = {
        {{{0, 0}}, {0, 0, 1, 1}},
        {{{159, 127}}, {159, 127, 1, 1}},
        {{{80, 64}}, {80, 64, 1, 1}},
        {{{3, 100}, {150, 7}}, {3, 7, 148, 94}},
        {{{159, 0}, {0, 127}}, {0, 0, 160, 128}},
    };
    on();
    const Frame base = afterPass();
    for (const Case& c : cases)
        for (int scale : {1, 3}) {
            SCOPED_TRACE(::testing::PrintToString(c.stored) + " at scale " + std::to_string(scale));
            Frame changed = base;
            for (auto [x, y] : c.changed) {
                ColourIndex& p = changed[size_t(y * lcdWidth + x)];
                p = p == colours::white ? colours::red : colours::white;
            }
            const Decoded d = decode(encode({{base, 10}, {changed, 10}}, scale));
            ASSERT_EQ(d.pictures.size(), 2u);
            EXPECT_EQ(d.pictures[1].rect, scaled(c.stored, scale));
            EXPECT_TRUE(showsFrame(d.pictures[1].screen, changed, scale));
        }
}

// Equal frames lengthen one picture; a delay past what a picture holds
// goes on in one-pixel pictures that change nothing.
TEST_F(GifAnimationTest, EqualFramesMergeAndLongDelaysSplit)
{
    on();
    const Frame a = afterPass();
    Frame b = a;
    for (int y = 20; y < 25; ++y)
        for (int x = 10; x < 20; ++x) b[size_t(y * lcdWidth + x)] = colours::yellow;
    const Rect boxAB{10, 20, 10, 5};
    const Rect onePixel{0, 0, 1, 1};

    struct Expected {
        int delay;
        Rect rect; // in LCD pixels, except the one-pixel continuation
    };
    struct Case {
        const char* name;
        std::vector<std::pair<char, int>> steps;
        std::vector<Expected> pictures;
    };
    const std::vector<Case> cases = {
        {"one frame", {{'a', 10}}, {{10, wholeFrame}}},
        {"equal frames", {{'a', 10}, {'a', 10}, {'a', 5}}, {{25, wholeFrame}}},
        {"back and forth", {{'a', 10}, {'b', 10}, {'b', 10}, {'a', 3}}, {{10, wholeFrame}, {20, boxAB}, {3, boxAB}}},
        {"exactly the most", {{'a', 65535}}, {{65535, wholeFrame}}},
        {"one past the most", {{'a', 65535}, {'a', 1}}, {{65535, wholeFrame}, {1, onePixel}}},
        {"merged past the most", {{'a', 65000}, {'a', 1000}}, {{65535, wholeFrame}, {465, onePixel}}},
        {"one long frame",
         {{'a', 200000}},
         {{65535, wholeFrame}, {65535, onePixel}, {65535, onePixel}, {3395, onePixel}}},
        {"split, then a change",
         {{'a', 10}, {'b', 65530}, {'b', 10}, {'a', 1}},
         {{10, wholeFrame}, {65535, boxAB}, {5, onePixel}, {1, boxAB}}},
    };
    for (const Case& c : cases)
        for (int scale : {1, 3}) {
            SCOPED_TRACE(std::string(c.name) + " at scale " + std::to_string(scale));
            GifAnimation gif(scale);
            for (auto [which, cs] : c.steps) gif.addFrame(which == 'a' ? a.data() : b.data(), cs);
            EXPECT_EQ(gif.pictureCount(), c.pictures.size());
            const Decoded d = decode(gif.finish());
            ASSERT_EQ(d.pictures.size(), c.pictures.size());
            const Frame* current = nullptr;
            size_t step = 0;
            int left = 0; // time of the current step not yet seen in pictures
            for (size_t i = 0; i < d.pictures.size(); ++i) {
                SCOPED_TRACE("picture " + std::to_string(i));
                const Expected& e = c.pictures[i];
                EXPECT_EQ(d.pictures[i].delay, e.delay);
                EXPECT_EQ(d.pictures[i].rect, e.rect == onePixel ? onePixel : scaled(e.rect, scale));
                // Each picture shows the frame whose time it spends.
                if (left == 0) {
                    current = c.steps[step].first == 'a' ? &a : &b;
                    left = c.steps[step++].second;
                    while (step < c.steps.size() && c.steps[step].first == c.steps[step - 1].first)
                        left += c.steps[step++].second;
                }
                EXPECT_TRUE(showsFrame(d.pictures[i].screen, *current, scale));
                left -= d.pictures[i].delay;
            }
            EXPECT_EQ(left, 0);
            EXPECT_EQ(step, c.steps.size());
        }
}

// The colour table is the instrument palette, with the entries the panel
// never lights shown black; indices are stored as given.
TEST_F(GifAnimationTest, ColourTableIsThePalette)
{
    on();
    const Decoded d = decode(encode({{afterPass(), 10}}, 1));
    ASSERT_EQ(d.colours.size(), 256u);
    for (int i = 0; i < 256; ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        EXPECT_EQ(d.colours[size_t(i)], i < 246 ? palette[size_t(i)] : 0u);
    }
    EXPECT_EQ(d.colours[colours::black], 0x000000u);
    EXPECT_EQ(d.colours[colours::white], 0xFFFFFFu);
    EXPECT_EQ(d.colours[colours::grey], 0x707070u);
    EXPECT_EQ(d.colours[colours::red], 0xFF0000u);
}

TEST_F(GifAnimationTest, ScaleOutsideOneToEightIsRejected)
{
    for (int scale : {INT_MIN, -1, 0, 9, 100})
        EXPECT_THROW(GifAnimation{scale}, std::invalid_argument) << "scale " << scale;
    on();
    const Frame f = afterPass();
    for (int scale : {1, 8}) {
        const Decoded d = decode(encode({{f, 10}}, scale));
        EXPECT_EQ(d.width, lcdWidth * scale);
        ASSERT_EQ(d.pictures.size(), 1u);
        EXPECT_TRUE(showsFrame(d.pictures[0].screen, f, scale));
    }
}

// Bad calls throw and leave the animation as it was.
TEST_F(GifAnimationTest, MisuseThrowsAndKeepsTheAnimation)
{
    on();
    const Frame f = afterPass();
    GifAnimation gif(2);
    EXPECT_THROW(gif.finish(), std::logic_error);
    gif.addFrame(f.data(), 10);
    EXPECT_THROW(gif.addFrame(nullptr, 10), std::invalid_argument);
    for (int cs : {0, -1, INT_MIN}) EXPECT_THROW(gif.addFrame(f.data(), cs), std::invalid_argument) << cs;
    EXPECT_EQ(gif.pictureCount(), 1u);
    const Decoded d = decode(gif.finish());
    ASSERT_EQ(d.pictures.size(), 1u);
    EXPECT_EQ(d.pictures[0].delay, 10);
    EXPECT_THROW(gif.addFrame(f.data(), 10), std::logic_error);
    EXPECT_THROW(gif.finish(), std::logic_error);
}

} // namespace
