// The scripted, headless front end of the instrument (tq20-run): the script
// language of the front panel (frontpanel/script.h) run from a stream, with
// the runner's files (pictures, references, the serial output) and its exit
// statuses.
#pragma once

#include <iosfwd>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "frontpanel/link_output.h"
#include "frontpanel/script.h"

using ScriptCommand = script::CommandSpec;
inline const std::span<const ScriptCommand> scriptCommands = script::commands();

// Prints the table: "  name arguments   effect", one command a line.
void printScriptCommands(std::ostream& out);

struct RunnerOptions {
    std::string serialPath; // empty: no serial output; "-": standard output
    int scale = 1;          // PNG pixel repetition, 1..8
    std::string gifPath;    // non-empty: the whole run as an animation, as if the
                            // script began with `gif PATH`
    std::string reportDir;  // non-empty: a page of the run's checks in this folder
    // The link's faults from the start, as if the script began with them.
    std::vector<linkout::Fault> faults;
    uint64_t faultSeed = 1;
    // At an encoder's pace: the script in real time, and the newest sentence
    // sent to the endpoints below at sentenceRate.
    bool paced = false;
    std::string serialPort;          // a serial device
    bool serialPty = false;          // a pseudo-terminal made for the run
    std::string ptyLink;             // and a symbolic link to it
    bool serialTcp = false;          // a TCP server
    std::string tcpHost = "127.0.0.1";
    int tcpPort = 0;
    linkout::Framing framing;
    int baud = 0;                    // 0: the protocol's
    double sentenceRate = 1;
    bool hasEndpoint() const { return !serialPort.empty() || serialPty || serialTcp; }
};

// Exit statuses of the runner.
inline constexpr int runOk = script::statusOk;
inline constexpr int runIoError = script::statusIoError;         // a file could not be read or written
inline constexpr int runScriptError = script::statusScriptError; // bad script or arguments
inline constexpr int runCheckFailed = script::statusCheckFailed; // expect, expect-serial or compare did not hold

// Runs a script from the program-start state, up to its end or its first
// failing line, on an instrument of its own: any number of runs may go on in
// threads at once. Messages go to err as "tq20-run: line N: ...", with bytes
// that do not print escaped; state and "-" serial output go to out.
int runScript(std::istream& script, const RunnerOptions& options, std::ostream& out, std::ostream& err);

// Parses every line of a script without running any: runOk, or
// runScriptError after one message for each bad line. What only running can
// tell (a frame while the instrument is off, files, checks) is not judged.
int checkScript(std::istream& script, std::ostream& err);

// The instrument bound to the calling thread (for tests that drive the core
// directly) as (name, value) in the order state prints it, with the front panel's fields as a panel that is off and replays
// nothing; the security code never appears.
std::vector<std::pair<std::string, std::string>> stateFields();

// Prints stateFields() as name=value lines.
void printState(std::ostream& out);
