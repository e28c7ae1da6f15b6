/*
 * Turns the command line into Options and refuses what does not make sense, so that the rest of
 * the program can rely on the values. parseOptions() walks the words once, checks each value with
 * small helpers that write their result only on success, and after the loop checks the rules that
 * involve several options. Problems come back as text, and an empty string means success.
 * tcpAddress() and defaultBaud() are used again when the input is opened, so the same rules hold
 * at both times.
 */
#include "linkcheck/options.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace linkcheck {

// Ends in a newline, because main() prints a further line right after it and helpText() continues
// with its own text.
const char* const usageLine =
    "usage: tq20-link [--baud N|auto] [--framing 8N1] [--protocol NAME] [--lines] [--log|--json]\n"
    "                 [--duration S] [--count N] [--expect-altitude N [--tolerance FT]]\n"
    "                 [--expect-protocol NAME] [--expect-rate HZ] [--max-errors N] [--reconnect]\n"
    "                 DEVICE|FILE|-|tcp:HOST:PORT\n";

namespace {

// The whole text must be the number: "9600x" stops before the end and is refused, and so are an
// empty string, a leading space and a leading "+". A number too large for T gives an error code
// instead of wrapping. value is left as it was on failure.
template <typename T>
bool whole(const std::string& text, T& value, T least, T most)
{
    T v{};
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || p != end || v < least || v > most) return false;
    value = v;
    return true;
}

// from_chars also reads "inf" and "nan", hence the isfinite test; a NaN would pass the comparison
// with 0. Exponents are accepted, so "1e3" is 1000. The decimal point is '.' in any locale.
bool positive(const std::string& text, double& value)
{
    double v = 0;
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || p != end || !std::isfinite(v) || v <= 0) return false;
    value = v;
    return true;
}

bool protocol(const std::string& text, receiver::Protocol& p)
{
    const auto found = receiver::protocolFromName(text);
    if (!found) return false;
    p = *found;
    return true;
}

// Appended to the message for a bad name, so it has to follow what receiver::protocolFromName()
// accepts.
constexpr const char* protocolNames =
    "GARMIN AT, MAGELLAN, NORTHSTAR, TRIMBLE, NORTHSTAR/TRIMBLE, ZEK or MICROAIR (garmin-at works too)";

} // namespace

// Splits at the last colon, so that an IPv6 host may contain colons: "tcp:[::1]:4001" gives the
// host "::1", without brackets, and port 4001. host may already be changed when the result is
// false, so use the outputs only after true.
bool tcpAddress(const std::string& input, std::string& host, uint16_t& port)
{
    if (input.rfind("tcp:", 0) != 0) return false;
    const size_t colon = input.rfind(':');
    // The prefix's own colon is at index 3 and a host starts at 4. "tcp:4001" finds only colon 3
    // and "tcp::4001" finds 4 with no host between; both are refused.
    if (colon <= 4) return false;
    host = input.substr(4, colon - 4);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return !host.empty() && whole<uint16_t>(input.substr(colon + 1), port, 1, 65535);
}

// The first source that gives a rate wins: --baud N, then the protocol to decode, then the
// protocol expected. --baud auto comes before both protocols, so it forces a search even when one
// is named. 0 means the rate is not known, and for a serial device it starts the trials.
int32_t defaultBaud(const Options& o)
{
    if (o.baud) return *o.baud;
    if (o.autoBaud) return 0;
    if (const int32_t b = receiver::protocolBaud(o.protocol); b > 0) return b;
    if (o.expect.protocol)
        if (const int32_t b = receiver::protocolBaud(*o.expect.protocol); b > 0) return b;
    return 0;
}

std::string parseOptions(const std::vector<std::string>& args, Options& o)
{
    bool haveInput = false;
    bool haveTolerance = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "-h" || word == "--help") {
            o.help = true;
            continue;
        }
        if (word == "--version") {
            o.version = true;
            continue;
        }
        // Anything that does not begin with two dashes is the input, including "-" for standard
        // input. A word such as "-x" is therefore taken as a name, not as an unknown option.
        if (word.rfind("--", 0) != 0 || word == "-") {
            if (haveInput) return "more than one input: " + o.input + " and " + word;
            if (word.empty()) return "an empty input name";
            o.input = word;
            haveInput = true;
            continue;
        }
        // Both spellings are accepted. "--baud=9600" has its '=' at 6, giving the name "--baud"
        // and the value "9600"; without '=' the name is the whole word and the value is the next
        // one.
        const size_t equals = word.find('=');
        const std::string name = word.substr(0, equals);
        const bool joined = equals != std::string::npos;
        const bool flag = name == "--lines" || name == "--log" || name == "--json" || name == "--reconnect";
        if (flag) {
            if (joined) return name + " takes no value";
            if (name == "--lines") o.lines = true;
            if (name == "--log") o.log = true;
            if (name == "--json") o.json = true;
            if (name == "--reconnect") o.reconnect = true;
            continue;
        }
        const bool known = name == "--baud" || name == "--framing" || name == "--protocol" || name == "--duration" ||
                           name == "--count" || name == "--expect-altitude" || name == "--tolerance" ||
                           name == "--expect-protocol" || name == "--expect-rate" || name == "--max-errors";
        if (!known) return "unknown option " + name;
        if (!joined && i + 1 >= args.size()) return name + " needs a value";
        // The next word is taken whatever it looks like, which lets "--expect-altitude -200" pass
        // a negative number. The ++i keeps the loop from reading that word again as an option or
        // input.
        const std::string value = joined ? word.substr(equals + 1) : args[++i];
        const std::string bad = "bad " + name + " '" + value + "': ";
        if (name == "--baud") {
            int32_t baud = 0;
            if (value == "auto") {
                // A number and auto cancel each other, so the last --baud given counts.
                o.autoBaud = true;
                o.baud.reset();
            } else if (whole<int32_t>(value, baud, 50, 4000000)) {
                o.baud = baud;
                o.autoBaud = false;
            } else {
                return bad + "a whole number from 50 to 4000000, or auto";
            }
        } else if (name == "--framing") {
            if (value.size() != 3 || (value[0] != '7' && value[0] != '8') ||
                (value[1] != 'N' && value[1] != 'E' && value[1] != 'O') || (value[2] != '1' && value[2] != '2'))
                return bad + "data bits 7 or 8, parity N, E or O, stop bits 1 or 2, e.g. 8N1";
            // The digits are turned into numbers by subtracting '0', so 8N1 becomes {8, 'N', 1}.
            // The test above must come first, as it ensures three valid characters.
            o.framing = {value[0] - '0', value[1], value[2] - '0'};
        } else if (name == "--protocol") {
            if (!protocol(value, o.protocol)) return bad + protocolNames;
        } else if (name == "--expect-protocol") {
            receiver::Protocol p{};
            if (!protocol(value, p)) return bad + protocolNames;
            o.expect.protocol = p;
        } else if (name == "--duration") {
            double s = 0;
            if (!positive(value, s)) return bad + "seconds, a number above 0";
            o.durationS = s;
        } else if (name == "--count") {
            uint64_t n = 0;
            // 0 is refused, since deliver() compares the count only after a sentence has arrived
            // and could not stop before the first.
            if (!whole<uint64_t>(value, n, 1, std::numeric_limits<uint64_t>::max())) return bad + "a whole number from 1";
            o.count = n;
        } else if (name == "--expect-altitude") {
            int32_t ft = 0;
            if (!whole<int32_t>(value, ft, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()))
                return bad + "feet, a whole number";
            o.expect.altitude = ft;
        } else if (name == "--tolerance") {
            int32_t ft = 0;
            if (!whole<int32_t>(value, ft, 0, std::numeric_limits<int32_t>::max()))
                return bad + "feet, a whole number from 0";
            o.expect.tolerance = ft;
            // Remembered apart from the value, because "--tolerance 0" cannot be told from the
            // default by its number.
            haveTolerance = true;
        } else if (name == "--expect-rate") {
            double hz = 0;
            if (!positive(value, hz)) return bad + "sentences a second, a number above 0";
            o.expect.rateHz = hz;
        } else if (name == "--max-errors") {
            uint64_t n = 0;
            if (!whole<uint64_t>(value, n, 0, std::numeric_limits<uint64_t>::max())) return bad + "a whole number from 0";
            o.expect.maxErrors = n;
        }
    }
    // Asking for help or the version needs no input, so the rules below are skipped. A bad option
    // anywhere in the line has already returned its own message, even after --help.
    if (o.help || o.version) return {};
    if (o.log && o.json) return "--log and --json both print the records: choose one";
    // Tested after the loop so that the two options may come in either order.
    if (haveTolerance && !o.expect.altitude) return "--tolerance needs --expect-altitude";
    if (!haveInput) return "no input: name a device, a file, - or tcp:HOST:PORT";
    if (o.input.rfind("tcp:", 0) == 0) {
        std::string host;
        uint16_t port = 0;
        // Parsed here only to refuse a bad address early. Without this, "tcp:host" would fail
        // tcpAddress() in Checker::start() too and be opened as a file of that name.
        if (!tcpAddress(o.input, host, port)) return "bad input '" + o.input + "': tcp:HOST:PORT, PORT 1..65535";
    }
    return {};
}

// The text spells out by hand the rates and the 3 s of a trial, which the Checker takes from
// autoBauds and autoTrialSeconds, and the exit statuses, which are constants beside main(). A
// change to any of them needs a change here.
std::string helpText()
{
    return std::string(usageLine) +
           "Reads what a receiver gets from an altitude encoder and checks it: decodes the\n"
           "sentences of the six protocols (GARMIN AT, MAGELLAN, NORTHSTAR, TRIMBLE, ZEK,\n"
           "MICROAIR), counts errors and stray bytes, and prints a summary at the end.\n"
           "input:\n"
           "  DEVICE           a serial device or pseudo-terminal, e.g. /dev/ttyUSB0\n"
           "  FILE             a file (a FIFO waits for its writer)\n"
           "  -                standard input\n"
           "  tcp:HOST:PORT    a TCP connection, e.g. tcp:localhost:4001\n"
           "options:\n"
           "  --baud N|auto    a serial device's baud rate; auto tries 1200, 2400, 4800, 9600\n"
           "                   and 19200 for 3 s each until sentences decode without errors\n"
           "                   (default: the protocol's rate when --protocol or\n"
           "                   --expect-protocol names one, else auto); elsewhere it only\n"
           "                   tells NORTHSTAR (2400) from TRIMBLE (9600)\n"
           "  --framing 8N1    data bits 7 or 8, parity N, E or O, stop bits 1 or 2\n"
           "  --protocol NAME  decode only this protocol; every other format is an error\n"
           "  --lines          the input holds a sentence a line (tq20-run --serial, a saved\n"
           "                   Communications log); a line without its terminator gets one\n"
           "  --log            a line per record: ms since the start, kind, protocol,\n"
           "                   altitude, the bytes with expect-serial's escapes\n"
           "  --json           JSON Lines: an object per record, then {\"summary\": ...}\n"
           "  --duration S     stop after S seconds\n"
           "  --count N        stop after N sentences\n"
           "  --reconnect      after a hang-up, wait for the device to come back\n"
           "checks (exit status 3 when one fails):\n"
           "  --expect-altitude N  once a sentence reads N ft, every later one does\n"
           "  --tolerance FT       ... within FT feet (default 0)\n"
           "  --expect-protocol NAME  once a sentence is of NAME, every later one is\n"
           "  --expect-rate HZ     sentences a second within 10%\n"
           "  --max-errors N       at most N errors (default 0)\n"
           "  -h, --help       this help\n"
           "  --version        the version\n"
           "It runs until --duration, --count, the end of the input or Ctrl+C.\n"
           "exit status: 0 every check held, 1 the input could not be opened or read (a\n"
           "hang-up too, unless --reconnect), 2 a bad option, 3 a check failed\n";
}

} // namespace linkcheck
