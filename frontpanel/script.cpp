/*
 * Plays a text script of front panel commands one line at a time. Each line loses its comment, is
 * split into words and looked up in one table, whose entry parses it into Args and later runs it
 * on the panel and the host. Parsers and actions both report trouble by throwing Failure, which
 * the player turns into its final status and message. The player fetches and parses a line just
 * before running it, so earlier lines have taken effect when a later one turns out malformed. The
 * whole-script check and the single-line view use the same parsing but run nothing.
 */
#include "frontpanel/script.h"

#include <cmath>
#include <sstream>
#include <utility>

#include "feeds/replay.h"
#include "frontpanel/keys.h"
#include "frontpanel/settings_by_name.h"
#include "frontpanel/script_text.h"

namespace script {
namespace {

// The carriage return counts as a blank because splitLines cuts at the newline alone, so a line
// from a CRLF script still ends in one.
constexpr const char* blanks = " \t\r";

// Callers rely on this not returning: code after a call to it uses values that the failed test has
// ruled out.
[[noreturn]] void bad(std::string message) { throw Failure{statusScriptError, std::move(message)}; }

// Quotes mean nothing here, so quoted text with blanks comes out as several words. Parsers that
// need such text, or a path with blanks, go back to the line itself.
std::vector<std::string> splitWords(std::string_view line)
{
    std::vector<std::string> words;
    std::istringstream in{std::string(line)};
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// The index counts the command word as 0, so the first argument is 1. Both limits are inclusive,
// and what is the noun that opens the message, as in "malformed altitude: 12x".
long parseNumber(const std::vector<std::string>& words, size_t index, long lo, long hi, const char* what)
{
    if (index >= words.size()) bad(std::string("missing ") + what);
    const std::string& text = words[index];
    long value = 0;
    // The two failing cases need no break, since bad does not return.
    switch (scripttext::readLong(text, value)) {
    case scripttext::NumberRead::outOfRange: bad(std::string(what) + " out of range: " + text);
    case scripttext::NumberRead::notANumber: bad(std::string("malformed ") + what + ": " + text);
    case scripttext::NumberRead::ok: break;
    }
    if (value < lo || value > hi)
        bad(std::string(what) + " out of range (" + std::to_string(lo) + ".." + std::to_string(hi) + "): " + text);
    return value;
}

// The limit leaves out the command word: with most at 1, "alt 5 6" has three words, more than 2,
// and the message names words[2], the "6".
void expectArgs(const std::vector<std::string>& words, size_t most)
{
    if (words.size() > most + 1) bad("unexpected argument to " + words[0] + ": " + words[most + 1]);
}

// The rest of the line after the command word, trimmed; empty when there is none.
std::string restOfLine(std::string_view line, const std::string& command)
{
    // The command must be the line's first word. Only whitespace stands before it, so the first
    // match is the word itself and not the same letters later in a path.
    const size_t start = line.find(command) + command.size();
    const size_t first = line.find_first_not_of(blanks, start);
    if (first == std::string_view::npos) return {};
    // A character that is no blank was found above, so this search succeeds and ends at or after
    // first.
    const size_t last = line.find_last_not_of(blanks);
    return std::string(line.substr(first, last - first + 1));
}

// The rest of the line after the command word, so paths may hold blanks.
std::string pathArgument(std::string_view line, const std::string& command)
{
    std::string path = restOfLine(line, command);
    if (path.empty()) bad("missing path for " + command);
    return path;
}

// The system's calls end a path at a NUL byte, so one inside would quietly
// name another file.
void checkPath(const std::string& path, const std::string& command)
{
    if (path.find('\0') != std::string::npos) bad("a NUL byte in the path for " + command + ": " + path);
}

// The length is how many characters the quoted literal took up. Call this only when text remains
// after it: the callers pass text with its trailing blanks trimmed, so a non-blank character is
// there to find, and without one substr would throw.
std::string afterQuote(const std::string& text, size_t length)
{
    return text.substr(text.find_first_not_of(blanks, length));
}

bool isStateField(const std::string& name)
{
    // Parsers get no panel, so the field names are taken from a temporary one. This happens once,
    // on the first call, and the list is kept for later lines.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        frontpanel::FrontPanel panel;
        for (const frontpanel::StateField& f : panel.stateFields()) all.push_back(f.name);
        return all;
    }();
    for (const std::string& n : names)
        if (n == name) return true;
    return false;
}

// ---- Parsers ----

void noArguments(std::string_view, const std::vector<std::string>& words, Args&) { expectArgs(words, 0); }

// The limits come from the front panel, but the command table repeats them as plain text for the
// help. A changed range needs both places edited.
void parseAltitude(std::string_view, const std::vector<std::string>& words, Args& a)
{
    expectArgs(words, 1);
    a.number = parseNumber(words, 1, frontpanel::altitudeRange.min, frontpanel::altitudeRange.max, "altitude");
}

void parseVsi(std::string_view, const std::vector<std::string>& words, Args& a)
{
    expectArgs(words, 1);
    a.number = parseNumber(words, 1, frontpanel::vsiRange.min, frontpanel::vsiRange.max, "vertical speed");
}

void parseSensor(std::string_view, const std::vector<std::string>& words, Args& a)
{
    expectArgs(words, 1);
    if (words.size() < 2) bad("missing sensor state (on or off)");
    if (words[1] != "on" && words[1] != "off") bad("sensor state must be on or off: " + words[1]);
    a.enable = words[1] == "on";
}

void parseOnOff(std::string_view, const std::vector<std::string>& words, Args& a)
{
    expectArgs(words, 1);
    if (words.size() < 2 || (words[1] != "on" && words[1] != "off")) bad(words[0] + " takes on or off");
    a.enable = words[1] == "on";
}

// The key's code travels in the general number field. It began as a uint8_t, so runKey's cast back
// loses nothing.
void parseKey(std::string_view, const std::vector<std::string>& words, Args& a)
{
    expectArgs(words, 1);
    if (words.size() < 2) bad("missing key name");
    const std::optional<uint8_t> code = frontpanel::keyCode(words[1]);
    if (!code) bad("unknown key: " + words[1] + " (" + frontpanel::keyNameList + ")");
    a.number = *code;
}

// The count becomes the number of steps the player takes for the line. The table's units function
// hands it over, and the action itself does one pass or one tick per call.
void parseCount(std::string_view, const std::vector<std::string>& words, Args& a)
{
    expectArgs(words, 1);
    a.number = words.size() > 1
                   ? parseNumber(words, 1, 1, maxRepeat, words[0] == "frame" ? "frame count" : "tick count")
                   : 1;
}

// "replay off", or "replay PATH [SPEED]": the path is the rest of the line and
// may hold blanks, so a last word that reads as a number is the speed.
void parseReplay(std::string_view line, const std::vector<std::string>& words, Args& a)
{
    // The empty text left here is what tells runReplay to stop. Only the exact two-word form
    // counts: "replay off 2" plays a file named "off" at speed 2.
    if (words.size() == 2 && words[1] == "off") {
        a.text.clear();
        return;
    }
    a.text = pathArgument(line, words[0]);
    // A lone number is a path, not a speed, so "replay 2" opens the file "2". With "replay my log
    // 2.5" the text starts as "my log 2.5", loses its last three characters, then the blank before
    // them, and leaves "my log" at speed 2.5.
    if (words.size() > 2) {
        const std::string& last = words.back();
        double value = 0;
        const scripttext::NumberRead read = scripttext::readDouble(last, value);
        // Only a word that is no number at all stays part of the path. A number that is out of
        // range or no valid speed is an error, so a mistyped speed is not taken for a file name.
        if (read != scripttext::NumberRead::notANumber) {
            if (read != scripttext::NumberRead::ok || !feeds::validReplaySpeed(value))
                bad("replay speed must be a positive number: " + last);
            a.speed = value;
            a.text.erase(a.text.size() - last.size());
            // At least one word of the path remains at this point, so the search finds a character
            // to keep.
            a.text.erase(a.text.find_last_not_of(" \t") + 1);
        }
    }
    // This waits until the speed is cut off, so that the message shows the path alone.
    checkPath(a.text, words[0]);
}

// The view function compares a command's parse pointer with this function to learn that its text
// is a path. A new path command with its own parser has to be added there too.
void parsePath(std::string_view line, const std::vector<std::string>& words, Args& a)
{
    a.text = pathArgument(line, words[0]);
    checkPath(a.text, words[0]);
}

// "gif off" or "gif PATH".
void parseGif(std::string_view line, const std::vector<std::string>& words, Args& a)
{
    // Empty text means "finish the animation" to the host. It can't come from a missing path,
    // which pathArgument refuses.
    a.text = words.size() == 2 && words[1] == "off" ? std::string() : pathArgument(line, words[0]);
    checkPath(a.text, words[0]);
}

// The rest of the line after the second word, trimmed; empty when there is none.
std::string afterSecondWord(std::string_view line, const std::vector<std::string>& words)
{
    // The search for the second word starts behind the command word, because a short name could
    // also occur inside the command. The line must have at least two words.
    const size_t afterName = line.find(words[1], line.find(words[0]) + words[0].size()) + words[1].size();
    const size_t first = line.find_first_not_of(blanks, afterName);
    if (first == std::string_view::npos) return {};
    return std::string(line.substr(first, line.find_last_not_of(blanks) - first + 1));
}

// A setting's value as written: a script string is its text, anything else
// the rest of the line as it stands.
std::string settingText(const std::string& value)
{
    // Callers refuse an empty value first. Text without an opening quote is returned as it stands,
    // inner blanks included.
    if (value[0] != '"') return value;
    std::string decoded;
    size_t length = 0;
    // On success parseQuoted returns an empty string and sets length to the characters it used.
    // Anything left over is refused, so "GARMIN AT" in quotes followed by x fails and names the x.
    if (const std::string failure = scripttext::parseQuoted(value, decoded, length); !failure.empty()) bad(failure);
    if (length != value.size()) bad("unexpected text after the closing quote: " + afterQuote(value, length));
    return decoded;
}

// An option's name in any of its units: which of them holds is known only
// when the line runs.
std::string optionNameOrBad(const std::string& setting, const std::string& text)
{
    // The spelling returned is the one found for the setting, not the one typed. This matters
    // because expectName later compares it exactly with the menu's text.
    const std::optional<std::string> name = frontpanel::anyOptionName(setting, text);
    if (!name)
        bad("unknown " + setting + ": " + text + " (" + frontpanel::nameList(frontpanel::allOptionNames(setting)) + ")");
    return *name;
}

// "expect FIELD VALUE": VALUE is the rest of the line as state would print
// it, or for an option setting one of its names. A quoted value (the serial
// line) is checked for well-formed escapes here and compared by its bytes
// when run.
void parseExpect(std::string_view line, const std::vector<std::string>& words, Args& a)
{
    if (words.size() < 2) bad("missing field for expect");
    a.text = words[1];
    if (!isStateField(a.text)) bad("no such field: " + a.text + " (state lists the fields)");
    a.value = afterSecondWord(line, words);
    if (a.value.empty()) bad("missing value for expect " + a.text);
    // Two forms are kept: value stays as typed for the failure message, while expected is what
    // gets compared and may be rewritten below.
    a.expected = a.value;
    long number = 0;
    // An option setting can be checked by number or by name. "10" stays text to compare with the
    // state field, while "10ft" is no number and becomes a name. A quoted value is a name even if
    // it holds only digits, hence the test for the quote first.
    if (frontpanel::isOptionSetting(a.text) &&
        (a.value[0] == '"' || scripttext::readLong(a.value, number) == scripttext::NumberRead::notANumber)) {
        a.expected = optionNameOrBad(a.text, settingText(a.value));
        a.byName = true;
        return;
    }
    if (a.value[0] == '"') {
        std::string decoded;
        size_t length = 0;
        if (const std::string failure = scripttext::parseQuoted(a.value, decoded, length); !failure.empty())
            bad(failure);
        if (length != a.value.size()) bad("unexpected text after the closing quote: " + afterQuote(a.value, length));
        // Any spelling of the same bytes holds: \x0D for \r, \2 for \002.
        a.expected = '"' + scripttext::cEscaped(decoded) + '"';
    }
}

// The decoded bytes are stored, not the escapes, because the check compares them with the sentence
// itself. A pair of quotes with nothing between them decodes to an empty value, which means no
// sentence and differs from leaving the text out.
void parseExpectSerial(std::string_view line, const std::vector<std::string>& words, Args& a)
{
    const std::string rest = restOfLine(line, words[0]);
    if (rest.empty()) bad("missing text for expect-serial (\"\" for none)");
    size_t length = 0;
    if (const std::string failure = scripttext::parseQuoted(rest, a.value, length); !failure.empty())
        bad("expect-serial: " + failure);
    if (length != rest.size()) bad("unexpected text after the closing quote: " + afterQuote(rest, length));
}

// "fault off", "fault KIND off", "fault KIND RATE".
void parseFault(std::string_view, const std::vector<std::string>& words, Args& a)
{
    expectArgs(words, 2);
    // Nothing is stored, so runFault finds neither a fault nor a kind and clears them all.
    if (words.size() == 2 && words[1] == "off") return;
    if (words.size() < 3) bad("fault takes KIND RATE, KIND off or off (" + linkout::faultKindList() + ")");
    std::string why;
    if (words[2] == "off") {
        // The kind is checked here so that a misspelt one fails as the line is parsed. Otherwise
        // runFault would find no kind and clear every fault.
        if (!linkout::faultKindNamed(words[1]))
            bad("unknown fault: " + words[1] + " (" + linkout::faultKindList() + ")");
        a.text = words[1];
        return;
    }
    a.fault = linkout::parseFault(words[1], words[2], why);
    if (!a.fault) bad(why);
}

// "wait SECONDS" in tenths: a tick each 100 ms with the paced loop's passes
// between, as three steps a tick (pass, tick, pass).
constexpr long waitStepsPerTick = 3;
// The step pattern puts two passes in each tick, so it holds only while the paced rate is twice
// the tick rate. Changing either rate alone stops the build here until waitStep and dueNs are
// reworked.
static_assert(script::pacedPassesPerSecond == 2 * linkout::ticksPerSecond, "two passes a tick");

void parseWait(std::string_view, const std::vector<std::string>& words, Args& a)
{
    expectArgs(words, 1);
    if (words.size() < 2) bad("missing seconds for wait");
    double seconds = 0;
    // The negated comparison also refuses a NaN. Most tenths have no exact binary form, so the
    // product may miss a whole number by a rounding error, which the tolerance allows: 1.5 gives
    // 15 and passes, 0.25 gives 2.5 and is refused.
    if (scripttext::readDouble(words[1], seconds) != scripttext::NumberRead::ok || !(seconds > 0) ||
        seconds > double(maxWaitSeconds) ||
        std::fabs(seconds * linkout::ticksPerSecond - std::round(seconds * linkout::ticksPerSecond)) > 1e-6)
        bad("wait takes seconds above 0 and at most " + std::to_string(maxWaitSeconds) + ", in tenths: " +
            words[1]);
    // The number holds steps, not seconds: "wait 1.5" is 15 ticks and so 45 steps. The player also
    // works out its place within the wait from this total.
    a.number = long(std::lround(seconds * linkout::ticksPerSecond)) * waitStepsPerTick;
}

// "set NAME VALUE": a number is checked against the limits here, a name
// against the names of every unit; the unit's own are checked when it runs.
void parseSet(std::string_view line, const std::vector<std::string>& words, Args& a)
{
    if (words.size() < 2) bad("missing setting for set (" + frontpanel::settingNameList() + ")");
    a.text = words[1];
    if (!frontpanel::isSettingName(a.text))
        bad("no such setting: " + a.text + " (" + frontpanel::settingNameList() + ")");
    const std::string value = afterSecondWord(line, words);
    if (value.empty()) bad("missing value for set " + a.text);
    a.value = settingText(value);
    long number = 0;
    // The quote is looked for in value, since settingText has already removed it from a.value. A
    // quoted number is therefore treated as a name here.
    if (frontpanel::isOptionSetting(a.text) && (value[0] == '"' || scripttext::readLong(a.value, number) ==
                                                                      scripttext::NumberRead::notANumber)) {
        a.value = optionNameOrBad(a.text, a.value);
        return;
    }
    if (const std::string problem = frontpanel::settingValueProblem(a.text, a.value); !problem.empty()) bad(problem);
}

// "state" or "state names".
void parseState(std::string_view, const std::vector<std::string>& words, Args& a)
{
    // The same byName flag that marks a check by name in expect picks the list of option names
    // here.
    expectArgs(words, 1);
    if (words.size() == 2 && words[1] != "names") bad("state takes nothing or names: " + words[1]);
    a.byName = words.size() == 2;
}

// ---- Actions ----

long count(const Args& a) { return a.number; }

void runOn(Context& c, const Args&) { c.panel.powerOn(); }
void runOff(Context& c, const Args&) { c.panel.powerOff(); }
void runAltitude(Context& c, const Args& a) { c.panel.setAltitude(double(a.number)); }
void runVsi(Context& c, const Args& a) { c.panel.setVsi(double(a.number)); }
void runSensor(Context& c, const Args& a) { c.panel.setSensorChecked(a.enable); }
void runSensorModel(Context& c, const Args& a) { c.panel.setSensorModel(a.enable); }
void runKey(Context& c, const Args& a) { c.panel.key(uint8_t(a.number)); }

void runFrame(Context& c, const Args&)
{
    // An explicit frame is an error while the instrument is off. A wait is more lenient: the
    // player skips its passes then but keeps ticking.
    if (!c.panel.running()) bad("frame while the instrument is off (use on first)");
    if (const std::optional<std::string> sent = c.panel.pass()) c.host.sentence(*sent);
}

// The host is told after the panel has ticked, so it sees the state that the tick left. The player
// calls this for a wait's ticks too, whose arguments it ignores.
void runTick(Context& c, const Args&)
{
    c.panel.tick();
    c.host.ticked(c.panel);
}

void runReplay(Context& c, const Args& a)
{
    if (a.text.empty()) {
        c.panel.stopReplay();
        return;
    }
    // The log is loaded when the line runs, not when it is parsed, so a missing file is reported
    // only after the lines before it have taken effect.
    feeds::IgcResult loaded = c.host.loadFlightLog(a.text);
    // A file that can't be read counts as an input/output error, while one that was read but
    // refused counts as a script error.
    if (!loaded.ok())
        throw Failure{loaded.error == feeds::IgcError::unreadable ? statusIoError : statusScriptError,
                      loaded.message};
    c.panel.startReplay(std::move(loaded.log), a.speed);
}

// An empty failure means the file was written. The hosts return their reason as text, and this
// adds the path and the status.
void checkWritten(const std::string& path, const std::string& failure)
{
    if (!failure.empty()) throw Failure{statusIoError, "cannot write " + path + ": " + failure};
}

void runPng(Context& c, const Args& a) { checkWritten(a.text, c.host.writePng(a.text, c.panel.frame())); }
void runRaw(Context& c, const Args& a) { checkWritten(a.text, c.host.writeRaw(a.text, c.panel.frame())); }
void runGif(Context& c, const Args& a) { c.host.gif(a.text, c.panel); }
void runState(Context& c, const Args& a)
{
    c.host.print(a.byName ? c.panel.settingNamesText() : c.panel.stateText());
}

void runSet(Context& c, const Args& a)
{
    // This is the second check of the value, now against the panel's present state. A name that
    // parsing accepted because it holds in some unit can still be refused here.
    if (const std::string problem = c.panel.setSetting(a.text, a.value); !problem.empty()) bad(problem);
}

// An option's name holds in the unit the menu shows now: resolution 10ft
// does not hold while the altitude is in metres.
void expectName(Context& c, const Args& a)
{
    const std::optional<frontpanel::NamedSetting> setting = c.panel.setting(a.text);
    if (!setting) return;
    const std::string now = setting->text();
    if (now == a.expected) return;
    throw Failure{statusCheckFailed, a.text + " is " + std::to_string(setting->value) + " (" + now + "), expected " +
                                         a.value};
}

// Values are compared as text, not as numbers, so a number has to be spelled as state prints it:
// 05 does not match 5.
void runExpect(Context& c, const Args& a)
{
    if (a.byName) return expectName(c, a);
    for (const frontpanel::StateField& field : c.panel.stateFields()) {
        if (field.name != a.text) continue;
        if (field.text != a.expected)
            throw Failure{statusCheckFailed, field.name + " is " + field.text + ", expected " + a.value};
        return;
    }
}

void runExpectSerial(Context& c, const Args& a)
{
    const std::string& last = c.panel.lastSentence();
    if (last == a.value) return;
    // Both sentences are escaped for the message, so control bytes such as a carriage return stay
    // readable.
    const std::string expected = "expected \"" + scripttext::cEscaped(a.value) + '"';
    if (last.empty()) throw Failure{statusCheckFailed, "the last pass sent no serial sentence, " + expected};
    throw Failure{statusCheckFailed, "serial sentence is \"" + scripttext::cEscaped(last) + "\", " + expected};
}

// The host reports a mismatch or an unreadable reference by throwing Failure itself, unlike the
// writing calls, which return their reason.
void runCompare(Context& c, const Args& a) { c.host.compare(a.text, c.panel.frame()); }

// The three forms are told apart by what the parser left: a full fault sets it, a kind alone
// clears that kind, and neither clears them all.
void runFault(Context& c, const Args& a)
{
    if (a.fault) {
        c.panel.setFault(*a.fault);
        return;
    }
    if (const std::optional<linkout::FaultKind> kind = linkout::faultKindNamed(a.text)) c.panel.clearFault(*kind);
    else c.panel.clearFaults();
}

// One step of a wait; Player::step runs its passes and ticks itself.
void runWait(Context&, const Args&) {}

// A wait's step by its index: pass, tick, pass in each tick's 100 ms.
Player::Step waitStep(long index)
{
    // Steps 0, 1 and 2 give pass, tick, pass, and step 3 starts the next tick's group with a pass
    // again.
    return index % waitStepsPerTick == 1 ? Player::Step::tick : Player::Step::pass;
}

// The columns are name, arguments, help text, parser, step count (null for one step), action and
// whether quotes are read. A command with several forms has a row for each so that the help shows
// them, but lookup stops at the first row of that name. Its rows must therefore share the same
// functions.
const CommandSpec table[] = {
    {"on", "", "the \"On\" button: default settings, main screen; runs no pass", noArguments, nullptr, runOn},
    {"off", "", "the \"Off\" button; also ends a replay", noArguments, nullptr, runOff},
    {"alt", "N", "altitude slider, 0..65535; ends a replay", parseAltitude, nullptr, runAltitude},
    {"vsi", "N", "vertical-speed slider, -6000..6000; ends a replay", parseVsi, nullptr, runVsi},
    {"sensor", "on|off", "the \"Altitude Sensor\" check box (checked at start)", parseSensor, nullptr, runSensor},
    {"sensor-model", "on|off", "readings computed from the sliders (off at start)", parseOnOff, nullptr,
     runSensorModel},
    {"key", "F1|F2|PUSH|UP|DOWN", "a click; dropped while a key is pending", parseKey, nullptr, runKey},
    {"frame", "[N]", "N passes of the frame loop (default 1)", parseCount, count, runFrame},
    {"tick", "[N]",
     "N ticks of the 100 ms timer (default 1); each advances a replay, which then feeds the sliders", parseCount,
     count, runTick},
    {"replay", "PATH [SPEED]", "replays an IGC flight log into the sliders at SPEED times real time (default 1)",
     parseReplay, nullptr, runReplay},
    {"replay", "off", "ends the replay; the sliders keep their values", parseReplay, nullptr, runReplay},
    {"png", "PATH", "the frame buffer as an RGB PNG, scaled by --scale", parsePath, nullptr, runPng},
    {"gif", "PATH", "starts an animated GIF: one picture per tick (100 ms), scaled by --scale; written whole by "
                    "gif off or the script's end", parseGif, nullptr, runGif},
    {"gif", "off", "finishes the animation and writes it", parseGif, nullptr, runGif},
    {"raw", "PATH", "the frame buffer as its 20,480 colour indices", parsePath, nullptr, runRaw},
    {"state", "", "the state record as name=value lines, ending with replay=off or the flight clock in seconds",
     parseState, nullptr, runState},
    {"state", "names", "the option settings as name=NAME lines, NAME as the menu shows it", parseState, nullptr,
     runState},
    {"set", "NAME VALUE",
     "changes a setting as its menu would, while on: VALUE a number within its limits or one of its names (any "
     "case; \"GARMIN AT\" in quotes)",
     parseSet, nullptr, runSet, true},
    {"expect", "FIELD VALUE", "check: FIELD reads VALUE, as state prints it, or an option setting's name",
     parseExpect, nullptr, runExpect, true},
    {"expect-serial", "\"TEXT\"",
     "check: the last pass sent TEXT (C escapes as state prints them, \\xHH; \"\" for no sentence)",
     parseExpectSerial, nullptr, runExpectSerial, true},
    {"compare", "PATH",
     "check: the frame equals a PNG that png wrote (any scale), a palette PNG or a raw frame; on a mismatch "
     "writes NAME.actual.png and NAME.diff.png beside it",
     parsePath, nullptr, runCompare},
    {"fault", "KIND RATE",
     "a fault on what the serial link sends (the sentence itself stays): checksum, drop, truncate, noise, "
     "terminator or crlf at every:N or p:P; freeze or outage S/M (S seconds in every M); delay MS (a port only)",
     parseFault, nullptr, runFault},
    {"fault", "KIND off", "ends that fault", parseFault, nullptr, runFault},
    {"fault", "off", "ends every fault", parseFault, nullptr, runFault},
    {"wait", "SECONDS",
     "the paced loop's passes and the timer's ticks for SECONDS (in tenths): real time with tq20-run --paced, "
     "at once otherwise",
     parseWait, count, runWait},
};

const CommandSpec* findCommand(const std::string& name)
{
    for (const CommandSpec& c : table)
        if (name == c.name) return &c;
    return nullptr;
}

// Only the commands that take quoted text read quotes; on every other line
// a '#' starts a comment wherever it stands.
std::string withoutComment(const std::string& line)
{
    // The text before the first '#' is enough to find the command, which decides what that '#'
    // means. "png a#b.png" is cut to the path "a", while expect-serial lets commentStart find
    // where the comment begins, past any '#' in its quotes. A line that begins with '#' has no
    // command and becomes empty.
    const size_t hash = line.find('#');
    if (hash == std::string::npos) return line;
    const std::vector<std::string> words = splitWords(line.substr(0, hash));
    const CommandSpec* command = words.empty() ? nullptr : findCommand(words[0]);
    const bool quotes = command != nullptr && command->quotedText;
    return line.substr(0, quotes ? scripttext::commentStart(line) : hash);
}

// An editor may begin a script with the UTF-8 byte-order mark; it is no
// part of the first command.
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

std::string withoutByteOrderMark(std::string line)
{
    if (line.starts_with(byteOrderMark)) line.erase(0, byteOrderMark.size());
    return line;
}

// Parses a line; nullptr for a blank or comment line.
const CommandSpec* parseLine(const std::string& text, Args& args)
{
    const std::string line = withoutComment(text);
    const std::vector<std::string> words = splitWords(line);
    if (words.empty()) return nullptr;
    const CommandSpec* command = findCommand(words[0]);
    if (command == nullptr) bad("unknown command: " + words[0]);
    // The player passes the same Args for each line, so they are cleared here. Otherwise a fault,
    // speed or flag from an earlier line would carry over to a command that doesn't set it.
    args = Args{};
    command->parse(line, words, args);
    return command;
}

} // namespace

std::string Host::noFiles(const char* command)
{
    return std::string(command) + " needs files, which this player does not write";
}

// A host that writes no files returns this reason, and checkWritten turns it into the failure. The
// gif call returns nothing, so its default has to throw instead.
std::string Host::writePng(const std::string&, const ColourIndex*) { return noFiles("png"); }
std::string Host::writeRaw(const std::string&, const ColourIndex*) { return noFiles("raw"); }

void Host::compare(const std::string& path, const ColourIndex*)
{
    throw Failure{statusIoError, "cannot read " + path + ": this player reads no files"};
}

// Unlike the other defaults, this one does read the file. A host without files has to override it.
feeds::IgcResult Host::loadFlightLog(const std::string& path) { return feeds::loadIgcFile(path); }

void Host::gif(const std::string&, const frontpanel::FrontPanel&)
{
    throw Failure{statusIoError, noFiles("gif")};
}

// The table lasts as long as the program, so the span may be kept.
std::span<const CommandSpec> commands() { return table; }

// Blank lines are kept so that line numbers match the text: "on\n\noff" gives three lines. A final
// newline adds none, so "on\n" gives one, and empty text gives none.
std::vector<std::string> splitLines(std::string_view text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (!lines.empty()) lines[0] = withoutByteOrderMark(std::move(lines[0]));
    return lines;
}

std::string commandHelp()
{
    constexpr size_t column = 26;    // the effects start here
    constexpr size_t lineWidth = 79; // and wrap at words to stay within a terminal's 80
    std::string out;
    for (const CommandSpec& c : table) {
        std::string text = std::string("  ") + c.name;
        if (c.arguments[0] != '\0') text += std::string(" ") + c.arguments;
        // At least one space follows the usage, even if it is wider than the column. "
        // sensor-model on|off" has 21 characters and is padded to 26.
        text.resize(std::max(text.size() + 1, column), ' ');
        size_t lineStart = 0;
        std::istringstream effect(c.effect);
        bool first = true;
        for (std::string word; effect >> word; first = false) {
            // The width counts from the current line's start, plus a space and the word. At 70
            // characters an 8-letter word makes 79 and stays, while a 9-letter one makes 80 and
            // wraps. The first word stays beside the usage, however long it is.
            if (!first && text.size() - lineStart + 1 + word.size() > lineWidth) {
                text += '\n';
                lineStart = text.size();
                text.append(column, ' ');
            } else if (!first) {
                text += ' ';
            }
            text += word;
        }
        out += text + '\n';
    }
    return out;
}

std::string line(std::string_view command, std::string_view argument)
{
    std::string text(command);
    if (!argument.empty()) text += ' ' + std::string(argument);
    // The recorder's lines must read back: a line the table refuses is a
    // fault in the caller.
    Args args;
    // The line is parsed only to see whether it is accepted, and the arguments are dropped. A
    // refused line is returned as a comment, so the recorded script still plays and shows what was
    // left out.
    try {
        parseLine(text, args);
    } catch (const Failure& f) {
        return "# cannot record: " + f.message;
    }
    return text;
}

std::string line(std::string_view command, long argument) { return line(command, std::to_string(argument)); }

Player::Player(frontpanel::FrontPanel& panel, Host& host, std::string_view text, Start start)
    : Player(
          panel, host,
          [lines = splitLines(text), at = size_t(0)](std::string& line) mutable {
              // The lambda owns the split lines and its position among them. Each line is handed
              // over once, so it can be moved out.
              if (at == lines.size()) return false;
              line = std::move(lines[at++]);
              return true;
          },
          start)
{
}

Player::Player(frontpanel::FrontPanel& panel, Host& host, LineSource source, Start start)
    : panel_(panel), host_(host), source_(std::move(source))
{
    // Only a program start resets the panel. With any other start the script carries on from the
    // state the panel is in.
    if (start == Start::programStart) panel_.reset();
}

// Says what the coming step will be without running it. While the current line has steps left,
// repeated calls change nothing and give the same answer. Otherwise it moves on, skipping blank
// and comment lines, until it has a command, the source runs out or a line fails to parse.
Player::Step Player::next()
{
    while (!finished_ && unitsLeft_ == 0) {
        if (command_ != nullptr) {
            // The current line is done.
            command_ = nullptr;
            ++current_;
        }
        if (current_ >= lines_.size()) {
            std::string line;
            if (!source_(line)) {
                finished_ = true;
                break;
            }
            // Fetched lines are kept, so current_ stays a valid index and a failure can be traced
            // to its line. The byte-order mark is dropped from the first line alone.
            lines_.push_back(lines_.empty() ? withoutByteOrderMark(std::move(line)) : std::move(line));
        }
        try {
            command_ = parseLine(lines_[current_], args_);
        } catch (const Failure& f) {
            fail(f);
            break;
        }
        if (command_ == nullptr) {
            ++current_;
            continue;
        }
        // "frame 3" gets three units and so takes three steps. A command without a units function
        // takes one.
        unitsLeft_ = command_->units != nullptr ? command_->units(args_) : 1;
    }
    if (finished_) return Step::end;
    // Passes, ticks and waits are recognised by the address of their action, so a new command that
    // takes time needs its own case here and in dueNs.
    if (command_->run == runFrame) return Step::pass;
    if (command_->run == runTick) return Step::tick;
    // The total less the steps left is the index of the coming step. For "wait 0.1" the total is
    // 3, and the steps left go 3, 2, 1, giving indices 0, 1, 2.
    if (command_->run == runWait) return waitStep(args_.number - unitsLeft_);
    return Step::other;
}

// Gives the script time at which the coming step is due. Call next first, since this fetches no
// line and without a command just returns the present time. Commands other than passes, ticks and
// waits take no script time.
int64_t Player::dueNs() const
{
    if (finished_ || command_ == nullptr) return clockNs_;
    if (command_->run == runFrame) return clockNs_ + pacedPassNs;
    if (command_->run == runTick) return clockNs_ + tickNs;
    // A wait's tick shares its time with the pass after it.
    if (command_->run == runWait)
        return clockNs_ + ((args_.number - unitsLeft_) % waitStepsPerTick == 2 ? 0 : pacedPassNs);
    return clockNs_;
}

void Player::step()
{
    if (next() == Step::end) return;
    Context context{panel_, host_};
    // The due time depends on the steps left, so it is worked out before the count drops.
    const int64_t due = dueNs();
    try {
        if (command_->run == runWait) {
            if (waitStep(args_.number - unitsLeft_) == Step::tick) runTick(context, args_);
            else if (panel_.running())
                if (const std::optional<std::string> sent = panel_.pass()) host_.sentence(*sent);
        } else {
            command_->run(context, args_);
        }
        // The clock and the count move only after the action succeeds. A step that throws leaves
        // both as they were, with the player still on the failing line.
        clockNs_ = due;
        --unitsLeft_;
    } catch (const Failure& f) {
        fail(f);
    }
}

// A failure also makes next return the end, so this stops at the first one. The caller has to look
// at the status to tell the two apart.
void Player::runToEnd()
{
    while (next() != Step::end) step();
}

// Lets a caller go on after a failed check, and returns false for a finished script and for script
// or file errors, which stay final. The panel and the clock are left as they are.
bool Player::resumeAfterFailedCheck()
{
    if (!finished_ || status_ != statusCheckFailed || command_ == nullptr) return false;
    // The check's one unit counts as done; next() moves to the next line.
    unitsLeft_ = 0;
    finished_ = false;
    status_ = statusOk;
    failedLine_ = 0;
    message_.clear();
    return true;
}

// Both callers leave the position on the failing line, so the line number has to be taken here,
// before anything moves on.
void Player::fail(const Failure& failure)
{
    finished_ = true;
    status_ = failure.status;
    failedLine_ = lineNumber();
    message_ = failure.message;
}

// Describes one line for display without running it. A malformed line doesn't throw: its parts are
// still filled in as far as they can be read, and the reason goes into problem.
LineView view(std::string_view text)
{
    LineView v;
    const std::string line(text);
    const std::string code = withoutComment(line);
    if (code.size() < line.size()) {
        v.hasComment = true;
        // The extra 1 skips the '#' itself. For "tick 3 # go" the code part is "tick 3 " with 7
        // characters, the rest is " go", and trimming leaves "tick 3" and "go".
        const std::string rest = line.substr(code.size() + 1);
        const size_t first = rest.find_first_not_of(blanks);
        if (first != std::string::npos) v.comment = rest.substr(first, rest.find_last_not_of(blanks) - first + 1);
    }
    v.words = splitWords(code);
    const size_t first = code.find_first_not_of(blanks);
    if (first != std::string::npos) v.code = code.substr(first, code.find_last_not_of(blanks) - first + 1);
    if (v.words.empty()) return v;
    v.command = v.words[0];
    if (v.command == "frame" || v.command == "tick") {
        // This asks only whether the count reads as a number, not whether it is allowed. "frame 0"
        // has a count of 0 and a problem as well.
        v.hasCount = v.words.size() == 1 ||
                     scripttext::readLong(v.words[1], v.count) == scripttext::NumberRead::ok;
        if (v.words.size() == 1) v.count = 1;
    }
    Args args;
    try {
        // The path is set only if the whole line parses. It stays empty for "gif off" and "replay
        // off", whose parsers leave no text.
        const CommandSpec* command = parseLine(line, args);
        if (command != nullptr && command->parse == parsePath) v.path = args.text;
        else if (command != nullptr && (command->parse == parseGif || command->parse == parseReplay))
            v.path = args.text;
    } catch (const Failure& f) {
        v.problem = f.message;
    }
    return v;
}

// Goes on past a bad line so that one call lists them all, numbered from 1. Since nothing runs, it
// can't find what depends on the panel or on files, such as a name that doesn't hold in the
// present unit or a missing flight log.
std::vector<std::pair<int, std::string>> check(std::string_view text)
{
    std::vector<std::pair<int, std::string>> failures;
    const std::vector<std::string> lines = splitLines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        Args args;
        try {
            parseLine(lines[i], args);
        } catch (const Failure& f) {
            failures.emplace_back(int(i) + 1, f.message);
        }
    }
    return failures;
}

} // namespace script
