#include "runner/script.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iomanip>
#include <istream>
#include <optional>
#include <ostream>
#include <sstream>
#include <utility>
#include <vector>

#include "feeds/igc.h"
#include "feeds/replay.h"
#include "instrument/frame_pass.h"
#include "instrument/sensor_model.h"
#include "instrument/state.h"
#include "lcd/lcd.h"
#include "runner/frame_compare.h"
#include "runner/image_io.h"
#include "runner/script_text.h"
#include "screens/screens.h"

namespace {

bool sensorChecked = true;
bool running = false;
std::optional<feeds::Replay> activeReplay; // empty while no flight log is replayed
// The sentence the last pass sent; empty when it sent none or no pass ran.
std::string lastSentence;

constexpr long maxRepeat = 100'000'000;

// A failure that ends the script with its exit status and message.
struct Failure {
    int status;
    std::string message;
};

// A script line, parsed and checked as far as it can be without running.
struct Command {
    enum class Op {
        on, off, alt, vsi, sensor, sensorModel, key, frame, tick, replay, replayOff,
        png, raw, state, expect, expectSerial, compare
    };
    Op op = Op::state;
    long number = 0;   // alt, vsi, key code, frame and tick counts
    bool enable = false; // sensor, sensor-model
    double speed = 1;  // replay
    std::string text;  // path, or the field of expect
    std::string value; // the value of expect as written; the decoded text of expect-serial
    std::string expected; // expect: the value as state would print it
};
using Op = Command::Op;

std::vector<std::string> splitWords(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

long parseNumber(const std::vector<std::string>& words, size_t index, long lo, long hi,
                 const char* what)
{
    if (index >= words.size()) throw Failure{runScriptError, std::string("missing ") + what};
    const std::string& text = words[index];
    long value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') ++first;
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec == std::errc::result_out_of_range)
        throw Failure{runScriptError, std::string(what) + " out of range: " + text};
    if (ec != std::errc() || end != last || first == last)
        throw Failure{runScriptError, std::string("malformed ") + what + ": " + text};
    if (value < lo || value > hi)
        throw Failure{runScriptError, std::string(what) + " out of range (" + std::to_string(lo) +
                                          ".." + std::to_string(hi) + "): " + text};
    return value;
}

void expectArgs(const std::vector<std::string>& words, size_t most)
{
    if (words.size() > most + 1)
        throw Failure{runScriptError, "unexpected argument to " + words[0] + ": " + words[most + 1]};
}

constexpr const char* blanks = " \t\r";

// The rest of the line after the command word, trimmed; empty when there is none.
std::string restOfLine(const std::string& line, const std::string& command)
{
    const size_t start = line.find(command) + command.size();
    const size_t first = line.find_first_not_of(blanks, start);
    if (first == std::string::npos) return {};
    const size_t last = line.find_last_not_of(blanks);
    return line.substr(first, last - first + 1);
}

// The rest of the line after the command word, so paths may hold blanks.
std::string pathArgument(const std::string& line, const std::string& command)
{
    std::string path = restOfLine(line, command);
    if (path.empty()) throw Failure{runScriptError, "missing path for " + command};
    return path;
}

uint8_t keyCode(const std::string& name)
{
    static const struct {
        const char* name;
        uint8_t code;
    } keys[] = {{"F1", KeyF1}, {"F2", KeyF2}, {"PUSH", KeyPush}, {"UP", KeyUp}, {"DOWN", KeyDown}};
    for (const auto& k : keys)
        if (name == k.name) return k.code;
    throw Failure{runScriptError, "unknown key: " + name + " (F1, F2, PUSH, UP or DOWN)"};
}

bool onOrOff(const std::vector<std::string>& words, const std::string& message)
{
    expectArgs(words, 1);
    if (words.size() < 2 || (words[1] != "on" && words[1] != "off"))
        throw Failure{runScriptError, message};
    return words[1] == "on";
}

// "replay off", or "replay PATH [SPEED]": the path is the rest of the line and
// may hold blanks, so a last word that reads as a number is the speed.
Command parseReplay(const std::string& line, const std::vector<std::string>& words)
{
    Command c;
    if (words.size() == 2 && words[1] == "off") {
        c.op = Op::replayOff;
        return c;
    }
    c.op = Op::replay;
    c.text = pathArgument(line, words[0]);
    if (words.size() > 2) {
        const std::string& last = words.back();
        const char* first = last.data() + (last[0] == '+' ? 1 : 0);
        const char* end = last.data() + last.size();
        double value = 0;
        const auto [stop, ec] = std::from_chars(first, end, value);
        if (stop == end && ec != std::errc::invalid_argument) {
            if (ec != std::errc() || !feeds::validReplaySpeed(value))
                throw Failure{runScriptError, "replay speed must be a positive number: " + last};
            c.speed = value;
            c.text.erase(c.text.size() - last.size());
            c.text.erase(c.text.find_last_not_of(" \t") + 1);
        }
    }
    return c;
}

std::string afterQuote(const std::string& text, size_t length)
{
    return text.substr(text.find_first_not_of(blanks, length));
}

bool isStateField(const std::string& name)
{
    for (const auto& field : stateFields())
        if (field.first == name) return true;
    return false;
}

// "expect FIELD VALUE": VALUE is the rest of the line as state would print
// it. A quoted value (the serial line) is checked for well-formed escapes
// here and compared by its bytes when run.
Command parseExpect(const std::string& line, const std::vector<std::string>& words)
{
    if (words.size() < 2) throw Failure{runScriptError, "missing field for expect"};
    Command c;
    c.op = Op::expect;
    c.text = words[1];
    if (!isStateField(c.text))
        throw Failure{runScriptError, "no such field: " + c.text + " (state lists the fields)"};
    const size_t afterField = line.find(c.text, line.find(words[0]) + words[0].size()) + c.text.size();
    const size_t first = line.find_first_not_of(blanks, afterField);
    if (first == std::string::npos) throw Failure{runScriptError, "missing value for expect " + c.text};
    c.value = line.substr(first, line.find_last_not_of(blanks) - first + 1);
    c.expected = c.value;
    if (c.value[0] == '"') {
        std::string decoded;
        size_t length = 0;
        if (const std::string failure = scripttext::parseQuoted(c.value, decoded, length); !failure.empty())
            throw Failure{runScriptError, failure};
        if (length != c.value.size())
            throw Failure{runScriptError, "unexpected text after the closing quote: " + afterQuote(c.value, length)};
        // Any spelling of the same bytes holds: \x0D for \r, \2 for \002.
        c.expected = '"' + scripttext::cEscaped(decoded) + '"';
    }
    return c;
}

Command parseExpectSerial(const std::string& line, const std::string& command)
{
    const std::string rest = restOfLine(line, command);
    if (rest.empty()) throw Failure{runScriptError, "missing text for expect-serial (\"\" for none)"};
    Command c;
    c.op = Op::expectSerial;
    size_t length = 0;
    if (const std::string failure = scripttext::parseQuoted(rest, c.value, length); !failure.empty())
        throw Failure{runScriptError, "expect-serial: " + failure};
    if (length != rest.size())
        throw Failure{runScriptError, "unexpected text after the closing quote: " + afterQuote(rest, length)};
    return c;
}

bool isCommandName(const std::string& name)
{
    for (const ScriptCommand& command : scriptCommands)
        if (name == command.name) return true;
    return false;
}

// Only the commands that take quoted text read quotes; on every other line
// a '#' starts a comment wherever it stands, as it always has.
std::string withoutComment(const std::string& line)
{
    const size_t hash = line.find('#');
    if (hash == std::string::npos) return line;
    const std::vector<std::string> words = splitWords(line.substr(0, hash));
    const bool quotes = !words.empty() && (words[0] == "expect" || words[0] == "expect-serial");
    return line.substr(0, quotes ? scripttext::commentStart(line) : hash);
}

// Parses a line with its comment removed; nothing for a blank line.
std::optional<Command> parseLine(const std::string& line)
{
    const std::vector<std::string> words = splitWords(line);
    if (words.empty()) return std::nullopt;
    const std::string& cmd = words[0];
    if (!isCommandName(cmd)) throw Failure{runScriptError, "unknown command: " + cmd};

    Command c;
    if (cmd == "on" || cmd == "off" || cmd == "state") {
        expectArgs(words, 0);
        c.op = cmd == "on" ? Op::on : cmd == "off" ? Op::off : Op::state;
    } else if (cmd == "alt") {
        expectArgs(words, 1);
        c.op = Op::alt;
        c.number = parseNumber(words, 1, 0, 65535, "altitude");
    } else if (cmd == "vsi") {
        expectArgs(words, 1);
        c.op = Op::vsi;
        c.number = parseNumber(words, 1, -6000, 6000, "vertical speed");
    } else if (cmd == "sensor") {
        expectArgs(words, 1);
        if (words.size() < 2) throw Failure{runScriptError, "missing sensor state (on or off)"};
        if (words[1] != "on" && words[1] != "off")
            throw Failure{runScriptError, "sensor state must be on or off: " + words[1]};
        c.op = Op::sensor;
        c.enable = words[1] == "on";
    } else if (cmd == "sensor-model") {
        c.op = Op::sensorModel;
        c.enable = onOrOff(words, "sensor-model takes on or off");
    } else if (cmd == "key") {
        expectArgs(words, 1);
        if (words.size() < 2) throw Failure{runScriptError, "missing key name"};
        c.op = Op::key;
        c.number = keyCode(words[1]);
    } else if (cmd == "frame" || cmd == "tick") {
        expectArgs(words, 1);
        c.op = cmd == "frame" ? Op::frame : Op::tick;
        c.number = words.size() > 1 ? parseNumber(words, 1, 1, maxRepeat, cmd == "frame" ? "frame count" : "tick count") : 1;
    } else if (cmd == "replay") {
        c = parseReplay(line, words);
    } else if (cmd == "png" || cmd == "raw" || cmd == "compare") {
        c.op = cmd == "png" ? Op::png : cmd == "raw" ? Op::raw : Op::compare;
        c.text = pathArgument(line, cmd);
    } else if (cmd == "expect") {
        c = parseExpect(line, words);
    } else if (cmd == "expect-serial") {
        c = parseExpectSerial(line, cmd);
    } else {
        throw Failure{runScriptError, "command without a parser: " + cmd};
    }
    return c;
}

// Says on the message stream that an output waits for a FIFO's reader, so
// the run does not seem to hang.
filewriter::WaitNotice readerNotice(std::ostream& err, const std::string& path)
{
    return [&err, path] {
        err << "tq20-run: waiting for a reader of " << scripttext::printable(path) << std::endl;
    };
}

// One writer for the whole run. A regular file appears when the run ends,
// whole, so an interrupted run leaves no partial file; a FIFO or terminal
// gets each sentence as it is sent.
class SerialSink {
public:
    SerialSink(const std::string& path, std::ostream& out) : path_(path), out_(out) {}

    std::string open(const filewriter::WaitNotice& waiting)
    {
        if (path_.empty() || path_ == "-") return {};
        return file_.open(path_, waiting);
    }

    void write(const char* line)
    {
        if (path_.empty()) return;
        if (path_ == "-") {
            out_ << line << '\n';
            return;
        }
        std::string failure = file_.write(line, std::strlen(line));
        if (failure.empty()) failure = file_.write("\n", 1);
        if (failure.empty() && file_.live()) failure = file_.flush();
        // The writer has already dropped the output, so commit stays quiet.
        if (!failure.empty()) throw Failure{runIoError, "cannot write " + path_ + ": " + failure};
    }

    std::string commit() { return file_.isOpen() ? file_.commit() : std::string(); }

private:
    std::string path_;
    std::ostream& out_;
    filewriter::FileWriter file_;
};

void checkWritten(const std::string& path, const std::string& failure)
{
    if (!failure.empty()) throw Failure{runIoError, "cannot write " + path + ": " + failure};
}

// The sliders follow the replay as they would follow a hand, in the unit the
// instrument shows at this moment.
void feedReplay()
{
    const feeds::SliderValues values = activeReplay->sliderValues(state.altitudeUnit);
    state.altitude = values.altitude;
    state.vsiFpm = values.vsiFpm;
}

// One tick of the window's 100 ms timer, in the window's order: the
// instrument's tick counters, then the replay clock and the feed. The next
// frame pass reads the fed values. At the last fix the replay ends and its
// values stay.
void timerTickWithReplay()
{
    timerTick();
    if (!activeReplay) return;
    activeReplay->tick();
    feedReplay();
    if (activeReplay->finished()) activeReplay.reset();
}

void startReplay(const Command& c)
{
    feeds::IgcResult loaded = feeds::loadIgcFile(c.text);
    if (!loaded.ok())
        throw Failure{loaded.error == feeds::IgcError::unreadable ? runIoError : runScriptError,
                      loaded.message};
    activeReplay.emplace(std::move(loaded.log), c.speed);
    feedReplay();
    if (activeReplay->finished()) activeReplay.reset();
}

// The flight clock in seconds, as short as it reads back exactly.
std::string replayClockText()
{
    if (!activeReplay) return "off";
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, activeReplay->clock());
    return ec == std::errc() ? std::string(text, end) : "?";
}

void checkField(const Command& c)
{
    for (const auto& [name, value] : stateFields()) {
        if (name != c.text) continue;
        if (value != c.expected)
            throw Failure{runCheckFailed, name + " is " + value + ", expected " + c.value};
        return;
    }
}

void checkSentence(const Command& c)
{
    if (lastSentence == c.value) return;
    const std::string expected = "expected \"" + scripttext::cEscaped(c.value) + '"';
    if (lastSentence.empty()) throw Failure{runCheckFailed, "the last pass sent no serial sentence, " + expected};
    throw Failure{runCheckFailed,
                  "serial sentence is \"" + scripttext::cEscaped(lastSentence) + "\", " + expected};
}

// A frame that differs leaves its picture and a diff beside the reference;
// when those cannot be written the check has still failed, and says so.
void compareFrame(const std::string& path)
{
    framecompare::Reference reference;
    if (const std::string failure = framecompare::readReference(path, reference); !failure.empty())
        throw Failure{runIoError, "cannot read " + path + ": " + failure};
    const framecompare::Difference d = framecompare::compareFrame(reference, frameBuffer);
    if (d.count == 0) return;
    std::string message = "frame differs from " + path + ": pixel (" + std::to_string(d.x) + ", " +
                          std::to_string(d.y) + ") is " +
                          framecompare::describeIndex(frameBuffer[d.y * lcdWidth + d.x]) +
                          ", expected " + framecompare::describeExpected(reference, d.x, d.y) + " (" +
                          std::to_string(d.count) + (d.count == 1 ? " pixel differs)" : " pixels differ)");
    const std::string actual = framecompare::besideReference(path, ".actual.png");
    const std::string diff = framecompare::besideReference(path, ".diff.png");
    std::string failure = framecompare::writeActual(actual, reference, frameBuffer);
    if (failure.empty()) {
        failure = framecompare::writeDiff(diff, reference, frameBuffer);
        if (!failure.empty()) message += "; wrote " + actual + ", cannot write " + diff + ": " + failure;
        else message += "; wrote " + actual + " and " + diff;
    } else {
        message += "; cannot write " + actual + ": " + failure;
    }
    throw Failure{runCheckFailed, message};
}

void runCommand(const Command& c, const RunnerOptions& options, SerialSink& serial,
                std::ostream& out, std::ostream& err)
{
    switch (c.op) {
    case Op::on:
        powerOn();
        running = true;
        break;
    case Op::off:
        powerOff = 1;
        running = false;
        activeReplay.reset(); // as the window's "Off" ends a replay
        break;
    case Op::alt:
        state.altitude = int32_t(c.number);
        activeReplay.reset(); // a slider moved by hand ends the replay
        break;
    case Op::vsi:
        state.vsiFpm = int16_t(c.number);
        activeReplay.reset();
        break;
    case Op::sensor: sensorChecked = c.enable; break;
    case Op::sensorModel: setSensorModel(c.enable); break;
    case Op::key: deliverKey(uint8_t(c.number)); break;
    case Op::frame:
        if (!running) throw Failure{runScriptError, "frame while the instrument is off (use on first)"};
        for (long i = 0; i < c.number; ++i) {
            const bool sent = framePass(sensorChecked);
            lastSentence.assign(sent ? state.serialLine : "");
            if (sent) serial.write(state.serialLine);
        }
        break;
    case Op::tick:
        for (long i = 0; i < c.number; ++i) timerTickWithReplay();
        break;
    case Op::replay: startReplay(c); break;
    case Op::replayOff: activeReplay.reset(); break;
    case Op::png:
        checkWritten(c.text, imageio::writeRgbPng(c.text, frameBuffer, options.scale, readerNotice(err, c.text)));
        break;
    case Op::raw:
        checkWritten(c.text, imageio::writeRaw(c.text, frameBuffer, readerNotice(err, c.text)));
        break;
    case Op::state: printState(out); break;
    case Op::expect: checkField(c); break;
    case Op::expectSerial: checkSentence(c); break;
    case Op::compare: compareFrame(c.text); break;
    }
}

const char* screenLabel(ScreenFn fn)
{
    if (fn == nullptr) return "none";
    const char* name = screenName(fn);
    return name != nullptr ? name : "unknown";
}

template <typename T>
std::string asText(const T& value)
{
    std::ostringstream s;
    s << value;
    return s.str();
}

// Two decimals: the model's readings vary in hundredths, which the stream's
// default six significant digits would hide above 1000 hPa.
std::string hundredths(double value)
{
    std::ostringstream s;
    s << std::fixed << std::setprecision(2) << value;
    return s.str();
}

void reportLine(std::ostream& err, int lineNo, const std::string& message)
{
    err << "tq20-run: line " << lineNo << ": " << scripttext::printable(message) << '\n';
}

} // namespace

void printScriptCommands(std::ostream& out)
{
    constexpr size_t column = 26;   // the effects start here
    constexpr size_t lineWidth = 79; // and wrap at words to stay within a terminal's 80
    for (const ScriptCommand& c : scriptCommands) {
        std::string text = std::string("  ") + c.name;
        if (c.arguments[0] != '\0') text += std::string(" ") + c.arguments;
        text.resize(std::max(text.size() + 1, column), ' ');
        size_t lineStart = 0;
        std::istringstream effect(c.effect);
        bool first = true;
        for (std::string word; effect >> word; first = false) {
            if (!first && text.size() - lineStart + 1 + word.size() > lineWidth) {
                text += '\n';
                lineStart = text.size();
                text.append(column, ' ');
            } else if (!first) {
                text += ' ';
            }
            text += word;
        }
        out << text << '\n';
    }
}

std::vector<std::pair<std::string, std::string>> stateFields()
{
    const InstrumentState& s = state;
    std::vector<std::pair<std::string, std::string>> fields;
    auto field = [&fields](const char* name, const auto& value) { fields.emplace_back(name, asText(value)); };
    field("altitude", s.altitude);
    field("vsiFpm", s.vsiFpm);
    field("vsiMps100", s.vsiMps100);
    field("sensorOk", int(s.sensorOk));
    field("sensorInfo", int(s.sensorInfo));
    field("qnhAltitude", s.qnhAltitude);
    field("encoderAltitude", s.encoderAltitude);
    fields.emplace_back("sensorTemp", hundredths(s.sensorTemp));
    fields.emplace_back("sensorPressure", hundredths(s.sensorPressure));
    field("sensorModel", sensorModelOn() ? 1 : 0);
    field("backlight", int(s.backlight));
    field("securityOn", int(s.securityOn));
    field("displayStyle", int(s.displayStyle));
    field("altitudeUnit", int(s.altitudeUnit));
    field("pressureUnit", int(s.pressureUnit));
    field("serialOut", int(s.serialOut));
    field("protocol", int(s.protocol));
    field("resolution", int(s.resolution));
    field("baroSetting", s.baroSetting);
    field("bugOn", int(s.bugOn));
    field("bugAltitude", s.bugAltitude);
    field("vsiDisplay", int(s.vsiDisplay));
    field("vsiUnit", int(s.vsiUnit));
    field("vsiScale", int(s.vsiScale));
    field("altCal", s.altCal);
    field("vsiCal", int(s.vsiCal));
    field("textEndX", s.textEndX);
    field("editing", int(s.editing));
    fields.emplace_back("codeDigits", std::to_string(s.codeDigits[0]) + ',' + std::to_string(s.codeDigits[1]) +
                                          ',' + std::to_string(s.codeDigits[2]) + ',' +
                                          std::to_string(s.codeDigits[3]));
    field("scrollTop", int(s.scrollTop));
    field("cursor", int(s.cursor));
    // While the confirmation is asked for, the scratch field holds the new
    // code itself; it is a code like any other and is not shown.
    if (s.currentScreen == confirmCodeScreen)
        field("codeScratch", "hidden");
    else
        field("codeScratch", s.codeScratch);
    field("keyEvent", int(s.keyEvent));
    field("stepSize", s.stepSize);
    field("testAltitude", s.testAltitude);
    field("statusFlags", int(s.statusFlags));
    field("currentScreen", screenLabel(s.currentScreen));
    field("returnScreen", screenLabel(s.returnScreen));
    fields.emplace_back("serialLine", '"' + scripttext::cEscaped(s.serialLine) + '"');
    field("powerOff", int(powerOff));
    field("blinkTicks", int(blinkTicks));
    field("blinkOn", int(blinkOn));
    field("slowTicks", int(slowTicks));
    field("countdown", int(countdown));
    field("running", running ? 1 : 0);
    field("replay", replayClockText());
    return fields;
}

void printState(std::ostream& out)
{
    for (const auto& [name, value] : stateFields()) out << name << '=' << value << '\n';
}

int runScript(std::istream& script, const RunnerOptions& options, std::ostream& out,
              std::ostream& err)
{
    resetInstrument();
    sensorChecked = true; // the box starts checked, as in the window
    running = false;
    activeReplay.reset();
    lastSentence.clear();
    SerialSink serial(options.serialPath, out);
    if (const std::string failure = serial.open(readerNotice(err, options.serialPath));
        !failure.empty()) {
        err << "tq20-run: " << scripttext::printable("cannot write " + options.serialPath + ": " + failure) << '\n';
        return runIoError;
    }

    int status = runOk;
    std::string line;
    for (int lineNo = 1; std::getline(script, line); ++lineNo) {
        try {
            if (const std::optional<Command> c = parseLine(withoutComment(line)))
                runCommand(*c, options, serial, out, err);
        } catch (const Failure& f) {
            reportLine(err, lineNo, f.message);
            status = f.status;
            break;
        }
    }
    out.flush();
    // Sentences produced before a failing line are kept, complete.
    if (const std::string failure = serial.commit(); !failure.empty()) {
        err << "tq20-run: " << scripttext::printable("cannot write " + options.serialPath + ": " + failure) << '\n';
        if (status == runOk) status = runIoError;
    }
    return status;
}

int checkScript(std::istream& script, std::ostream& err)
{
    int status = runOk;
    std::string line;
    for (int lineNo = 1; std::getline(script, line); ++lineNo) {
        try {
            parseLine(withoutComment(line));
        } catch (const Failure& f) {
            reportLine(err, lineNo, f.message);
            status = runScriptError;
        }
    }
    return status;
}
