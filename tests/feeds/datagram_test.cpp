/*
 * Checks how a text datagram becomes slider positions. parseDatagram yields an altitude in feet
 * and a vertical speed, or nothing; sliderValuesOf brings such a pair into the shown unit and the
 * sliders' ranges; DatagramFeed holds the newest valid pair until it is taken.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "feeds/datagram.h"

namespace {

using feeds::Datagram;
using feeds::parseDatagram;

TEST(Datagram, ValidFormsGiveBothValues)
{
    // A number needs digits on only one side of its point. The sign, blanks around a number and a
    // single line ending are optional.
    const struct {
        std::string bytes;
        double altitudeFt, vsiFpm;
    } cases[] = {
        {"1500,300", 1500, 300},
        {"1500,300\n", 1500, 300},
        {"1500,300\r\n", 1500, 300},
        {"-20.5,-1200.25\n", -20.5, -1200.25},
        {"+1500,+300", 1500, 300},
        {" 1500 ,\t300 \n", 1500, 300},
        {".5,5.", 0.5, 5},
        {"0,-0", 0, 0},
        {"0000012345.678900,00", 12345.6789, 0},
        {"99999999999999999999,1", 1e20, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const std::optional<Datagram> d = parseDatagram(c.bytes);
        ASSERT_TRUE(d.has_value());
        EXPECT_DOUBLE_EQ(d->altitudeFt, c.altitudeFt);
        EXPECT_DOUBLE_EQ(d->vsiFpm, c.vsiFpm);
    }
}

TEST(Datagram, EverythingElseIsRefused)
{
    // Exponents, hex, inf and nan are listed because strtod would accept them. The explicit length
    // 9 keeps the NUL after the eight characters; without it the string would end there and be the
    // valid "1500,300".
    const std::string refused[] = {
        "", "\n", "\r\n", "1500", "1500,", ",300", "1500,300,1", "1500;300", "1500 300",
        "1e3,0", "1500,3E2", "inf,0", "nan,0", "0x10,0", "15 00,300", "--1,0", "+-1,0", "-+1,0",
        ".,0", "-,0", "1500,300\n\n", "1500,300\nx", "1500,300\n1600,300", "1500\n,300",
        "1500,300 extra", std::string("1500,300\0", 9), std::string("\0", 1), "\xff\xfe",
        "1" + std::string(400, '0') + ",0", // beyond a double
        "1500.1.2,0",
    };
    for (const std::string& bytes : refused)
        EXPECT_FALSE(parseDatagram(bytes).has_value()) << '"' << bytes << '"';
}

TEST(Datagram, SlidersInTheShownUnit)
{
    // Halves round away from zero, so -300.5 becomes -301. Altitude is converted first and then
    // limited to 0 to 65535, while vertical speed stays in feet per minute in both units and is
    // limited to 6000 either way.
    const struct {
        Datagram d;
        uint8_t unit;
        int32_t altitude;
        int16_t vsiFpm;
    } cases[] = {
        {{1500.4, 299.5}, 0, 1500, 300},
        {{1000, -300.5}, feeds::altitudeUnitMetres, 305, -301}, // 304.8 m
        {{-100, 9000}, 0, 0, 6000},
        {{70000, -9000}, 0, 65535, -6000},
        {{250000, 0}, feeds::altitudeUnitMetres, 65535, 0},    // 76,200 m
    };
    for (const auto& c : cases) {
        const feeds::SliderValues v = feeds::sliderValuesOf(c.d, c.unit);
        EXPECT_EQ(v.altitude, c.altitude) << c.d.altitudeFt;
        EXPECT_EQ(v.vsiFpm, c.vsiFpm) << c.d.vsiFpm;
    }
}

TEST(DatagramFeed, TheNewestValidDatagramSincePassCountsAndBadOnesAreCounted)
{
    feeds::DatagramFeed feed;
    EXPECT_FALSE(feed.takeNewest().has_value());

    feed.receive("1000,100\n");
    feed.receive("garbage");
    feed.receive("2000,200\n");
    // A bad datagram arriving last does not displace 2000,200 as the newest valid one.
    feed.receive("3000,300,extra\n");
    const std::optional<Datagram> newest = feed.takeNewest();
    ASSERT_TRUE(newest.has_value());
    EXPECT_EQ(newest->altitudeFt, 2000);
    EXPECT_EQ(newest->vsiFpm, 200);
    EXPECT_EQ(feed.invalidCount(), 2u);
    // Includes 1000,100, although it was superseded before anyone took it.
    EXPECT_EQ(feed.validCount(), 2u);

    // Taken once: the next pass without datagrams leaves the sliders alone.
    EXPECT_FALSE(feed.takeNewest().has_value());
    // An empty datagram is counted as invalid, not ignored.
    feed.receive("");
    EXPECT_FALSE(feed.takeNewest().has_value());
    EXPECT_EQ(feed.invalidCount(), 3u);
}

} // namespace
