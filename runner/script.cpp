#include "runner/script.h"

#include <istream>
#include <memory>
#include <ostream>
#include <sstream>

#include "frontpanel/front_panel.h"
#include "frontpanel/script_text.h"
#include "frontpanel/state_fields.h"
#include "runner/runner_host.h"

namespace {

void reportLine(std::ostream& err, int lineNo, const std::string& message)
{
    err << "tq20-run: line " << lineNo << ": " << scripttext::printable(message) << '\n';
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
    // An instrument of the run's own, so that runs on several threads at
    // once are each what they would be alone.
    const auto panel = std::make_unique<frontpanel::FrontPanel>();
    // A script kept free of file commands (for the page's player, say) can
    // still be turned into a picture.
    if (!options.gifPath.empty()) host.gif(options.gifPath, *panel);
    script::Player player(*panel, host, [&script](std::string& line) {
        return static_cast<bool>(std::getline(script, line));
    });
    player.runToEnd();
    int status = player.status();
    if (status != runOk) reportLine(err, player.failedLine(), player.message());
    // An animation still running ends with the script, whole, even when a
    // line failed: it shows how the run got there.
    try {
        host.finishGif(panel->frame());
    } catch (const script::Failure& f) {
        err << "tq20-run: " << scripttext::printable(f.message) << '\n';
        if (status == runOk) status = f.status;
    }
    out.flush();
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
    std::ostringstream text;
    text << script.rdbuf();
    const auto failures = script::check(text.str());
    for (const auto& [lineNo, message] : failures) reportLine(err, lineNo, message);
    return failures.empty() ? runOk : runScriptError;
}
