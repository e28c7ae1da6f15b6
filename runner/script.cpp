#include "runner/script.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <istream>
#include <ostream>
#include <sstream>
#include <vector>

#include "instrument/frame_pass.h"
#include "instrument/state.h"
#include "lcd/lcd.h"
#include "runner/image_io.h"
#include "screens/screens.h"

namespace {

bool sensorChecked = true;
bool running = false;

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

// Serial sentences go to a temporary file that is renamed into place when
// the run ends, so an interrupted run never leaves a partial line behind.
class SerialSink {
public:
    SerialSink(const std::string& path, std::ostream& out) : path_(path), out_(out) {}
    ~SerialSink()
    {
        if (file_ != nullptr) {
            std::fclose(file_);
            std::remove(tmpPath_.c_str());
        }
    }

    std::string open()
    {
        if (path_.empty() || path_ == "-") return {};
        std::string pattern = path_ + ".tmp-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        const int fd = mkstemp(name.data());
        if (fd < 0) return std::strerror(errno);
        tmpPath_ = name.data();
        file_ = fdopen(fd, "wb");
        return file_ == nullptr ? std::strerror(errno) : std::string();
    }

    void write(const char* line)
    {
        if (path_.empty()) return;
        if (file_ == nullptr) {
            out_ << line << '\n';
            return;
        }
        if (std::fputs(line, file_) < 0 || std::fputc('\n', file_) < 0)
            throw Failure{runIoError, "cannot write " + path_ + ": " + std::strerror(errno)};
    }

    std::string commit()
    {
        if (file_ == nullptr) return {};
        FILE* f = file_;
        file_ = nullptr;
        const bool ok = std::fflush(f) == 0;
        const std::string reason = std::strerror(errno);
        if (std::fclose(f) != 0 || !ok) {
            std::remove(tmpPath_.c_str());
            return ok ? std::strerror(errno) : reason;
        }
        if (std::rename(tmpPath_.c_str(), path_.c_str()) != 0) {
            const std::string why = std::strerror(errno);
            std::remove(tmpPath_.c_str());
            return why;
        }
        return {};
    }

private:
    std::string path_;
    std::string tmpPath_;
    std::ostream& out_;
    FILE* file_ = nullptr;
};

void checkWritten(const std::string& path, const std::string& failure)
{
    if (!failure.empty()) throw Failure{runIoError, "cannot write " + path + ": " + failure};
}

void runCommand(const std::string& line, const RunnerOptions& options, SerialSink& serial,
                std::ostream& out)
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
    } else if (cmd == "alt") {
        expectArgs(words, 1);
        state.altitude = int32_t(parseNumber(words, 1, 0, 65535, "altitude"));
    } else if (cmd == "vsi") {
        expectArgs(words, 1);
        state.vsiFpm = int16_t(parseNumber(words, 1, -6000, 6000, "vertical speed"));
    } else if (cmd == "sensor") {
        expectArgs(words, 1);
        if (words.size() < 2) throw Failure{runScriptError, "missing sensor state (on or off)"};
        if (words[1] == "on")
            sensorChecked = true;
        else if (words[1] == "off")
            sensorChecked = false;
        else
            throw Failure{runScriptError, "sensor state must be on or off: " + words[1]};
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
        for (long i = 0; i < n; ++i) timerTick();
    } else if (cmd == "png") {
        const std::string path = pathArgument(line, cmd);
        checkWritten(path, imageio::writeRgbPng(path, frameBuffer, options.scale));
    } else if (cmd == "raw") {
        const std::string path = pathArgument(line, cmd);
        checkWritten(path, imageio::writeRaw(path, frameBuffer));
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

void resetInstrument()
{
    state = InstrumentState{};
    powerOff = blinkTicks = blinkOn = slowTicks = countdown = 0;
    clearFrame();
    state.currentScreen = mainScreen; // as the window's creation does
    sensorChecked = true;
    running = false;
}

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
    line("sensorTemp", s.sensorTemp);
    line("sensorPressure", s.sensorPressure);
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
}

int runScript(std::istream& script, const RunnerOptions& options, std::ostream& out,
              std::ostream& err)
{
    resetInstrument();
    SerialSink serial(options.serialPath, out);
    if (const std::string failure = serial.open(); !failure.empty()) {
        err << "tq20-run: cannot write " << options.serialPath << ": " << failure << '\n';
        return runIoError;
    }

    int status = runOk;
    std::string line;
    for (int lineNo = 1; std::getline(script, line); ++lineNo) {
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        try {
            runCommand(line, options, serial, out);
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
