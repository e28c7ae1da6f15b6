// The encoder test: the series on the rotary control both ways, and the
// serial sentences it produces in every protocol, pass by pass.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "screens/menu_paths.h"
#include "support/golden.h"

namespace {

using namespace menus;

constexpr int protocols = 6;

// Sentences for a reported altitude in the six protocols (NORTHSTAR and
// TRIMBLE share theirs), worked out by hand from the sentence formats, the
// checksums summed independently of the instrument code.
struct SeriesSentences {
    int altitude;
    const char* garmin;
    const char* magellan;
    const char* northstar;
    const char* zek;
    const char* microair;

    std::string forProtocol(int p) const
    {
        const char* byProtocol[protocols] = {garmin, magellan, northstar, northstar, zek, microair};
        return byProtocol[p];
    }
};

const SeriesSentences series[] = {
    {-1000, "#AL -01000T+25D4\r", "$ZEK-01000T+2512\r", "ALT -1000\r", "ALT-01000C-01000L1013+0000XB4\r", "\002a=-1000\003"},
    {-900, "#AL -00900T+25DC\r", "$ZEK-00900T+251A\r", "ALT -0900\r", "ALT-00900C-00900L1013+0000XC4\r", "\002a=-0900\003"},
    {-700, "#AL -00700T+25DA\r", "$ZEK-00700T+2518\r", "ALT -0700\r", "ALT-00700C-00700L1013+0000XC0\r", "\002a=-0700\003"},
    {-400, "#AL -00400T+25D7\r", "$ZEK-00400T+2515\r", "ALT -0400\r", "ALT-00400C-00400L1013+0000XBA\r", "\002a=-0400\003"},
    {-200, "#AL -00200T+25D5\r", "$ZEK-00200T+2513\r", "ALT -0200\r", "ALT-00200C-00200L1013+0000XB6\r", "\002a=-0200\003"},
    {800, "#AL +00800T+25D9\r", "$ZEK+00800T+2517\r", "ALT 00800\r", "ALT+00800C+00800L1013+0000XBE\r", "\002a=00800\003"},
    {2800, "#AL +02800T+25DB\r", "$ZEK+02800T+2519\r", "ALT 02800\r", "ALT+02800C+02800L1013+0000XC2\r", "\002a=02800\003"},
    {6800, "#AL +06800T+25DF\r", "$ZEK+06800T+251D\r", "ALT 06800\r", "ALT+06800C+06800L1013+0000XCA\r", "\002a=06800\003"},
    {14800, "#AL +14800T+25DE\r", "$ZEK+14800T+251C\r", "ALT 14800\r", "ALT+14800C+14800L1013+0000XC8\r", "\002a=14800\003"},
    {30800, "#AL +30800T+25DC\r", "$ZEK+30800T+251A\r", "ALT 30800\r", "ALT+30800C+30800L1013+0000XC4\r", "\002a=30800\003"},
};
constexpr int seriesLength = sizeof series / sizeof series[0];

// What the instrument sends outside the test: the encoder altitude, never
// fed, is 0.
const char* const normalSentence[protocols] = {
    "#AL +00000T+25D1\r", "$ZEK+00000T+250F\r", "ALT 00000\r",
    "ALT 00000\r",        "ALT+00000C+00000L1013+0000XAE\r", "\002a=00000\003",
};

// From power-on: serial output on, the protocol chosen on the PROT row, the
// cursor on TEST ALT ENCODER.
std::string toTestRow(int protocol)
{
    return toAltSetupSerialOn + " U P" + repeat('U', protocol) + "P U";
}

using EncoderTest = MenuTest;

TEST_F(EncoderTest, TheSeriesUpwardsWrapsAtTheTop)
{
    keys(toTestAltitude);
    EXPECT_EQ(state.testAltitude, -1000);
    // Eleven steps: through the whole series, round to the start and one on.
    for (int step = 1; step <= 11; ++step) {
        keys("U");
        EXPECT_EQ(state.testAltitude, series[step % seriesLength].altitude) << "step " << step;
    }
}

TEST_F(EncoderTest, TheSeriesDownwardsWrapsAtTheBottom)
{
    keys(toTestAltitude);
    for (int step = 1; step <= 11; ++step) {
        keys("D");
        EXPECT_EQ(state.testAltitude, series[(seriesLength - step % seriesLength) % seriesLength].altitude)
            << "step " << step;
    }
}

TEST_F(EncoderTest, AValueOutsideTheSeriesStays)
{
    keys(toTestAltitude);
    state.testAltitude = 1234;
    keys("U D U");
    EXPECT_EQ(state.testAltitude, 1234);
}

TEST_F(EncoderTest, EveryStartBeginsAtTheBottom)
{
    keys(toTestAltitude + " UUUU 1");
    EXPECT_EQ(state.testAltitude, -200) << "the value is kept after the test";
    keys("P P");
    EXPECT_EQ(state.testAltitude, -1000);
}

TEST_F(EncoderTest, LeavingKeepsTheSetupMenuAsItWas)
{
    keys(toTestRow(0) + " 2"); // step 10 on the way in
    keys("P P UU 1");
    EXPECT_EQ(state.currentScreen, &altSetupScreen);
    EXPECT_EQ(state.cursor, 7);
    EXPECT_EQ(state.editing, 0);
    EXPECT_EQ(state.stepSize, 10);
    frames(1);
    EXPECT_EQ(state.scrollTop, 3);
}

TEST_F(EncoderTest, TheUnitIsFeetWhateverTheAltitudeUnit)
{
    keys(toTestAltitude + " U");
    frames(1);
    const std::vector<ColourIndex> feet(frameBuffer, frameBuffer + frameBytes);
    state.altitudeUnit = AltitudeMetres;
    frames(1);
    EXPECT_TRUE(std::equal(feet.begin(), feet.end(), frameBuffer));
}

// The sentence is built before the screen runs, so every change reaches the
// serial output one pass after the key.
TEST_F(EncoderTest, SentencesFollowTheSeriesFromTheNextPassInEveryProtocol)
{
    for (int p = 0; p < protocols; ++p) {
        SCOPED_TRACE("protocol " + std::to_string(p));
        resetInstrument();
        on();
        frames(1);
        keys(toTestRow(p));
        ASSERT_EQ(state.protocol, p);

        std::vector<std::string> sent = keys("P"); // the warning screen
        sent.push_back(keys("P").at(0));           // the pass that starts the test
        for (const std::string& s : sent) EXPECT_EQ(s, normalSentence[p]);

        EXPECT_EQ(frames(1).at(0), series[0].forProtocol(p));
        for (int step = 1; step <= seriesLength; ++step) {
            // The pass that handles the step still sends the old value.
            EXPECT_EQ(keys("U").at(0), series[(step - 1) % seriesLength].forProtocol(p));
            EXPECT_EQ(frames(1).at(0), series[step % seriesLength].forProtocol(p));
        }
        for (int step = 1; step <= seriesLength; ++step) {
            keys("D");
            const int at = (seriesLength - step % seriesLength) % seriesLength;
            EXPECT_EQ(frames(1).at(0), series[at].forProtocol(p));
        }
        // After F1 the test altitude goes out once more, then the normal one.
        EXPECT_EQ(keys("1").at(0), series[0].forProtocol(p));
        EXPECT_EQ(frames(1).at(0), normalSentence[p]);
    }
}

TEST_F(EncoderTest, TestValuesAreSentUnroundedAtEveryResolution)
{
    for (int resolution = 0; resolution < 4; ++resolution) {
        SCOPED_TRACE("resolution " + std::to_string(resolution));
        resetInstrument();
        on();
        frames(1);
        // RESOLUTION is row 3.
        keys(toAltSetup + " UUU P" + repeat('U', resolution) + "P UU PUP UU P P");
        ASSERT_EQ(state.resolution, resolution);
        // The series holds only whole hundreds, which no step would round,
        // so an odd value stands in for it.
        state.testAltitude = 1237;
        frames(1);
        EXPECT_EQ(frames(1).at(0).substr(0, 11), "#AL +01237T");
    }
}

// The runner with its serial output on standard output, as a user would run
// it: the test at -1000 yields the sentence of the table in every protocol.
TEST(EncoderTestRunner, SerialOutputOfTheRunnerAtMinus1000)
{
    for (int p = 0; p < protocols; ++p) {
        SCOPED_TRACE("protocol " + std::to_string(p));
        const std::string scriptPath =
            std::string(TQ20_ARTIFACT_DIR) + "/encoder_test_" + std::to_string(p) + ".tq20";
        {
            std::filesystem::create_directories(TQ20_ARTIFACT_DIR);
            std::ofstream script(scriptPath);
            script << "on\nframe\n";
            for (char k : toTestRow(p) + "PP") {
                if (k == ' ') continue;
                const char* name = k == '1' ? "F1" : k == '2' ? "F2" : k == 'P' ? "PUSH" : k == 'U' ? "UP" : "DOWN";
                script << "key " << name << "\nframe\n";
            }
            script << "frame\n";
        }
        const std::string command = std::string(TQ20_RUNNER) + " --serial - " + scriptPath;
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        std::array<char, 4096> buf{};
        for (size_t n; (n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0;) output.append(buf.data(), n);
        ASSERT_EQ(pclose(pipe), 0) << output;

        std::vector<std::string> lines;
        for (size_t start = 0, end; (end = output.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(output.substr(start, end - start));
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[lines.size() - 2], normalSentence[p]) << "the pass that starts the test";
        EXPECT_EQ(lines.back(), series[0].forProtocol(p));
    }
}

TEST_F(EncoderTest, Golden)
{
    keys(toTestWarning);
    frames(1);
    EXPECT_GOLDEN("test_warning");
    keys("P");
    frames(1);
    EXPECT_GOLDEN("test_altitude_start");
    keys("DDD");
    frames(1);
    EXPECT_GOLDEN("test_altitude_6800");
}

} // namespace
