/*
 * Turns the panel's ticks into a GIF held in memory. A recording exists exactly while gif_ is set:
 * start() creates the encoder, ticked() gives it one frame per tick, and stop() takes it away and
 * leaves the finished file in bytes_. Start, stop and a failed tick each leave their outcome in
 * message_ for the page.
 */
#include "web/page_animation.h"

#include <exception>
#include <utility>

namespace webpage {

std::string animationSizeText(int scale)
{
    return std::to_string(lcdWidth * scale) + " x " + std::to_string(lcdHeight * scale) + " pixels";
}

PageAnimation::PageAnimation(frontpanel::FrontPanel& panel, SessionScript* session)
    : panel_(panel), session_(session)
{
    // The panel holds this object's address from here until the destructor removes it, so the
    // panel must outlive the object.
    panel_.addObserver(this);
}

PageAnimation::~PageAnimation() { panel_.removeObserver(this); }

std::string PageAnimation::notSaved(const char* why) const
{
    return std::string("The animation ") + fileName + " was not saved: " + why + ".";
}

bool PageAnimation::start(int scale)
{
    // Both refusals come before any state but message_ is touched, so a refused start leaves a
    // running recording, and the file of an earlier stop, as they were.
    if (scale < minScale || scale > maxScale) {
        message_ = std::string("Cannot record ") + fileName + ": the scale must be " + std::to_string(minScale) +
                   " to " + std::to_string(maxScale) + ", not " + std::to_string(scale) + ".";
        return false;
    }
    // The page offers Record only while none runs; a second start would
    // otherwise drop the first recording's pictures unseen.
    if (gif_) {
        message_ = std::string("Cannot record ") + fileName +
                   ": an animation is being recorded already; stop it first.";
        return false;
    }
    releaseBytes();
    failed_ = false;
    try {
        gif_ = std::make_unique<animation::GifAnimation>(scale);
    } catch (const std::exception& e) {
        gif_.reset();
        message_ = std::string("Cannot record ") + fileName + ": " + e.what() + ".";
        return false;
    }
    message_ = std::string("Recording the animation ") + fileName + " at " + std::to_string(scale) + "x (" +
               animationSizeText(scale) + ").";
    if (session_ != nullptr)
        session_->note("Record Animation (" + std::to_string(scale) + "x) started here; for the same GIF: tq20-run --scale " +
                       std::to_string(scale) + ", and gif FILE in place of this line");
    return true;
}

void PageAnimation::ticked()
{
    // The observer stays registered for the object's whole life, so ticks also arrive while
    // nothing is recorded.
    if (!gif_) return;
    // Called from inside the panel's tick: nothing may be thrown back into
    // it, so a failure ends the recording here and waits for the page.
    try {
        gif_->addFrame(panel_.frame(), tickCentiseconds);
    } catch (const std::exception& e) {
        // Dropping the encoder makes later ticks return at the top, so one failure is reported
        // once and its message is not overwritten by the next tick.
        gif_.reset();
        message_ = notSaved(e.what());
        failed_ = true;
        if (session_ != nullptr) session_->note("Record Animation failed here and saved nothing");
    }
}

bool PageAnimation::stop()
{
    releaseBytes();
    if (!gif_) {
        message_ = "No animation is being recorded.";
        return false;
    }
    // Moved into a local, so recording() is false on every path from here and the encoder is freed
    // on return, even when finish() throws.
    const std::unique_ptr<animation::GifAnimation> finished = std::move(gif_);
    if (session_ != nullptr) session_->note("Stop Animation here; for the same GIF: gif off in place of this line");
    try {
        if (finished->pictureCount() == 0) finished->addFrame(panel_.frame(), tickCentiseconds);
        const size_t pictures = finished->pictureCount();
        bytes_ = finished->finish();
        // The size is rounded up to whole kB: 1025 bytes give 2048 / 1024 = 2.
        message_ = std::string("Saved the animation ") + fileName + " (" + std::to_string(pictures) +
                   (pictures == 1 ? " picture, " : " pictures, ") + std::to_string((bytes_.size() + 1023) / 1024) +
                   " kB).";
        return true;
    } catch (const std::exception& e) {
        releaseBytes();
        message_ = notSaved(e.what());
        return false;
    }
}

int PageAnimation::scale() const { return gif_ ? gif_->scale() : 0; }

size_t PageAnimation::pictureCount() const { return gif_ ? gif_->pictureCount() : 0; }

void PageAnimation::releaseBytes()
{
    // clear() alone keeps the capacity; shrink_to_fit() asks for the memory back too.
    bytes_.clear();
    bytes_.shrink_to_fit();
}

// Reading clears the flag, so a page that polls sees each failure once.
bool PageAnimation::takeFailed() { return std::exchange(failed_, false); }

} // namespace webpage
