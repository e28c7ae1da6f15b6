#include "runner/script.h"

#include <cerrno>
#include <istream>
#include <memory>
#include <ostream>

#include "frontpanel/front_panel.h"
#include "frontpanel/script_text.h"
#include "frontpanel/state_fields.h"
#include "runner/runner_host.h"

namespace {

void reportLine(std::ostream& err, int lineNo, const std::string& message)
{
    err << "tq20-run: line " << lineNo << ": " << scripttext::printable(message) << '\n';
}

// No script line comes near this; a file that is no script (a device, a
// disk image, /dev/zero) would otherwise be read into memory whole as one
// line, until memory ran out.
constexpr size_t maxLineBytes = size_t(1) << 20;
const std::string lineTooLong = "longer than 1 MiB; the script is read no further";

enum class LineRead { line, end, tooLong };

// One line without its newline, or the end of the script. Stops at
// maxLineBytes with the rest of the line unread.
LineRead readLine(std::streambuf& in, std::string& line)
{
    using traits = std::streambuf::traits_type;
    line.clear();
    for (;;) {
        const traits::int_type c = in.sbumpc();
        if (traits::eq_int_type(c, traits::eof())) return line.empty() ? LineRead::end : LineRead::line;
        if (traits::to_char_type(c) == '\n') return LineRead::line;
        if (line.size() == maxLineBytes) return LineRead::tooLong;
        line += traits::to_char_type(c);
    }
}

} // namespace

void printScriptCommands(std::ostream& out) { out << script::commandHelp(); }

std::vector<std::pair<std::string, std::string>> stateFields()
{
    std::vector<std::pair<std::string, std::string>> fields;
    for (const frontpanel::StateField& f : frontpanel::stateFields({})) fields.emplace_back(f.name, f.text);
    return fields;
}

void printState(std::ostream& out) { out << frontpanel::stateText(frontpanel::stateFields({})); }

int runScript(std::istream& script, const RunnerOptions& options, std::ostream& out, std::ostream& err)
{
    RunnerHost host(options, out, err);
    if (const std::string failure = host.openSerial(); !failure.empty()) {
        err << "tq20-run: " << scripttext::printable("cannot write " + options.serialPath + ": " + failure)
            << '\n';
        return runIoError;
    }
    const std::unique_ptr<frontpanel::FrontPanel> panel = frontpanel::FrontPanel::onThisThread();
    // A script kept free of file commands (for the page's player, say) can
    // still be turned into a picture.
    if (!options.gifPath.empty()) host.gif(options.gifPath, *panel);
    bool tooLong = false;
    script::Player player(*panel, host, [&script, &tooLong](std::string& line) {
        const LineRead read = readLine(*script.rdbuf(), line);
        tooLong = read == LineRead::tooLong;
        return read == LineRead::line;
    });
    player.runToEnd();
    int status = player.status();
    if (tooLong) {
        // The player took the end of the lines for the end of the script.
        status = runScriptError;
        reportLine(err, player.lineNumber(), lineTooLong);
    } else if (status != runOk) {
        reportLine(err, player.failedLine(), player.message());
    }
    // An animation still running ends with the script, whole, even when a
    // line failed: it shows how the run got there.
    try {
        host.finishGif(panel->frame());
    } catch (const script::Failure& f) {
        err << "tq20-run: " << scripttext::printable(f.message) << '\n';
        if (status == runOk) status = f.status;
    }
    // What is still buffered can fail only now; a failure met during the
    // run has ended it with its line.
    if (out.good()) {
        errno = 0;
        out.flush();
        if (const std::string failure = RunnerHost::streamFailure(out, errno); !failure.empty()) {
            err << "tq20-run: cannot write standard output: " << failure << '\n';
            if (status == runOk) status = runIoError;
        }
    }
    // Sentences produced before a failing line are kept, complete.
    if (const std::string failure = host.commitSerial(); !failure.empty()) {
        err << "tq20-run: " << scripttext::printable("cannot write " + options.serialPath + ": " + failure)
            << '\n';
        if (status == runOk) status = runIoError;
    }
    return status;
}

int checkScript(std::istream& script, std::ostream& err)
{
    std::string text;
    std::string line;
    int lineNo = 0;
    LineRead read;
    while ((read = readLine(*script.rdbuf(), line)) == LineRead::line) {
        ++lineNo;
        text += line;
        text += '\n';
    }
    const auto failures = script::check(text);
    for (const auto& [failedNo, message] : failures) reportLine(err, failedNo, message);
    if (read == LineRead::tooLong) reportLine(err, lineNo + 1, lineTooLong);
    return failures.empty() && read == LineRead::end ? runOk : runScriptError;
}
