// The front panel of one instrument: the controls of the window (On and Off,
// the two sliders, the "Altitude Sensor" box, the sensor model switch, the
// five keys), the frame loop's pass and the 100 ms timer, a flight-log
// replay, and the frame and state as a front end shows them. Every front end
// (the window, tq20-run, the web page, the Python module) drives the
// instrument through this class and adds only its own medium, so the rules
// between the controls and the instrument live here once:
// - what ends a replay and what ends a playing script: one table of the
//   inputs a front end reports (inputRules below); a feed ends neither;
// - a slider takes any value, rounded to the nearest step and limited to its
//   range (sliderRange below);
// - one key is pending at a time; a key pressed while one is pending is
//   dropped and the caller told so;
// - a tick runs the instrument's timer, then the replay's clock, then the
//   replay's feed of the sliders, which the next pass reads.
//
// Each FrontPanel owns its instrument: any number live side by side, and
// threads may drive different panels at the same time. A panel's calls are
// serialised, so one panel shared by threads stays whole. What a front end
// needs of the instrument comes through this class; the core's own headers
// are not for front ends (the build keeps them out of reach).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "feeds/igc.h"
#include "feeds/replay.h"
#include "feeds/slider_values.h"
#include "frontpanel/keys.h"
#include "frontpanel/link_output.h"
#include "frontpanel/settings_by_name.h"
#include "frontpanel/state_fields.h"
#include "lcd/lcd.h"

namespace frontpanel {

struct SliderRange {
    int32_t min;
    int32_t max;
};
inline constexpr SliderRange altitudeRange{feeds::altitudeSliderMin, feeds::altitudeSliderMax};
inline constexpr SliderRange vsiRange{feeds::vsiSliderMin, feeds::vsiSliderMax};

// The inputs a front end reports to the panel (report() below), and what
// each one ends. A replay ends at a hand on a slider, a typed or stepped
// value, "Off" and a datagram of the UDP feed: the newest source wins. A
// playing script ends at a hand on a control of the instrument's panel (On,
// Off, a key, a slider, the sensor box or model, a flight log chosen beside
// them), not at a value typed into a dialog or stepped by a window's
// shortcut, nor at a feed.
enum class Input : uint8_t {
    powerOn,
    powerOff,
    key,
    altitudeSlider,
    vsiSlider,
    sensorBox,
    sensorModel,
    flightLog,
    typedValue,
    altitudeStep,
    datagram,
};

struct InputRule {
    Input input;
    const char* name; // as the page's script names it
    bool endsReplay;
    bool endsPlayback;
};

inline constexpr InputRule inputRules[] = {
    {Input::powerOn, "powerOn", false, true},
    {Input::powerOff, "powerOff", true, true},
    {Input::key, "key", false, true},
    {Input::altitudeSlider, "altitudeSlider", true, true},
    {Input::vsiSlider, "vsiSlider", true, true},
    {Input::sensorBox, "sensorBox", false, true},
    {Input::sensorModel, "sensorModel", false, true},
    // A new log replaces the replay rather than ending it.
    {Input::flightLog, "flightLog", false, true},
    {Input::typedValue, "typedValue", true, false},
    {Input::altitudeStep, "altitudeStep", true, false},
    {Input::datagram, "datagram", true, false},
};

constexpr const InputRule& inputRule(Input input)
{
    for (const InputRule& rule : inputRules)
        if (rule.input == input) return rule;
    return inputRules[0];
}

// How a replay ended: at its last fix (in a tick, or at once at its start),
// stopped (Stop Replay, `replay off`, a reset such as a script's start), or
// by an input of the table above.
struct ReplayEnding {
    enum class How : uint8_t { lastFix, stopped, input };
    How how;
    Input input = Input::powerOff; // for How::input
};

// What happens at the panel, for a recorder or a view that follows it. Each
// call comes after the panel has acted, on the thread that acted.
class PanelObserver {
public:
    virtual ~PanelObserver() = default;
    virtual void poweredOn(bool settingsRestored) { (void)settingsRestored; }
    virtual void poweredOff() {}
    virtual void keyPressed(uint8_t key, bool taken) { (void)key, (void)taken; }
    virtual void sensorModelSwitched(bool on) { (void)on; }
    // After a pass's screen ran; the panel's inputs are those the pass read.
    virtual void passDrawn() {}
    virtual void ticked() {}
    virtual void replayEnded(const ReplayEnding& ending) { (void)ending; }
    // A reported input that ends a playing script (inputRules): whoever
    // plays one stops it.
    virtual void playbackTakenOver(Input input) { (void)input; }
};

// No sentence a pass sends, carriage return included, is longer than this.
inline constexpr size_t sentenceCapacity = 48;

// The baud rate of the protocol the default settings choose, before any
// instrument has started.
int32_t defaultProtocolBaud();

// The settings store of one panel: the instrument's non-volatile memory,
// which keeps the settings as one record (magic, version, the settings,
// CRC-32; the layout is the core's). A front end keeps the record's bytes
// where its medium keeps things; the panel reads and checks them.
using SettingsRecord = std::vector<uint8_t>;
// The length of an intact record; a longer read is no record.
size_t settingsRecordBytes();
// Whether record is a whole, undamaged record of settings the menus can set.
bool settingsRecordIntact(const SettingsRecord& record);

class PanelSettingsStore {
public:
    virtual ~PanelSettingsStore() = default;
    // At power-on: what the store holds; false when it holds nothing. A
    // record that is not intact counts as none (the defaults load and are
    // then saved over it), and unreadable() is told first.
    virtual bool load(SettingsRecord& record) = 0;
    virtual void unreadable() {}
    // Whenever the instrument saves (a menu left, changed or not).
    virtual void save(const SettingsRecord& record) = 0;
};

class FrontPanel {
public:
    // A new instrument in the program-start state: off, sliders at 0, the
    // sensor box checked, the sensor model off, no replay.
    FrontPanel();
    ~FrontPanel();
    FrontPanel(const FrontPanel&) = delete;
    FrontPanel& operator=(const FrontPanel&) = delete;

    // Back to the program-start state; observers and the store stay. A
    // replay ends as stopped (a script played from the start ends one).
    void reset();

    // ---- Power ----
    // "On": default (or kept) settings, main screen; the loop runs from now.
    void powerOn();
    // "Off": the loop stops before its next pass; a replay ends.
    void powerOff();
    bool running() const;       // between On and Off
    bool offRequested() const;  // the instrument's stop flag
    // Leaving the program: the instrument's stop flag, which the loop reads
    // between passes; unlike powerOff no one pressed Off, so nothing else
    // happens and no observer is told.
    void requestStop();

    // ---- Inputs ----
    // A front end reports each input before it acts on the panel (or, for a
    // value that a feed sets, after it): a replay ends, and observers hear
    // that a playing script ends, as inputRules say.
    void report(Input input);

    // ---- Sliders, sensor box, sensor model ----
    int32_t altitude() const;
    int16_t vsi() const;
    // By hand: rounded, limited to the range, and a replay ends.
    void setAltitude(double altitude);
    void setVsi(double fpm);
    // By a feed (replay, UDP, a typed value that is no hand on the slider):
    // the values as given; a replay goes on.
    void feedSliders(const feeds::SliderValues& values);
    // A feed given in feet or metres, converted to the unit the instrument
    // shows now.
    feeds::SliderValues slidersFromFeet(double feet, double fpm) const;
    feeds::SliderValues slidersFromMetres(double metres, double fpm) const;
    // The unit the instrument shows altitudes in now, as the feeds take it
    // (feeds::altitudeUnitMetres for metres).
    uint8_t altitudeUnit() const;

    bool sensorChecked() const;
    void setSensorChecked(bool checked);
    bool sensorModel() const;
    void setSensorModel(bool on);

    // ---- Keys ----
    // True when the key was taken; false when dropped because one is pending
    // (or the code is no key).
    bool key(uint8_t code);
    bool key(std::string_view name); // "F1" .. "DOWN"; unknown names are dropped

    // ---- The loop ----
    // One pass: sensor, sentence, screen. Returns the sentence the pass sent,
    // if serial output is on (built before the screen ran, so it reflects
    // the previous pass).
    std::optional<std::string> pass();
    // The sentence the last pass sent; empty when it sent none or no pass ran.
    const std::string& lastSentence() const { return lastSentence_; }
    void tick();
    // Ticks since the program-start state; the clock of the link's time faults.
    uint64_t tickCount() const;

    // ---- The link's faults ----
    // Set by the user (none at start); they act on what an output sends,
    // never on the sentence a pass built. A reset keeps them, restarted.
    void setFault(const linkout::Fault& fault); // replaces one of its kind
    void clearFault(linkout::FaultKind kind);
    void clearFaults();
    void setFaultSeed(uint64_t seed);
    linkout::FaultSet faults() const;
    // The sentence as this output sends it, with the faults as they stand.
    linkout::Sent send(linkout::Output& output, std::string_view sentence) const;

    // ---- Flight-log replay ----
    // Starts replaying a parsed log at speed (a speed that is not valid
    // counts as 1) and feeds the sliders at once. A log that is over at once
    // ends at once, its values kept.
    void startReplay(feeds::FlightLog log, double speed);
    // Reads and parses the file: the result's error and message say why
    // nothing started.
    feeds::IgcResult startReplayFile(const std::string& path, double speed);
    void stopReplay();
    bool replaying() const;
    void setReplaySpeed(double speed);
    double replaySpeed() const;
    double replayClock() const;       // flight seconds
    double replayProgress() const;    // 0..1
    uint32_t replayTimeOfDay() const; // UTC seconds after midnight
    double replayDuration() const;

    // ---- What the instrument shows ----
    // The 20,480 colour indices, row by row; the storage never moves.
    const ColourIndex* frame() const;
    void frameRgb(uint8_t* out) const;  // 3 bytes a pixel
    void frameRgba(uint8_t* out) const; // 4 bytes a pixel, alpha 255
    std::vector<StateField> stateFields() const;
    std::string stateText() const; // as `state` prints it
    // The baud rate of the protocol the instrument is set to now.
    int32_t protocolBaud() const;

    // ---- Settings by name (frontpanel/settings_by_name.h) ----
    std::vector<NamedSetting> settings() const;
    std::optional<NamedSetting> setting(std::string_view name) const;
    std::string settingNamesText() const; // as `state names` prints it
    // Changes a setting to a number or one of its names, as its menu would;
    // "" when done, otherwise why not: the instrument is off, the setting
    // unknown, the value outside its limits (the range) or no name (the names).
    std::string setSetting(std::string_view name, std::string_view value);
    // fn runs with the panel's lock held and its instrument bound to the
    // calling thread: what it copies of the panel (the frame, the last
    // sentence) is whole while other threads drive the panel, and a test
    // may call the core's routines in it.
    template <typename Fn>
    auto withInstrument(Fn&& fn) const
    {
        using Result = decltype(fn());
        if constexpr (std::is_void_v<Result>) {
            runBound([&fn] { fn(); });
        } else {
            std::optional<Result> result;
            runBound([&fn, &result] { result.emplace(fn()); });
            return std::move(*result);
        }
    }
    // For tests of a front end that read and write the core's record
    // directly: from now until unbindFromThisThread() or the panel's end,
    // the panel's instrument is the calling thread's, and the panel is
    // locked to that thread. Bindings nest; a panel ends its own binding
    // only while it is the innermost one.
    void bindToThisThread();
    void unbindFromThisThread();

    // ---- Settings store, observers ----
    // Power-on restores from the store and saves to it, and so do the
    // menus when they are left; nullptr: none. The store outlives its
    // installation.
    void setSettingsStore(PanelSettingsStore* store);
    bool settingsRestored() const;
    // The settings the instrument has now into the store, as leaving a menu
    // would save them (a store switched on while the instrument runs).
    void saveSettings();
    void addObserver(PanelObserver* observer);
    void removeObserver(PanelObserver* observer);

private:
    // The instrument's record, the core's hooks into the store and the
    // binding kept for tests; defined with the core's headers.
    struct Instrument;
    class Bound;

    void runBound(const std::function<void()>& fn) const;
    void endReplay(const ReplayEnding& ending);
    void endReplayFor(Input input);
    void feedReplay();
    template <typename Fn>
    void notify(Fn&& fn);

    mutable std::recursive_mutex mutex_;
    std::unique_ptr<Instrument> instrument_;
    bool sensorChecked_ = true;
    bool running_ = false;
    std::optional<feeds::Replay> replay_;
    std::string lastSentence_;
    uint64_t ticks_ = 0;
    linkout::FaultSet faults_;
    PanelSettingsStore* store_ = nullptr;
    std::vector<PanelObserver*> observers_;
};

// The palette colour of an index as the frame shows it: 0xRRGGBB; unlit and
// the entries that are no instrument colour are black.
inline uint32_t frameColour(ColourIndex index) { return palette[index]; }

} // namespace frontpanel
