// A flight-log replay driven through the runner, as a user's script does it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "runner/script.h"

namespace fs = std::filesystem;

namespace {

// 300 m at 12:00:00, 360 m at 12:00:08 (the climb faster in its second
// half), level until 12:00:20, down to 300 m at 12:00:30.
const char* const climbLog =
    "AXXXABC\r\n"
    "HFDTEDATE:010824,01\r\n"
    "I013638FXA\r\n"
    "B1200005117402N01043915EA0030000330005\r\n"
    "B1200045117402N01043915EA0032000350005\r\n"
    "B1200085117402N01043915EA0036000390005\r\n"
    "B1200205117402N01043915EA0036000390005\r\n"
    "B1200305117402N01043915EA0030000330005\r\n";

struct RunResult {
    int status;
    std::string out;
    std::string err;
};

// The last value of each name=value line the script printed.
std::map<std::string, std::string> lastState(const std::string& out)
{
    std::map<std::string, std::string> values;
    std::istringstream in(out);
    // Lines without an equals sign are passed over. The split is at the first one, so a value may
    // contain another.
    for (std::string line; std::getline(in, line);)
        if (const size_t eq = line.find('='); eq != std::string::npos)
            values[line.substr(0, eq)] = line.substr(eq + 1);
    return values;
}

// Gives each test its own directory for log files and runs scripts in this process through
// runScript, with both output streams caught as strings.
class ReplayRunner : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override
    {
        // The process id and the test name keep tests running in parallel out of each other's
        // files.
        dir = fs::temp_directory_path() /
              ("tq20-replay-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so an aborted run may have left a directory of this name.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string write(const char* name, const std::string& text) const
    {
        const fs::path p = dir / name;
        // Binary mode keeps the \r\n of the logs as written. The temporary stream closes at the
        // end of this statement, so the file is complete before a script opens it.
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }

    static RunResult run(const std::string& script)
    {
        std::istringstream in(script);
        std::ostringstream out, err;
        const int status = runScript(in, RunnerOptions{}, out, err);
        return {status, out.str(), err.str()};
    }

    // Altitude, vertical speed and flight clock after the script.
    static std::string sliders(const std::string& script)
    {
        // The script has to end with a newline, or "state" would run on from its last line.
        const RunResult r = run(script + "state\n");
        EXPECT_EQ(r.status, runOk) << r.err;
        auto s = lastState(r.out);
        // operator[] gives an empty string for a name that was not printed, so a missing value
        // shows up as a mismatch.
        return s["altitude"] + " " + s["vsiFpm"] + " " + s["replay"];
    }
};

TEST_F(ReplayRunner, TicksMoveTheSlidersAlongTheLog)
{
    const std::string log = write("climb.igc", climbLog);
    const std::string start = "on\nreplay " + log + "\n";
    // Feet: 300 m = 984.25 ft; 340 m at 6 s, climbing 40 m in 6 s.
    EXPECT_EQ(sliders("replay off\n"), "0 0 off");
    EXPECT_EQ(sliders(start), "984 0 0");
    // Ten ticks make one second of flight at speed 1. At 6 s, 340 m is 1115.5 ft, cut to 1115, and
    // 40 m in 6 s is 1312 ft/min.
    EXPECT_EQ(sliders(start + "tick 60\n"), "1115 1312 6");
    // The frame command between the ticks does not advance the flight clock.
    EXPECT_EQ(sliders(start + "tick 25\nframe 3\ntick 35\n"), "1115 1312 6");
    // At 25 s the log stands at 330 m. The speed fits an average over the last 10 s: 360 m at 15 s
    // to 330 m is -3 m/s, or -591 ft/min, although the descent itself runs at twice that.
    EXPECT_EQ(sliders(start + "tick 250\n"), "1083 -591 25");
    // At the last fix the replay ends; its values stay through later ticks.
    EXPECT_EQ(sliders(start + "tick 300\n"), "984 -1181 off");
    EXPECT_EQ(sliders(start + "tick 400\n"), "984 -1181 off");
}

TEST_F(ReplayRunner, SpeedAndPathsWithBlanks)
{
    // The file name contains a blank, so the path cannot end at the first one. Only a last word
    // that is a number is taken as the speed, and blanks at the end are dropped.
    const std::string log = write("my flight.igc", climbLog);
    // 24 ticks at 2.5 times the speed cover 6 s, as does one tick at 60 in the next line.
    EXPECT_EQ(sliders("replay " + log + " 2.5\ntick 24\n"), "1115 1312 6");
    EXPECT_EQ(sliders("replay " + log + "\t+60 \ntick 1\n"), "1115 1312 6");
    EXPECT_EQ(sliders("replay " + log + "  \ntick 60\n"), "1115 1312 6");
}

TEST_F(ReplayRunner, HandsOnTheSlidersOrOffEndTheReplay)
{
    // Two seconds in, the log stands at 310 m, which is 1017 ft, after climbing 10 m, which is 984
    // ft/min.
    const std::string start = "replay " + write("climb.igc", climbLog) + "\ntick 20\n";
    // Moving one slider ends the replay but leaves the other at its last replayed value, and the
    // 40 ticks that follow change neither.
    EXPECT_EQ(sliders(start + "alt 5000\ntick 40\n"), "5000 984 off");
    EXPECT_EQ(sliders(start + "vsi -100\ntick 40\n"), "1017 -100 off");
    EXPECT_EQ(sliders("on\n" + start + "off\ntick 40\n"), "1017 984 off");
    EXPECT_EQ(sliders(start + "replay off\ntick 40\n"), "1017 984 off");
    // A new replay starts over.
    EXPECT_EQ(sliders(start + "replay " + (dir / "climb.igc").string() + "\n"), "984 0 0");
}

TEST_F(ReplayRunner, BadLogsAndArgumentsStopTheScriptNamingTheFile)
{
    const std::string good = write("climb.igc", climbLog);
    const std::string empty = write("empty.igc", "AXXXABC\r\nHFDTEDATE:010824,01\r\n");
    const std::string broken = write("broken.igc", "B1200005117402N01043915EA00300\r\n");
    const std::string missing = (dir / "missing.igc").string();
    const struct {
        std::string script;
        int status;
        std::string message;
    } cases[] = {
        {"on\nreplay " + missing + "\n", runIoError,
         "tq20-run: line 2: cannot read " + missing + ": No such file or directory\n"},
        {"replay " + dir.string() + "\n", runIoError,
         "tq20-run: line 1: cannot read " + dir.string() + ": Is a directory\n"},
        {"replay " + empty + "\n", runScriptError,
         "tq20-run: line 1: " + empty + ": no usable fix: the log holds no B record\n"},
        {"replay " + broken + "\n", runScriptError,
         "tq20-run: line 1: " + broken + ": no usable fix: 1 B record does not parse\n"},
        {"replay " + good + " 0\n", runScriptError,
         "tq20-run: line 1: replay speed must be a positive number: 0\n"},
        {"replay " + good + " -2\n", runScriptError,
         "tq20-run: line 1: replay speed must be a positive number: -2\n"},
        {"replay " + good + " 1e999\n", runScriptError,
         "tq20-run: line 1: replay speed must be a positive number: 1e999\n"},
        {"replay\n", runScriptError, "tq20-run: line 1: missing path for replay\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        // The appended state command would print if the script went on past the bad line, so empty
        // output proves that it stopped.
        const RunResult r = run(c.script + "state\n");
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, "") << "the script stops at the bad line";
    }
}

} // namespace
