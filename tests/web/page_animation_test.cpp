// Record Animation of the web page, on the host: the pictures its ticks take
// against tq20-run's `gif` over the session's own script, the refusals, and
// what the page gets at Stop.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "frontpanel/front_panel.h"
#include "runner/script.h"
#include "support/gif_decode.h"
#include "web/page_animation.h"
#include "web/page_session.h"

namespace {

using frontpanel::FrontPanel;
using webpage::PageAnimation;

// Passes redraw the panel but take no picture; a tick does that. So of n passes run between two
// ticks, the animation sees the frame left by the last one.
void passes(FrontPanel& panel, int n)
{
    for (int i = 0; i < n; ++i) panel.pass();
}

// Menu work with a tick after most keys, so that most pictures are frames
// of their own, and ticks where nothing changed, which only lengthen one.
void menuWork(FrontPanel& panel)
{
    // The three passes after each key let the panel take it before the next one comes, since a key
    // pressed while another is pending is dropped. The ten keys give ten ticks and the lines below
    // three more, so 13 ticks in all, of which the test asks for at least 8 separate pictures.
    for (const char* key : {"PUSH", "PUSH", "UP", "UP", "DOWN", "PUSH", "UP", "PUSH", "F1", "F1"}) {
        panel.key(std::string_view(key));
        passes(panel, 3);
        panel.tick();
    }
    panel.setAltitude(3200);
    passes(panel, 2);
    panel.tick();
    // No pass lies between this tick and the one before, so the frame is the same and the last
    // picture gets longer instead of a new one being added.
    panel.tick();
    passes(panel, 1);
    panel.tick();
}

std::string artifactPath(const std::string& name)
{
    // An existing folder is no error here, so callers may ask for a path in any order, and the
    // folder is there before anything is written to it.
    std::filesystem::create_directories(TQ20_ARTIFACT_DIR);
    return (std::filesystem::path(TQ20_ARTIFACT_DIR) / name).string();
}

std::vector<uint8_t> readFile(const std::string& path)
{
    // A file that can't be opened reads as an empty vector, not as an error. Callers notice it
    // because a finished GIF has bytes: they check for empty or compare with the page's bytes.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The session's script with the notes of the recording turned into the
// lines tq20-run records with, as the notes themselves tell a user to do.
std::string withGifLines(const std::string& script, const std::string& path, int* notes)
{
    std::istringstream in(script);
    std::string out;
    *notes = 0;
    for (std::string line; std::getline(in, line);) {
        // rfind with position 0 asks whether the line starts with the text. The match stops at the
        // bracket because what follows it changes with the scale, such as "2x" or "3x".
        if (line.rfind("# Record Animation (", 0) == 0) {
            line = "gif " + path;
            ++*notes;
        } else if (line.rfind("# Stop Animation here", 0) == 0) {
            line = "gif off";
            ++*notes;
        }
        // getline took the newline off, so it is put back. Each line is replaced in place, and the
        // recording starts and stops at the same point of the session as it did on the page.
        out += line + '\n';
    }
    return out;
}

std::vector<uint8_t> runnerGif(const std::string& script, int scale, const std::string& name)
{
    const std::string path = artifactPath(name);
    // Removing the file of an earlier run makes sure that the bytes read below were written by
    // this run; if the runner writes nothing, the result is empty.
    std::filesystem::remove(path);
    std::istringstream in(script);
    std::ostringstream out, err;
    RunnerOptions options;
    options.scale = scale;
    // EXPECT and not ASSERT, because ASSERT returns without a value and can't be used in a
    // function that returns one. After a failed run the file is still read and handed back.
    EXPECT_EQ(runScript(in, options, out, err), runOk) << err.str();
    return readFile(path);
}

// The screen a viewer shows for a picture, back in LCD pixels: every
// scale x scale block must be of one index.
std::vector<ColourIndex> lcdOf(const gifdecode::Decoded& d, size_t picture, int scale)
{
    // The frame has LCD size whatever the scale, so the result can be compared directly with
    // frameOf. The picture is expected to be the LCD size times scale.
    std::vector<ColourIndex> frame(frameBytes);
    const std::vector<int>& screen = d.pictures.at(picture).screen;
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) {
            const int index = screen[size_t(y * d.width + x)];
            // Integer division maps each screen pixel to its LCD pixel: at scale 2, screen pixel
            // (5, 3) belongs to LCD pixel (2, 1). Rows and columns run upwards, so the block's top
            // left pixel, here (4, 2), is met first and sets the index that the rest of the block
            // is checked against.
            ColourIndex& pixel = frame[size_t((y / scale) * lcdWidth + x / scale)];
            if (x % scale == 0 && y % scale == 0)
                pixel = ColourIndex(index);
            else
                EXPECT_EQ(index, pixel) << "block of LCD pixel (" << x / scale << ", " << y / scale << ")";
        }
    return frame;
}

// Returns a copy, so a test can keep a frame and compare it after the panel has moved on.
std::vector<ColourIndex> frameOf(const FrontPanel& panel)
{
    return std::vector<ColourIndex>(panel.frame(), panel.frame() + frameBytes);
}

// Records the same work twice, once live through the panel's ticks and once by running the
// session's script through the runner, and asks for identical bytes. The session script has to be
// listening before the first input, or the replay would start from another state.
TEST(PageAnimation, IsTheGifOfTheRunnerOverTheSessionsScript)
{
    for (const int scale : {1, 3}) {
        FrontPanel panel;
        webpage::SessionScript session(panel);
        PageAnimation animation(panel, &session);
        panel.setAltitude(1295);
        panel.powerOn();
        passes(panel, 3);
        panel.tick(); // before the recording: no picture
        ASSERT_TRUE(animation.start(scale)) << animation.message();
        EXPECT_EQ(animation.message(), "Recording the animation tq20-animation.gif at " + std::to_string(scale) +
                                           "x (" + std::to_string(160 * scale) + " x " +
                                           std::to_string(128 * scale) + " pixels).");
        EXPECT_TRUE(animation.recording());
        EXPECT_EQ(animation.scale(), scale);
        menuWork(panel);
        // Read before the stop. Ticks have already taken pictures here, so stopping must add none,
        // which the decoded count at the end confirms.
        const size_t pictures = animation.pictureCount();
        EXPECT_GE(pictures, 8u);
        ASSERT_TRUE(animation.stop()) << animation.message();
        EXPECT_FALSE(animation.recording());
        EXPECT_EQ(animation.scale(), 0);
        const std::vector<uint8_t> page = animation.bytes();
        // The size is rounded up to whole kB: 1024 bytes give 1, and 1025 bytes give (1025 + 1023)
        // / 1024 = 2.
        EXPECT_EQ(animation.message(), "Saved the animation tq20-animation.gif (" + std::to_string(pictures) +
                                           " pictures, " + std::to_string((page.size() + 1023) / 1024) + " kB).");
        // Work after the stop is no part of it.
        panel.key(std::string_view("PUSH"));
        // The session's script does record this work, after the stop note. The runner plays it
        // too, so its `gif off` line must keep it out of the file just as the page's stop does.
        passes(panel, 3);
        panel.tick();

        int notes = 0;
        const std::string name = "page_animation_runner_" + std::to_string(scale) + "x.gif";
        const std::string script = withGifLines(session.script(), artifactPath(name), &notes);
        // One start note and one stop note. With any other count the runner would record a
        // different stretch, and the byte comparison below would say little about the cause.
        EXPECT_EQ(notes, 2) << session.script();
        const std::vector<uint8_t> runner = runnerGif(script, scale, name);
        ASSERT_FALSE(runner.empty()) << script;
        // Compared as a bool so that a failure prints the two sizes and the script instead of two
        // long byte vectors.
        EXPECT_TRUE(page == runner) << "the page's GIF (" << page.size() << " bytes) differs from tq20-run's ("
                                    << runner.size() << " bytes) over\n"
                                    << script;
        const gifdecode::Decoded d = gifdecode::decode(page);
        EXPECT_EQ(d.width, 160 * scale);
        EXPECT_EQ(d.pictures.size(), pictures);
    }
}

TEST(PageAnimation, LinkLeavesTheNotesOut)
{
    FrontPanel panel;
    webpage::SessionScript session(panel);
    PageAnimation animation(panel, &session);
    panel.powerOn();
    passes(panel, 2);
    ASSERT_TRUE(animation.start(2));
    panel.tick();
    ASSERT_TRUE(animation.stop());
    const std::string script = session.script();
    // The newlines at both ends of the searched text pin the note to a line of its own, which lets
    // a user replace that line with a command.
    EXPECT_NE(script.find("\n# Record Animation (2x) started here; for the same GIF: tq20-run --scale 2, and gif "
                          "FILE in place of this line\n"),
              std::string::npos)
        << script;
    EXPECT_NE(script.find("\n# Stop Animation here; for the same GIF: gif off in place of this line\n"),
              std::string::npos)
        << script;
    // The notes are comments, and a link carries commands only. The recording therefore leaves no
    // trace in the link.
    EXPECT_EQ(session.linkScript().find("Animation"), std::string::npos) << session.linkScript();
}

TEST(PageAnimation, StoppedBeforeATickIsTheFrameAsItStands)
{
    FrontPanel panel;
    PageAnimation animation(panel);
    panel.powerOn();
    passes(panel, 3);
    panel.key(std::string_view("F2"));
    passes(panel, 3);
    ASSERT_TRUE(animation.start(2));
    // Starting takes no picture by itself. Stop then has to supply one, so the file holds the
    // current frame, shown for the length of one tick.
    EXPECT_EQ(animation.pictureCount(), 0u);
    ASSERT_TRUE(animation.stop()) << animation.message();
    EXPECT_NE(animation.message().find(" (1 picture, "), std::string::npos) << animation.message();
    const gifdecode::Decoded d = gifdecode::decode(animation.bytes());
    ASSERT_EQ(d.pictures.size(), 1u);
    EXPECT_EQ(d.pictures[0].delay, PageAnimation::tickCentiseconds);
    EXPECT_EQ(lcdOf(d, 0, 2), frameOf(panel));
}

// Off ends nothing, as in the window: the timer goes on and so do the
// pictures, which show the display as Off left it.
TEST(PageAnimation, GoesOnOverOffAndOn)
{
    FrontPanel panel;
    PageAnimation animation(panel);
    panel.powerOn();
    passes(panel, 3);
    ASSERT_TRUE(animation.start(1));
    panel.key(std::string_view("PUSH"));
    passes(panel, 3);
    panel.tick();
    const std::vector<ColourIndex> menu = frameOf(panel);
    panel.powerOff();
    panel.tick();
    panel.tick();
    EXPECT_TRUE(animation.recording());
    panel.powerOn();
    passes(panel, 3);
    const std::vector<ColourIndex> afterOn = frameOf(panel);
    // If the two frames were equal, their ticks would merge into one picture and the count of 2
    // below would fail for the wrong reason.
    ASSERT_NE(afterOn, menu);
    panel.tick();
    ASSERT_TRUE(animation.stop()) << animation.message();
    const gifdecode::Decoded d = gifdecode::decode(animation.bytes());
    ASSERT_EQ(d.pictures.size(), 2u);
    EXPECT_EQ(lcdOf(d, 0, 1), menu);
    // Three ticks of 10 centiseconds each. The frame did not change while the panel was off, so
    // its two ticks lengthen the menu's picture.
    EXPECT_EQ(d.pictures[0].delay, 30); // the menu's tick and the two while off
    EXPECT_EQ(lcdOf(d, 1, 1), afterOn);
    EXPECT_EQ(d.pictures[1].delay, 10);
}

// A script the page plays ticks the panel itself; those ticks take the
// pictures, as the window's do while it plays one.
TEST(PageAnimation, TicksOfAPlayedScriptTakeThePictures)
{
    // Four ticks but three pictures: `tick 2` sees the same frame twice, so its second tick only
    // lengthens the second picture.
    const std::string script = "on\nframe 3\nkey PUSH\nframe 3\ntick\nkey UP\nframe 3\ntick 2\nkey F1\nframe 3\n"
                               "tick\n";
    FrontPanel panel;
    PageAnimation animation(panel);
    ASSERT_TRUE(animation.start(2));
    webpage::PagePlayer player(panel, script);
    while (player.next() != 3) player.step();
    ASSERT_EQ(player.status(), script::statusOk) << player.message();
    EXPECT_EQ(animation.pictureCount(), 3u);
    ASSERT_TRUE(animation.stop()) << animation.message();
    // The `gif` line goes first because the page's recording was started before the player
    // existed. There is no `gif off`, so the runner has to complete the file when the script ends.
    const std::vector<uint8_t> runner =
        runnerGif("gif " + artifactPath("page_animation_played.gif") + "\n" + script, 2, "page_animation_played.gif");
    EXPECT_TRUE(animation.bytes() == runner);
}

TEST(PageAnimation, RefusesABadScaleAndASecondStartAndGoesOn)
{
    FrontPanel panel;
    webpage::SessionScript session(panel);
    PageAnimation animation(panel, &session);
    // 0 and 9 lie just outside the range of 1 to 8.
    for (const int scale : {0, 9, -1, 1000}) {
        EXPECT_FALSE(animation.start(scale)) << scale;
        EXPECT_EQ(animation.message(),
                  "Cannot record tq20-animation.gif: the scale must be 1 to 8, not " + std::to_string(scale) + ".");
        EXPECT_FALSE(animation.recording());
    }
    // A refused start must not write its note, or a user following the script would record an
    // animation that the page did not.
    EXPECT_EQ(session.script().find("Animation"), std::string::npos) << session.script();

    panel.powerOn();
    passes(panel, 3);
    ASSERT_TRUE(animation.start(8));
    panel.tick();
    // The refusal must leave the running recording as it was: the scale stays 8, the next tick
    // adds a second picture, and the file comes out 1280 pixels wide.
    EXPECT_FALSE(animation.start(2));
    EXPECT_EQ(animation.message(),
              "Cannot record tq20-animation.gif: an animation is being recorded already; stop it first.");
    EXPECT_TRUE(animation.recording());
    EXPECT_EQ(animation.scale(), 8);
    panel.key(std::string_view("PUSH"));
    passes(panel, 3);
    panel.tick();
    EXPECT_EQ(animation.pictureCount(), 2u);
    ASSERT_TRUE(animation.stop());
    EXPECT_EQ(gifdecode::decode(animation.bytes()).width, 160 * 8);
}

TEST(PageAnimation, StopWithoutARecordingGivesNothingAndSaysSo)
{
    FrontPanel panel;
    PageAnimation animation(panel);
    EXPECT_FALSE(animation.stop());
    EXPECT_EQ(animation.message(), "No animation is being recorded.");
    EXPECT_TRUE(animation.bytes().empty());
    EXPECT_FALSE(animation.takeFailed());

    // The file of a stop stays until released, the next start or stop.
    ASSERT_TRUE(animation.start(1));
    ASSERT_TRUE(animation.stop());
    const std::vector<uint8_t> first = animation.bytes();
    EXPECT_FALSE(first.empty());
    animation.releaseBytes();
    EXPECT_TRUE(animation.bytes().empty());
    ASSERT_TRUE(animation.start(1));
    EXPECT_TRUE(animation.bytes().empty());
    ASSERT_TRUE(animation.stop());
    // The panel was neither switched on nor ticked between the two recordings, so both hold the
    // same single frame and the bytes must match.
    EXPECT_TRUE(animation.bytes() == first);
    // A stop with nothing to stop also drops the file of the stop before it, so the page can't
    // hand out an old animation as a new one.
    EXPECT_FALSE(animation.stop());
    EXPECT_TRUE(animation.bytes().empty());
}

} // namespace
