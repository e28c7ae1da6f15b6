#include "runner/script.h"

#include <cstring>
#include <filesystem>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>

#include "animation/gif_animation.h"
#include "frontpanel/front_panel.h"
#include "frontpanel/script_text.h"
#include "frontpanel/state_fields.h"
#include "runner/file_writer.h"
#include "runner/frame_compare.h"
#include "runner/image_io.h"

namespace {

// Says on the message stream that an output waits for a FIFO's reader, so
// the run does not seem to hang.
filewriter::WaitNotice readerNotice(std::ostream& err, const std::string& path)
{
    return [&err, path] {
        err << "tq20-run: waiting for a reader of " << scripttext::printable(path) << std::endl;
    };
}

// The runner's medium: files beside the run, the serial output, standard
// output for `state`.
class RunnerHost : public script::Host {
public:
    RunnerHost(const RunnerOptions& options, std::ostream& out, std::ostream& err)
        : options_(options), out_(out), err_(err)
    {
    }

    // One writer for the whole run. A regular file appears when the run
    // ends, whole, so an interrupted run leaves no partial file; a FIFO or
    // terminal gets each sentence as it is sent.
    std::string openSerial()
    {
        if (serialPath().empty() || serialPath() == "-") return {};
        return serial_.open(serialPath(), readerNotice(err_, serialPath()));
    }

    std::string commitSerial() { return serial_.isOpen() ? serial_.commit() : std::string(); }

    void sentence(const std::string& line) override
    {
        if (serialPath().empty()) return;
        if (serialPath() == "-") {
            out_ << line << '\n';
            return;
        }
        std::string failure = serial_.write(line.data(), line.size());
        if (failure.empty()) failure = serial_.write("\n", 1);
        if (failure.empty() && serial_.live()) failure = serial_.flush();
        // The writer has already dropped the output, so commit stays quiet.
        if (!failure.empty())
            throw script::Failure{script::statusIoError, "cannot write " + serialPath() + ": " + failure};
    }

    void print(const std::string& text) override { out_ << text; }

    // gif PATH starts an animation (finishing one that runs), gif off (an
    // empty path) finishes it; every tick adds the frame as it stands, shown
    // for the tick's 100 ms.
    void gif(const std::string& path, const frontpanel::FrontPanel& panel) override
    {
        finishGif(panel.frame());
        if (path.empty()) return;
        gif_.emplace(options_.scale);
        gifPath_ = path;
    }

    void ticked(const frontpanel::FrontPanel& panel) override
    {
        if (!gif_) return;
        try {
            gif_->addFrame(panel.frame(), tickCentiseconds);
        } catch (const std::exception& e) {
            gif_.reset();
            throw script::Failure{script::statusIoError, "cannot encode " + gifPath_ + ": " + e.what()};
        }
    }

    // Writes a running animation whole, with the frame as it stands when
    // no tick has passed since it began.
    void finishGif(const ColourIndex* frame)
    {
        if (!gif_) return;
        std::optional<animation::GifAnimation> animation = std::move(gif_);
        gif_.reset();
        std::vector<uint8_t> bytes;
        try {
            if (animation->pictureCount() == 0) animation->addFrame(frame, tickCentiseconds);
            bytes = animation->finish();
        } catch (const std::exception& e) {
            throw script::Failure{script::statusIoError, "cannot encode " + gifPath_ + ": " + e.what()};
        }
        const std::string failure =
            imageio::writeFileAtomically(gifPath_, bytes.data(), bytes.size(), readerNotice(err_, gifPath_));
        if (!failure.empty())
            throw script::Failure{script::statusIoError, "cannot write " + gifPath_ + ": " + failure};
    }

    std::string writePng(const std::string& path, const ColourIndex* frame) override
    {
        return imageio::writeRgbPng(path, frame, options_.scale, readerNotice(err_, path));
    }

    std::string writeRaw(const std::string& path, const ColourIndex* frame) override
    {
        return imageio::writeRaw(path, frame, readerNotice(err_, path));
    }

    // A frame that differs leaves its picture and a diff beside the
    // reference; when those cannot be written the check has still failed,
    // and says so. A frame that matches removes the pictures an earlier
    // mismatch left, so that only live failures lie beside the references.
    void compare(const std::string& path, const ColourIndex* frame) override
    {
        framecompare::Reference reference;
        if (const std::string failure = framecompare::readReference(path, reference); !failure.empty())
            throw script::Failure{script::statusIoError, "cannot read " + path + ": " + failure};
        const framecompare::Difference d = framecompare::compareFrame(reference, frame);
        const std::string actual = framecompare::besideReference(path, ".actual.png");
        const std::string diff = framecompare::besideReference(path, ".diff.png");
        if (d.count == 0) {
            removeStale(actual);
            removeStale(diff);
            return;
        }
        std::string message = "frame differs from " + path + ": pixel (" + std::to_string(d.x) + ", " +
                              std::to_string(d.y) + ") is " +
                              framecompare::describeIndex(frame[d.y * lcdWidth + d.x]) + ", expected " +
                              framecompare::describeExpected(reference, d.x, d.y) + " (" +
                              std::to_string(d.count) + (d.count == 1 ? " pixel differs)" : " pixels differ)");
        std::string failure = framecompare::writeActual(actual, reference, frame);
        if (failure.empty()) {
            failure = framecompare::writeDiff(diff, reference, frame);
            if (!failure.empty()) message += "; wrote " + actual + ", cannot write " + diff + ": " + failure;
            else message += "; wrote " + actual + " and " + diff;
        } else {
            message += "; cannot write " + actual + ": " + failure;
        }
        throw script::Failure{script::statusCheckFailed, message};
    }

private:
    const std::string& serialPath() const { return options_.serialPath; }

    // Only a regular file is the picture a mismatch wrote; anything else of
    // that name is left alone.
    static void removeStale(const std::string& path)
    {
        std::error_code ec;
        if (std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec)))
            std::filesystem::remove(path, ec);
    }

    static constexpr int tickCentiseconds = 10;

    const RunnerOptions& options_;
    std::ostream& out_;
    std::ostream& err_;
    filewriter::FileWriter serial_;
    std::optional<animation::GifAnimation> gif_;
    std::string gifPath_;
};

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
    const std::unique_ptr<frontpanel::FrontPanel> panel = frontpanel::FrontPanel::onThisThread();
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
