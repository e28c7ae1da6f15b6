/*
 * Runs short scripts through the runner and checks the exit status, the exact error text, the
 * printed state and the files left on disk. Most tests call run() in this process; a few start the
 * built program through runBinary, where the command line or a real pipe matters. Each test works
 * in a fresh directory, and files() compares its whole listing, so a stray temporary file fails a
 * test as surely as a missing output. The tests of printState alone write to the calling thread's
 * instrument instead, and reset it first.
 */
#include <gtest/gtest.h>

#include <png.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "instrument/state.h"
#include "lcd/lcd.h"
#include "instrument/frame_pass.h"
#include "runner/script.h"
#include "support/gif_decode.h"
#include "support/run_script.h"
#include "screens/screens.h"

namespace fs = std::filesystem;

namespace {

// A missing file reads as an empty string, the same as an empty one. Where the difference matters,
// a test also checks files(), fs::exists or a minimum size.
std::string readFile(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

class Runner : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override
    {
        // The process id and the test's name separate tests running at the same time; the
        // directory is emptied first in case an earlier run left one behind.
        dir = fs::temp_directory_path() /
              ("tq20-runner-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const char* name) const { return (dir / name).string(); }

    // Only the expected files: no temporary or half-written leftovers.
    std::set<std::string> files() const
    {
        // A set makes the comparison independent of the order in which the directory is read.
        // Names of subdirectories count too, but not what they hold.
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
        return names;
    }
};

TEST_F(Runner, DrivesTheInstrumentThroughAScript)
{
    // The run has an instrument of its own: the calling thread's bound one
    // is as it was.
    resetInstrument();
    // Taken before the run and compared with the same printout after it, to show that the script's
    // changes stay in the run's own instrument.
    std::ostringstream before;
    printState(before);
    const RunResult r = run("# comment line\n"
                      "\n"
                      "alt 1234   # feeds the slider before power-on\n"
                      "vsi -1200\n"
                      "sensor off\n"
                      "on\n"
                      "key PUSH\n"
                      "key UP   # dropped: PUSH is still pending\n"
                      "frame 3\n"
                      "tick 11\n"
                      "state\n");
    ASSERT_EQ(r.status, runOk) << r.err;
    EXPECT_EQ(r.err, "");
    // Each text ends in a newline to pin the whole value: "altitude=1234" alone would also be
    // found in "altitude=12345".
    for (const char* line : {"altitude=1234\n", "vsiFpm=-1200\n", "sensorOk=0\n", "keyEvent=0\n",
                             "blinkOn=1\n", "running=1\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "in\n" << r.out;
    std::ostringstream after;
    printState(after);
    EXPECT_EQ(after.str(), before.str());
}

TEST_F(Runner, WritesFramesAsRgbPngAndRawIndices)
{
    const std::string png = path("frame.png"), raw = path("frame.raw");
    RunnerOptions options;
    options.scale = 3;
    ASSERT_EQ(run("on\nframe\npng " + png + "\nraw " + raw + "\n", options).status, runOk);

    // The same inputs on a panel: power-on and one pass.
    frontpanel::FrontPanel panel;
    // These calls must stay in step with the script's on and frame lines, since the raw file is
    // compared with this panel's frame byte for byte.
    panel.powerOn();
    panel.pass();
    const ColourIndex* const frame = panel.frame();
    const std::string bytes = readFile(raw);
    // The size is a fatal check because memcmp reads frameBytes bytes from the string whatever its
    // length.
    ASSERT_EQ(bytes.size(), size_t(frameBytes));
    EXPECT_EQ(0, std::memcmp(bytes.data(), frame, frameBytes));

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, png.c_str())) << image.message;
    // The LCD is 160 x 128, so scale 3 gives 480 x 384. The scale applies to the PNG only; the raw
    // file above keeps one byte a pixel.
    EXPECT_EQ(image.width, 480u);
    EXPECT_EQ(image.height, 384u);
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    // Every 3 x 3 block carries its frame pixel's palette colour (unlit: black).
    for (int y = 0; y < 384; ++y)
        for (int x = 0; x < 480; ++x) {
            // Integer division maps a picture pixel back to its frame pixel: x = 100, y = 50
            // belongs to column 33 of row 16, index 16 * 160 + 33 = 2593.
            const uint32_t c = palette[frame[(y / 3) * lcdWidth + x / 3]];
            // Rows are packed without padding at 3 bytes a pixel, so the same pixel starts at byte
            // (50 * 480 + 100) * 3 = 72300.
            const uint8_t* p = &rgb[(size_t(y) * 480 + size_t(x)) * 3];
            ASSERT_EQ((uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2], c) << x << "," << y;
        }
    EXPECT_EQ(files(), (std::set<std::string>{"frame.png", "frame.raw"}));
}

TEST_F(Runner, SerialFileIsCreatedEvenWhenNoSentenceIsSent)
{
    const std::string serial = path("serial.log");
    RunnerOptions options;
    options.serialPath = serial;
    ASSERT_EQ(run("on\nframe 2\n", options).status, runOk);
    EXPECT_EQ(readFile(serial), "") << "serial output is off after power-on";
    // The empty text above would also be read from a file that does not exist; this listing shows
    // that it was created.
    EXPECT_EQ(files(), (std::set<std::string>{"serial.log"}));
}

TEST_F(Runner, SerialSentencesSurviveALaterBadLineComplete)
{
    const std::string serial = path("serial.log");
    RunnerOptions options;
    options.serialPath = serial;
    // Main menu, ALTITUDE SETUP, down to SERIAL OUT, switch it on, then three
    // passes; the sentence of a pass reflects the state the previous one left.
    std::string script = "on\nkey PUSH\nframe\nkey PUSH\nframe\n";
    // Each key is followed by a frame because a key sent while another is pending is dropped. Five
    // UP lines without passes between them would move the menu one row at most.
    for (int row = 0; row < 5; ++row) script += "key UP\nframe\n";
    script += "key PUSH\nframe\nkey UP\nframe\nframe 3\nfly\nframe 5\n";
    const RunResult r = run(script, options);
    EXPECT_EQ(r.status, runScriptError);
    // Exactly three sentences: those sent before the bad line are all kept, and the frame 5 after
    // it adds none.
    EXPECT_EQ(readFile(serial),
              "#AL +00000T+25D1\r\n#AL +00000T+25D1\r\n#AL +00000T+25D1\r\n");
    EXPECT_EQ(files(), (std::set<std::string>{"serial.log"}));
}

TEST_F(Runner, BadInputStopsAtItsLineWithStatusTwo)
{
    // Each script breaks one rule, and the number in its message counts blank lines too. The range
    // cases sit just outside a limit, such as 65536 for 0..65535. The altitude of twenty nines
    // does not fit a 64-bit integer and has a message of its own, without the limits.
    const struct {
        const char* script;
        const char* message;
    } cases[] = {
        {"on\nfly 3\n", "tq20-run: line 2: unknown command: fly\n"},
        {"alt\n", "tq20-run: line 1: missing altitude\n"},
        {"alt 12x\n", "tq20-run: line 1: malformed altitude: 12x\n"},
        {"alt 65536\n", "tq20-run: line 1: altitude out of range (0..65535): 65536\n"},
        {"vsi -6001\n", "tq20-run: line 1: vertical speed out of range (-6000..6000): -6001\n"},
        {"alt 99999999999999999999\n", "tq20-run: line 1: altitude out of range: 99999999999999999999\n"},
        {"\n\nframe\n", "tq20-run: line 3: frame while the instrument is off (use on first)\n"},
        {"on\noff\nframe 2\n", "tq20-run: line 3: frame while the instrument is off (use on first)\n"},
        {"on\nframe 0\n", "tq20-run: line 2: frame count out of range (1..100000000): 0\n"},
        {"tick -1\n", "tq20-run: line 1: tick count out of range (1..100000000): -1\n"},
        {"key ENTER\n", "tq20-run: line 1: unknown key: ENTER (F1, F2, PUSH, UP or DOWN)\n"},
        {"key\n", "tq20-run: line 1: missing key name\n"},
        {"sensor maybe\n", "tq20-run: line 1: sensor state must be on or off: maybe\n"},
        {"on now\n", "tq20-run: line 1: unexpected argument to on: now\n"},
        {"png\n", "tq20-run: line 1: missing path for png\n"},
    };
    for (const auto& c : cases) {
        const RunResult r = run(c.script);
        EXPECT_EQ(r.status, runScriptError) << c.script;
        // Comparing the whole text also shows that one error is reported and nothing else.
        EXPECT_EQ(r.err, c.message) << c.script;
    }
}

TEST_F(Runner, NothingAfterTheFailingLineRunsAndEarlierFilesStayComplete)
{
    const std::string before = path("before.raw"), after = path("after.raw");
    // The altitude -5 is below the range and stops the run between the two raw lines, so the first
    // file must be complete and the second must not exist.
    const RunResult r = run("on\nframe\nraw " + before + "\nalt -5\nraw " + after + "\n");
    EXPECT_EQ(r.status, runScriptError);
    EXPECT_EQ(readFile(before).size(), size_t(frameBytes));
    EXPECT_FALSE(fs::exists(after));
    EXPECT_EQ(files(), (std::set<std::string>{"before.raw"}));
}

TEST_F(Runner, UnwritableFilesFailWithStatusOneAndLeaveNothingBehind)
{
    const std::string missingDir = path("no/such/dir/x.png");
    // The state line would print to standard output, so empty output shows that the run stopped at
    // the png line.
    RunResult r = run("png " + missingDir + "\nstate\n");
    EXPECT_EQ(r.status, runIoError);
    EXPECT_EQ(r.err, "tq20-run: line 1: cannot write " + missingDir + ": No such file or directory\n");
    EXPECT_EQ(r.out, "") << "nothing after the failing line runs";

    // A directory already has the target's name. The write gets further than in the case above,
    // and its temporary file has to be cleaned up when it fails.
    fs::create_directories(dir / "taken");
    const std::string intoDirectory = path("taken");
    r = run("raw " + intoDirectory + "\n");
    EXPECT_EQ(r.status, runIoError);
    // The system's reason is left open here, so only the first part of the message is looked for.
    EXPECT_NE(r.err.find("cannot write " + intoDirectory), std::string::npos) << r.err;
    EXPECT_EQ(files(), (std::set<std::string>{"taken"})) << "the temporary file was removed";
}

TEST_F(Runner, ExistingFilesAreReplacedWhole)
{
    const std::string raw = path("frame.raw");
    // The old file is longer than a frame of 160 * 128 = 20480 bytes. Writing over it without
    // truncating would leave 29520 old bytes at the end.
    std::ofstream(raw) << std::string(50000, 'x');
    ASSERT_EQ(run("raw " + raw + "\n").status, runOk);
    // The script never switches the instrument on, so the frame written is all zero indices.
    EXPECT_EQ(readFile(raw), std::string(size_t(frameBytes), '\0'));
}

TEST_F(Runner, StateNeverShowsTheSecurityCode)
{
    resetInstrument();
    // The codes are digits that no other field is set to, so finding them anywhere in the output
    // means a leak.
    state.securityCode = 8642;
    state.altitude = 1;
    std::ostringstream out;
    printState(out);
    EXPECT_EQ(out.str().find("8642"), std::string::npos);
    EXPECT_EQ(out.str().find("securityCode"), std::string::npos);

    // Between entering a new code and confirming it, the scratch field holds it.
    state.currentScreen = confirmCodeScreen;
    state.codeScratch = 5317;
    // Empties the stream, so the checks below see the second printout alone.
    out.str("");
    printState(out);
    EXPECT_EQ(out.str().find("5317"), std::string::npos);
    // The field is still listed, with a word in place of its value.
    EXPECT_NE(out.str().find("codeScratch=hidden\n"), std::string::npos);
}

TEST_F(Runner, StateEscapesControlCharactersAndNamesScreens)
{
    resetInstrument();
    // The literal is split because a hex escape takes every hex digit after it: "\x02a" would be
    // the single byte 0x2a. The 13 bytes are 12 characters and the terminating zero.
    std::memcpy(state.serialLine, "\x02" "a=01230\x03\r\"\\", 13);
    state.returnScreen = securitySetupScreen;
    std::ostringstream out;
    printState(out);
    // Control characters come out as three octal digits or a short escape such as \r, and quotes
    // and backslashes get a backslash, so the value stays on one line between its quotes.
    EXPECT_NE(out.str().find("serialLine=\"\\002a=01230\\003\\r\\\"\\\\\"\n"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("returnScreen=securitySetupScreen\n"), std::string::npos);
    EXPECT_NE(out.str().find("currentScreen=mainScreen\n"), std::string::npos);
}

// Returns the program's exit status, or -1 when it did not exit normally. The arguments go through
// the shell unquoted: that makes a redirection possible, but a path with spaces would be split.
int runBinary(const std::string& args)
{
    const int status = std::system((std::string(TQ20_RUNNER) + " " + args + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(Runner, CommandLine)
{
    const std::string script = path("s.tq20"), serial = path("serial.log");
    std::ofstream(script) << "on\nframe 2\n";
    // The largest scale accepted is 8, and 9 is refused below. Faults in the command line give the
    // same status as a bad script, files that cannot be opened give runIoError.
    EXPECT_EQ(runBinary("--scale 8 " + script), runOk);
    EXPECT_EQ(runBinary("--serial " + serial + " " + script), runOk);
    EXPECT_TRUE(fs::exists(serial));
    EXPECT_EQ(runBinary("--scale 9 " + script), runScriptError);
    EXPECT_EQ(runBinary("--scale"), runScriptError);
    EXPECT_EQ(runBinary("--bogus " + script), runScriptError);
    EXPECT_EQ(runBinary(path("missing.tq20")), runIoError);
    EXPECT_EQ(runBinary("--serial " + path("no/dir/s.log") + " " + script), runIoError);
    // A dash reads the script from standard input, which the shell's redirection supplies.
    EXPECT_EQ(runBinary("- < " + script), runOk);
}

// Main menu, ALTITUDE SETUP, SERIAL OUT switched on, then three passes:
// three sentences.
std::string threeSentenceScript()
{
    // The same walk through the menus as in the serial test above, with a frame after each key so
    // that none is dropped.
    std::string script = "on\nkey PUSH\nframe\nkey PUSH\nframe\n";
    for (int row = 0; row < 5; ++row) script += "key UP\nframe\n";
    return script + "key PUSH\nframe\nkey UP\nframe\nframe 3\n";
}
const std::string threeSentences = "#AL +00000T+25D1\r\n#AL +00000T+25D1\r\n#AL +00000T+25D1\r\n";

TEST_F(Runner, SerialToAFifoReachesItsReaderAndTheFifoStays)
{
    const std::string fifo = path("serial.fifo"), script = path("s.tq20");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream(script) << threeSentenceScript();
    // Held open so the runner finds a reader; three sentences fit the pipe.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // The reader is opened without blocking, as no writer exists yet. A writer opening a FIFO
    // without a reader would wait or fail, so this has to come before the runner starts.
    ASSERT_GE(reader, 0);
    EXPECT_EQ(runBinary("--serial " + fifo + " " + script), runOk);
    std::string received;
    char chunk[256];
    // The runner has exited and closed its end, so read returns the 54 bytes of the three
    // sentences and then 0, without waiting.
    for (ssize_t n; (n = ::read(reader, chunk, sizeof chunk)) > 0;) received.append(chunk, size_t(n));
    ::close(reader);
    EXPECT_EQ(received, threeSentences);
    struct stat st {};
    // Writing to a temporary file and renaming it would put a regular file in the FIFO's place.
    // lstat looks at the name itself to rule that out.
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(files(), (std::set<std::string>{"serial.fifo", "s.tq20"}));
}

TEST_F(Runner, AFullDeviceIsReportedAndNotReplaced)
{
    // Every write to /dev/full fails for lack of space. A picture is written by its script line
    // and the error names that line; the serial failure belongs to no line.
    const struct {
        std::string script;
        const char* serial;
        const char* message;
    } cases[] = {
        {"on\nframe\npng /dev/full\nstate\n", "",
         "tq20-run: line 3: cannot write /dev/full: No space left on device\n"},
        {threeSentenceScript(), "/dev/full",
         "tq20-run: cannot write /dev/full: No space left on device\n"},
    };
    for (const auto& c : cases) {
        RunnerOptions options;
        options.serialPath = c.serial;
        const RunResult r = run(c.script, options);
        EXPECT_EQ(r.status, runIoError) << c.message;
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, "") << "nothing after the failing line runs";
        struct stat st {};
        // The device must still be a character device, not a regular file renamed over it.
        ASSERT_EQ(::stat("/dev/full", &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
}

// An animation of a session decodes, tick by tick, to the frames the same
// run writes as raw pictures at those ticks, at the run's scale; a tick that
// changes nothing lengthens the picture before it.
TEST_F(Runner, GifHoldsOnePictureATickAsTheFramesAre)
{
    // An empty step is a tick without a key. Several of them leave the screen as it was, which
    // gives the animation unchanged ticks to merge.
    const char* const steps[] = {"", "key PUSH", "", "key PUSH", "key UP", "", "", "key UP", "key PUSH", "key F1"};
    std::string script = "on\nframe\ngif " + path("walk.gif") + "\n";
    int n = 0;
    for (const char* step : steps) {
        // The raw file is written after the pass and before the tick, so it holds the screen that
        // is showing while that tick goes by.
        script += std::string(step) + "\nframe\nraw " + path(("tick" + std::to_string(n++)).c_str()) + "\ntick\n";
    }
    script += "gif off\n";
    RunnerOptions options;
    options.scale = 2;
    const RunResult r = run(script, options);
    ASSERT_EQ(r.status, runOk) << r.err;

    const std::string bytes = readFile(path("walk.gif"));
    const gifdecode::Decoded d = gifdecode::decode(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    ASSERT_EQ(d.width, lcdWidth * 2);
    std::vector<std::vector<int>> perTick;
    for (const gifdecode::DecodedPicture& p : d.pictures) {
        // GIF delays count hundredths of a second, and a tick takes 10 of them. A picture with
        // delay 30 is therefore entered three times, giving one entry a tick.
        ASSERT_EQ(p.delay % 10, 0);
        for (int t = 0; t < p.delay / 10; ++t) perTick.push_back(p.screen);
    }
    // Both the indexing and the file names below rely on one entry for each step.
    ASSERT_EQ(perTick.size(), std::size(steps));
    EXPECT_LT(d.pictures.size(), std::size(steps)) << "unchanged ticks share a picture";
    for (size_t t = 0; t < perTick.size(); ++t) {
        const std::string raw = readFile(path(("tick" + std::to_string(t)).c_str()));
        ASSERT_EQ(raw.size(), size_t(frameBytes));
        for (int y = 0; y < lcdHeight * 2; ++y)
            for (int x = 0; x < lcdWidth * 2; ++x)
                ASSERT_EQ(perTick[t][size_t(y * lcdWidth * 2 + x)],
                          uint8_t(raw[size_t((y / 2) * lcdWidth + x / 2)]))
                    << "tick " << t << " pixel (" << x << ", " << y << ")";
    }
}

// The script's end finishes an animation too; one that cannot be written
// fails the run with status 1 and leaves no file.
TEST_F(Runner, GifEndsWithTheScriptAndAFailedWriteSaysSo)
{
    // No gif off line here: reaching the end of the script has to complete the file.
    ASSERT_EQ(run("on\nframe\ngif " + path("end.gif") + "\ntick 3\n").status, runOk);
    EXPECT_GT(readFile(path("end.gif")).size(), 100u);
    const RunResult r = run("on\nframe\ngif " + path("no/such/dir/x.gif") + "\ntick\n");
    EXPECT_EQ(r.status, runIoError);
    EXPECT_NE(r.err.find("cannot write " + path("no/such/dir/x.gif")), std::string::npos) << r.err;
    // The parent directories of an animation are not made for it.
    EXPECT_FALSE(fs::exists(path("no")));
}

// --gif records the whole run as a `gif` first line does, byte for byte, so
// a script without file commands still makes a picture.
TEST_F(Runner, GifOptionRecordsTheRunAsAGifLineDoes)
{
    const std::string walk = "on\nframe\ntick\nkey PUSH\nframe 2\ntick 2\nkey UP\nframe 2\ntick\n";
    RunnerOptions options;
    options.scale = 2;
    // The gif line comes before on, so the recording covers the run from its start, as the option
    // does. Both runs use scale 2, without which the bytes could not match.
    ASSERT_EQ(run("gif " + path("line.gif") + "\n" + walk, options).status, runOk);
    options.gifPath = path("option.gif");
    const RunResult r = run(walk, options);
    ASSERT_EQ(r.status, runOk) << r.err;
    // Two missing files would both read as empty and compare equal, so the size is checked first.
    EXPECT_GT(readFile(path("option.gif")).size(), 100u);
    EXPECT_EQ(readFile(path("option.gif")), readFile(path("line.gif")));

    options.gifPath = path("no/such/dir/x.gif");
    // The script itself is valid; the animation that cannot be written decides the status.
    EXPECT_EQ(run(walk, options).status, runIoError);
}

} // namespace

