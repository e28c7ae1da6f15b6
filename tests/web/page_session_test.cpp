// What the web page keeps of a session, on the host: the settings text of
// the browser's storage, the session written as a script, the link form and
// its decoder, and the page's script player.
#include <gtest/gtest.h>

#include <png.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "frontpanel/front_panel.h"
#include "frontpanel/picture_compare.h"
#include "frontpanel/session_recorder.h"
#include "frontpanel/script.h"
#include "instrument/persistence.h"
#include "instrument/state.h"
#include "support/run_script.h"
#include "support/session_cases.h"
#include "web/page_session.h"

namespace {

using frontpanel::FrontPanel;

// Returns a copy, which stays valid after the panel it came from is gone; playToEnd relies on that
// for its local panel.
std::vector<ColourIndex> frameOf(const FrontPanel& panel)
{
    return std::vector<ColourIndex>(panel.frame(), panel.frame() + frameBytes);
}

// Plays on a new panel, so the text itself has to carry every input the frame depends on. A script
// that fails is reported with its line, and the frame reached by then is still returned.
std::vector<ColourIndex> playToEnd(const std::string& text, std::string* message = nullptr)
{
    FrontPanel panel;
    script::Host host;
    script::Player player(panel, host, text);
    player.runToEnd();
    if (message != nullptr) *message = player.message();
    EXPECT_EQ(player.status(), script::statusOk) << "line " << player.failedLine() << ": " << player.message();
    return frameOf(panel);
}

void passes(FrontPanel& panel, int n)
{
    for (int i = 0; i < n; ++i) panel.pass();
}

// SERIAL OUT on through the menus, with a tick now and then, the sliders
// moved and a key pressed while one is pending (dropped, in the replay too).
void workSession(FrontPanel& panel)
{
    // Set while the panel is still off, so the script has to hold inputs made before the power-on
    // as well.
    panel.setAltitude(1295);
    panel.powerOn();
    passes(panel, 3);
    for (const char* key : {"PUSH", "PUSH", "UP", "UP", "UP", "UP", "UP", "PUSH", "UP", "PUSH"}) {
        panel.key(std::string_view(key));
        passes(panel, 2);
        // The tick falls between two passes and one more pass, so a script has to split its
        // counted frames around it instead of adding all three into one run.
        panel.tick();
        passes(panel, 1);
    }
    panel.key(std::string_view("F1"));
    // No pass has run since the first F1, which is therefore still waiting. The replay must press
    // both keys without a pass between them to drop the same one.
    panel.key(std::string_view("F1")); // pending: dropped
    passes(panel, 3);
    panel.setVsi(-2500);
    panel.setSensorModel(true);
    passes(panel, 4);
    panel.tick();
    panel.tick();
    // Passes after the last inputs let them reach the frame that the tests compare.
    passes(panel, 2);
}

TEST(PageSettingsText, RoundTripsAndRefusesDamagedText)
{
    FrontPanel panel;
    panel.powerOn();
    StoredSettings settings = panel.withInstrument([] { return captureSettings(); });
    // Changed by hand so that one known value can be followed through encoding, text and decoding.
    settings[settingIndex("vsiCal")] = 137;
    uint8_t bytes[storedSettingsBytes];
    encodeSettings(settings, bytes);
    const std::string text = webpage::settingsText(frontpanel::SettingsRecord(bytes, bytes + sizeof bytes));
    // Two hexadecimal digits for each byte of the record.
    ASSERT_EQ(text.size(), 2 * storedSettingsBytes);
    frontpanel::SettingsRecord record;
    ASSERT_TRUE(webpage::settingsFromText(text, record));
    StoredSettings read{};
    ASSERT_TRUE(decodeSettings(record.data(), record.size(), read));
    EXPECT_EQ(read[settingIndex("vsiCal")], 137);

    std::string flipped = text;
    // The text keeps its length and is still hexadecimal, so neither of those checks can refuse
    // it; the damage has to be found from the content.
    flipped[14] = flipped[14] == '0' ? '1' : '0';
    const struct {
        const char* what;
        std::string text;
    } damaged[] = {
        {"empty", ""},
        {"one digit changed", flipped},
        {"cut short", text.substr(0, text.size() - 2)},
        {"odd length", text.substr(0, text.size() - 1)},
        {"not hexadecimal", "zz" + text.substr(2)},
        {"longer", text + "00"},
        {"upper case of other text", "TQ20"},
    };
    for (const auto& d : damaged) {
        // Filled beforehand, so a refusal that clears or partly overwrites the output shows up.
        // The caller can then keep its settings when the text is refused.
        frontpanel::SettingsRecord out{1, 2, 3};
        EXPECT_FALSE(webpage::settingsFromText(d.text, out)) << d.what;
        EXPECT_EQ(out, (frontpanel::SettingsRecord{1, 2, 3})) << d.what << ": a refused text changes nothing";
    }
}

TEST(PageSettingsText, DamagedStoreGivesDefaultsAndSaysSoOnce)
{
    FrontPanel panel;
    webpage::SettingsMemory memory;
    // The store has to be attached before the power-on, because that is when the settings are read
    // from it.
    panel.setSettingsStore(&memory);
    memory.setStored("5451323001ffffff");
    panel.powerOn();
    EXPECT_FALSE(panel.settingsRestored());
    EXPECT_TRUE(memory.takeUnreadable());
    // Taking the flag clears it, so the page reports one damaged store once and not each time it
    // asks.
    EXPECT_FALSE(memory.takeUnreadable());
    // The defaults were saved over the damaged text, and read back at the
    // next power-on.
    EXPECT_TRUE(memory.takeChanged());
    // The stored text must now be readable, which shows that the defaults replaced the damaged
    // text and did not just stay in memory.
    frontpanel::SettingsRecord read;
    EXPECT_TRUE(webpage::settingsFromText(memory.stored(), read));
    panel.powerOn();
    EXPECT_TRUE(panel.settingsRestored());
    EXPECT_FALSE(memory.takeUnreadable());
}

// Follows one session along three ways: the full script, the shorter link form, and the link after
// encoding and decoding. The first two must replay to the frame shown, and the third must give
// back the link's text exactly.
TEST(PageSessionScript, ScriptAndLinkReplayToTheSameFrame)
{
    FrontPanel panel;
    webpage::SessionScript session(panel);
    workSession(panel);
    const std::vector<ColourIndex> shown = frameOf(panel);

    const std::string script = session.script();
    // The dropped key stays in the script as a command with a note behind it. Leaving it out would
    // also give the right frame, but the script would no longer show what the user pressed.
    EXPECT_NE(script.find("key F1  # dropped"), std::string::npos) << script;
    EXPECT_EQ(playToEnd(script), shown) << script;

    const std::string link = session.linkScript();
    // Without a '#' there are no comments left, which is also why the link is shorter than the
    // script.
    EXPECT_EQ(link.find('#'), std::string::npos) << link;
    EXPECT_LT(link.size(), script.size());
    EXPECT_EQ(playToEnd(link), shown) << link;

    const webpage::Fragment decoded = webpage::parseFragment("run=" + webpage::linkBody(link));
    ASSERT_EQ(decoded.message, "");
    ASSERT_TRUE(decoded.hasScript);
    EXPECT_EQ(decoded.script, link);
}

TEST(PageSessionScript, RestartBeginsFromTheInputsAsTheyAre)
{
    FrontPanel panel;
    panel.setAltitude(500);
    panel.powerOn();
    // Created on a panel that is already running, so it saw neither the altitude nor the power-on
    // and must write both from the panel's present state. No pass has run since the power-on,
    // which lets a replay starting with a fresh power-on reach the same frame.
    webpage::SessionScript session(panel);
    passes(panel, 2);
    panel.key(std::string_view("PUSH"));
    passes(panel, 3);
    const std::string script = session.script();
    EXPECT_NE(script.find("alt 500\n"), std::string::npos) << script;
    EXPECT_NE(script.find("\non\n"), std::string::npos) << script;
    EXPECT_EQ(playToEnd(script), frameOf(panel));
}

TEST(PageLink, CompactFormDecodesToTheScript)
{
    const std::string script = "alt 1295\non\nframe 3\nkey PUSH\nframe\ntick 12\nsensor-model on\nvsi -2500\n"
                               "expect serialOut \"on\"\n";
    // The comment and the empty line added here must leave nothing behind in the link.
    const std::string body = webpage::linkBody(script + "# a comment\n\n");
    // Lines are joined by ';' and words by '.'. `frame 3` shrinks to f3, `tick 12` to t12, and a
    // key press to the key's name. A plain `frame` becomes f1, and quotes are percent-encoded.
    EXPECT_EQ(body, "alt.1295;on;f3;PUSH;f1;t12;sensor-model.on;vsi.-2500;expect.serialOut.%22on%22");
    const webpage::Fragment f = webpage::parseFragment("embed&run=" + body);
    EXPECT_TRUE(f.embed);
    EXPECT_EQ(f.message, "");
    // Decoding gives the full form, so the plain `frame` of the input comes back as `frame 1`. It
    // plays the same, but the text is not a copy of the original.
    EXPECT_EQ(f.script, "alt 1295\non\nframe 3\nkey PUSH\nframe 1\ntick 12\nsensor-model on\nvsi -2500\n"
                        "expect serialOut \"on\"\n");

    // A fragment without a script is valid: no message, and hasScript tells the page that there is
    // nothing to play.
    const webpage::Fragment embedOnly = webpage::parseFragment("embed");
    EXPECT_TRUE(embedOnly.embed);
    EXPECT_FALSE(embedOnly.hasScript);
    EXPECT_EQ(embedOnly.message, "");
}

TEST(PageLink, RefusesWhatNoLinkOfThePageHolds)
{
    const struct {
        std::string fragment;
        const char* message;
    } cases[] = {
        {"run=on;" + std::string(webpage::maxLinkBytes, 'f'), "longer than 64 kB"},
        {"run=on;key.%2", "'%' not followed by two hexadecimal digits"},
        {"run=on;key.%zz", "'%' not followed by two hexadecimal digits"},
        {"run=on;png.%0Aoff", "line 2 of the link holds a control character"},
        {"run=on;alt 5", "the character ' '"},
        {"run=on;alt..5", "an empty word"},
        {"run=on&run=off", "two scripts"},
        {"script=x", "neither embed nor run="},
    };
    for (const auto& c : cases) {
        const webpage::Fragment f = webpage::parseFragment(c.fragment);
        // The good part before the fault is not offered either: `run=on&run=off` gives no script
        // at all, not the first of the two.
        EXPECT_FALSE(f.hasScript) << c.fragment;
        EXPECT_NE(f.message.find(c.message), std::string::npos) << c.fragment << ": " << f.message;
    }
}

// Steps a page player to its end as the page does, slice by slice.
void playPage(webpage::PagePlayer& player)
{
    while (player.next() != 3) player.step();
}

// The count is one above the cap of 1000000. The lines before it have been played when the player
// stops, and the key press after it must not happen.
TEST(PagePlayer, CountAboveTheCapFailsAfterTheLinesBeforeIt)
{
    FrontPanel panel;
    webpage::PagePlayer player(panel, "# Power on\non\nframe 3\n# Into the menu\nkey PUSH\nframe 3\n"
                                      "frame 1000001\nkey PUSH\n");
    // Read before the first step, so the page can show the opening comment while nothing has run
    // yet.
    EXPECT_EQ(player.caption(), "Power on");
    playPage(player);
    EXPECT_EQ(player.status(), script::statusScriptError);
    EXPECT_EQ(player.message(), "line 7: frame count 1000001 is more than the page runs at once (1000000)");
    EXPECT_EQ(player.caption(), "Into the menu");
    // The reference script is the same one without its comments and cut off before the refused
    // line, which shows that no part of the large count was run.
    EXPECT_EQ(frameOf(panel), playToEnd("on\nframe 3\nkey PUSH\nframe 3\n"));
}

TEST(PagePlayer, FileCommandsAreRefusedWithTheirLine)
{
    // `compare` is in the list because no reference is handed to this player. With one added it is
    // allowed, as the next test shows.
    for (const char* command : {"png a.png", "raw a.raw", "gif a.gif", "replay a.igc", "compare a.png"}) {
        FrontPanel panel;
        webpage::PagePlayer player(panel, std::string("on\nframe 2\n") + command + "\nframe 2\n");
        playPage(player);
        // Just not OK, since the commands need not all fail with the same status; the line number
        // is what they must share.
        EXPECT_NE(player.status(), script::statusOk) << command;
        EXPECT_EQ(player.message().rfind("line 3: ", 0), 0u) << command << ": " << player.message();
    }
}

TEST(PagePlayer, CompareTakesTheReferenceByFileName)
{
    const std::vector<ColourIndex> expected = playToEnd("on\nframe 3\nkey F2\nframe 3\n");
    constexpr int scale = 2;
    webpage::PagePlayer::Picture picture{lcdWidth * scale, lcdHeight * scale, {}};
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            // The colour is packed with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7.
            // It is taken apart into the byte order red, green, blue, alpha, with alpha 255 for
            // opaque.
            const uint32_t c = frontpanel::frameColour(expected[(y / scale) * lcdWidth + x / scale]);
            picture.rgba.insert(picture.rgba.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 255});
        }
    const char* text = "on\nframe 3\nkey F2\nframe 3\ncompare ../refs/bug.png\n";
    {
        FrontPanel panel;
        webpage::PagePlayer player(panel, text);
        // The player asks for the file name without its folder. The page has to hand over the
        // picture under that same name, while messages keep the path as the script wrote it.
        ASSERT_EQ(player.referencesWanted(), std::vector<std::string>{"bug.png"});
        player.addReference("bug.png", picture);
        playPage(player);
        EXPECT_EQ(player.status(), script::statusOk) << player.message();
    }
    // Flips the lowest bit of red in all four picture pixels of LCD pixel (7, 5). The block stays
    // of one colour, so the picture is still a readable frame. The first byte touched is at (10 *
    // 320 + 14) * 4 = 12856.
    for (int by = 0; by < scale; ++by)
        for (int bx = 0; bx < scale; ++bx)
            picture.rgba[(size_t(5 * scale + by) * size_t(picture.width) + size_t(7 * scale + bx)) * 4] ^= 0x01;
    FrontPanel panel;
    webpage::PagePlayer player(panel, text);
    player.addReference("bug.png", picture);
    playPage(player);
    EXPECT_EQ(player.status(), script::statusCheckFailed);
    const std::string said = player.message();
    EXPECT_EQ(said.rfind("line 5: frame differs from ../refs/bug.png: pixel (7, 5) is " +
                             framecompare::describeIndex(expected[5 * lcdWidth + 7]) + ", expected #",
                         0),
              0u)
        << said;
    // The expected ending is 37 characters long. Four picture pixels were changed, but the count
    // is in LCD pixels, so it says 1.
    EXPECT_EQ(said.substr(said.size() - 37), "(no palette colour) (1 pixel differs)") << said;
}

// The page is handed the pixels the browser decoded, tq20-run reads the
// file; the same picture gets the same verdict, status and words from both.
TEST(PagePlayer, CompareSaysWhatTq20RunSaysOfTheSamePicture)
{
    const std::string lines = "on\nframe 3\nkey F2\nframe 3\n";
    const std::vector<ColourIndex> shown = playToEnd(lines);
    constexpr int scale = 2;
    using Picture = webpage::PagePlayer::Picture;
    const auto frameAsPicture = [&] {
        Picture p{lcdWidth * scale, lcdHeight * scale, {}};
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                const uint32_t c = frontpanel::frameColour(shown[(y / scale) * lcdWidth + x / scale]);
                p.rgba.insert(p.rgba.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 255});
            }
        return p;
    };
    // Applies the change to each picture pixel of one LCD pixel, handing over a pointer to its
    // four bytes. Changing the whole block keeps it of one colour, so the picture still counts as
    // a scaled frame.
    const auto block = [](Picture& p, int x, int y, const std::function<void(uint8_t*)>& change) {
        for (int by = 0; by < scale; ++by)
            for (int bx = 0; bx < scale; ++bx)
                change(&p.rgba[(size_t(y * scale + by) * size_t(p.width) + size_t(x * scale + bx)) * 4]);
    };
    struct Case {
        const char* what;
        std::function<void(Picture&)> change;
        int status;
    };
    // Two kinds of failure are told apart. A picture that is a proper frame with other colours
    // fails the check, while one that can't be read as a frame, through a mixed block,
    // transparency or a wrong size, is an I/O error.
    const std::vector<Case> cases = {
        {"the frame itself", [](Picture&) {}, script::statusOk},
        {"a block in a colour of no palette entry",
         [&](Picture& p) { block(p, 7, 5, [](uint8_t* px) { px[0] ^= 0x01; }); }, script::statusCheckFailed},
        {"two blocks in white", [&](Picture& p) {
             // The two bottom corners of the LCD, so the last row and both outer columns are
             // covered, and the count of differing pixels is above one.
             block(p, 0, 127, [](uint8_t* px) { px[0] = px[1] = px[2] = 0xFF; });
             block(p, 159, 127, [](uint8_t* px) { px[0] = px[1] = px[2] = 0xFF; });
         }, script::statusCheckFailed},
        {"a block of two colours", [](Picture& p) { p.rgba[0] ^= 0x10; }, script::statusIoError},
        {"a transparent block", [&](Picture& p) { block(p, 3, 3, [](uint8_t* px) { px[3] = 0x80; }); },
         script::statusIoError},
        {"a picture one block too wide", [](Picture& p) {
             // One LCD column more: at scale 2 the width grows from 320 to 322 pixels. The width
             // still divides by the scale, so the picture has to be refused for its size.
             Picture wide{p.width + scale, p.height, std::vector<uint8_t>(size_t(p.width + scale) * size_t(p.height) * 4, 255)};
             p = wide;
         }, script::statusIoError},
    };
    // The process id keeps test processes running at the same time from writing over each other's
    // reference.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("tq20-page-compare-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string reference = (folder / "ref.png").string();
    for (const Case& c : cases) {
        Picture picture = frameAsPicture();
        c.change(picture);
        png_image image{};
        // libpng's simplified interface requires the structure to be zeroed and the version set
        // before any call.
        image.version = PNG_IMAGE_VERSION;
        image.width = png_uint_32(picture.width);
        image.height = png_uint_32(picture.height);
        image.format = PNG_FORMAT_RGBA;
        // The row stride of 0 tells libpng that the rows follow one another without gaps, as they
        // do in rgba. The call returns 0 on failure and leaves the reason in image.message.
        ASSERT_NE(png_image_write_to_file(&image, reference.c_str(), 0, picture.rgba.data(), 0, nullptr), 0)
            << image.message;
        const std::string text = lines + "compare " + reference + "\n";
        // The runner reads the PNG from disk, while the page's player below gets the same pixels
        // directly, so both sides judge one picture by two routes.
        const RunResult runner = run(text);

        FrontPanel panel;
        webpage::PagePlayer player(panel, text);
        ASSERT_EQ(player.referencesWanted(), std::vector<std::string>{"ref.png"});
        player.addReference("ref.png", picture);
        playPage(player);
        EXPECT_EQ(player.status(), c.status) << c.what << ": " << player.message();
        EXPECT_EQ(runner.status, c.status) << c.what << ": " << runner.err;
        // tq20-run names its program and the pictures it left beside the
        // reference; the page leaves none.
        std::string said = runner.err;
        // The prefix "tq20-run: " is 10 characters long. Cutting at "; wrote " takes the final
        // newline along, so the newline is removed separately just for messages without that part.
        // A run that succeeded leaves an empty text, which matches the player's empty message.
        if (said.rfind("tq20-run: ", 0) == 0) said.erase(0, 10);
        if (const size_t wrote = said.find("; wrote "); wrote != std::string::npos) said.erase(wrote);
        if (!said.empty() && said.back() == '\n') said.pop_back();
        EXPECT_EQ(player.message(), said) << c.what;
    }
    std::filesystem::remove_all(folder);
}

} // namespace

namespace {

// The window's file: every line the recorder hands over, as it comes.
struct FileLines : frontpanel::ScriptSink {
    bool line(const std::string& text) override
    {
        // Keeps the text in memory exactly as a file would hold it, one newline after each line,
        // so it can be compared byte for byte.
        written += text + '\n';
        return true;
    }
    std::string written;
};

// One table of sessions, recorded as the window records (lines written
// through as they come, the counted run closed at the end) and as the page
// does (lines kept, the counted run added when the script is taken): the
// same script byte for byte, which replays to the session's frame. The
// window's own recorder meets the same table in tests/app/record_test.cpp.
TEST(SessionRecorder, TheWindowAndThePageWriteTheSameScript)
{
    const std::string pageHeading = "# a session of the TQ-20 simulator's web page, for tq20-run\n";
    for (const sessioncases::Case& c : sessioncases::cases()) {
        FrontPanel windowPanel;
        c.before(windowPanel);
        FileLines file;
        std::optional<frontpanel::SessionRecorder> recorder;
        // Built after c.before has run, so the recording starts from the state which that step
        // left and does not contain the step itself.
        recorder.emplace(windowPanel, file, frontpanel::SessionRecorder::Start{windowPanel.running(), false});
        c.session(windowPanel);
        // The run of passes still open is not in the file yet. It has to be read before finish
        // closes it, and it comes without a newline, so one is added when there is a run at all.
        const std::string run = recorder->countedRun();
        const std::string shown = file.written + run + (run.empty() ? "" : "\n");
        // Nothing moved after the last pass, so finishing only closes the run.
        recorder->finish();
        EXPECT_EQ(file.written, shown) << c.what;

        FrontPanel pagePanel;
        webpage::SessionScript page(pagePanel);
        c.before(pagePanel);
        // The page's recorder was attached before c.before and has seen it. Restarting drops that
        // and begins from the inputs as they now are, the same point at which the window's
        // recorder began.
        page.restart();
        c.session(pagePanel);
        const std::string script = page.script();
        // Stops the test on a missing heading, because the next line cuts off that many characters
        // without looking at them.
        ASSERT_EQ(script.rfind(pageHeading, 0), 0u) << c.what;
        EXPECT_EQ(script.substr(pageHeading.size()), file.written) << c.what;
        // Equal scripts could both be wrong in the same way, so the text is also replayed and
        // compared with the frame of the live session.
        EXPECT_EQ(playToEnd(file.written), frameOf(windowPanel)) << c.what << "\n" << file.written;
    }
}

// A '#' inside the quotes of expect-serial is text, on the page's way (its
// player, and a link made of the script) as in tq20-run.
TEST(PagePlayer, AQuotedHashIsTextOnThePageAsInTq20Run)
{
    // The cases cover a '#' inside quotes with a comment behind it, an empty text followed by a
    // comment that has quotes of its own, a quote that is not closed, and the `expect` command.
    // Comments stand behind commands and not on lines of their own, so the link form has the same
    // line numbers as the script.
    const std::vector<std::string> scripts = {
        "on\nframe 2\nexpect-serial \"#1\"  # a sentence no pass sent\n",
        "on\nframe 2\nexpect-serial \"\"  # \"#\"\nframe 1\n",
        "on\nframe 2\nexpect-serial \"a#b\n",
        "on\nframe 2\nexpect serialOut \"#\"  # a link keeps each line in its place\n",
    };
    for (const std::string& text : scripts) {
        const RunResult runner = run(text);
        const webpage::Fragment link = webpage::parseFragment("run=" + webpage::linkBody(text));
        ASSERT_EQ(link.message, "") << text;
        // Both the script and its link form must give the runner's status and words. The words
        // include the line number of a failure, so a link that lost or added a line would be
        // noticed.
        for (const std::string& played : {text, link.script}) {
            FrontPanel panel;
            webpage::PagePlayer player(panel, played);
            playPage(player);
            EXPECT_EQ(player.status(), runner.status) << played << runner.err;
            const std::string said = player.message().empty() ? "" : "tq20-run: " + player.message() + "\n";
            EXPECT_EQ(said, runner.err) << played;
        }
    }
}

} // namespace

namespace {

// The page reads a script's lines as the player does, the byte-order mark
// an editor may put before the first line too: the caption and the cap see
// the lines the player plays.
TEST(PagePlayer, TheFirstLineIsReadAsThePlayerReadsIt)
{
    FrontPanel panel;
    // The three bytes in front are the UTF-8 byte-order mark. If they were taken as text, the
    // first line would not start with '#', and it would be neither a caption nor a comment.
    webpage::PagePlayer player(panel, "\xEF\xBB\xBF# Power on\non\nframe 2\ntick 1000001\n");
    EXPECT_EQ(player.caption(), "Power on");
    playPage(player);
    EXPECT_EQ(player.status(), script::statusScriptError);
    EXPECT_EQ(player.message(), "line 4: tick count 1000001 is more than the page runs at once (1000000)");
}

} // namespace
