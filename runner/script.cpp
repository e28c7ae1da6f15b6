#include "runner/script.h"

#include <cerrno>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string_view>

#include "frontpanel/front_panel.h"
#include "frontpanel/script_text.h"
#include "frontpanel/state_fields.h"
#include "linkend/endpoints.h"
#include "runner/paced_link.h"
#include "imagefiles/check_report.h"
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

bool isCheck(const ScriptCommand* command)
{
    if (command == nullptr) return false;
    const std::string_view name = command->name;
    return name == "expect" || name == "expect-serial" || name == "compare";
}

// A path as the accept command names it, quoted for the shell: it's -> 'it'\''s'.
std::string shellQuoted(const std::string& text)
{
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string trimmed(const std::string& line)
{
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

// The checks of a run as the report shows them, with the pictures of each
// compare written as it runs.
class RunReport {
public:
    RunReport(const std::string& dir, RunnerHost& host) : dir_(dir), host_(host)
    {
        checkreport::clearPictures(dir_);
        host_.keepCompares();
        page_.title = "tq20-run report";
    }

    void add(const script::Player& player, int lineNo, const ScriptCommand* command)
    {
        checkreport::Check check;
        check.where = "line " + std::to_string(lineNo);
        check.command = scripttext::printable(trimmed(player.lines()[size_t(lineNo - 1)]));
        const bool failedHere = player.status() != runOk && player.failedLine() == lineNo;
        check.held = !failedHere;
        check.message = failedHere ? scripttext::printable(player.message()) : "held";
        if (const std::optional<RunnerHost::CompareSeen> seen = isCheck(command) ? host_.takeCompare() : std::nullopt) {
            checkreport::Pictures pictures;
            const std::string failure =
                checkreport::writePictures(dir_, "line-" + std::to_string(lineNo),
                                           seen->readable ? &seen->reference : nullptr, seen->frame.data(), pictures);
            if (failure.empty()) check.pictures = pictures;
            else pictureFailure_ = failure;
            if (check.held) check.message = "frame matches " + scripttext::printable(seen->path);
            else if (seen->readable)
                check.accept = "mv -- " + shellQuoted(framecompare::besideReference(seen->path, ".actual.png")) + " " +
                               shellQuoted(seen->path);
        }
        page_.checks.push_back(std::move(check));
        recorded_ = lineNo;
    }

    // A run that a bad line or a file ended shows that line last.
    void finish(const script::Player& player)
    {
        if (player.status() == runOk || player.failedLine() == recorded_) return;
        add(player, player.failedLine(), nullptr);
    }

    // Empty, or why the page or one of its pictures could not be written.
    std::string write()
    {
        const std::string failure = checkreport::writePage(dir_, page_);
        return failure.empty() ? pictureFailure_ : failure;
    }

private:
    const std::string& dir_;
    RunnerHost& host_;
    checkreport::Page page_;
    int recorded_ = 0;
    std::string pictureFailure_;
};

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
    host.attach(*panel);
    panel->setFaultSeed(options.faultSeed);
    for (const linkout::Fault& f : options.faults) panel->setFault(f);
    // A script kept free of file commands (for the page's player, say) can
    // still be turned into a picture.
    if (!options.gifPath.empty()) host.gif(options.gifPath, *panel);
    bool tooLong = false;
    script::Player player(*panel, host, [&script, &tooLong](std::string& line) {
        const LineRead read = readLine(*script.rdbuf(), line);
        tooLong = read == LineRead::tooLong;
        return read == LineRead::line;
    });
    std::unique_ptr<PacedLink> link;
    if (options.paced) {
        std::string failure;
        std::vector<std::unique_ptr<linkend::Endpoint>> endpoints = openEndpoints(options, *panel, failure);
        if (!failure.empty()) {
            err << "tq20-run: " << scripttext::printable(failure) << '\n';
            return runIoError;
        }
        for (const auto& e : endpoints) err << "tq20-run: " << scripttext::printable(e->description()) << std::endl;
        link = std::make_unique<PacedLink>(*panel, std::move(endpoints), options.baud, options.sentenceRate);
    }
    std::optional<RunReport> report;
    if (!options.reportDir.empty()) report.emplace(options.reportDir, host);
    std::string linkFailure;
    while (player.next() != script::Player::Step::end) {
        // Paced, each step waits for its time on the script's clock.
        if (link && !(linkFailure = link->waitUntil(link->origin() + player.dueNs())).empty()) break;
        const ScriptCommand* command = player.command();
        const int lineNo = player.lineNumber();
        player.step();
        if (report && isCheck(command)) report->add(player, lineNo, command);
    }
    if (report) report->finish(player);
    link.reset();
    int status = player.status();
    if (!linkFailure.empty()) {
        err << "tq20-run: " << scripttext::printable(linkFailure) << '\n';
        status = runIoError;
    }
    if (tooLong) {
        // The player took the end of the lines for the end of the script.
        status = runScriptError;
        reportLine(err, player.lineNumber(), lineTooLong);
    } else if (player.status() != runOk) {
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
    if (report) {
        if (const std::string failure = report->write(); !failure.empty()) {
            err << "tq20-run: " << scripttext::printable(failure) << '\n';
            if (status == runOk) status = runIoError;
        } else if (status != runOk) {
            err << "tq20-run: " << scripttext::printable("report: " + checkreport::pagePath(options.reportDir))
                << '\n';
        }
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
