// The decoder held against the instrument's own sentence builder, and fed
// streams with every kind of fault at known places, cut anywhere.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "frontpanel/script_text.h"
#include "instrument/frame_pass.h"
#include "instrument/protocols.h"
#include "instrument/serial.h"
#include "instrument/state.h"
#include "link/decoder.h"
#include "link/report.h"
#include "screens/screens.h"

namespace receiver {

namespace {

// The protocol a receiver names for the setting's value, at the protocol's
// own baud rate.
Protocol expectedProtocol(int setting)
{
    // Indexed by the setting's value, so the order must be that of protocolSpecs and the value
    // must be 0 to 5; there is no range check. The test of the names further down compares the two
    // orders.
    constexpr Protocol byValue[] = {Protocol::garminAt, Protocol::magellan, Protocol::northstar,
                                    Protocol::trimble,  Protocol::zek,      Protocol::microair};
    return byValue[setting];
}

// Nearest multiple of the step, a remainder of half the step or more going
// away from zero (step 25: 12 toward zero, 13 away).
int32_t rounded(int32_t altitude, int step)
{
    // Working on the magnitude and restoring the sign at the end makes negative altitudes mirror
    // positive ones: with step 25, 13 gives 25 and -13 gives -25. INT32_MIN has no magnitude in 32
    // bits and must not be passed in.
    const int32_t magnitude = std::abs(altitude);
    const int32_t down = magnitude / step * step;
    const int32_t r = magnitude - down;
    const int32_t away = 2 * r >= step && r > 0 ? down + step : down;
    return altitude < 0 ? -away : away;
}

std::string build(int protocol, int resolution, int32_t encoder, int32_t qnh, bool test = false)
{
    // The global qualifier is needed because inside this namespace Protocol means the receiver's
    // own type, not the instrument's setting.
    state.protocol = ::Protocol(uint8_t(protocol));
    state.resolution = Resolution(uint8_t(resolution));
    state.encoderAltitude = encoder;
    state.qnhAltitude = qnh;
    // The test altitude is the same as the encoder's, so a caller expects the same reading
    // whichever screen is current.
    state.testAltitude = encoder;
    state.currentScreen = test ? testAltitudeScreen : mainScreen;
    buildSerialSentence();
    // The line is copied into a string here, so the next call may overwrite the shared state while
    // earlier sentences are kept.
    return state.serialLine;
}

// The fields a record is judged by. Time, raw bytes and checksums are left out; tests that care
// about them look at the record itself.
struct Expected {
    Kind kind;
    ErrorKind error;
    uint64_t offset;
    uint64_t bytes;
    Protocol protocol = Protocol::none;
    std::optional<int32_t> altitude = std::nullopt;
};

void expectRecords(const std::vector<Record>& got, const std::vector<Expected>& want, const std::string& what)
{
    // Ends the function on a wrong count, since the loop would index past the shorter list. It
    // leaves only this function; the calling test goes on.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) {
        // Puts the stream's name and the record's log line on any failure below, which would
        // otherwise show two bare values.
        SCOPED_TRACE(what + ", record " + std::to_string(i) + ": " + logLine(got[i]));
        EXPECT_EQ(got[i].kind, want[i].kind);
        EXPECT_EQ(got[i].error, want[i].error);
        EXPECT_EQ(got[i].offset, want[i].offset);
        EXPECT_EQ(got[i].bytes, want[i].bytes);
        EXPECT_EQ(got[i].protocol, want[i].protocol);
        EXPECT_EQ(got[i].altitude, want[i].altitude);
    }
}

bool sameRecord(const Record& a, const Record& b)
{
    // Compares everything but the time. The time depends on which chunk brought the first byte, so
    // it rightly changes with the cuts.
    return a.kind == b.kind && a.error == b.error && a.protocol == b.protocol && a.altitude == b.altitude &&
           a.secondAltitude == b.secondAltitude && a.checksum == b.checksum &&
           a.checksumComputed == b.checksumComputed && a.raw == b.raw && a.offset == b.offset &&
           a.bytes == b.bytes;
}

} // namespace

class RoundTrip : public ::testing::Test {
protected:
    // build() writes into the instrument's global state, so each test starts from a reset one.
    void SetUp() override { resetInstrument(); }
};

// Every sentence the builder makes, for every protocol, resolution and
// altitude of five digits, decodes to the altitude it was built from, as one
// stream per protocol and resolution.
TEST_F(RoundTrip, EveryProtocolResolutionAndAltitude)
{
    // Indexed by the resolution setting. Value 3 is expected to round to the nearest 100, so an
    // altitude of 1250 has to decode as 1300.
    constexpr int steps[] = {1, 10, 25, 100};
    for (int p = 0; p < int(protocolCount); ++p) {
        for (int res = 0; res < 4; ++res) {
            std::string stream;
            // The second altitude is -a / 2, with the opposite sign and another size, so a decoder
            // that mixed up the two fields would be caught.
            for (int32_t a = -99999; a <= 99999; ++a) stream += build(p, res, a, -a / 2);
            uint64_t count = 0;
            bool failed = false;
            // Runs in step with the records, separately from the loop variable above: the first
            // record must be -99999, the next -99998, and so on. One lost or extra record puts all
            // later ones out of step.
            int32_t a = -99999;
            Decoder decoder([&](const Record& r) {
                const int32_t want = rounded(a, steps[res]);
                // Only the first mismatch of a stream is reported, because one slip could
                // otherwise produce almost 200000 failures. Setting 4 is ZEK, whose second
                // altitude is expected unrounded at every resolution.
                if (!failed && (r.kind != Kind::sentence || r.altitude != want ||
                                r.protocol != expectedProtocol(p) ||
                                (p == 4 && r.secondAltitude != -a / 2) || r.checksum != r.checksumComputed)) {
                    ADD_FAILURE() << "protocol " << p << " resolution " << res << " altitude " << a << ": "
                                  << logLine(r) << ", expected " << want;
                    failed = true;
                }
                ++count;
                ++a;
            });
            // Set before the first byte, because NORTHSTAR and TRIMBLE send the same sentence and
            // only the baud rate tells them apart.
            decoder.setBaud(protocolSpecs[p].baud);
            decoder.feed(stream);
            decoder.finish();
            // The callback can't notice records that never come. From -99999 to 99999 there are
            // 199999 altitudes.
            EXPECT_EQ(count, 199999u) << "protocol " << p << " resolution " << res;
        }
    }
}

TEST_F(RoundTrip, EncoderTestValuesAndTheWidestAltitudes)
{
    // All are multiples of 100, so the coarsest resolution used below leaves them as they are.
    const int32_t values[] = {-1000, -900, -700, -400, -200, 800, 2800, 6800, 14800, 30800};
    for (int p = 0; p < int(protocolCount); ++p) {
        for (const int32_t v : values) {
            const std::string s = build(p, 3, v, 0, true);
            const auto records = decode(s, Protocol::none, protocolSpecs[p].baud);
            ASSERT_EQ(records.size(), 1u) << scripttext::cEscaped(s);
            EXPECT_EQ(records[0].kind, Kind::sentence) << scripttext::cEscaped(s);
            EXPECT_EQ(records[0].altitude, v);
            if (p == 4) {
                // The encoder's value is expected here although build() was given 0 as the second
                // altitude: on the test screen ZEK sends the test altitude in both fields.
                EXPECT_EQ(records[0].secondAltitude, v);
            }
        }
        for (const int32_t v : {INT32_MIN, INT32_MAX, 0, -1, 1}) {
            // Resolution 0 has step 1, so the extremes arrive without rounding. They need ten
            // digits, which shows that five is the least width of the field and not the most.
            const std::string s = build(p, 0, v, v);
            const auto records = decode(s, Protocol::none, protocolSpecs[p].baud);
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records[0].kind, Kind::sentence) << scripttext::cEscaped(s);
            EXPECT_EQ(records[0].altitude, v) << scripttext::cEscaped(s);
        }
    }
}

TEST(Decoder, TheSharedSentenceIsNamedByTheBaudRateOrTheFixedProtocol)
{
    const std::string s = "ALT 01230\r";
    struct Case {
        Protocol fixed;
        int32_t baud;
        Protocol named;
    };
    // A fixed protocol wins over the baud rate, as TRIMBLE at 2400 shows. With none fixed, 2400
    // and 9600 decide, and a rate that fits neither, such as 0 or 1200, leaves the joint name.
    const Case cases[] = {
        {Protocol::none, 0, Protocol::northstarTrimble}, {Protocol::none, 1200, Protocol::northstarTrimble},
        {Protocol::none, 2400, Protocol::northstar},     {Protocol::none, 9600, Protocol::trimble},
        {Protocol::trimble, 2400, Protocol::trimble},    {Protocol::northstar, 0, Protocol::northstar},
        {Protocol::northstarTrimble, 0, Protocol::northstarTrimble},
    };
    for (const Case& c : cases) {
        const auto r = decode(s, c.fixed, c.baud);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].kind, Kind::sentence);
        EXPECT_EQ(r[0].protocol, c.named) << protocolName(c.fixed) << " at " << c.baud;
    }
}

TEST(Decoder, AFixedProtocolMakesTheOtherFormatsErrors)
{
    const std::string stream = "#AL +01230T+25D7\rALT+01230C+00000L1013+0000XB4\r\x02" "a=01230\x03";
    // The three sentences are 17, 30 and 9 bytes long, hence the offsets 0, 17 and 47. Those in
    // the wrong format are still recognised and read, so their errors carry the protocol and
    // altitude found.
    expectRecords(decode(stream, Protocol::zek),
                  {{Kind::error, ErrorKind::format, 0, 17, Protocol::garminAt, 1230},
                   {Kind::sentence, ErrorKind::none, 17, 30, Protocol::zek, 1230},
                   {Kind::error, ErrorKind::format, 47, 9, Protocol::microair, 1230}},
                  "fixed to ZEK");
}

TEST(Decoder, NamesMatchThePROTRowAndReadBack)
{
    for (int p = 0; p < int(protocolCount); ++p) {
        EXPECT_STREQ(protocolName(expectedProtocol(p)), protocolSpecs[p].name);
        EXPECT_EQ(protocolBaud(expectedProtocol(p)), protocolSpecs[p].baud);
        EXPECT_EQ(protocolFromName(protocolSpecs[p].name), expectedProtocol(p));
    }
    // Names are also accepted in lower case and with a hyphen for the blank, but must match in
    // full: ZEKS is not taken for ZEK.
    EXPECT_EQ(protocolFromName("garmin-at"), Protocol::garminAt);
    EXPECT_EQ(protocolFromName("NORTHSTAR/TRIMBLE"), Protocol::northstarTrimble);
    EXPECT_EQ(protocolFromName("ZEKS"), std::nullopt);
    EXPECT_EQ(protocolFromName(""), std::nullopt);
}

// Bytes that are not the builder's: each is an error of kind format, with
// the fields read before the fault.
TEST(Decoder, BodiesThatDoNotFollowTheirFormat)
{
    struct Case {
        const char* bytes;
        Protocol protocol;
        std::optional<int32_t> altitude;
    };
    // The expected altitude shows how far reading got: it is present when the fault lies behind
    // the altitude field. Several rows also have a checksum that doesn't fit their bytes, such as
    // T+26 with D7 where the sum is D8; format is still expected, so it takes precedence over
    // checksum. After ALT the fourth byte decides the protocol: a blank means the shared sentence,
    // a plus sign ZEK, and X neither.
    const Case cases[] = {
        {"#AL +1230T+25D7\r", Protocol::garminAt, std::nullopt},       // too few digits
        {"#AL 01230T+25D7\r", Protocol::garminAt, std::nullopt},       // no sign
        {"#AL -00000T+25D1\r", Protocol::garminAt, std::nullopt},      // minus zero
        {"#AL +001230T+25D7\r", Protocol::garminAt, std::nullopt},     // a leading zero too many
        {"#AL +01230T+26D7\r", Protocol::garminAt, 1230},              // fixed text
        {"#AL +01230T+25d7\r", Protocol::garminAt, 1230},              // lower-case hex
        {"#AL +01230T+25D\r", Protocol::garminAt, 1230},               // one hex digit
        {"#AL+01230T+25D7\r", Protocol::garminAt, std::nullopt},       // no blank
        {"$ZEK+01230T+2515X\r", Protocol::magellan, 1230},             // a byte before CR
        {"ALT 1230\r", Protocol::northstarTrimble, std::nullopt},
        {"ALT -01000\r", Protocol::northstarTrimble, std::nullopt},
        {"ALT +01230\r", Protocol::northstarTrimble, std::nullopt},
        {"ALTX01230\r", Protocol::none, std::nullopt},
        {"ALT+01230C00000L1013+0000XB4\r", Protocol::zek, 1230},
        {"ALT+01230C+00000L101+0000XB4\r", Protocol::zek, 1230},
        {"ALT+01230C+00000L1013+0000B4\r", Protocol::zek, 1230},
        {"ALT+99999999999C+00000L1013+0000XB4\r", Protocol::zek, std::nullopt}, // past 32 bits
        {"\x02" "a=1230\x03", Protocol::microair, std::nullopt},
        {"\x02" "b=01230\x03", Protocol::microair, std::nullopt},
        {"\x02" "a=01230\r\x03", Protocol::microair, 1230},
    };
    for (const Case& c : cases) {
        const auto r = decode(c.bytes);
        // A fault must not split the sentence: its bytes up to the terminator stay together in one
        // record.
        ASSERT_EQ(r.size(), 1u) << scripttext::cEscaped(c.bytes);
        EXPECT_EQ(r[0].kind, Kind::error) << scripttext::cEscaped(c.bytes);
        EXPECT_EQ(r[0].error, ErrorKind::format) << scripttext::cEscaped(c.bytes);
        EXPECT_EQ(r[0].protocol, c.protocol) << scripttext::cEscaped(c.bytes);
        EXPECT_EQ(r[0].altitude, c.altitude) << scripttext::cEscaped(c.bytes);
    }
}

namespace {

// One stream with every kind of record at a known place; framing and parity
// are reported by the port between the chunks.
struct FaultStream {
    std::vector<std::string> chunks; // the port reports portErrors[i] after chunk i, if any
    // Same length as chunks, since both are read with one index; empty where the port reports
    // nothing.
    std::vector<std::optional<ErrorKind>> portErrors;
    std::vector<Expected> records;
};

FaultStream faultStream()
{
    FaultStream f;
    // A sentence is given up at 64 bytes. The two digits left over can't start a new one, so they
    // become garbage at 71 + 64 = 135.
    const std::string tooLong = "ALT " + std::string(62, '1'); // 66 bytes, no CR
    f.chunks = {
        "xyz",                                   // 0: garbage 3
        "#AL +01230T+25D7\r",                    // 3: sentence 17
        "#AL +01230T+25D8\r",                    // 20: checksum 17
        "$ZEK+1230T+2515\r",                     // 37: format 16
        "ALT+0123",                              // 53: truncated 8 by the next start
        "ALT 01230\r",                           // 61: sentence 10
        tooLong,                                 // 71: too-long 64, then garbage "11" 2
        "\x02" "a=01",                           // 137: framing 5, reported after it
        "noise",                                 // 142: garbage 5; then parity, 0 bytes at 147
        "\x02" "a=-1000\x03",                    // 147: sentence 9
        "$ZEK+0",                                // 156: truncated 6 by the end
    };
    f.portErrors.assign(f.chunks.size(), std::nullopt);
    // The framing error comes while a sentence is open and takes over its 5 bytes. The parity
    // error comes after plain garbage, so it closes that record first and has no bytes of its own.
    f.portErrors[7] = ErrorKind::framing;
    f.portErrors[8] = ErrorKind::parity;
    // Each offset is the previous one plus the previous bytes, so the records cover the stream
    // without holes or overlaps; changing the length of a chunk moves all offsets after it.
    // MICROAIR's -1000 counts the minus among its five characters, which keeps the sentence at 9
    // bytes.
    f.records = {
        {Kind::garbage, ErrorKind::none, 0, 3},
        {Kind::sentence, ErrorKind::none, 3, 17, Protocol::garminAt, 1230},
        {Kind::error, ErrorKind::checksum, 20, 17, Protocol::garminAt, 1230},
        {Kind::error, ErrorKind::format, 37, 16, Protocol::magellan},
        {Kind::error, ErrorKind::truncated, 53, 8, Protocol::zek},
        {Kind::sentence, ErrorKind::none, 61, 10, Protocol::northstarTrimble, 1230},
        {Kind::error, ErrorKind::tooLong, 71, 64, Protocol::northstarTrimble},
        {Kind::garbage, ErrorKind::none, 135, 2},
        {Kind::error, ErrorKind::framing, 137, 5, Protocol::microair},
        {Kind::garbage, ErrorKind::none, 142, 5},
        {Kind::error, ErrorKind::parity, 147, 0},
        {Kind::sentence, ErrorKind::none, 147, 9, Protocol::microair, -1000},
        {Kind::error, ErrorKind::truncated, 156, 6, Protocol::magellan},
    };
    return f;
}

} // namespace

TEST(Decoder, EveryErrorKindAtItsOffset)
{
    const FaultStream f = faultStream();
    std::vector<Record> got;
    Decoder decoder([&](const Record& r) { got.push_back(r); });
    for (size_t i = 0; i < f.chunks.size(); ++i) {
        decoder.feed(f.chunks[i]);
        // The report has to follow its chunk directly, because the decoder applies it to whatever
        // is open at that moment.
        if (f.portErrors[i]) decoder.portError(*f.portErrors[i]);
    }
    decoder.finish();
    expectRecords(got, f.records, "fault stream");
    // D7 is what the bytes of this sentence add up to. Both values are kept, so a log can show
    // what was sent beside what was expected.
    EXPECT_EQ(got[2].checksum, 0xD8);
    EXPECT_EQ(got[2].checksumComputed, 0xD7);
    EXPECT_EQ(got[7].raw, "11");
}

// Whatever the cuts, the records are the same; each record's time is that
// of the chunk that brought its first byte.
TEST(Decoder, AStreamCutAnywhereGivesTheSameRecords)
{
    const FaultStream f = faultStream();
    std::string stream;
    // The port errors are left out here, so the records differ from f.records. The uncut decoding
    // below is the reference instead.
    for (const std::string& c : f.chunks) stream += c;
    stream += "A#$\x02"; // starts left open at the end
    // Every # may begin a GARMIN AT sentence, so this run keeps the decoder starting over, and the
    // good sentence behind it must still be found.
    stream += std::string(200, '#') + "ALT+01230C+00000L1013+0000XB4\r";
    const auto whole = decode(stream);

    // Cuts must be in ascending order, since to - from is unsigned and would wrap. Equal cuts, or
    // one at either end, feed an empty chunk, which must not change anything.
    const auto cutAt = [&](std::vector<size_t> cuts) {
        std::vector<Record> got;
        Decoder decoder([&](const Record& r) { got.push_back(r); });
        size_t from = 0;
        cuts.push_back(stream.size());
        for (const size_t to : cuts) {
            // The chunk's time is the offset of its first byte, so a record's time tells which
            // chunk it was credited to.
            decoder.feed(std::string_view(stream).substr(from, to - from), double(from));
            from = to;
        }
        decoder.finish();
        return got;
    };
    const auto same = [&](const std::vector<Record>& got, const std::string& how) {
        ASSERT_EQ(got.size(), whole.size()) << how;
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_TRUE(sameRecord(got[i], whole[i])) << how << ": record " << i << " " << logLine(got[i])
                                                      << " instead of " << logLine(whole[i]);
    };
    for (size_t i = 0; i <= stream.size(); ++i) same(cutAt({i}), "cut at " + std::to_string(i));
    // Trying every pair would take far too many decodings. Steps of 3 and 5 still spread the pairs
    // over the stream, and j starts at i to keep the order.
    for (size_t i = 0; i <= stream.size(); i += 3)
        for (size_t j = i; j <= stream.size(); j += 5) same(cutAt({i, j}), "cut at " + std::to_string(i) + ", " + std::to_string(j));

    std::vector<size_t> everyByte;
    // With one byte per chunk, time and offset are the same number, which lets the last check
    // compare them for every record.
    for (size_t i = 1; i < stream.size(); ++i) everyByte.push_back(i);
    const auto bytewise = cutAt(everyByte);
    same(bytewise, "byte by byte");
    for (const Record& r : bytewise) EXPECT_EQ(r.timeMs, double(r.offset)) << logLine(r);
}

TEST(Decoder, ALongGarbageRunIsOneRecordWithItsFirstBytes)
{
    const std::string noise(100000, 'z');
    const auto r = decode(noise + "ALT 00000\r");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].kind, Kind::garbage);
    EXPECT_EQ(r[0].bytes, noise.size());
    // The record counts all 100000 bytes but keeps only the first maxGarbageRawBytes of them, so
    // noise on the line can't make it grow without limit.
    EXPECT_EQ(r[0].raw, std::string(maxGarbageRawBytes, 'z'));
    EXPECT_EQ(r[1].kind, Kind::sentence);
    EXPECT_EQ(r[1].offset, noise.size());
}

// What tq20-link prints of a record's bytes is a script string: an
// expect-serial line can take it as it stands and gets every byte back.
TEST(Report, EscapesAsTheScriptsRead)
{
    std::string all;
    // Takes in every byte value, among them NUL, the quote and the backslash, the ones most easily
    // lost or misread on the way back.
    for (int b = 0; b < 256; ++b) all += char(b);
    const std::string quoted = "\"" + escaped(all) + "\"";
    std::string decoded;
    size_t length = 0;
    EXPECT_EQ(scripttext::parseQuoted(quoted, decoded, length), "");
    EXPECT_EQ(decoded, all);
    // The length parsed includes both quotes. A quote left unescaped in the middle would end the
    // string early and give a smaller number.
    EXPECT_EQ(length, quoted.size());
    // Octal escapes are written with three digits, so a digit that follows in the text can't be
    // read as part of one: byte 2 is \002, not \2.
    EXPECT_EQ(escaped("ALT 01000\r\x02\x7f\"\\"), "ALT 01000\\r\\002\\177\\\"\\\\");
}

TEST(Report, JsonOfARecord)
{
    const auto r = decode("#AL +01230T+25D8\r");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(recordJson(r[0]),
              "{\"t_ms\": null, \"kind\": \"error\", \"error\": \"checksum\", \"protocol\": \"GARMIN AT\", "
              "\"altitude\": 1230, \"second_altitude\": null, \"checksum\": \"D8\", \"checksum_computed\": \"D7\", "
              "\"raw\": \"#AL +01230T+25D8\\u000D\", \"offset\": 0, \"bytes\": 17}");
}

TEST(Report, FixedIgnoresTheLocale)
{
    EXPECT_EQ(fixed(1.0005, 3), "1.001");
    // A small negative value that rounds to zero must lose its minus sign as well.
    EXPECT_EQ(fixed(-0.0001, 2), "0.00");
    EXPECT_EQ(fixed(-12.5, 1), "-12.5");
    // Rounding up carries through all the nines and adds a digit before the point.
    EXPECT_EQ(fixed(999.9996, 3), "1000.000");
}

} // namespace receiver

#include "link/line_input.h"

namespace receiver {

TEST(LineInput, ALineIsASentenceWithItsTerminator)
{
    // The first byte decides which terminator is added: ETX after STX, otherwise CR. A terminator
    // already there, plain or drawn as a symbol, is not doubled, and an empty line stays empty
    // instead of turning into a lone CR.
    const std::pair<std::string, std::string> cases[] = {
        {"#AL +01230T+25D7\r", "#AL +01230T+25D7\r"},                // as tq20-run --serial writes it
        {"#AL +01230T+25D7", "#AL +01230T+25D7\r"},                  // the log without control characters
        {"#AL +01230T+25D7\xE2\x90\x8D", "#AL +01230T+25D7\r"},      // drawn as the symbol for CR
        {"\xE2\x90\x82" "a=01230\xE2\x90\x83", "\x02" "a=01230\x03"}, // STX and ETX drawn
        {"\x02" "a=01230", "\x02" "a=01230\x03"},
        {"", ""},
        {"\xE2\x90", "\xE2\x90\r"}, // half a symbol stays as it is
    };
    for (const auto& [line, sentence] : cases) EXPECT_EQ(LineInput::sentence(line), sentence) << escaped(line);

    std::vector<std::string> got;
    std::vector<std::optional<double>> times;
    // The callback refers to lines inside its own initialiser. That works because it runs only
    // when bytes are fed or finish() is called, after construction. time() then gives the time of
    // the line being delivered.
    LineInput lines([&](std::string_view s) {
        got.emplace_back(s);
        times.push_back(lines.time());
    });
    // The CR before the line feed is taken as the sentence's own, and the empty line delivers
    // nothing. ALT 0 stays open until the next feed completes it, so it keeps the time 5.0.
    lines.feed("ALT 01230\r\n\nALT 0", 5.0);
    lines.feed("1230\n\x02" "a=0", 7.0);
    // The last line has no line feed; finish() delivers it and adds the ETX that its STX calls
    // for.
    lines.finish();
    EXPECT_EQ(got, (std::vector<std::string>{"ALT 01230\r", "ALT 01230\r", "\x02" "a=0\x03"}));
    EXPECT_EQ(times, (std::vector<std::optional<double>>{5.0, 5.0, 7.0})); // a line's time is its first byte's

    got.clear();
    lines.feed(std::string(maxLineBytes * 2 + 10, 'x'), 1.0);
    // Two full pieces come out at once and the 10 bytes left over wait for a line feed or
    // finish(). A piece is exactly maxLineBytes long, so no terminator is added to it.
    ASSERT_EQ(got.size(), 2u) << "a line longer than any sentence goes on in pieces";
    EXPECT_EQ(got[0].size(), maxLineBytes);
}

} // namespace receiver
