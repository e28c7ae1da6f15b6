// The script language of tq20-run, for every front end: one table of
// commands in which each row carries its name, arguments, help text, parser
// and action. tq20-run runs scripts from files, the window plays them at
// their own pace, the web page plays them in slices, the recorder writes
// them; all through this table, so a new command is one row.
//
// A script holds one command per line; blank lines and text after '#' are
// ignored, except that a '#' inside the double-quoted text of expect and
// expect-serial belongs to the text. A line is parsed when it is reached, so
// the lines before a bad one have run.
//
// What a command does outside the instrument (write a picture, read a
// reference or a flight log, print, send a sentence) goes through a Host,
// which each front end gives its medium; the default Host refuses files.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "feeds/igc.h"
#include "frontpanel/front_panel.h"

namespace script {

// How a script ends; tq20-run's exit statuses.
inline constexpr int statusOk = 0;
inline constexpr int statusIoError = 1;     // a file could not be read or written
inline constexpr int statusScriptError = 2; // bad script or arguments
inline constexpr int statusCheckFailed = 3; // expect, expect-serial or compare did not hold

// The most passes or ticks one `frame N` or `tick N` runs; the Python
// module's frame() and tick() take as many.
inline constexpr long maxRepeat = 100'000'000;

// Thrown by parsers, actions and hosts: ends the script with its status.
struct Failure {
    int status;
    std::string message;
};

// A line's arguments as its parser left them for its action.
struct Args {
    long number = 0;      // alt, vsi, key code, frame and tick counts
    bool enable = false;  // sensor, sensor-model
    double speed = 1;     // replay
    std::string text;     // path, or the field of expect
    std::string value;    // the value of expect as written; the decoded text of expect-serial
    std::string expected; // expect: the value as state would print it
    std::optional<linkout::Fault> fault; // fault KIND RATE; none with off
    bool byName = false;  // expect: VALUE is an option's name; state: names
};

// The script's clock, which a paced player follows in real time: a tick is
// the instrument's 100 ms, a pass of `frame` or `wait` the paced loop's next.
inline constexpr int64_t tickNs = 100'000'000;
inline constexpr int pacedPassesPerSecond = 20;
inline constexpr int64_t pacedPassNs = 1'000'000'000 / pacedPassesPerSecond;
inline constexpr long maxWaitSeconds = 1'000'000;

class Host {
public:
    virtual ~Host() = default;
    // Each sentence a pass sends.
    virtual void sentence(const std::string& line) { (void)line; }
    // What `state` prints.
    virtual void print(const std::string& text) { (void)text; }
    // png, raw: an empty string, or why the file was not written.
    virtual std::string writePng(const std::string& path, const ColourIndex* frame);
    virtual std::string writeRaw(const std::string& path, const ColourIndex* frame);
    // compare: returns when the frame matches; throws Failure otherwise.
    virtual void compare(const std::string& path, const ColourIndex* frame);
    // replay: the log at path.
    virtual feeds::IgcResult loadFlightLog(const std::string& path);
    // After each tick, e.g. for an animation that takes a picture per tick.
    virtual void ticked(const frontpanel::FrontPanel& panel) { (void)panel; }
    // gif PATH / gif off.
    virtual void gif(const std::string& path, const frontpanel::FrontPanel& panel);
    // The message of a command that needs files where there are none.
    static std::string noFiles(const char* command);
};

struct Context {
    frontpanel::FrontPanel& panel;
    Host& host;
};

struct CommandSpec {
    const char* name;
    const char* arguments;
    const char* effect;                 // the help text
    void (*parse)(std::string_view line, const std::vector<std::string>& words, Args& args);
    long (*units)(const Args& args);    // steps the action runs in; nullptr: one
    void (*run)(Context& context, const Args& args); // one step
    bool quotedText = false;            // a '#' inside its quotes is text
};

std::span<const CommandSpec> commands();

// The table as --help shows it: "  name arguments   effect", one a line.
std::string commandHelp();

// A script line for an input, as the recorder writes it: the command name
// and its argument, checked against the table.
std::string line(std::string_view command, std::string_view argument = {});
std::string line(std::string_view command, long argument);

// Plays a script on a panel one step at a time: a pass of `frame N`, a tick
// of `tick N`, or a whole other line. The panel starts from the program-start
// state, or goes on from where it stands when asked.
class Player {
public:
    // Reads the next line into its argument; false at the end. Lines are
    // read as they are reached, so a script from a pipe runs as it comes.
    using LineSource = std::function<bool(std::string&)>;

    // A test in Python drives an instrument part of the way by calls and
    // the rest by a script: its script goes on from there.
    enum class Start { programStart, asItStands };

    Player(frontpanel::FrontPanel& panel, Host& host, std::string_view text, Start start = Start::programStart);
    Player(frontpanel::FrontPanel& panel, Host& host, LineSource source, Start start = Start::programStart);

    enum class Step { pass, tick, other, end };
    // What the next step is; parses the next line when it is reached (a bad
    // line ends the script: end).
    Step next();
    void step();
    // Steps to the end, or to the first failure.
    void runToEnd();
    // After a check that did not hold (statusCheckFailed), goes on past its
    // line as if it had held, for a player that shows the failure and lets
    // its user carry on; the failure is forgotten. False, changing nothing,
    // after any other end: a bad line or a file that could not be used
    // leaves nothing sound to go on from.
    bool resumeAfterFailedCheck();

    bool finished() const { return finished_; }
    int status() const { return status_; }
    // The line that failed, and why; 0 and "" while none has.
    int failedLine() const { return failedLine_; }
    const std::string& message() const { return message_; }

    // When the step next() named is due on the script's clock, in
    // nanoseconds from the start: each tick and each pass of `frame` and
    // `wait` takes its time, every other line none. A player that keeps real
    // time waits for it; one that does not ignores it.
    int64_t dueNs() const;

    // The line the next step belongs to (1-based), and the lines read so far.
    int lineNumber() const { return int(current_) + 1; }
    // The command of that line once next() has parsed it, else nullptr.
    const CommandSpec* command() const { return command_; }
    const std::vector<std::string>& lines() const { return lines_; }

private:
    void fail(const Failure& failure);

    frontpanel::FrontPanel& panel_;
    Host& host_;
    LineSource source_;
    std::vector<std::string> lines_;
    size_t current_ = 0;
    const CommandSpec* command_ = nullptr; // the current line, once parsed
    Args args_;
    long unitsLeft_ = 0;
    int64_t clockNs_ = 0; // when the last step ran
    bool finished_ = false;
    int status_ = statusOk;
    int failedLine_ = 0;
    std::string message_;
};

// A script's lines as the player takes them from a text: split at '\n',
// with no empty last line after a final newline, and without the byte-order
// mark an editor may put before the first.
std::vector<std::string> splitLines(std::string_view text);

// What a line holds, read as the player reads it but not run, for a front
// end that must know a script before it plays it (the page fetches the
// pictures compare names, caps its counts, writes its links).
struct LineView {
    std::string command;            // empty for a blank or comment line
    std::vector<std::string> words; // the line before its comment, word by word
    std::string code;               // the line before its comment, trimmed
    bool hasComment = false;
    std::string comment;            // after the '#', trimmed
    bool hasCount = false;          // frame, tick: count as a number, in range or not
    long count = 0;
    std::string path;               // png, raw, gif, compare, replay: the path as the line names it
    std::string problem;            // why the line would fail to parse; empty when it parses
};
LineView view(std::string_view line);

// Parses every line without running any: each bad line as (line, message).
std::vector<std::pair<int, std::string>> check(std::string_view text);

} // namespace script
