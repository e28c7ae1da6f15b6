// File > Record Animation... and Stop Animation: what the panel shows,
// taken as an animated GIF. One picture is taken at every tick of the 100 ms
// timer, the frame as the last pass left it, exactly as tq20-run's `gif`
// takes one at every `tick` of a script; so an animation recorded along with
// a session (File > Record Session) is the one tq20-run makes of that
// session's script at the same scale.
//
// The pictures are encoded in memory as they come; the file is written at
// Stop (or when the window closes), whole, through the runner's atomic
// writer, or not at all: a failure leaves whatever the path held before.
#pragma once

#include "Feature.h"
#include <QString>

#include <memory>
#include <optional>

class FeatureHost;
class QAction;
class QLabel;

namespace animation {
class GifAnimation;
}

class AnimationRecorder : public Feature {
    Q_OBJECT

public:
    explicit AnimationRecorder(FeatureHost& host);
    ~AnimationRecorder() override;

    static constexpr int scaleMin = 1;
    static constexpr int scaleMax = 8;
    // Until one is chosen: twice the LCD's size, readable in a manual and
    // still small (a minute of menu work stays well under 300 kB).
    static constexpr int defaultScale = 2;

    // Starts an animation to path at scale (a running one is written first).
    // A path that cannot be written to or a scale out of range starts
    // nothing and returns why, which the status bar and a message show too.
    std::optional<QString> start(const QString& path, int scale);
    // Writes the animation whole; returns why it could not, if it could not.
    std::optional<QString> stop();

    bool isRecording() const { return gif != nullptr; }
    int pictureCount() const;
    // The scale last chosen in the dialog, or defaultScale.
    static int rememberedScale();

    QAction* RecordAnimation1 = nullptr;
    QAction* StopAnimation1 = nullptr;
    QLabel* AnimationStatus = nullptr; // permanent, shown while recording

private:
    void openDialog();
    void takePicture();
    std::optional<QString> refuse(const QString& why);

    FeatureHost& host;
    std::unique_ptr<animation::GifAnimation> gif;
    QString target;
};
