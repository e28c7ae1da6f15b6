// The scripted, headless front end of the instrument (tq20-run).
//
// A script holds one command per line; blank lines and text after '#' are
// ignored. Commands:
//   on | off                      the "On" / "Off" buttons (on runs no pass;
//                                 off also ends a replay)
//   alt N                         altitude slider, 0..65535; ends a replay
//   vsi N                         vertical-speed slider, -6000..6000; ends a replay
//   sensor on|off                 the "Altitude Sensor" check box
//   sensor-model on|off           readings computed from the sliders (off at start)
//   key F1|F2|PUSH|UP|DOWN        a click; dropped while a key is pending
//   frame [N]                     N passes of the frame loop (default 1)
//   tick [N]                      N ticks of the 100 ms timer (default 1); each
//                                 advances a replay, which then feeds the sliders
//   replay PATH [SPEED] | replay off  replays an IGC flight log into the sliders
//                                 at SPEED times real time (default 1), or ends it
//   png PATH | raw PATH           the frame buffer as RGB PNG / 20,480 indices
//   state                         the state record as name=value lines, then
//                                 replay=off or the flight clock in seconds
#pragma once

#include <iosfwd>
#include <string>

struct RunnerOptions {
    std::string serialPath; // empty: no serial output; "-": standard output
    int scale = 1;          // PNG pixel repetition, 1..8
};

// Exit statuses of the runner.
inline constexpr int runOk = 0;
inline constexpr int runIoError = 1;     // a file could not be read or written
inline constexpr int runScriptError = 2; // bad script or arguments

// Runs a script from the program-start state. Messages go to err as
// "tq20-run: line N: ..."; state and "-" serial output go to out.
int runScript(std::istream& script, const RunnerOptions& options, std::ostream& out,
              std::ostream& err);

// Prints the record as name=value lines; the security code never appears.
void printState(std::ostream& out);
