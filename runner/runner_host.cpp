/*
 * Carries out the effects a script has outside the instrument, and turns most failures into a
 * script::Failure whose status and message end the run. Serial sentences go through one writer
 * that is opened before the script and committed after it, or straight to the output stream for
 * "-". An animation stays in memory from gif through the ticks until finishGif writes it. A
 * compare may leave a copy of what it saw, which takeCompare hands out once.
 */
#include "runner/runner_host.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "frontpanel/script_text.h"
#include "imagefiles/frame_compare.h"
#include "imagefiles/image_io.h"
#include "runner/script_input.h"

namespace {

// Says on the message stream that an output waits for a FIFO's reader, so
// the run does not seem to hang.
filewriter::WaitNotice readerNotice(std::ostream& err, const std::string& path)
{
    // Both captures are references, so the stream and the path must outlive the notice. The endl
    // flushes, so the words show before the wait begins.
    return [&err, path] {
        err << "tq20-run: waiting for a reader of " << scripttext::printable(path) << std::endl;
    };
}

// The same for an input whose FIFO has no writer yet.
std::function<void()> writerNotice(std::ostream& err, const std::string& path)
{
    return [&err, path] {
        err << "tq20-run: waiting for a writer of " << scripttext::printable(path) << std::endl;
    };
}

// Only a regular file is the picture a mismatch wrote; anything else of
// that name is left alone.
void removeStale(const std::string& path)
{
    std::error_code ec;
    // symlink_status does not follow links, so a symbolic link of that name stays. Errors end in
    // ec and are dropped: a missing file or a failed removal does not spoil a compare that
    // matched.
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

std::string RunnerHost::streamFailure(const std::ostream& stream, int error)
{
    // The stream's state decides, not errno, which may hold a leftover from some earlier call that
    // has nothing to do with this write.
    if (stream.good()) return {};
    return error != 0 ? std::strerror(error) : "write error";
}

void RunnerHost::writeOut(const std::string& text)
{
    // Cleared first, so that an old error is not given as the reason; if it is still 0 after a
    // failure, the text is "write error".
    errno = 0;
    out_ << text;
    if (const std::string failure = streamFailure(out_, errno); !failure.empty())
        throw script::Failure{script::statusIoError, "cannot write standard output: " + failure};
}

void RunnerHost::sentence(const std::string& sentence)
{
    if (serialPath().empty()) return;
    // Without an attached panel the sentence goes out as it came.
    const linkout::Sent sent = panel_ != nullptr ? panel_->send(serialOutput_, sentence) : linkout::Sent{sentence, true, {}, 0, 0};
    if (!sent.sent) return;
    const std::string& line = sent.bytes;
    if (serialPath() == "-") {
        writeOut(line + '\n');
        return;
    }
    std::string failure = serial_.write(line.data(), line.size());
    // Each step runs only while the ones before it succeeded, so the first failure is the one
    // reported.
    if (failure.empty()) failure = serial_.write("\n", 1);
    if (failure.empty() && serial_.live()) failure = serial_.flush();
    // The writer has already dropped the output, so commit stays quiet.
    if (!failure.empty())
        throw script::Failure{script::statusIoError, "cannot write " + serialPath() + ": " + failure};
}

void RunnerHost::print(const std::string& text) { writeOut(text); }

void RunnerHost::gif(const std::string& path, const frontpanel::FrontPanel& panel)
{
    // Must come before gifPath_ changes, since finishGif writes the running animation to the path
    // still held there.
    finishGif(panel.frame());
    if (path.empty()) return;
    gif_.emplace(options_.scale);
    gifPath_ = path;
}

void RunnerHost::ticked(const frontpanel::FrontPanel& panel)
{
    if (!gif_) return;
    // Copied under the panel's lock: another thread may be running a pass
    // on the same panel.
    std::array<ColourIndex, frameBytes> frame;
    panel.withInstrument([&] { std::copy_n(panel.frame(), frameBytes, frame.begin()); });
    try {
        gif_->addFrame(frame.data(), tickCentiseconds);
    } catch (const std::exception& e) {
        // Dropped before the throw, so that the finishGif at the end of runScript finds nothing
        // and does not report the same animation again.
        gif_.reset();
        throw script::Failure{script::statusIoError, "cannot encode " + gifPath_ + ": " + e.what()};
    }
}

void RunnerHost::finishGif(const ColourIndex* frame)
{
    if (!gif_) return;
    // Moving from an optional leaves it engaged, hence the reset. It comes before anything that
    // can throw, so a later call returns at once even if this one fails.
    std::optional<animation::GifAnimation> animation = std::move(gif_);
    gif_.reset();
    std::vector<uint8_t> bytes;
    try {
        if (animation->pictureCount() == 0) animation->addFrame(frame, tickCentiseconds);
        // The bytes are complete before the file is touched, so an encoding failure leaves
        // whatever stood at gifPath_.
        bytes = animation->finish();
    } catch (const std::exception& e) {
        throw script::Failure{script::statusIoError, "cannot encode " + gifPath_ + ": " + e.what()};
    }
    const std::string failure =
        imageio::writeFileAtomically(gifPath_, bytes.data(), bytes.size(), readerNotice(err_, gifPath_));
    if (!failure.empty())
        throw script::Failure{script::statusIoError, "cannot write " + gifPath_ + ": " + failure};
}

feeds::IgcResult RunnerHost::loadFlightLog(const std::string& path)
{
    struct ::stat st {};
    // stat follows links, so a link to a FIFO counts as one. A path that cannot be examined takes
    // the ordinary route, which reports it.
    if (::stat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) return feeds::loadIgcFile(path);
    // A blocking open would wait here for a writer, before the notice could be given.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return feeds::loadIgcFile(path); // says why
    // One reader serves all the reads, because it remembers whether a writer has come and whether
    // the notice was given.
    FifoReader reader;
    const std::function<void()> notice = writerNotice(err_, path);
    feeds::IgcResult result = feeds::loadIgc(path, [&](char* into, size_t size) {
        return long(reader.read(fd, into, size, notice));
    });
    ::close(fd);
    return result;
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
    // Kept before the read failure is thrown, so that an unreadable reference can be reported too.
    // The frame is copied, as the caller's may change afterwards.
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
    // The diff is tried only once the actual picture is written. Either way the outcome joins the
    // message and the status stays statusCheckFailed, so a full disk does not turn a mismatch into
    // an I/O error.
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
