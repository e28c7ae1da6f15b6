// tq20-run [--serial FILE] [--scale N] [--gif FILE] [--report DIR] [--check] [SCRIPT]
#include <cmath>
#include <cerrno>
#include <csignal>
#include <iostream>
#include <istream>
#include <string>

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include "frontpanel/link_output.h"
#include "imagefiles/file_writer.h"
#include "linkend/endpoints.h"
#include "runner/runner_host.h"
#include "runner/script.h"
#include "runner/script_input.h"
#include "frontpanel/script_text.h"
#include "tq20_config.h"

namespace {

constexpr const char* usageLine = "usage: tq20-run [--serial FILE] [--scale N] [--gif FILE] [--report DIR] [--check] [SCRIPT]\n";

// Limits of the paced link's options, as the window's.
constexpr long baudMin = 50;
constexpr long baudMax = 4'000'000;
constexpr double sentenceRateMin = 1;
constexpr double sentenceRateMax = 10;

// --serial-pty takes the next word as its link unless that is an option, or
// the last word and a file there, which is then the script.
bool isLinkWord(int i, int argc, char** argv)
{
    if (i >= argc) return false;
    const std::string word = argv[i];
    if (word.empty() || word[0] == '-') return false;
    struct stat st {};
    return !(i == argc - 1 && ::stat(word.c_str(), &st) == 0 && S_ISREG(st.st_mode));
}

// Returns the exit status, so a caller can report a problem and leave main in one statement.
int usage(const std::string& problem)
{
    std::cerr << "tq20-run: " << scripttext::printable(problem) << "\n"
              << usageLine << "tq20-run --help lists the options and the script commands\n";
    return runScriptError;
}

void printHelp()
{
    std::cout << usageLine
              << "Plays SCRIPT (standard input when absent or -) on the instrument, no window.\n"
              << "options:\n"
              << "  --serial FILE, --serial=FILE  serial sentences to FILE (-: standard output)\n"
              << "  --scale N, --scale=N          png pictures N times enlarged, 1..8 (default 1)\n"
              << "  --gif FILE, --gif=FILE        the whole run as an animated GIF, one picture a tick\n"
              << "  --report DIR, --report=DIR    a page of the run's checks: DIR/index.html, with the\n"
              << "                                reference, frame and difference of each compare\n"
              << "  --fault KIND:RATE             a fault on the serial output from the start (repeatable):\n"
              << "                                checksum, drop, truncate, noise, terminator, crlf at\n"
              << "                                every:N or p:P; freeze:S/M, outage:S/M; delay:MS\n"
              << "  --fault-seed N                the seed of the faults' random draws (default 1)\n"
              << "  --paced                       the script in real time: a tick 100 ms, a pass 50 ms\n"
              << "  --serial-port PATH            paced: sentences to a serial device\n"
              << "  --serial-pty [LINK]           paced: sentences to a new pseudo-terminal, its path on\n"
              << "                                standard error; LINK a symbolic link to it while it runs\n"
              << "  --serial-tcp [HOST:]PORT      paced: sentences to every TCP client (127.0.0.1 unless\n"
              << "                                HOST; port 0 picks a free one)\n"
              << "  --serial-framing 8N1          data bits 7|8, parity N|E|O, stop bits 1|2 (default 8N1)\n"
              << "  --baud N                      the line speed (default: the protocol's)\n"
              << "  --sentence-rate HZ            sentences a second, 1..10 (default 1)\n"
              << "  --check                       parse the whole script without running it\n"
              << "  -h, --help                    this help\n"
              << "  --version                     the version\n"
              << "script commands, one a line; # starts a comment, except inside \"...\":\n";
    printScriptCommands(std::cout);
    std::cout << "exit status: 0 the script ran and every check held, 1 a file could not be\n"
              << "read or written, 2 a bad script line or argument, 3 a check failed\n";
}

// A standard stream the program was started without gets a descriptor that
// refuses its use, so that a file opened later cannot take its number and
// receive what was meant for standard output or the messages.
void holdClosedStandardStreams()
{
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int held = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
}

// The help or the version, flushed: status, or runIoError with the reason
// when standard output did not take it all. A text longer than the
// stream's buffer meets a failing write while it is printed, so the reason
// may come from then (the caller clears errno before printing).
int flushedStandardOutput(int status)
{
    const int whilePrinting = errno;
    errno = 0;
    std::cout.flush();
    const int error = errno != 0 ? errno : whilePrinting;
    if (const std::string failure = RunnerHost::streamFailure(std::cout, error); !failure.empty()) {
        std::cerr << "tq20-run: cannot write standard output: " << failure << '\n';
        return status == runOk ? runIoError : status;
    }
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    holdClosedStandardStreams();
    // A reader that goes away (a closed pipe, a FIFO's reader) makes the
    // write fail with its reason and status 1, instead of ending the program
    // without a word.
    std::signal(SIGPIPE, SIG_IGN);
    // Ctrl-C or a kill during a run leaves no temporary file behind.
    filewriter::removeTemporariesOnSignals();
    RunnerOptions options;
    std::string scriptPath = "-";
    bool haveScript = false;
    bool checkOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        // "--name=value" is "--name value" in one word.
        const size_t equals = word.rfind("--", 0) == 0 ? word.find('=') : std::string::npos;
        const std::string arg = word.substr(0, equals);
        const bool joined = equals != std::string::npos;
        if (arg == "--serial-pty") {
            options.serialPty = true;
            if (joined) options.ptyLink = word.substr(equals + 1);
            else if (isLinkWord(i + 1, argc, argv)) options.ptyLink = argv[++i];
            if (joined && options.ptyLink.empty()) return usage("--serial-pty= needs a link path");
        } else if (arg == "--paced") {
            if (joined) return usage(arg + " takes no value: " + word);
            options.paced = true;
        } else if (arg == "--serial" || arg == "--scale" || arg == "--gif" || arg == "--report" || arg == "--fault" ||
                   arg == "--fault-seed" || arg == "--serial-framing" || arg == "--serial-port" ||
                   arg == "--serial-tcp" || arg == "--baud" || arg == "--sentence-rate") {
            if (!joined && i + 1 >= argc) return usage(arg + " needs a value");
            const std::string value = joined ? word.substr(equals + 1) : argv[++i];
            if (value.empty()) return usage(arg + " needs a value");
            std::string why;
            if (arg == "--fault") {
                const std::optional<linkout::Fault> fault = linkout::parseFault(value, why);
                if (!fault) return usage("--fault: " + why);
                options.faults.push_back(*fault);
            } else if (arg == "--fault-seed") {
                const std::optional<uint64_t> seed = linkout::parseSeed(value, why);
                if (!seed) return usage("--fault-seed: " + why);
                options.faultSeed = *seed;
            } else if (arg == "--serial-framing") {
                const std::optional<linkout::Framing> framing = linkout::parseFraming(value, why);
                if (!framing) return usage("--serial-framing: " + why);
                options.framing = *framing;
            } else if (arg == "--serial-port") {
                options.serialPort = value;
            } else if (arg == "--serial-tcp") {
                if (!linkend::parseHostPort(value, options.tcpHost, options.tcpPort, why)) return usage(why);
                options.serialTcp = true;
            } else if (arg == "--baud") {
                long baud = 0;
                if (scripttext::readLong(value, baud) != scripttext::NumberRead::ok || baud < baudMin ||
                    baud > baudMax)
                    return usage("--baud must be " + std::to_string(baudMin) + ".." + std::to_string(baudMax) +
                                 ": " + value);
                options.baud = int(baud);
            } else if (arg == "--sentence-rate") {
                double rate = 0;
                if (scripttext::readDouble(value, rate) != scripttext::NumberRead::ok || !std::isfinite(rate) ||
                    rate < sentenceRateMin || rate > sentenceRateMax)
                    return usage("--sentence-rate must be 1..10 sentences a second: " + value);
                options.sentenceRate = rate;
            } else if (arg == "--serial") {
                options.serialPath = value;
            } else if (arg == "--gif") {
                options.gifPath = value;
            } else if (arg == "--report") {
                options.reportDir = value;
            } else {
                if (value.size() != 1 || value[0] < '1' || value[0] > '8')
                    return usage("--scale must be 1..8: " + value);
                options.scale = value[0] - '0';
            }
        } else if (joined) {
            return usage(arg + " takes no value: " + word);
        } else if (arg == "--check") {
            checkOnly = true;
        } else if (arg == "--version") {
            errno = 0;
            std::cout << "tq20-run " << TQ20_VERSION << '\n';
            return flushedStandardOutput(runOk);
        } else if (arg == "-h" || arg == "--help") {
            errno = 0;
            printHelp();
            return flushedStandardOutput(runOk);
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usage("unknown option: " + arg);
        } else if (!haveScript) {
            scriptPath = arg;
            haveScript = true;
        } else {
            return usage("more than one script: " + arg);
        }
    }

    // An endpoint gets sentences at an encoder's pace, which only a paced
    // run keeps.
    if (options.hasEndpoint() && !options.paced && !checkOnly)
        return usage(std::string(!options.serialPort.empty() ? "--serial-port"
                                 : options.serialPty        ? "--serial-pty"
                                                            : "--serial-tcp") +
                     " needs --paced: a receiver expects sentences at an encoder's pace");

    // Someone who started the program bare would otherwise face a silent
    // terminal.
    if (!haveScript && ::isatty(STDIN_FILENO))
        std::cerr << "tq20-run: reading a script from the terminal, one command a line; Ctrl-D "
                     "ends it (tq20-run --help lists the commands)\n";
    const std::string scriptName = scriptPath == "-" ? "standard input" : scriptPath;
    ScriptInput input;
    const auto waiting = [&scriptName] {
        std::cerr << "tq20-run: waiting for a writer of " << scripttext::printable(scriptName) << std::endl;
    };
    if (const std::string failure = input.open(scriptPath, waiting); !failure.empty()) {
        std::cerr << "tq20-run: " << scripttext::printable("cannot read " + scriptName + ": " + failure)
                  << '\n';
        return runIoError;
    }
    std::istream script(&input);
    const int status = checkOnly ? checkScript(script, std::cerr)
                                 : runScript(script, options, std::cout, std::cerr);
    // A script cut short by a read error ran only in part.
    if (!input.failure().empty()) {
        std::cerr << "tq20-run: "
                  << scripttext::printable("cannot read " + scriptName + ": " + input.failure()) << '\n';
        return runIoError;
    }
    return status;
}
