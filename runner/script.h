// The scripted, headless front end of the instrument (tq20-run).
//
// A script holds one command per line; blank lines and text after '#' are
// ignored, except that a '#' inside the double-quoted text of expect and
// expect-serial belongs to the text. The commands are the table below: the
// parser accepts no other name, and --help prints it.
#pragma once

#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

struct ScriptCommand {
    const char* name;
    const char* arguments;
    const char* effect;
};

inline constexpr ScriptCommand scriptCommands[] = {
    {"on", "", "the \"On\" button: default settings, main screen; runs no pass"},
    {"off", "", "the \"Off\" button; also ends a replay"},
    {"alt", "N", "altitude slider, 0..65535; ends a replay"},
    {"vsi", "N", "vertical-speed slider, -6000..6000; ends a replay"},
    {"sensor", "on|off", "the \"Altitude Sensor\" check box (checked at start)"},
    {"sensor-model", "on|off", "readings computed from the sliders (off at start)"},
    {"key", "F1|F2|PUSH|UP|DOWN", "a click; dropped while a key is pending"},
    {"frame", "[N]", "N passes of the frame loop (default 1)"},
    {"tick", "[N]", "N ticks of the 100 ms timer (default 1); each advances a replay, which "
                    "then feeds the sliders"},
    {"replay", "PATH [SPEED]", "replays an IGC flight log into the sliders at SPEED times real "
                               "time (default 1)"},
    {"replay", "off", "ends the replay; the sliders keep their values"},
    {"png", "PATH", "the frame buffer as an RGB PNG, scaled by --scale"},
    {"raw", "PATH", "the frame buffer as its 20,480 colour indices"},
    {"state", "", "the state record as name=value lines, ending with replay=off or the flight "
                  "clock in seconds"},
    {"expect", "FIELD VALUE", "check: FIELD reads VALUE, as state prints it"},
    {"expect-serial", "\"TEXT\"", "check: the last pass sent TEXT (C escapes as state prints "
                                  "them, \\xHH; \"\" for no sentence)"},
    {"compare", "PATH", "check: the frame equals a PNG that png wrote (any scale), a palette "
                        "PNG or a raw frame; on a mismatch writes NAME.actual.png and "
                        "NAME.diff.png beside it"},
};

// Prints the table: "  name arguments   effect", one command a line.
void printScriptCommands(std::ostream& out);

struct RunnerOptions {
    std::string serialPath; // empty: no serial output; "-": standard output
    int scale = 1;          // PNG pixel repetition, 1..8
};

// Exit statuses of the runner.
inline constexpr int runOk = 0;
inline constexpr int runIoError = 1;     // a file could not be read or written
inline constexpr int runScriptError = 2; // bad script or arguments
inline constexpr int runCheckFailed = 3; // expect, expect-serial or compare did not hold

// Runs a script from the program-start state, up to its end or its first
// failing line. Messages go to err as "tq20-run: line N: ...", with bytes
// that do not print escaped; state and "-" serial output go to out.
int runScript(std::istream& script, const RunnerOptions& options, std::ostream& out,
              std::ostream& err);

// Parses every line of a script without running any: runOk, or
// runScriptError after one message for each bad line. What only running can
// tell (a frame while the instrument is off, files, checks) is not judged.
int checkScript(std::istream& script, std::ostream& err);

// The state record as (name, value) in the order state prints it; the
// security code never appears.
std::vector<std::pair<std::string, std::string>> stateFields();

// Prints stateFields() as name=value lines.
void printState(std::ostream& out);
