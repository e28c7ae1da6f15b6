// Record Animation of the web page: the window's recorder over the page's
// panel, toolkit-free so that it is built and tested on the host too.
//
// One picture is taken at every tick of the panel, the frame as the last
// pass left it, whether the tick came from the page's 100 ms timer or from a
// script the page plays; that is when the window and tq20-run's `gif` take
// theirs. The encoder is theirs too (animation::GifAnimation), so the file is
// the one tq20-run writes at the same --scale with `gif PATH` and `gif off`
// where the recording started and stopped.
//
// The file is encoded in memory as the pictures come and handed over whole
// at stop, for the page to copy into a download; a failure hands over
// nothing and says why. The session's script (Save Session Script) notes
// where a recording started and stopped, where those lines would go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "animation/gif_animation.h"
#include "frontpanel/front_panel.h"
#include "web/page_session.h"

namespace webpage {

class PageAnimation : public frontpanel::PanelObserver {
public:
    // The page downloads every animation under this name; the browser
    // chooses the folder.
    static constexpr const char* fileName = "tq20-animation.gif";
    static constexpr int minScale = animation::GifAnimation::minScale;
    static constexpr int maxScale = animation::GifAnimation::maxScale;
    // A tick of the 100 ms timer in the GIF's hundredths of a second.
    static constexpr int tickCentiseconds = 10;

    // session, when given, is told where recordings start and stop.
    explicit PageAnimation(frontpanel::FrontPanel& panel, SessionScript* session = nullptr);
    ~PageAnimation() override;
    PageAnimation(const PageAnimation&) = delete;
    PageAnimation& operator=(const PageAnimation&) = delete;

    // Starts recording at scale (output pixels per LCD pixel, each way).
    // False for a scale out of range, or while an animation is recorded
    // already, which goes on; message() says why.
    bool start(int scale);

    // Ends the recording: true with the whole file in bytes(), false with
    // bytes() empty when there was no recording or the encoder failed;
    // message() says what happened either way. Stopped before the first
    // tick, the animation is the frame as it stands, as at tq20-run's
    // `gif off`.
    bool stop();

    bool recording() const { return gif_ != nullptr; }
    // The scale of the recording under way, 0 when none is.
    int scale() const;
    // Pictures so far of the recording under way.
    size_t pictureCount() const;

    // The file of the last successful stop, until released or the next
    // start or stop.
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    void releaseBytes();

    // The outcome of the last start or stop, or why a tick ended the
    // recording, as the page's status line shows it.
    const std::string& message() const { return message_; }
    // True once after a tick's picture failed, which ended the recording and
    // kept nothing of it.
    bool takeFailed();

    void ticked() override;

private:
    std::string notSaved(const char* why) const;

    frontpanel::FrontPanel& panel_;
    SessionScript* session_;
    std::unique_ptr<animation::GifAnimation> gif_;
    std::vector<uint8_t> bytes_;
    std::string message_;
    bool failed_ = false;
};

// "320 x 256 pixels": the size of an animation at scale.
std::string animationSizeText(int scale);

} // namespace webpage
