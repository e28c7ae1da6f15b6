// The page's serial port on the host: the Link Monitor's records, status and
// download against the link library's own, whatever the chunks; and when the
// port schedule gives a sentence to write.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontpanel/front_panel.h"
#include "frontpanel/link_output.h"
#include "link/analysis.h"
#include "link/decoder.h"
#include "link/report.h"
#include "web/page_link.h"

namespace {

using webpage::PageMonitor;
using webpage::PortSchedule;

const std::string stream = std::string("xyz#AL +01230T+25D7\r#AL +01230T+25D8\r$ZEK+1230T+2515\rALT+0123") +
                           "ALT 01230\rALT " + std::string(62, '1') + "noise\x02" "a=-1000\x03" "ALT 01240\r";

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        out.push_back(text.substr(start, end - start));
    return out;
}

TEST(PageMonitor, GivesTheLinkLibrarysRecordsWhateverTheChunks)
{
    // The library's own, as tq20-link writes them for the whole stream.
    std::vector<std::string> json, log;
    receiver::Analysis analysis;
    receiver::Decoder decoder([&](const receiver::Record& r) {
        json.push_back(receiver::recordJson(r));
        log.push_back(receiver::logLine(r));
        analysis.add(r);
    });
    decoder.setBaud(9600);
    decoder.feed(stream, 0.0);
    decoder.stop();
    json.push_back(receiver::summaryJson(analysis.summary(), analysis.checks()));

    for (const size_t chunk : {size_t(1), size_t(5), size_t(64), stream.size()}) {
        SCOPED_TRACE(chunk);
        PageMonitor monitor;
        monitor.open(receiver::Protocol::none, 9600, "USB 0403:6001");
        for (size_t at = 0; at < stream.size(); at += chunk) monitor.feed(std::string_view(stream).substr(at, chunk), 0.0);
        const std::vector<std::string> shown = lines(monitor.takeLines());
        ASSERT_EQ(shown.size(), log.size());
        for (size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i].substr(1), log[i]);
        EXPECT_EQ(shown[0][0], 'g');
        EXPECT_EQ(shown[1][0], 's');
        EXPECT_EQ(shown[2][0], 'e');
        EXPECT_EQ(monitor.takeLines(), "") << "lines are given once";
        monitor.close();
        EXPECT_EQ(lines(monitor.json()), json);
        EXPECT_EQ(monitor.records(), json.size() - 1);
    }
}

TEST(PageMonitor, StatusNamesThePortThenWhyItEnded)
{
    PageMonitor monitor;
    EXPECT_EQ(monitor.status().rfind("no sentence yet", 0), 0u);
    monitor.open(receiver::Protocol::zek, 9600, "USB 0403:6001");
    monitor.feed("ALT 01230\r$ZEK+", 10.0);
    std::string status = monitor.status();
    EXPECT_EQ(status.rfind("USB 0403:6001: ", 0), 0u) << status;
    EXPECT_NE(status.find("errors 1"), std::string::npos) << status;
    EXPECT_NE(status.find("checks: protocol"), std::string::npos) << status;
    monitor.ended("hung up: the device was unplugged");
    EXPECT_FALSE(monitor.isOpen());
    status = monitor.status();
    EXPECT_NE(status.find("\nUSB 0403:6001 hung up: the device was unplugged"), std::string::npos) << status;
    // The sentence in progress was dropped, not given as truncated.
    EXPECT_EQ(monitor.records(), 1u);
    monitor.feed("ALT 01230\r", 20.0);
    EXPECT_EQ(monitor.records(), 1u) << "fed after the end";
    monitor.portError(receiver::ErrorKind::parity, 30.0);
    EXPECT_EQ(monitor.records(), 1u);
}

TEST(PageMonitor, APortErrorEndsTheSentenceInProgress)
{
    PageMonitor monitor;
    monitor.open(receiver::Protocol::none, 0, "p");
    monitor.feed("\x02" "a=01", 1.0);
    monitor.portError(receiver::ErrorKind::framing, 2.0);
    const std::vector<std::string> shown = lines(monitor.takeLines());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("framing"), std::string::npos) << shown[0];
}

TEST(PageMonitor, KeepsTheNewestLinesAndRecords)
{
    PageMonitor monitor;
    monitor.open(receiver::Protocol::none, 9600, "p");
    const size_t sentences = PageMonitor::jsonLimit + 5;
    for (size_t i = 0; i < sentences; ++i) monitor.feed("ALT 01230\r", double(i));
    EXPECT_EQ(lines(monitor.takeLines()).size(), PageMonitor::lineLimit);
    EXPECT_EQ(monitor.jsonDropped(), 5u);
    const std::vector<std::string> json = lines(monitor.json());
    EXPECT_EQ(json.size(), PageMonitor::jsonLimit + 1);
    EXPECT_NE(json.front().find("\"offset\": 50,"), std::string::npos) << json.front();
    EXPECT_NE(json.back().find("\"sentences\": " + std::to_string(sentences) + ","), std::string::npos);
}

// ---- PortSchedule ----

struct Due {
    double atMs;
    bool running;
    std::optional<std::string> expected;
};

std::optional<std::string> dueBytes(PortSchedule& port, double atMs, const frontpanel::FrontPanel& panel)
{
    const std::optional<linkout::Sent> sent = port.due(atMs, panel);
    if (!sent) return std::nullopt;
    return sent->bytes;
}

TEST(PortSchedule, TheNewestSentenceOfTheLastPassAtTheRate)
{
    frontpanel::FrontPanel on, off;
    on.powerOn();
    PortSchedule port;
    EXPECT_FALSE(port.due(0, on)) << "not open";
    // As the window's port, a sentence built before the port opened is not
    // sent: the first is that of the next pass.
    port.passed(std::string_view("old\r"));
    port.open(2.0, 1000.0); // due at 1000, 1500, 2000, ...
    EXPECT_FALSE(port.due(1000.0, on));
    port.open(2.0, 1000.0);
    port.passed(std::string_view("A\r"));
    const std::vector<Due> cases = {
        {999.0, true, std::nullopt},   // before the first start
        {1000.0, true, "A\r"},         // the first start
        {1200.0, true, std::nullopt},  // between starts
        {1500.0, false, std::nullopt}, // the instrument is off: the start passes
        {1600.0, true, std::nullopt},  // and is not made up for
        {2000.0, true, "A\r"},
    };
    for (const Due& c : cases) {
        SCOPED_TRACE(c.atMs);
        EXPECT_EQ(dueBytes(port, c.atMs, c.running ? on : off), c.expected);
    }
    // A pass that built none: SERIAL OUT went off, nothing to send.
    port.passed(std::nullopt);
    EXPECT_FALSE(port.due(2500.0, on));
    port.passed(std::string_view("B\r"));
    EXPECT_EQ(dueBytes(port, 3000.0, on).value_or(""), "B\r");
    // Woken late: one sentence, the missed starts counted.
    EXPECT_EQ(dueBytes(port, 5600.0, on).value_or(""), "B\r");
    EXPECT_EQ(port.missed(), 4u);
    EXPECT_FALSE(port.due(5900.0, on));
    EXPECT_EQ(port.sent(), 0u) << "only a completed write counts";
    port.written();
    EXPECT_EQ(port.sent(), 1u);
    port.close();
    EXPECT_FALSE(port.due(7000.0, on));
}

// The panel's faults at this port's own count and draws: the same bytes as
// any output of the link gives for the same sentences and seed, whatever
// the passes between two sentences.
TEST(PortSchedule, TheFaultsAsTheLinkDrawsThem)
{
    frontpanel::FrontPanel panel;
    panel.powerOn();
    std::string why;
    for (const char* text : {"checksum:every:3", "noise:p:0.5", "drop:every:4"}) panel.setFault(*linkout::parseFault(text, why));
    panel.setFaultSeed(7);
    PortSchedule port;
    port.open(10.0, 0.0);
    linkout::Output reference(true);
    const std::string sentence = "#AL +01230T+25D7\r";
    int faulted = 0;
    for (int k = 0; k < 24; ++k) {
        for (int pass = 0; pass <= k % 3; ++pass) port.passed(std::string_view(sentence));
        const std::optional<linkout::Sent> got = port.due(100.0 * k, panel);
        ASSERT_TRUE(got) << k;
        const linkout::Sent expected = panel.send(reference, sentence);
        EXPECT_EQ(got->bytes, expected.bytes) << k;
        EXPECT_EQ(got->sent, expected.sent) << k;
        faulted += got->bytes != sentence ? 1 : 0;
    }
    EXPECT_GT(faulted, 8);
}

TEST(PortSchedule, RateWithinItsRange)
{
    const std::vector<std::pair<double, double>> cases = {
        {0.0, 1.0}, {-3.0, 1.0}, {1.0, 1.0}, {4.0, 4.0}, {10.0, 10.0}, {11.0, 10.0}, {1e300, 10.0},
        {std::numeric_limits<double>::quiet_NaN(), PortSchedule::defaultRate},
        {std::numeric_limits<double>::infinity(), PortSchedule::defaultRate},
    };
    for (const auto& [given, rate] : cases) {
        PortSchedule port;
        port.open(given, 0.0);
        EXPECT_EQ(port.rate(), rate) << given;
    }
}

} // namespace
