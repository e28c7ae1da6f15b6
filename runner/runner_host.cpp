#include "runner/runner_host.h"

#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "frontpanel/script_text.h"
#include "imagefiles/frame_compare.h"
#include "imagefiles/image_io.h"

namespace {

// Says on the message stream that an output waits for a FIFO's reader, so
// the run does not seem to hang.
filewriter::WaitNotice readerNotice(std::ostream& err, const std::string& path)
{
    return [&err, path] {
        err << "tq20-run: waiting for a reader of " << scripttext::printable(path) << std::endl;
    };
}

// Only a regular file is the picture a mismatch wrote; anything else of
// that name is left alone.
void removeStale(const std::string& path)
{
    std::error_code ec;
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec)))
        std::filesystem::remove(path, ec);
}

} // namespace

RunnerHost::RunnerHost(const RunnerOptions& options, std::ostream& out, std::ostream& err)
    : options_(options), out_(out), err_(err)
{
}

std::string RunnerHost::openSerial()
{
    if (serialPath().empty() || serialPath() == "-") return {};
    return serial_.open(serialPath(), readerNotice(err_, serialPath()));
}

std::string RunnerHost::commitSerial() { return serial_.isOpen() ? serial_.commit() : std::string(); }

void RunnerHost::sentence(const std::string& line)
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

void RunnerHost::print(const std::string& text) { out_ << text; }

void RunnerHost::gif(const std::string& path, const frontpanel::FrontPanel& panel)
{
    finishGif(panel.frame());
    if (path.empty()) return;
    gif_.emplace(options_.scale);
    gifPath_ = path;
}

void RunnerHost::ticked(const frontpanel::FrontPanel& panel)
{
    if (!gif_) return;
    try {
        gif_->addFrame(panel.frame(), tickCentiseconds);
    } catch (const std::exception& e) {
        gif_.reset();
        throw script::Failure{script::statusIoError, "cannot encode " + gifPath_ + ": " + e.what()};
    }
}

void RunnerHost::finishGif(const ColourIndex* frame)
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

std::string RunnerHost::writePng(const std::string& path, const ColourIndex* frame)
{
    return imageio::writeRgbPng(path, frame, options_.scale, readerNotice(err_, path));
}

std::string RunnerHost::writeRaw(const std::string& path, const ColourIndex* frame)
{
    return imageio::writeRaw(path, frame, readerNotice(err_, path));
}

std::optional<RunnerHost::CompareSeen> RunnerHost::takeCompare()
{
    std::optional<CompareSeen> seen = std::move(lastCompare_);
    lastCompare_.reset();
    return seen;
}

void RunnerHost::compare(const std::string& path, const ColourIndex* frame)
{
    framecompare::Reference reference;
    const std::string readFailure = framecompare::readReference(path, reference);
    if (keepCompares_)
        lastCompare_ = CompareSeen{path, readFailure.empty(), readFailure.empty() ? reference : framecompare::Reference{},
                                   std::vector<ColourIndex>(frame, frame + frameBytes)};
    if (!readFailure.empty())
        throw script::Failure{script::statusIoError, framecompare::cannotRead(path, readFailure)};
    framecompare::Verdict verdict = framecompare::judge(path, reference, frame);
    const std::string actual = framecompare::besideReference(path, ".actual.png");
    const std::string diff = framecompare::besideReference(path, ".diff.png");
    if (verdict.message.empty()) {
        removeStale(actual);
        removeStale(diff);
        return;
    }
    std::string& message = verdict.message;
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
