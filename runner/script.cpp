#include "runner/script.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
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
#include "runner/image_io.h"
#include "screens/screens.h"

namespace {

bool sensorChecked = true;
bool running = false;
std::optional<feeds::Replay> activeReplay; // empty while no flight log is replayed

constexpr long maxRepeat = 100'000'000;

// A failure that ends the script with its exit status and message.
struct Failure {
    int status;
    std::string message;
};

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

// The rest of the line after the command word, so paths may hold blanks.
std::string pathArgument(const std::string& line, const std::string& command)
{
    const size_t start = line.find(command) + command.size();
    const size_t first = line.find_first_not_of(" \t\r", start);
    if (first == std::string::npos) throw Failure{runScriptError, "missing path for " + command};
    const size_t last = line.find_last_not_of(" \t\r");
    return line.substr(first, last - first + 1);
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

// Says on the message stream that an output waits for a FIFO's reader, so
// the run does not seem to hang.
filewriter::WaitNotice readerNotice(std::ostream& err, const std::string& path)
{
    return [&err, path] { err << "tq20-run: waiting for a reader of " << path << std::endl; };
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

// "replay off", or "replay PATH [SPEED]": the path is the rest of the line and
// may hold blanks, so a last word that reads as a number is the speed.
void replayCommand(const std::string& line, const std::vector<std::string>& words)
{
    if (words.size() == 2 && words[1] == "off") {
        activeReplay.reset();
        return;
    }
    std::string path = pathArgument(line, words[0]);
    double speed = 1;
    if (words.size() > 2) {
        const std::string& last = words.back();
        const char* first = last.data() + (last[0] == '+' ? 1 : 0);
        const char* end = last.data() + last.size();
        double value = 0;
        const auto [stop, ec] = std::from_chars(first, end, value);
        if (stop == end && ec != std::errc::invalid_argument) {
            if (ec != std::errc() || !feeds::validReplaySpeed(value))
                throw Failure{runScriptError, "replay speed must be a positive number: " + last};
            speed = value;
            path.erase(path.size() - last.size());
            path.erase(path.find_last_not_of(" \t") + 1);
        }
    }
    feeds::IgcResult loaded = feeds::loadIgcFile(path);
    if (!loaded.ok())
        throw Failure{loaded.error == feeds::IgcError::unreadable ? runIoError : runScriptError,
                      loaded.message};
    activeReplay.emplace(std::move(loaded.log), speed);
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

void runCommand(const std::string& line, const RunnerOptions& options, SerialSink& serial,
                std::ostream& out, std::ostream& err)
{
    const std::vector<std::string> words = splitWords(line);
    if (words.empty()) return;
    const std::string& cmd = words[0];

    if (cmd == "on") {
        expectArgs(words, 0);
        powerOn();
        running = true;
    } else if (cmd == "off") {
        expectArgs(words, 0);
        powerOff = 1;
        running = false;
        activeReplay.reset(); // as the window's "Off" ends a replay
    } else if (cmd == "alt") {
        expectArgs(words, 1);
        state.altitude = int32_t(parseNumber(words, 1, 0, 65535, "altitude"));
        activeReplay.reset(); // a slider moved by hand ends the replay
    } else if (cmd == "vsi") {
        expectArgs(words, 1);
        state.vsiFpm = int16_t(parseNumber(words, 1, -6000, 6000, "vertical speed"));
        activeReplay.reset();
    } else if (cmd == "sensor") {
        expectArgs(words, 1);
        if (words.size() < 2) throw Failure{runScriptError, "missing sensor state (on or off)"};
        if (words[1] == "on")
            sensorChecked = true;
        else if (words[1] == "off")
            sensorChecked = false;
        else
            throw Failure{runScriptError, "sensor state must be on or off: " + words[1]};
    } else if (cmd == "sensor-model") {
        expectArgs(words, 1);
        if (words.size() < 2 || (words[1] != "on" && words[1] != "off"))
            throw Failure{runScriptError, "sensor-model takes on or off"};
        setSensorModel(words[1] == "on");
    } else if (cmd == "key") {
        expectArgs(words, 1);
        if (words.size() < 2) throw Failure{runScriptError, "missing key name"};
        deliverKey(keyCode(words[1]));
    } else if (cmd == "frame") {
        expectArgs(words, 1);
        const long n = words.size() > 1 ? parseNumber(words, 1, 1, maxRepeat, "frame count") : 1;
        if (!running) throw Failure{runScriptError, "frame while the instrument is off (use on first)"};
        for (long i = 0; i < n; ++i)
            if (framePass(sensorChecked)) serial.write(state.serialLine);
    } else if (cmd == "tick") {
        expectArgs(words, 1);
        const long n = words.size() > 1 ? parseNumber(words, 1, 1, maxRepeat, "tick count") : 1;
        for (long i = 0; i < n; ++i) timerTickWithReplay();
    } else if (cmd == "replay") {
        replayCommand(line, words);
    } else if (cmd == "png") {
        const std::string path = pathArgument(line, cmd);
        checkWritten(path, imageio::writeRgbPng(path, frameBuffer, options.scale, readerNotice(err, path)));
    } else if (cmd == "raw") {
        const std::string path = pathArgument(line, cmd);
        checkWritten(path, imageio::writeRaw(path, frameBuffer, readerNotice(err, path)));
    } else if (cmd == "state") {
        expectArgs(words, 0);
        printState(out);
    } else {
        throw Failure{runScriptError, "unknown command: " + cmd};
    }
}

std::string escaped(const char* text)
{
    std::string s;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        switch (*p) {
        case '\r': s += "\\r"; break;
        case '\n': s += "\\n"; break;
        case '\t': s += "\\t"; break;
        case '\\': s += "\\\\"; break;
        case '"': s += "\\\""; break;
        default:
            if (*p < 0x20 || *p >= 0x7F) {
                // Three octal digits: unambiguous whatever character follows.
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\%03o", unsigned(*p));
                s += buf;
            } else {
                s += char(*p);
            }
        }
    }
    return s;
}

const char* screenLabel(ScreenFn fn)
{
    if (fn == nullptr) return "none";
    const char* name = screenName(fn);
    return name != nullptr ? name : "unknown";
}

} // namespace

void printState(std::ostream& out)
{
    const InstrumentState& s = state;
    auto line = [&out](const char* name, auto value) { out << name << '=' << value << '\n'; };
    line("altitude", s.altitude);
    line("vsiFpm", s.vsiFpm);
    line("vsiMps100", s.vsiMps100);
    line("sensorOk", int(s.sensorOk));
    line("sensorInfo", int(s.sensorInfo));
    line("qnhAltitude", s.qnhAltitude);
    line("encoderAltitude", s.encoderAltitude);
    // Two decimals: the model's readings vary in hundredths, which the
    // stream's default six significant digits would hide above 1000 hPa.
    out << std::fixed << std::setprecision(2);
    line("sensorTemp", s.sensorTemp);
    line("sensorPressure", s.sensorPressure);
    out << std::defaultfloat << std::setprecision(6);
    line("sensorModel", sensorModelOn() ? 1 : 0);
    line("backlight", int(s.backlight));
    line("securityOn", int(s.securityOn));
    line("displayStyle", int(s.displayStyle));
    line("altitudeUnit", int(s.altitudeUnit));
    line("pressureUnit", int(s.pressureUnit));
    line("serialOut", int(s.serialOut));
    line("protocol", int(s.protocol));
    line("resolution", int(s.resolution));
    line("baroSetting", s.baroSetting);
    line("bugOn", int(s.bugOn));
    line("bugAltitude", s.bugAltitude);
    line("vsiDisplay", int(s.vsiDisplay));
    line("vsiUnit", int(s.vsiUnit));
    line("vsiScale", int(s.vsiScale));
    line("altCal", s.altCal);
    line("vsiCal", int(s.vsiCal));
    line("textEndX", s.textEndX);
    line("editing", int(s.editing));
    out << "codeDigits=" << int(s.codeDigits[0]) << ',' << int(s.codeDigits[1]) << ','
        << int(s.codeDigits[2]) << ',' << int(s.codeDigits[3]) << '\n';
    line("scrollTop", int(s.scrollTop));
    line("cursor", int(s.cursor));
    // While the confirmation is asked for, the scratch field holds the new
    // code itself; it is a code like any other and is not shown.
    if (s.currentScreen == confirmCodeScreen)
        line("codeScratch", "hidden");
    else
        line("codeScratch", s.codeScratch);
    line("keyEvent", int(s.keyEvent));
    line("stepSize", s.stepSize);
    line("testAltitude", s.testAltitude);
    line("statusFlags", int(s.statusFlags));
    line("currentScreen", screenLabel(s.currentScreen));
    line("returnScreen", screenLabel(s.returnScreen));
    out << "serialLine=\"" << escaped(s.serialLine) << "\"\n";
    line("powerOff", int(powerOff));
    line("blinkTicks", int(blinkTicks));
    line("blinkOn", int(blinkOn));
    line("slowTicks", int(slowTicks));
    line("countdown", int(countdown));
    line("running", running ? 1 : 0);
    line("replay", replayClockText());
}

int runScript(std::istream& script, const RunnerOptions& options, std::ostream& out,
              std::ostream& err)
{
    resetInstrument();
    sensorChecked = true; // the box starts checked, as in the window
    running = false;
    activeReplay.reset();
    SerialSink serial(options.serialPath, out);
    if (const std::string failure = serial.open(readerNotice(err, options.serialPath));
        !failure.empty()) {
        err << "tq20-run: cannot write " << options.serialPath << ": " << failure << '\n';
        return runIoError;
    }

    int status = runOk;
    std::string line;
    for (int lineNo = 1; std::getline(script, line); ++lineNo) {
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        try {
            runCommand(line, options, serial, out, err);
        } catch (const Failure& f) {
            err << "tq20-run: line " << lineNo << ": " << f.message << '\n';
            status = f.status;
            break;
        }
    }
    out.flush();
    // Sentences produced before a failing line are kept, complete.
    if (const std::string failure = serial.commit(); !failure.empty()) {
        err << "tq20-run: cannot write " << options.serialPath << ": " << failure << '\n';
        if (status == runOk) status = runIoError;
    }
    return status;
}
