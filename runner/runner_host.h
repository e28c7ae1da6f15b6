// The runner's medium for the script language: files beside the run (png,
// raw, gif, the serial output), references read for compare, and standard
// output for `state`. tq20-run plays its scripts through it, and the Python
// module plays `run` scripts and checks frames through it, so both write the
// same pictures and say the same things.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "animation/gif_animation.h"
#include "frontpanel/script.h"
#include "imagefiles/file_writer.h"
#include "imagefiles/frame_compare.h"
#include "runner/script.h"

class RunnerHost : public script::Host {
public:
    // The options and streams must outlive the host.
    RunnerHost(const RunnerOptions& options, std::ostream& out, std::ostream& err);

    // One writer for the whole run. A regular file appears when the run
    // ends, whole, so an interrupted run leaves no partial file; a FIFO or
    // terminal gets each sentence as it is sent.
    std::string openSerial();
    std::string commitSerial();

    // Both write to out, and a write that fails ends the script there.
    // The --serial output as the panel's faults make it, a line a sentence
    // (none for one not sent).
    void sentence(const std::string& line) override;
    void attach(const frontpanel::FrontPanel& panel) { panel_ = &panel; }
    void print(const std::string& text) override;
    // An empty string while stream takes what it is given, else why it
    // failed; error is the errno the failing write left, 0 when unknown.
    static std::string streamFailure(const std::ostream& stream, int error);

    // gif PATH starts an animation (finishing one that runs), gif off (an
    // empty path) finishes it; every tick adds the frame as it stands, shown
    // for the tick's 100 ms.
    void gif(const std::string& path, const frontpanel::FrontPanel& panel) override;
    void ticked(const frontpanel::FrontPanel& panel) override;
    // Writes a running animation whole, with the frame as it stands when
    // no tick has passed since it began.
    void finishGif(const ColourIndex* frame);

    // A FIFO is read as its writer writes, after a word on err while none
    // has opened it yet.
    feeds::IgcResult loadFlightLog(const std::string& path) override;

    std::string writePng(const std::string& path, const ColourIndex* frame) override;
    std::string writeRaw(const std::string& path, const ColourIndex* frame) override;

    // A frame that differs leaves its picture and a diff beside the
    // reference; when those cannot be written the check has still failed,
    // and says so. A frame that matches removes the pictures an earlier
    // mismatch left, so that only live failures lie beside the references.
    void compare(const std::string& path, const ColourIndex* frame) override;

    // What the last compare saw, kept for a report of the run when asked.
    struct CompareSeen {
        std::string path;
        bool readable = false; // reference holds the file
        framecompare::Reference reference;
        std::vector<ColourIndex> frame;
    };
    void keepCompares() { keepCompares_ = true; }
    // The last compare since the previous call, if one ran.
    std::optional<CompareSeen> takeCompare();

private:
    const std::string& serialPath() const { return options_.serialPath; }
    void writeOut(const std::string& text);

    static constexpr int tickCentiseconds = 10;

    const RunnerOptions& options_;
    std::ostream& out_;
    std::ostream& err_;
    filewriter::FileWriter serial_;
    const frontpanel::FrontPanel* panel_ = nullptr;
    linkout::Output serialOutput_;
    std::optional<animation::GifAnimation> gif_;
    std::string gifPath_;
    bool keepCompares_ = false;
    std::optional<CompareSeen> lastCompare_;
};
