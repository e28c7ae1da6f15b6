/*
 * Checks the exact text of the serial sentence for each protocol, including rounding, checksum and
 * the widest values. No frame pass is needed: sentence() writes the inputs into the global state,
 * calls buildSerialSentence() and returns what it left in state.serialLine. Tests that need
 * another screen, test altitude or QNH altitude set it in the state beforehand.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "instrument/serial.h"
#include "support/instrument_fixture.h"

namespace {

using Serial = InstrumentTest;

// Sets protocol, encoder altitude and resolution on each call, so an omitted resolution means 0,
// not the previous one. The result is a copy, so a later call does not change it.
std::string sentence(int protocol, int32_t encoder, int resolution = 0)
{
    state.protocol = Protocol(uint8_t(protocol));
    state.encoderAltitude = encoder;
    state.resolution = Resolution(uint8_t(resolution));
    buildSerialSentence();
    return state.serialLine;
}

TEST(ByteSum, AddsCodesModulo256)
{
    // 97 + 98 + 99 = 294, and 294 - 256 = 38, which is 0x26.
    EXPECT_EQ(byteSum("abc"), 0x26);
    EXPECT_EQ(byteSum(""), 0);
    EXPECT_EQ(byteSum("\xff\xff"), 0xFE);
}

TEST_F(Serial, EveryProtocolAtAReportedAltitudeOf1230)
{
    // The control characters are written in octal because an octal escape ends after three digits;
    // in "\x02a" the letter a would be read as part of the number.
    const char* expected[] = {
        "#AL +01230T+25D7\r", "$ZEK+01230T+2515\r", "ALT 01230\r", "ALT 01230\r",
        "ALT+01230C+00000L1013+0000XB4\r", "\002a=01230\003",
    };
    for (int p = 0; p < 6; ++p) EXPECT_EQ(sentence(p, 1230), expected[p]) << "protocol " << p;
}

TEST_F(Serial, EveryProtocolAtEncoderAltitudeZero)
{
    const char* expected[] = {
        "#AL +00000T+25D1\r", "$ZEK+00000T+250F\r", "ALT 00000\r", "ALT 00000\r",
        "ALT+00000C+00000L1013+0000XAE\r", "\002a=00000\003",
    };
    for (int p = 0; p < 6; ++p) EXPECT_EQ(sentence(p, 0), expected[p]) << "protocol " << p;
}

TEST_F(Serial, EncoderTestSendsTheTestAltitudeUnrounded)
{
    const char* expected[] = {
        "#AL -01000T+25D4\r", "$ZEK-01000T+2512\r", "ALT -1000\r", "ALT -1000\r",
        "ALT-01000C-01000L1013+0000XB4\r", "\002a=-1000\003",
    };
    // On this screen the test altitude replaces the encoder altitude, and in protocol 4 the second
    // altitude too, so the 12345 passed below must not appear.
    state.currentScreen = testAltitudeScreen;
    state.testAltitude = -1000;
    for (int p = 0; p < 6; ++p) EXPECT_EQ(sentence(p, 12345, 3), expected[p]) << "protocol " << p;

    state.testAltitude = 2800;
    EXPECT_EQ(sentence(2, 0, 3), "ALT 02800\r");
    state.currentScreen = testWarningScreen; // not the test screen: the encoder altitude again
    EXPECT_EQ(sentence(2, 0, 3), "ALT 00000\r");
}

TEST_F(Serial, RoundsToTheNearestStepHalfWayAwayFromZero)
{
    // Resolutions 0 to 3 send steps of 1, 10, 25 and 100. With a step of 25 the halfway point is
    // 12.5, so 12 goes down to 0 and 13 up to 25.
    const struct {
        int resolution;
        int32_t altitude;
        const char* sent;
    } cases[] = {
        {1, 1234, "01230"}, {1, 1235, "01240"}, {1, -1235, "-1240"}, {1, 4, "00000"},
        {1, -5, "-0010"},   {2, 12, "00000"},   {2, 13, "00025"},    {2, 37, "00025"},
        {2, 38, "00050"},   {2, -37, "-0025"},  {3, 1249, "01200"},  {3, 1250, "01300"},
        {0, 1249, "01249"}, {0, -200, "-0200"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sentence(2, c.altitude, c.resolution), std::string("ALT ") + c.sent + "\r")
            << "resolution " << c.resolution << ", altitude " << c.altitude;
}

TEST_F(Serial, TheZekSecondAltitudeIsTheUnroundedQnhAltitude)
{
    state.qnhAltitude = 1234;
    const std::string s = sentence(4, 1234, 1);
    EXPECT_EQ(s.substr(0, 27), "ALT+01230C+01234L1013+0000X");
    // Two hex digits and the terminating zero. The sum covers all 27 characters before it, the X
    // included.
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", unsigned(byteSum(s.substr(0, 27).c_str())));
    EXPECT_EQ(s.substr(27), std::string(hex) + "\r");
}

TEST_F(Serial, GarminAndMagellanDifferInPrefixAndChecksumOnly)
{
    const std::string garmin = sentence(0, 777);
    const std::string magellan = sentence(1, 777);
    // Characters 4 to 13 hold the altitude and the fixed T+25; the checksum starts at 14. It
    // differs because the two prefixes add up to different sums, 208 and 270.
    EXPECT_EQ(garmin.substr(4, 10), magellan.substr(4, 10));
    EXPECT_NE(garmin.substr(0, 4), magellan.substr(0, 4));
    EXPECT_NE(garmin.substr(14), magellan.substr(14));
}

TEST_F(Serial, TheWidestAltitudesFitTheLine)
{
    state.qnhAltitude = INT32_MIN;
    const std::string zek = sentence(4, INT32_MIN);
    // Two altitudes of 11 characters, 15 fixed characters, two checksum digits and the carriage
    // return make 40.
    EXPECT_EQ(zek.size(), 40u);
    EXPECT_EQ(zek.substr(0, 27), "ALT-2147483648C-2147483648L");
    // Rounding away from zero must not overflow 32 bits.
    EXPECT_EQ(sentence(2, INT32_MAX, 3), "ALT 2147483600\r");
    EXPECT_EQ(sentence(2, INT32_MAX - 10, 1), "ALT 2147483640\r");
    EXPECT_EQ(sentence(2, INT32_MIN, 3), "ALT -2147483600\r");
}

} // namespace
