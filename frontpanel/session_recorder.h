// A session recorded as a script that tq20-run replays pass for pass, for
// every front end that records (the window's File > Record Session, the
// page's Save Session Script and its links). The recorder follows a panel
// and hands each complete line to a sink; where the lines go (a file written
// through, a download, a link) is the front end's.
//
// What it writes:
// - at the start, the inputs as they stand (the replay starts where the
//   program does: off, sliders at 0, the box checked, the model off), and
//   On when the instrument was running, since a script cannot set the
//   instrument's state;
// - On and Off, and a mark where a power-on restored kept settings, which
//   tq20-run, keeping none, cannot know;
// - each key, the dropped ones too, marked, which a replay drops alike;
// - the sensor model when its switch changes, since switching it off and on
//   again between two passes clears readings that the next pass, with the
//   box unchecked, does not feed again;
// - the sliders and the box as each pass read them: after a pass, the
//   inputs it read are compared with those last written, and a change goes
//   in before that pass, whatever moved them (a hand, a typed value, a
//   replay, a datagram);
// - runs of passes and of ticks counted into "frame N" and "tick N", each
//   written once something else happens.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "frontpanel/front_panel.h"

namespace frontpanel {

// Where the recorder's lines go, each whole and without its newline.
class ScriptSink {
public:
    virtual ~ScriptSink() = default;
    // False when the line could not be kept; the recorder then writes no more.
    virtual bool line(const std::string& text) = 0;
};

class SessionRecorder : public PanelObserver {
public:
    // What the front end knows of its instrument as the recording begins.
    struct Start {
        bool running = false;   // its loop runs: the replay powers on here
        bool ranBefore = false; // passes ran in this session before now
    };

    // Follows the panel from now and writes the opening lines.
    SessionRecorder(FrontPanel& panel, ScriptSink& sink, Start start);
    ~SessionRecorder() override;
    SessionRecorder(const SessionRecorder&) = delete;
    SessionRecorder& operator=(const SessionRecorder&) = delete;

    // Begins again from the panel as it is now, as a new recording whose
    // sink the front end has emptied; the recorder stays the panel's
    // observer where it was among the others.
    void restart(Start start);
    // A comment line here ("# " and the text), for what happened that is no
    // input.
    void comment(std::string_view text);
    // The run being counted and the inputs as they stand, so that the script
    // also shows where the sliders were left; nothing is written after it.
    void finish();
    // The run being counted, as its line; empty when none. For a script
    // taken while the recording goes on.
    std::string countedRun() const;

    // True when a power-on restored kept settings.
    bool restoredSettings() const { return restored_; }
    // True after finish, or once the sink refused a line.
    bool ended() const { return ended_; }

    void poweredOn(bool settingsRestored) override;
    void poweredOff() override;
    void keyPressed(uint8_t key, bool taken) override;
    void sensorModelSwitched(bool on) override;
    void passDrawn() override;
    void ticked() override;

private:
    struct Inputs {
        int32_t altitude = 0;
        int16_t vsi = 0;
        bool sensor = true;
        bool model = false;
    };
    enum class Run { none, passes, ticks };

    void begin(Start start);
    Inputs current() const;
    void writeInputs(const Inputs& now);
    void count(Run kind);
    void writeRun();
    void writeLine(const std::string& text);
    void put(const std::string& text);

    FrontPanel& panel_;
    ScriptSink& sink_;
    Inputs written_;
    Run run_ = Run::none;
    long runLength_ = 0;
    bool restored_ = false;
    bool ended_ = false;
};

} // namespace frontpanel
