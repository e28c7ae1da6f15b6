// The link's output: framings and faults as written, each fault at its rate
// on the bytes that leave, the same bytes from the same seed, and the paced
// schedule on its absolute clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "frontpanel/front_panel.h"
#include "frontpanel/link_output.h"
#include "frontpanel/script.h"

namespace {

using linkout::Fault;
using linkout::FaultKind;
using linkout::FaultSet;
using linkout::Output;

// Sentences of every protocol, as the builder makes them at 1230 ft.
const std::vector<std::string> sentences = {
    "#AL +01230T+25D7\r",           "$ZEK+01230T+2515\r", "ALT 01230\r",
    "ALT+01230C+00000L1013+0000XB4\r", "\x02" "a=01230\x03",
};

// A text that does not parse fails the test without ending it: the reason is printed and a default
// Fault comes back, so the caller carries on. ASSERT_TRUE would not compile here, since it needs a
// function that returns void.
Fault fault(const std::string& text)
{
    std::string why;
    const std::optional<Fault> f = linkout::parseFault(text, why);
    EXPECT_TRUE(f) << text << ": " << why;
    return f.value_or(Fault{});
}

// The set holds one fault whose clock starts at tick 0, so a time fault's periods are counted from
// there. With the default seed two calls give sets that draw alike, which the tests comparing
// outputs rely on.
FaultSet only(const std::string& text, uint64_t seed = 1)
{
    FaultSet set;
    set.setSeed(seed);
    set.set(fault(text), 0);
    return set;
}

// n sentences through one output at tick 0.
std::vector<linkout::Sent> sendAll(const FaultSet& faults, const std::string& sentence, int n)
{
    // The one output serves all n sentences because it keeps the counts: with a new one each time,
    // every:4 would stay at its first sentence and not hit.
    Output out;
    std::vector<linkout::Sent> sent;
    for (int i = 0; i < n; ++i) sent.push_back(out.send(sentence, faults, 0));
    return sent;
}

TEST(LinkFraming, ReadsEveryValidFramingAndWritesItBack)
{
    for (const char* bits : {"7", "8"})
        for (const char* parity : {"N", "E", "O"})
            for (const char* stop : {"1", "2"}) {
                const std::string text = std::string(bits) + parity + stop;
                std::string why;
                const std::optional<linkout::Framing> f = linkout::parseFraming(text, why);
                // This has to be fatal, as the next line reads through the optional.
                ASSERT_TRUE(f) << text;
                EXPECT_EQ(linkout::framingText(*f), text);
            }
    std::string why;
    // Small letters are read too, but the parity is kept as a capital, so 7e1 equals the framing
    // of 7E1.
    EXPECT_EQ(linkout::parseFraming("7e1", why), (linkout::Framing{7, 'E', 1}));
    EXPECT_EQ(linkout::framingText(linkout::defaultFraming), "8N1");
}

TEST(LinkFraming, RefusesWhatNoPortTakes)
{
    // Apart from values out of range, the list has the right characters in the wrong order (N81)
    // and a good framing with one character too many ("8N1 " and 8N11), so a parser that stops
    // after three characters fails here.
    for (const char* text : {"", "9X3", "9N1", "6N1", "8X1", "8N3", "8N0", "8N1 ", "8N11", "N81"}) {
        std::string why;
        EXPECT_FALSE(linkout::parseFraming(text, why)) << text;
        EXPECT_NE(why.find("framing must be"), std::string::npos) << text;
    }
}

TEST(LinkFaults, ParsesEachKindAndWritesItBackTheSame)
{
    // The texts are already in the form faultText writes, so the comparison can be exact. 0.5/1.5
    // shows that tenths of a second survive the trip through whole ticks.
    for (const char* text : {"checksum:every:5", "drop:p:0.1", "truncate:every:1", "noise:p:1", "terminator:every:7",
                             "crlf:p:0.25", "freeze:2/10", "outage:3/20", "outage:0.5/1.5", "delay:200"}) {
        EXPECT_EQ(linkout::faultText(fault(text)), text);
    }
    // Seconds are kept as ticks of a tenth of a second: 3 s out of every 20 s becomes 30 ticks out
    // of 200.
    EXPECT_EQ(fault("outage:3/20").activeTicks, 30);
    EXPECT_EQ(fault("outage:3/20").periodTicks, 200);
}

TEST(LinkFaults, RefusesBadKindsAndRatesWithTheReason)
{
    // Each reason is only a part of the message, so the words around it may change freely. nan has
    // a case of its own because it compares false with both limits, and a check written as "too
    // low or too high" would let it pass. 0.05 s is refused as finer than one tick.
    const std::map<std::string, std::string> cases = {
        {"wobble:3", "unknown fault: wobble"},
        {"checksum", "KIND:RATE"},
        {"drop:p:2", "probability above 0 and at most 1"},
        {"drop:p:0", "probability above 0"},
        {"drop:p:nan", "probability"},
        {"drop:every:0", "every:N takes N from 1"},
        {"drop:every:x", "every:N"},
        {"drop:3", "takes every:N or p:P"},
        {"outage:3", "takes S/M"},
        {"outage:20/3", "S must be shorter than M"},
        {"outage:3/3", "S must be shorter than M"},
        {"freeze:0.05/1", "in tenths"},
        {"freeze:-1/5", "above 0"},
        {"delay:0", "delay takes milliseconds"},
        {"delay:every:2", "delay takes milliseconds"},
        {"delay:60001", "delay takes milliseconds"},
    };
    for (const auto& [text, reason] : cases) {
        std::string why;
        EXPECT_FALSE(linkout::parseFault(text, why)) << text;
        EXPECT_NE(why.find(reason), std::string::npos) << text << ": " << why;
    }
}

TEST(LinkFaults, SeedsAreWholeNumbers)
{
    std::string why;
    // This is the largest 64-bit value. The list below holds the number one above it, which must
    // be refused and not wrap round to 0.
    EXPECT_EQ(linkout::parseSeed("18446744073709551615", why), UINT64_MAX);
    EXPECT_EQ(linkout::parseSeed("0", why), 0u);
    for (const char* text : {"", "-1", "1.5", "18446744073709551616", "x"}) EXPECT_FALSE(linkout::parseSeed(text, why)) << text;
}

TEST(LinkFaults, NoFaultsSendTheSentenceAsBuilt)
{
    for (const std::string& s : sentences) {
        Output out;
        const linkout::Sent sent = out.send(s, FaultSet{}, 0);
        EXPECT_TRUE(sent.sent);
        EXPECT_EQ(sent.bytes, s);
        EXPECT_EQ(sent.faults, "");
    }
}

// Each sentence fault at every:4 hits exactly the 4th, 8th, ... sentence of
// twenty, with what the fault does to its bytes.
TEST(LinkFaults, EachSentenceFaultHitsEveryNthSentenceAndDoesItsWork)
{
    // 17 bytes with its carriage return. D7 is the checksum, whose last digit the checksum fault
    // turns into 8.
    const std::string garmin = "#AL +01230T+25D7\r";
    for (const char* kind : {"checksum", "drop", "truncate", "noise", "terminator", "crlf"}) {
        const std::vector<linkout::Sent> sent = sendAll(only(std::string(kind) + ":every:4"), garmin, 20);
        for (size_t i = 0; i < sent.size(); ++i) {
            // i counts from 0, so the hits fall at i = 3, 7, 11, 15 and 19, five of the twenty.
            const bool hit = (i + 1) % 4 == 0;
            const linkout::Sent& s = sent[i];
            SCOPED_TRACE(std::string(kind) + " sentence " + std::to_string(i + 1));
            EXPECT_EQ(s.faults, hit ? kind : "");
            if (!hit) {
                EXPECT_EQ(s.bytes, garmin);
                continue;
            }
            const std::string k = kind;
            // These four faults have just one possible result. Where truncate cuts and which byte
            // noise adds depend on the seed, so those two are held to limits further down.
            const std::map<std::string, std::string> exact = {
                {"checksum", "#AL +01230T+25D8\r"}, {"drop", ""}, {"terminator", "#AL +01230T+25D7"},
                {"crlf", "#AL +01230T+25D7\r\n"}};
            if (exact.count(k) != 0) {
                EXPECT_EQ(s.bytes, exact.at(k));
            }
            EXPECT_EQ(s.sent, k != "drop");
            if (k == "truncate") {
                // A cut leaves at least one byte and takes at least one, so 1 to 16 of the 17
                // bytes remain, and they must be the beginning of the sentence.
                EXPECT_GE(s.bytes.size(), 1u);
                EXPECT_LT(s.bytes.size(), garmin.size());
                EXPECT_EQ(garmin.substr(0, s.bytes.size()), s.bytes);
            }
            if (k == "noise") {
                // Noise puts its byte in front of the sentence. The size is checked fatally
                // because substr(1) throws on an empty string.
                ASSERT_EQ(s.bytes.size(), garmin.size() + 1);
                EXPECT_EQ(s.bytes.substr(1), garmin);
            }
        }
    }
}

TEST(LinkFaults, ChecksumChangesTheLastHexDigitOrADigitOfTheAltitude)
{
    // The digit goes up by one within its own place and nothing is carried: 7 becomes 8, hex 9
    // becomes A, and the altitude 01239 becomes 01230, not 01240. The byte that ends the sentence
    // stays, so the sentence is still whole and only its content is wrong.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"#AL +01230T+25D7\r", "#AL +01230T+25D8\r"},
        {"$ZEK+01230T+251F\r", "$ZEK+01230T+2510\r"},             // F wraps to 0
        {"ALT+01230C+00000L1013+0000XB9\r", "ALT+01230C+00000L1013+0000XBA\r"},
        {"ALT 01239\r", "ALT 01230\r"},                            // no checksum: the altitude's last digit
        {"\x02" "a=01230\x03", "\x02" "a=01231\x03"},
    };
    for (const auto& [before, after] : cases) {
        const std::vector<linkout::Sent> sent = sendAll(only("checksum:every:1"), before, 1);
        EXPECT_EQ(sent[0].bytes, after) << before;
    }
}

TEST(LinkFaults, TerminatorAndCrlfFollowTheSentencesEnd)
{
    const std::string microair = "\x02" "a=01230\x03";
    EXPECT_EQ(sendAll(only("terminator:every:1"), microair, 1)[0].bytes, "\x02" "a=01230");
    // MICROAIR ends in ETX, which crlf leaves alone.
    const linkout::Sent crlf = sendAll(only("crlf:every:1"), microair, 1)[0];
    // A fault that was due but changed nothing is not named in faults, so the marks tell what
    // really happened to the bytes.
    EXPECT_EQ(crlf.bytes, microair);
    EXPECT_EQ(crlf.faults, "");
}

// A probability is drawn from the seed: the same seed gives the same hits,
// another seed others, and the count is near the rate over many sentences.
TEST(LinkFaults, ProbabilityDrawsFromTheSeed)
{
    // Each entry tells whether that sentence was dropped, so comparing two vectors compares the
    // places of the hits and not just their number.
    const auto hits = [](uint64_t seed) {
        std::vector<bool> h;
        for (const linkout::Sent& s : sendAll(only("drop:p:0.25", seed), sentences[0], 4000)) h.push_back(!s.sent);
        return h;
    };
    const std::vector<bool> a = hits(1);
    EXPECT_EQ(a, hits(1));
    EXPECT_NE(a, hits(2));
    const long count = std::count(a.begin(), a.end(), true);
    // 4000 sentences at 0.25 give 1000 hits on average with a spread of about 27, so a margin of
    // 100 is wide. As the seed is fixed, the count is the same in every run.
    EXPECT_GT(count, 900);
    EXPECT_LT(count, 1100);
}

// The numbers a fault draws with are its own: switching another fault on
// leaves its hits and bytes as they were.
TEST(LinkFaults, KindsDrawApart)
{
    // Both sets use seed 1, so drop is the only difference between them.
    FaultSet one = only("truncate:p:0.3");
    FaultSet two = only("truncate:p:0.3");
    two.set(fault("drop:p:0.5"), 0);
    Output a;
    Output b;
    for (int i = 0; i < 200; ++i) {
        const linkout::Sent x = a.send(sentences[3], one, 0);
        const linkout::Sent y = b.send(sentences[3], two, 0);
        // A dropped sentence leaves no bytes to compare. The ones after it must still match, so
        // truncate has to keep in step through the sentences that drop removes.
        if (!y.sent) continue;
        EXPECT_EQ(x.bytes, y.bytes) << i;
    }
}

TEST(LinkFaults, NoiseIsOneByteThatNeitherStartsNorEndsASentence)
{
    std::set<int> seen;
    for (const linkout::Sent& s : sendAll(only("noise:every:1", 5), sentences[2], 3000)) {
        // Plain char may be signed, and a byte of 0x80 or more would then be negative and pass the
        // check below.
        const unsigned char b = static_cast<unsigned char>(s.bytes[0]);
        EXPECT_LT(b, 0x80);
        for (const char forbidden : {'\r', '\n', '\x02', '\x03', '#', '$', 'A'}) EXPECT_NE(b, forbidden);
        seen.insert(b);
    }
    // Seven of the 128 values are forbidden, which leaves 121. With 3000 draws each comes up about
    // 25 times, so one that is missing is a value noise cannot make.
    EXPECT_EQ(seen.size(), 128u - 7u);
}

TEST(LinkFaults, TimeFaultsTakeTheLastSecondsOfEachPeriod)
{
    // One second of every three is 10 ticks of 30, and the active part closes the period: a
    // sentence is held back when tick % 30 is 20 or more.
    const FaultSet outage = only("outage:1/3"); // ticks 20..29 of every 30
    Output out;
    std::string pattern;
    for (uint64_t tick = 0; tick < 60; ++tick) pattern += out.send(sentences[0], outage, tick).sent ? '.' : 'x';
    EXPECT_EQ(pattern, std::string(20, '.') + std::string(10, 'x') + std::string(20, '.') + std::string(10, 'x'));
}

TEST(LinkFaults, FreezeKeepsSendingTheSentenceFromBeforeIt)
{
    // The sentence of tick 2 goes out again at ticks 3 and 4, and that of tick 7 at 8 and 9. What
    // was built meanwhile is lost, not queued: tick 5 sends its own 01005.
    const FaultSet freeze = only("freeze:0.2/0.5"); // ticks 3, 4 of every 5
    Output out;
    std::vector<std::string> got;
    for (uint64_t tick = 0; tick < 10; ++tick) {
        const std::string built = "ALT 0" + std::to_string(1000 + tick) + "\r";
        got.push_back(out.send(built, freeze, tick).bytes);
    }
    const std::vector<std::string> expected = {"ALT 01000\r", "ALT 01001\r", "ALT 01002\r", "ALT 01002\r",
                                               "ALT 01002\r", "ALT 01005\r", "ALT 01006\r", "ALT 01007\r",
                                               "ALT 01007\r", "ALT 01007\r"};
    EXPECT_EQ(got, expected);
}

TEST(LinkFaults, DelayIsAPortsOnlyAndAtMostItsMilliseconds)
{
    const FaultSet delay = only("delay:50");
    Output log;
    // Only an output made with true reports a delay. The default one gives 0 for the same fault
    // set.
    Output port(true);
    std::set<long> delays;
    for (int i = 0; i < 500; ++i) {
        EXPECT_EQ(log.send(sentences[0], delay, 0).delayMs, 0);
        const linkout::Sent s = port.send(sentences[0], delay, 0);
        EXPECT_EQ(s.bytes, sentences[0]);
        EXPECT_LE(s.delayMs, 50);
        delays.insert(s.delayMs);
    }
    // More than 40 different values show that the delay is drawn anew for each sentence and is not
    // a fixed 50 ms.
    EXPECT_GT(delays.size(), 40u);
}

// Rates count from the moment a fault is set, in each output by itself.
TEST(LinkFaults, CountsRestartWhenAFaultIsSetAgain)
{
    FaultSet faults = only("drop:every:3");
    Output out;
    std::string pattern;
    for (int i = 0; i < 4; ++i) pattern += out.send(sentences[0], faults, 0).sent ? '.' : 'x';
    // The fault is the same, yet setting it starts the count at zero. The fourth sentence no
    // longer counts, so the next hit is the seventh; a count that ran on would hit the sixth and
    // give "..x..x..".
    faults.set(fault("drop:every:3"), 0);
    for (int i = 0; i < 4; ++i) pattern += out.send(sentences[0], faults, 0).sent ? '.' : 'x';
    EXPECT_EQ(pattern, "..x...x.");
}

// The panel keeps the faults through a reset (a script's start) and starts
// their counts and clocks again, so every run from the start is the same.
TEST(LinkFaults, ThePanelSendsTheSameBytesForTheSameScript)
{
    // `frame` runs passes without ticks, so the outage's clock moves only in `wait 3`: 30 ticks,
    // or three periods of 0.5/1.
    const std::string script = "on\nfault checksum every:3\nfault noise p:0.4\nfault outage 0.5/1\n"
                               "key PUSH\nframe\nkey PUSH\nframe\nkey UP\nframe\nkey UP\nframe\nkey UP\nframe\n"
                               "key UP\nframe\nkey UP\nframe\nkey PUSH\nframe\nkey UP\nframe\nkey PUSH\nframe\n"
                               "wait 3\nfault off\nframe 5\n";
    // Stands in for a log or a port: each sentence of the player goes through the panel's faults
    // into an output of its own. marks gets one character a sentence, a dot if untouched or else
    // the first letter of the faults named. panel must be set before the player runs, as
    // sentence() uses it unchecked.
    struct Collect : script::Host {
        frontpanel::FrontPanel* panel = nullptr;
        Output out;
        std::string bytes;
        std::string marks;
        void sentence(const std::string& line) override
        {
            const linkout::Sent s = panel->send(out, line);
            bytes += s.bytes;
            marks += s.faults.empty() ? '.' : s.faults[0];
        }
    };
    const auto play = [&](frontpanel::FrontPanel& panel) {
        Collect host;
        host.panel = &panel;
        script::Player player(panel, host, script);
        player.runToEnd();
        EXPECT_EQ(player.status(), script::statusOk) << player.message();
        return std::make_pair(host.bytes, host.marks);
    };
    frontpanel::FrontPanel panel;
    const auto first = play(panel);
    // The second run begins on a panel that has already played the script, so its ticks and counts
    // must start over to match.
    EXPECT_EQ(play(panel), first);
    frontpanel::FrontPanel other;
    EXPECT_EQ(play(other), first);
    // Each of the three faults has to show at least once, or the equal runs above would prove
    // little.
    EXPECT_NE(first.second.find('c'), std::string::npos);
    EXPECT_NE(first.second.find('n'), std::string::npos);
    EXPECT_NE(first.second.find('o'), std::string::npos);
    // After `fault off` the last five go as built.
    EXPECT_EQ(first.second.substr(first.second.size() - 5), ".....");
    EXPECT_EQ(panel.faults().text(), "none");
}

TEST(LinkScript, FaultAndWaitLinesParseOrSayWhy)
{
    // A script line has a space between kind and rate where parseFault takes a colon. The kind is
    // checked even when the fault is only switched off, as `fault wobble off` shows.
    const std::map<std::string, std::string> bad = {
        {"fault", "fault takes KIND RATE"},
        {"fault wobble 3", "unknown fault: wobble"},
        {"fault wobble off", "unknown fault: wobble"},
        {"fault drop p:2", "probability"},
        {"fault drop every:2 extra", "unexpected argument"},
        {"wait", "missing seconds"},
        {"wait 0", "wait takes seconds"},
        {"wait 0.05", "in tenths"},
        {"wait x", "wait takes seconds"},
    };
    for (const auto& [line, reason] : bad) {
        const auto failures = script::check(line);
        // Fatal, because the next line reads the first failure.
        ASSERT_EQ(failures.size(), 1u) << line;
        EXPECT_NE(failures[0].second.find(reason), std::string::npos) << line << ": " << failures[0].second;
    }
    EXPECT_TRUE(script::check("fault checksum every:5\nfault outage 3/20\nfault delay 20\nfault drop off\n"
                              "fault off\nwait 1.5\n")
                    .empty());
}

// `wait` is the paced loop's passes and the timer's ticks: two passes and a
// tick each 100 ms, with the times a paced player keeps.
TEST(LinkScript, WaitRunsPassesAndTicksOnTheScriptsClock)
{
    frontpanel::FrontPanel panel;
    script::Host host;
    script::Player player(panel, host, "on\nframe\nwait 0.2\ntick\n");
    std::string kinds;
    std::vector<int64_t> due;
    for (script::Player::Step s; (s = player.next()) != script::Player::Step::end; player.step()) {
        kinds += s == script::Player::Step::pass ? 'p' : s == script::Player::Step::tick ? 't' : 'o';
        // Read before step(), so this is the time of the step about to run, turned from
        // nanoseconds into milliseconds.
        due.push_back(player.dueNs() / 1'000'000);
    }
    EXPECT_EQ(kinds, "opptpptpt");
    // A pass is due 50 ms after the step before it. A tick inside `wait` shares the time of the
    // second pass, hence 150 and 250 twice, while the `tick` line takes 100 ms of its own and ends
    // at 350.
    EXPECT_EQ(due, (std::vector<int64_t>{0, 50, 100, 150, 150, 200, 250, 250, 350}));
    EXPECT_EQ(panel.tickCount(), 3u);
}

TEST(LinkPacing, StartsStayOnTheAbsoluteClock)
{
    linkout::PacingSchedule s(1'000, 1.0);
    EXPECT_EQ(s.next(), 1'000);
    // Woken 200 ns late, the schedule counts from the planned start and not from the waking, so
    // the next start is 1'000 plus one second.
    EXPECT_EQ(s.advance(1'200), 0u);
    EXPECT_EQ(s.next(), 1'000'001'000);
    // Woken 2.5 periods late: two starts are gone, the next is still whole.
    EXPECT_EQ(s.advance(3'500'000'000), 2u);
    EXPECT_EQ(s.next(), 4'000'001'000);
    linkout::PacingSchedule third(0, 3.0);
    for (int i = 0; i < 3000; ++i) third.advance(third.next());
    // A third of a second is cut to 333'333'333 whole nanoseconds. After 3000 starts the clock is
    // 1000 ns short of 1000 s, and no other error has built up.
    EXPECT_EQ(third.next(), 3000 * 333'333'333ll);
}

} // namespace
