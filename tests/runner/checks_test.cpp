// The checks a script can make (expect, expect-serial, compare), the
// parse-only mode, and how messages show what they quote.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "lcd/lcd.h"
#include "imagefiles/frame_compare.h"
#include "imagefiles/image_io.h"
#include "runner/script.h"
#include "support/run_script.h"

namespace fs = std::filesystem;

namespace {

// Parses a script held in memory and puts the result in the same RunResult that run() gives, so
// tests can compare the two. The output member is a fixed empty string, so only the status and the
// messages carry information here.
RunResult check(const std::string& script)
{
    std::istringstream in(script);
    std::ostringstream err;
    const int status = checkScript(in, err);
    return {status, "", err.str()};
}

// The main screen at 2470 ft climbing 700 ft/min: a frame with text, the
// tape and several colours.
const std::string mainScreen = "on\nalt 2470\nvsi 700\nframe 2\n";

// Main menu, ALTITUDE SETUP, SERIAL OUT switched on, one more pass: the
// last pass has sent the sentence of 0 ft.
std::string serialOnScript()
{
    std::string script = "on\nkey PUSH\nframe\nkey PUSH\nframe\n";
    for (int row = 0; row < 5; ++row) script += "key UP\nframe\n";
    return script + "key PUSH\nframe\nkey UP\nframe\nframe\n";
}

// Gives each test a directory of its own under the system's temporary one. The process id and the
// test name are both in its name, so tests running at the same time in separate processes do not
// see each other's files.
class Checks : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override
    {
        dir = fs::temp_directory_path() /
              ("tq20-checks-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process that died before TearDown may have left a directory of the same name. Tests
        // compare the whole listing through files(), so one leftover file would fail them.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    // Lists the direct entries of the directory by name, whatever their kind: folders and pipes
    // count too. The set makes comparisons independent of the order in which the file system
    // returns them.
    std::set<std::string> files() const
    {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
        return names;
    }

    // The frame of mainScreen, as the runner's script player draws it.
    static std::vector<ColourIndex> mainFrame()
    {
        // The panel is local, so its pixels are copied into the returned vector before it goes.
        // The status is checked with EXPECT because gtest's ASSERT macros need a function that
        // returns void; after a failure the caller therefore still gets a frame.
        frontpanel::FrontPanel panel;
        script::Host host;
        script::Player player(panel, host, mainScreen);
        player.runToEnd();
        EXPECT_EQ(player.status(), runOk) << player.message();
        return {panel.frame(), panel.frame() + frameBytes};
    }
};

void writeBytes(const std::string& path, const std::string& bytes)
{
    // The stream is a temporary, destroyed at the end of this statement, so the bytes are flushed
    // and the file is closed before the caller opens it again.
    std::ofstream(path, std::ios::binary) << bytes;
}

// An RGBA picture of per-frame-pixel colours (0xAARRGGBB), each repeated
// scale x scale; one picture pixel may be overwritten to break a block.
void writeRgba(const std::string& path, const std::vector<uint32_t>& colours, int scale,
               int oddX = -1, int oddY = -1, uint32_t odd = 0)
{
    // Width and height are in picture pixels, and so are oddX and oddY. Their default of -1
    // matches no pixel, which leaves every block whole.
    const int width = lcdWidth * scale, height = lcdHeight * scale;
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Integer division maps a picture pixel to its frame pixel: at scale 2, picture pixel
            // (41, 20) takes the colour of frame pixel (20, 10).
            const uint32_t c = (x == oddX && y == oddY) ? odd : colours[size_t(y / scale) * lcdWidth + size_t(x / scale)];
            uint8_t* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
            // libpng wants the bytes in the order R, G, B, A whatever the machine's byte order, so
            // the packed value is taken apart by shifts: 0x80FFFFFF becomes FF FF FF 80.
            p[0] = uint8_t(c >> 16);
            p[1] = uint8_t(c >> 8);
            p[2] = uint8_t(c);
            p[3] = uint8_t(c >> 24);
        }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGBA;
    // A row stride of 0 lets libpng work it out from the width and the format. A failing ASSERT
    // returns from this helper only; the test that called it carries on.
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr)) << image.message;
}

std::vector<uint32_t> opaqueColours(const std::vector<ColourIndex>& frame)
{
    std::vector<uint32_t> colours;
    // Palette entries are compared as 0xRRGGBB elsewhere in these tests, so the top byte is free
    // for the alpha value. Two indices with the same colour become indistinguishable here, which
    // the alias case below relies on.
    for (const ColourIndex i : frame) colours.push_back(0xFF000000u | palette[i]);
    return colours;
}

// A palette PNG whose palette is the instrument's in reverse order, so its
// indices are not the frame's although every colour is.
void writeReversedPalettePng(const std::string& path, const std::vector<ColourIndex>& frame)
{
    std::vector<uint8_t> indices, colormap;
    // Index i is stored as 255 - i, and the colour map below is written from entry 255 down, so
    // the two reversals cancel: index 10 is stored as 245, and entry 245 of the file holds
    // palette[10]. Changing one loop without the other would alter the colours.
    for (const ColourIndex i : frame) indices.push_back(uint8_t(255 - i));
    for (int i = 255; i >= 0; --i)
        for (const int shift : {16, 8, 0}) colormap.push_back(uint8_t(palette[size_t(i)] >> shift));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = lcdWidth;
    image.height = lcdHeight;
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = 256;
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, indices.data(), 0, colormap.data()))
        << image.message;
}

TEST_F(Checks, ExpectAndExpectSerialHoldOrFailWithBothValues)
{
    const struct {
        std::string script;
        int status;
        const char* message;
    } cases[] = {
        {mainScreen + "expect altitude 2470\nexpect currentScreen mainScreen\nexpect replay off\n", runOk, ""},
        {mainScreen + "expect altitude   2470   # blanks and a comment around the value\n", runOk, ""},
        {mainScreen + "expect vsiFpm 699\nstate\n", runCheckFailed,
         "tq20-run: line 5: vsiFpm is 700, expected 699\n"},
        {mainScreen + "expect currentScreen mainMenuScreen\n", runCheckFailed,
         "tq20-run: line 5: currentScreen is mainScreen, expected mainMenuScreen\n"},
        // The sentence starts with '#': inside the quotes it is text.
        {serialOnScript() + "expect-serial \"#AL +00000T+25D1\\r\"  # the sentence of 0 ft\n", runOk, ""},
        {serialOnScript() + "expect-serial \"\\x23AL +00000T+25D1\\015\"\n", runOk, ""},
        {serialOnScript() + "expect serialLine \"#AL +00000T+25D1\\x0D\"\n", runOk, ""},
        {serialOnScript() + "expect-serial \"#AL +00100T+25D1\\r\"\n", runCheckFailed,
         "tq20-run: line 21: serial sentence is \"#AL +00000T+25D1\\r\", expected \"#AL +00100T+25D1\\r\"\n"},
        {serialOnScript() + "expect-serial \"#AL +00000T+25D1\"\n", runCheckFailed,
         "tq20-run: line 21: serial sentence is \"#AL +00000T+25D1\\r\", expected \"#AL +00000T+25D1\"\n"},
        {serialOnScript() + "expect serialLine \"#AL\"\n", runCheckFailed,
         "tq20-run: line 21: serialLine is \"#AL +00000T+25D1\\r\", expected \"#AL\"\n"},
        // Serial output is off after power-on: no pass sends a sentence.
        {mainScreen + "expect-serial \"\"\n", runOk, ""},
        {"expect-serial \"\"\n", runOk, ""},
        {mainScreen + "expect-serial \"\\002a=02470\\003\"\n", runCheckFailed,
         "tq20-run: line 5: the last pass sent no serial sentence, expected \"\\002a=02470\\003\"\n"},
    };
    for (const auto& c : cases) {
        const RunResult r = run(c.script);
        EXPECT_EQ(r.status, c.status) << c.script;
        EXPECT_EQ(r.err, c.message) << c.script;
        if (c.status != runOk) {
            // The vsiFpm case has a state command after its failing check, so output here would
            // mean that the script went on.
            EXPECT_EQ(r.out, "") << "nothing after a failed check runs";
        }
    }
}

TEST_F(Checks, CompareHoldsForEveryKindOfReferenceOfTheSameFrame)
{
    const std::vector<ColourIndex> frame = mainFrame();
    writeRgba(path("rgba.png"), opaqueColours(frame), 2);
    // Every index in this file differs from the frame's, so the compare can hold only if it goes
    // by the colours and not by the file's own numbering.
    writeReversedPalettePng(path("foreign-palette.png"), frame);
    ASSERT_EQ(imageio::writeIndexedPng(path("indexed.png"), frame.data()), "");
    // The raw frame is written by the same script that later compares against it, so the file does
    // not exist until the final run below. The command has to come before the compare lines.
    std::string script = mainScreen + "raw " + path("frame.raw") + "\n";
    for (const int scale : {1, 3, 8}) {
        // The scale is an option of the whole run and not part of the script, so each size needs a
        // run of its own.
        RunnerOptions options;
        options.scale = scale;
        ASSERT_EQ(run(mainScreen + "png " + path("rgb" + std::to_string(scale) + ".png") + "\n", options).status, runOk);
    }
    for (const char* name : {"frame.raw", "rgb1.png", "rgb3.png", "rgb8.png", "rgba.png",
                             "indexed.png", "foreign-palette.png"})
        script += std::string("compare ") + path(name) + "\n";
    const RunResult r = run(script);
    EXPECT_EQ(r.status, runOk) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(files().count("frame.actual.png"), 0u) << "a frame that holds leaves nothing";
}

TEST_F(Checks, ACompareThatFailsNamesThePixelAndLeavesTheFrameAndADiff)
{
    const std::vector<ColourIndex> frame = mainFrame();
    // Index 246 is unlit like index 0: the colours agree, the indices do not.
    std::vector<ColourIndex> unlitAlias = frame;
    // This assertion and the ones like it below check what the cases assume about the drawn frame.
    // If the screen's layout changes, they fail here instead of in a puzzling pixel message later.
    ASSERT_EQ(unlitAlias[0], colours::black);
    unlitAlias[0] = 246;
    ASSERT_EQ(palette[246], palette[colours::black]);
    // The same altered frame is written twice: the raw file keeps the index 246 and must fail,
    // while the PNG keeps only the colour, equal to that of index 0, and must hold.
    writeBytes(path("alias.raw"), std::string(unlitAlias.begin(), unlitAlias.end()));
    writeRgba(path("alias.png"), opaqueColours(unlitAlias), 1);
    // Two pixels off a palette colour in a 4x picture; the first in reading
    // order, on the vertical-speed bar, is reported.
    ASSERT_EQ(frame[size_t(40) * lcdWidth + 150], colours::green);
    std::vector<uint32_t> offPalette = opaqueColours(frame);
    // The pixel lower on the screen is set first to show that the report follows reading order:
    // (150, 40) is entry 6550 and (7, 90) is entry 14407. At scale 4 each covers 16 picture
    // pixels, yet the message counts 2, since it counts frame pixels.
    offPalette[size_t(90) * lcdWidth + 7] = 0xFF123456;
    offPalette[size_t(40) * lcdWidth + 150] = 0xFF123456;
    writeRgba(path("off.png"), offPalette, 4);
    std::vector<ColourIndex> changed = frame;
    ASSERT_EQ(changed[size_t(5) * lcdWidth + 3], colours::black);
    changed[size_t(5) * lcdWidth + 3] = colours::white;
    ASSERT_EQ(imageio::writeIndexedPng(path("changed.png"), changed.data()), "");

    // A null detail marks a reference that must hold. The scale is the one the diff picture must
    // have, which is that of the reference and not that of the run.
    const struct {
        const char* reference;
        const char* detail;
        int scale;
    } cases[] = {
        {"alias.png", nullptr, 1},
        {"alias.raw", ": pixel (0, 0) is 0 #000000, expected 246 #000000 (1 pixel differs)", 1},
        {"off.png", ": pixel (150, 40) is 10 #00FF00, expected #123456 (no palette colour) (2 pixels differ)", 4},
        {"changed.png", ": pixel (3, 5) is 0 #000000, expected 15 #FFFFFF (1 pixel differs)", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference);
        const std::string reference = path(c.reference);
        const RunResult r = run(mainScreen + "compare " + reference + "\nstate\n");
        if (c.detail == nullptr) {
            EXPECT_EQ(r.status, runOk) << r.err;
            continue;
        }
        // The pictures are named after the reference without its extension, so off.png gives
        // off.actual.png and off.diff.png, and alias.raw gives alias.actual.png and
        // alias.diff.png.
        const std::string stem = reference.substr(0, reference.rfind('.'));
        EXPECT_EQ(r.status, runCheckFailed);
        EXPECT_EQ(r.err, "tq20-run: line 5: frame differs from " + reference + c.detail + "; wrote " +
                             stem + ".actual.png and " + stem + ".diff.png\n");
        EXPECT_EQ(r.out, "");

        // The frame as written holds against the same frame: it can replace
        // the reference.
        EXPECT_EQ(run(mainScreen + "compare " + stem + ".actual.png\n").status, runOk);
        framecompare::Reference diff;
        ASSERT_EQ(framecompare::readReference(stem + ".diff.png", diff), "");
        EXPECT_EQ(diff.scale, c.scale);
        framecompare::Reference expected;
        ASSERT_EQ(framecompare::readReference(reference, expected), "");
        for (size_t i = 0; i < size_t(frameBytes); ++i) {
            // A reference read as a colour picture is matched by colour, any other by index. Using
            // colours for alias.raw would call its first pixel equal, although the compare reports
            // it.
            const bool same = expected.kind == framecompare::Reference::Kind::colourPng
                                  ? expected.colours[i] == palette[frame[i]]
                                  : expected.indices[i] == frame[i];
            // Matching pixels appear in the diff at a quarter of their brightness. Shifting the
            // packed value pushes the low two bits of one channel into the next, and the mask
            // clears them: 0x00FF00 shifts to 0x003FC0 and is masked to 0x003F00. No dimmed
            // channel exceeds 0x3F, so the 0xFF00FF of a differing pixel cannot be mistaken for
            // one.
            const uint32_t dimmed = (palette[frame[i]] >> 2) & 0x3F3F3F;
            ASSERT_EQ(diff.colours[i], same ? dimmed : 0xFF00FFu) << "frame pixel " << i;
        }
    }
}

TEST_F(Checks, AReferenceThatCannotBeReadGivesStatusOne)
{
    const std::vector<ColourIndex> frame = mainFrame();
    writeBytes(path("short.raw"), std::string(100, '\0'));
    std::vector<uint32_t> colours = opaqueColours(frame);
    // Picture pixel (41, 20) is the second one in the top row of its 2 x 2 block, so the block's
    // first pixel is still right. The message must name the frame pixel (20, 10), not the picture
    // pixel.
    writeRgba(path("blurred.png"), colours, 2, 41, 20, 0xFF808080);
    writeRgba(path("translucent.png"), std::vector<uint32_t>(frameBytes, 0x80FFFFFF), 1);
    std::string pngBytes;
    ASSERT_EQ(imageio::writeIndexedPng(path("whole.png"), frame.data()), "");
    {
        std::ifstream in(path("whole.png"), std::ios::binary);
        pngBytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Half the file keeps the PNG signature, so it is recognised as a PNG and fails while being
    // decoded, unlike short.raw, which is refused for its size.
    writeBytes(path("cut.png"), pngBytes.substr(0, pngBytes.size() / 2));
    // One column more than the frame's 160, so the width is no whole multiple of it at any scale.
    ASSERT_EQ(imageio::writeIndexedPng(path("wide.png"), std::vector<ColourIndex>(161 * 128).data(), 161, 128), "");
    fs::create_directories(dir / "folder.png");
    ASSERT_EQ(::mkfifo(path("pipe.png").c_str(), 0600), 0); // no writer: must not wait for one

    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"missing.png", "No such file or directory"},
        {"folder.png", "Is a directory"},
        {"pipe.png", "not a regular file"},
        {"short.raw", "neither a PNG nor a raw frame of 20,480 bytes (100 bytes)"},
        {"cut.png", "not a readable PNG: "},
        {"wide.png", "a 161 x 128 picture is not the 160 x 128 frame at a scale of 1 to 8"},
        {"blurred.png", "the block of frame pixel (20, 10) is not one colour: not a picture of a frame"},
        {"translucent.png", "it has transparent pixels: not a picture of a frame"},
    };
    for (const auto& c : cases) {
        const RunResult r = run(mainScreen + "compare " + path(c.name) + "\nstate\n");
        // An unreadable reference has a status of its own, distinct from runCheckFailed, so a
        // caller can tell a broken test setup from a wrong frame.
        EXPECT_EQ(r.status, runIoError) << c.name;
        // Only the start of the message is compared, because the reason for cut.png ends in a
        // colon and further text follows it.
        EXPECT_EQ(r.err.rfind("tq20-run: line 5: cannot read " + path(c.name) + ": " + c.reason, 0), 0u)
            << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(files(), (std::set<std::string>{"short.raw", "blurred.png", "translucent.png", "whole.png",
                                              "cut.png", "wide.png", "folder.png", "pipe.png"}))
        << "no actual or diff picture for a reference that was not read";
}

TEST_F(Checks, BadCheckLinesAreRefusedByTheRunAndByTheParseAlike)
{
    // Some cases turn on how the line is split: an unquoted #AL is a comment, so the text counts
    // as missing; in "#AL\" the backslash escapes the last quote, so none closes the text; and
    // \400 is 256, one more than a byte holds. The last case shows control and invalid bytes as
    // \xHH while the letter é passes through unchanged.
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"expect", "missing field for expect"},
        {"expect altitude", "missing value for expect altitude"},
        {"expect securityCode 1234", "no such field: securityCode (state lists the fields)"},
        {"expect serialLine \"#AL", "missing closing quote"},
        {"expect serialLine \"\" x", "unexpected text after the closing quote: x"},
        {"expect-serial", "missing text for expect-serial (\"\" for none)"},
        {"expect-serial #AL", "missing text for expect-serial (\"\" for none)"},
        {"expect-serial AL", "expect-serial: the text must be in double quotes"},
        {"expect-serial \"#AL\\\"", "expect-serial: missing closing quote"},
        {"expect-serial \"\\a\"", "expect-serial: unknown escape \\a (\\r \\n \\t \\\\ \\\" \\xHH or octal)"},
        {"expect-serial \"\\x4\"", "expect-serial: \\x needs two hex digits"},
        {"expect-serial \"\\400\"", "expect-serial: octal escape above \\377"},
        {"expect-serial \"a\" \"b\"", "unexpected text after the closing quote: \"b\""},
        {"compare", "missing path for compare"},
        {"compare   # a comment is no path", "missing path for compare"},
        {"frame 0", "frame count out of range (1..100000000): 0"},
        {"fr\amé\xff", "unknown command: fr\\x07mé\\xFF"},
    };
    std::string script = "on\n";
    std::string messages;
    int lineNo = 2;
    for (const auto& c : cases) {
        const std::string message = "tq20-run: line " + std::to_string(lineNo++) + ": " + c.message + "\n";
        const RunResult r = run("on\n" + std::string(c.line) + "\nstate\n");
        EXPECT_EQ(r.status, runScriptError) << c.line;
        EXPECT_EQ(r.err, "tq20-run: line 2: " + std::string(c.message) + "\n");
        // The state command after the bad line would print something, so empty output shows that
        // the run stopped there, whereas the parse below goes through all the lines.
        EXPECT_EQ(r.out, "");
        script += std::string(c.line) + "\n";
        messages += message;
    }
    // The parse goes on past a bad line and reports each.
    const RunResult all = check(script);
    EXPECT_EQ(all.status, runScriptError);
    EXPECT_EQ(all.err, messages);
}

TEST_F(Checks, ParsingAloneRunsNothingAndLeavesRunTimeMattersToTheRun)
{
    // A frame while the instrument is off, a missing reference and a failed
    // check are only found by running.
    const std::string script = "frame\npng " + path("never.png") + "\ncompare " + path("absent.png") +
                               "\nexpect altitude 99\nexpect-serial \"x\"\nreplay " + path("no.igc") +
                               " 2\nstate\n";
    const RunResult r = check(script);
    EXPECT_EQ(r.status, runOk) << r.err;
    EXPECT_EQ(r.err, "");
    // This has to be looked at before the script is run below, so that it speaks for the parse
    // alone: the png command must not have created its file.
    EXPECT_EQ(files(), std::set<std::string>{});
    EXPECT_EQ(run(script).status, runScriptError);
}

TEST_F(Checks, OnlyQuotedTextOfTheCheckCommandsKeepsAHash)
{
    // Other commands end at the first '#', quotes or not, as they always have.
    const RunResult r = run("on\nframe\npng " + path("a\"b#c\"") + "\n");
    ASSERT_EQ(r.status, runOk) << r.err;
    // The path is cut at the '#', quotes and all, so a"b#c" becomes a"b and the picture is written
    // under that name.
    EXPECT_EQ(files(), std::set<std::string>{"a\"b"});
}

TEST_F(Checks, EveryCommandOfTheHelpTableIsParsedAndNoOtherName)
{
    // Between them these arguments must include a valid one for every command in the table. A new
    // command that takes none of them fails the test until a suitable sample is added.
    const std::string sample[] = {"", "1", "on", "off", "F1", "\"\"", "altitude 0", "serialOut on", "x.png"};
    for (const ScriptCommand& c : scriptCommands) {
        bool accepted = false;
        for (const std::string& argument : sample) {
            const RunResult r = check(std::string(c.name) + " " + argument + "\n");
            // A sample that does not suit the command may be refused for any other reason; only an
            // unknown name is an error here. One accepted sample is then enough to show that the
            // command can be used.
            EXPECT_EQ(r.err.find("unknown command"), std::string::npos) << c.name;
            accepted = accepted || r.status == runOk;
        }
        EXPECT_TRUE(accepted) << c.name << " accepts none of the sample arguments";
    }
    // A name that merely begins with a known command must not be taken for it.
    EXPECT_EQ(check("expects altitude 1\n").err, "tq20-run: line 1: unknown command: expects\n");
    std::ostringstream help;
    printScriptCommands(help);
    // The expected entry is two blanks, the name and, if there are arguments, one blank and the
    // arguments. A command without arguments is looked up without the trailing blank.
    for (const ScriptCommand& c : scriptCommands)
        EXPECT_NE(help.str().find(std::string("  ") + c.name + (c.arguments[0] ? " " : "") + c.arguments),
                  std::string::npos)
            << c.name;
}

// Once the check holds again, the pictures an earlier mismatch left beside
// the reference go, so that only live failures lie beside the references;
// anything of those names that is no regular file stays.
TEST_F(Checks, AHoldingCompareRemovesTheStalePicturesOfAnEarlierMismatch)
{
    std::vector<ColourIndex> wrong = mainFrame();
    wrong[0] = colours::white;
    ASSERT_EQ(imageio::writeIndexedPng(path("ref.png"), wrong.data()), "");
    ASSERT_EQ(run(mainScreen + "compare " + path("ref.png") + "\n").status, runCheckFailed);
    EXPECT_EQ(files(), (std::set<std::string>{"ref.png", "ref.actual.png", "ref.diff.png"}));

    // Accepts the drawn frame as the new reference, as a user would after an intended change.
    // Without overwrite_existing, copy_file would throw because ref.png is already there.
    fs::copy_file(path("ref.actual.png"), path("ref.png"), fs::copy_options::overwrite_existing);
    const RunResult r = run(mainScreen + "compare " + path("ref.png") + "\n");
    EXPECT_EQ(r.status, runOk) << r.err;
    EXPECT_EQ(files(), std::set<std::string>{"ref.png"});

    // A folder now has the name of the diff picture. The compare must still hold and must leave
    // the folder alone, even though it is empty and could be removed.
    fs::create_directory(path("ref.diff.png"));
    EXPECT_EQ(run(mainScreen + "compare " + path("ref.png") + "\n").status, runOk);
    EXPECT_EQ(files(), (std::set<std::string>{"ref.png", "ref.diff.png"}));
}

} // namespace
