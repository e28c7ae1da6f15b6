/*
 * Turns what an observed panel reports into script lines, in the order it happened. A handler
 * either writes through writeLine, which first closes the run of passes or ticks being counted, or
 * lengthens that run through count. written_ holds the inputs the script has stated so far; each
 * pass compares the panel with it and states just the differences. Once ended_ is set, put drops
 * every line until restart clears it.
 */
#include "frontpanel/session_recorder.h"

#include "frontpanel/keys.h"
#include "frontpanel/script.h"

namespace frontpanel {
namespace {

const char* onOff(bool on) { return on ? "on" : "off"; }

} // namespace

SessionRecorder::SessionRecorder(FrontPanel& panel, ScriptSink& sink, Start start) : panel_(panel), sink_(sink)
{
    // The opening lines go out before the panel can report an event, so no event line comes ahead
    // of them.
    begin(start);
    panel_.addObserver(this);
}

SessionRecorder::~SessionRecorder() { panel_.removeObserver(this); }

void SessionRecorder::restart(Start start)
{
    // The old count must be gone before begin, whose first writeLine would put it at the top of
    // the new script; with ended_ still set, put would drop the opening lines.
    run_ = Run::none;
    runLength_ = 0;
    restored_ = false;
    ended_ = false;
    begin(start);
}

void SessionRecorder::begin(Start start)
{
    if (start.ranBefore)
        writeLine("# begun after the instrument had run in this session; what it kept from then is not in "
                  "this script");
    writeLine("# the inputs as the recording began");
    written_ = current();
    writeLine(script::line("alt", long(written_.altitude)));
    writeLine(script::line("vsi", long(written_.vsi)));
    writeLine(script::line("sensor", onOff(written_.sensor)));
    writeLine(script::line("sensor-model", onOff(written_.model)));
    if (start.running) {
        writeLine("# the instrument was on: the replay powers it on here, with the default settings");
        writeLine(script::line("on"));
    }
}

void SessionRecorder::comment(std::string_view text) { writeLine("# " + std::string(text)); }

void SessionRecorder::finish()
{
    // A changed input flushes the run itself; writeRun covers the case where none changed. ended_
    // comes last, since put drops lines once it is set.
    writeInputs(current());
    writeRun();
    ended_ = true;
}

std::string SessionRecorder::countedRun() const
{
    if (run_ == Run::none) return {};
    return script::line(run_ == Run::passes ? "frame" : "tick", runLength_);
}

void SessionRecorder::poweredOn(bool settingsRestored)
{
    writeLine(script::line("on"));
    if (!settingsRestored || ended_) return;
    restored_ = true;
    writeLine("# the instrument restored its kept settings here; tq20-run powers on with the defaults, so its "
              "replay differs from this point");
}

void SessionRecorder::poweredOff() { writeLine(script::line("off")); }

void SessionRecorder::keyPressed(uint8_t key, bool taken)
{
    const char* const name = keyName(key);
    // A key without a name gets no line and does not cut the run.
    if (name == nullptr) return;
    writeLine(script::line("key", name) + (taken ? "" : "  # dropped: a key was pending"));
}

void SessionRecorder::sensorModelSwitched(bool on)
{
    if (ended_ || on == written_.model) return;
    // Noted here so that the next pass does not state the switch again.
    written_.model = on;
    writeLine(script::line("sensor-model", onOff(on)));
}

void SessionRecorder::passDrawn()
{
    // Inputs go first: after 5 passes at altitude 0, one drawn at 100 gives "frame 5", then "alt
    // 100", and starts a new run at 1.
    writeInputs(current());
    count(Run::passes);
}

void SessionRecorder::ticked() { count(Run::ticks); }

// The inputs the next pass reads; after a pass, the ones it read.
SessionRecorder::Inputs SessionRecorder::current() const
{
    return Inputs{panel_.altitude(), panel_.vsi(), panel_.sensorChecked(), panel_.sensorModel()};
}

void SessionRecorder::writeInputs(const Inputs& now)
{
    if (ended_) return;
    if (now.altitude != written_.altitude) writeLine(script::line("alt", long(now.altitude)));
    if (now.vsi != written_.vsi) writeLine(script::line("vsi", long(now.vsi)));
    if (now.sensor != written_.sensor) writeLine(script::line("sensor", onOff(now.sensor)));
    if (now.model != written_.model) writeLine(script::line("sensor-model", onOff(now.model)));
    written_ = now;
}

// Passes and ticks are counted until something else happens; the count is
// then the line.
void SessionRecorder::count(Run kind)
{
    if (ended_) return;
    if (run_ != kind) writeRun();
    run_ = kind;
    ++runLength_;
}

void SessionRecorder::writeRun()
{
    if (run_ == Run::none) return;
    // Taken before the reset, after which countedRun would return an empty string.
    const std::string text = countedRun();
    run_ = Run::none;
    runLength_ = 0;
    put(text);
}

void SessionRecorder::writeLine(const std::string& text)
{
    writeRun();
    put(text);
}

void SessionRecorder::put(const std::string& text)
{
    if (ended_) return;
    if (!sink_.line(text)) ended_ = true;
}

} // namespace frontpanel
