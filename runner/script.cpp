#include "runner/script.h"

#include <istream>
#include <memory>
#include <ostream>
#include <sstream>

#include "frontpanel/front_panel.h"
#include "frontpanel/script_text.h"
#include "frontpanel/state_fields.h"
#include "runner/link_endpoints.h"
#include "runner/paced_link.h"
#include "runner/runner_host.h"

namespace {

void reportLine(std::ostream& err, int lineNo, const std::string& message)
{
    err << "tq20-run: line " << lineNo << ": " << scripttext::printable(message) << '\n';
}

std::vector<std::unique_ptr<linkend::Endpoint>> openEndpoints(const RunnerOptions& options,
                                                             const frontpanel::FrontPanel& panel, std::string& why)
{
    std::vector<std::unique_ptr<linkend::Endpoint>> endpoints;
    const int baud = options.baud != 0 ? options.baud : panel.protocolBaud();
    const auto add = [&](std::unique_ptr<linkend::Endpoint> e) {
        if (e) endpoints.push_back(std::move(e));
        return e != nullptr || why.empty();
    };
    if (!options.serialPort.empty() && !add(linkend::openPort(options.serialPort, options.framing, baud, why)))
        return {};
    if (options.serialPty && !add(linkend::openPty(options.ptyLink, options.framing, baud, why))) return {};
    if (options.serialTcp && !add(linkend::openTcp(options.tcpHost, options.tcpPort, why))) return {};
    return endpoints;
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
    host.attach(*panel);
    panel->setFaultSeed(options.faultSeed);
    for (const linkout::Fault& f : options.faults) panel->setFault(f);
    // A script kept free of file commands (for the page's player, say) can
    // still be turned into a picture.
    if (!options.gifPath.empty()) host.gif(options.gifPath, *panel);
    script::Player player(*panel, host, [&script](std::string& line) {
        return static_cast<bool>(std::getline(script, line));
    });
    int status = runOk;
    if (options.paced) {
        std::string failure;
        std::vector<std::unique_ptr<linkend::Endpoint>> endpoints = openEndpoints(options, *panel, failure);
        if (!failure.empty()) {
            err << "tq20-run: " << scripttext::printable(failure) << '\n';
            return runIoError;
        }
        for (const auto& e : endpoints) err << "tq20-run: " << scripttext::printable(e->description()) << std::endl;
        PacedLink link(*panel, std::move(endpoints), options.baud, options.sentenceRate);
        while (failure.empty() && player.next() != script::Player::Step::end) {
            failure = link.waitUntil(link.origin() + player.dueNs());
            if (failure.empty()) player.step();
        }
        if (!failure.empty()) {
            err << "tq20-run: " << scripttext::printable(failure) << '\n';
            status = runIoError;
        }
    } else {
        player.runToEnd();
    }
    if (status == runOk) status = player.status();
    if (player.status() != runOk) reportLine(err, player.failedLine(), player.message());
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
