/*
 * Drives one instrument core on behalf of the front ends. A call opens a Bound, which locks the
 * panel and makes its instrument record the thread's current one, so that globals such as state
 * and frameBuffer refer to this panel. Private helpers such as feedReplay, endReplay and notify
 * open none and rely on their caller's. Control changes act on the core first and tell the
 * observers afterwards, still under the lock; the lock is recursive, so an observer may call back
 * into the panel. Settings travel the other way: the core calls plain-function hooks, which pass
 * encoded records to and from the installed store.
 */
#include "frontpanel/front_panel.h"

#include <algorithm>
#include <utility>

#include "instrument/frame_pass.h"
#include "instrument/instance.h"
#include "instrument/persistence.h"
#include "instrument/sensor_model.h"
#include "instrument/state.h"
#include "screens/screens.h"

namespace frontpanel {

// Front ends see only sentenceCapacity, not the core's constant, so the build has to stop when the
// two drift apart.
static_assert(sentenceCapacity == size_t(serialLineSize));
// The front ends' key codes are the core's.
static_assert(int(KeyNone) == int(::KeyNone) && int(KeyF1) == int(::KeyF1) && int(KeyF2) == int(::KeyF2) &&
              int(KeyPush) == int(::KeyPush) && int(KeyUp) == int(::KeyUp) && int(KeyDown) == int(::KeyDown));
// state.altitudeUnit goes to the feeds functions unconverted. If the two constants differed, a
// metres display would be fed feet.
static_assert(feeds::altitudeUnitMetres == AltitudeMetres);

size_t settingsRecordBytes() { return storedSettingsBytes; }

int32_t defaultProtocolBaud()
{
    // As a constexpr variable the row is looked up while compiling, so no instrument has to exist
    // or be bound.
    constexpr size_t row = settingIndex("protocol");
    return protocolSpec(unsigned(settingSpecs[row].defaultValue)).baud;
}

bool settingsRecordIntact(const SettingsRecord& record)
{
    // The decoded settings are thrown away; only the decoder's verdict counts.
    StoredSettings settings{};
    return decodeSettings(record.data(), record.size(), settings);
}

// The part of the panel that needs the core's headers. It sits on the heap behind instrument_, so
// the addresses of record and hooks stay the same for the panel's whole life.
struct FrontPanel::Instrument {
    explicit Instrument(FrontPanel& owner) : hooks{&owner, load, save} {}

    // The core's store is plain functions; the context they get is the
    // panel, whose store may change while the hooks stay installed.
    static bool load(void* context, StoredSettings& settings)
    {
        // store_ is looked up at each call rather than captured, so a store exchanged later is
        // used without new hooks.
        PanelSettingsStore* const store = static_cast<FrontPanel*>(context)->store_;
        SettingsRecord record;
        if (store == nullptr || !store->load(record)) return false;
        // A record that was loaded but does not decode ends as false, just like an empty store,
        // but the store hears unreadable() first.
        if (decodeSettings(record.data(), record.size(), settings)) return true;
        store->unreadable();
        return false;
    }
    static void save(void* context, const StoredSettings& settings)
    {
        PanelSettingsStore* const store = static_cast<FrontPanel*>(context)->store_;
        if (store == nullptr) return;
        uint8_t bytes[storedSettingsBytes];
        encodeSettings(settings, bytes);
        store->save(SettingsRecord(bytes, bytes + sizeof bytes));
    }

    InstrumentRecord record;
    const SettingsStore hooks;
    // bindToThisThread's binding, with the lock it holds.
    std::optional<std::unique_lock<std::recursive_mutex>> keptLock;
    // Declared after keptLock because members are destroyed in reverse order: the binding ends
    // while the lock is still held.
    std::optional<ActiveInstrument> kept;
};

// The panel's instrument made the thread's for the length of a call, with
// the panel's lock held.
class FrontPanel::Bound {
public:
    explicit Bound(const FrontPanel& panel) : lock_(panel.mutex_), active_(panel.instrument_->record) {}

private:
    // The order of these two members matters. The lock is taken before the instrument becomes
    // active and released only after active_ has put that back.
    std::lock_guard<std::recursive_mutex> lock_;
    ActiveInstrument active_;
};

// Only the panel's address is stored here, as the members declared after instrument_ are not
// constructed yet. The panel cannot be copied or moved, so the address stays right.
FrontPanel::FrontPanel() : instrument_(std::make_unique<Instrument>(*this)) {}

FrontPanel::~FrontPanel()
{
    // With a binding kept, the panel must be destroyed on the thread that made it, since a
    // recursive_mutex may be unlocked only by its owner.
    unbindFromThisThread();
}

// The non-template half of withInstrument: the header can call it without knowing Bound or the
// core's types.
void FrontPanel::runBound(const std::function<void()>& fn) const
{
    Bound b(*this);
    fn();
}

void FrontPanel::bindToThisThread()
{
    std::unique_lock<std::recursive_mutex> lock(mutex_);
    // A second call changes nothing; the local lock gives back its extra level, so one unbind is
    // still enough.
    if (instrument_->kept) return;
    instrument_->kept.emplace(instrument_->record);
    // Moving the lock out of the local keeps the mutex held after this function returns.
    instrument_->keptLock.emplace(std::move(lock));
}

void FrontPanel::unbindFromThisThread()
{
    if (!instrument_->kept) return;
    // The binding goes first, while the lock still keeps other threads out.
    instrument_->kept.reset();
    instrument_->keptLock.reset();
}

// Calls fn for each observer registered when the round starts. One added meanwhile waits for the
// next event; one removed meanwhile may still be told, so it must live until the round ends.
template <typename Fn>
void FrontPanel::notify(Fn&& fn)
{
    // A copy: an observer may remove itself while it is told.
    const std::vector<PanelObserver*> observers = observers_;
    for (PanelObserver* o : observers) fn(*o);
}

void FrontPanel::reset()
{
    Bound b(*this);
    resetInstrument();
    sensorChecked_ = true;
    running_ = false;
    // A replay the reset ends is stopped as Stop Replay stops it: whoever
    // shows its progress hears that it is over.
    endReplay({ReplayEnding::How::stopped});
    lastSentence_.clear();
    ticks_ = 0;
    faults_.restart();
}

// ---- Power ----

void FrontPanel::powerOn()
{
    Bound b(*this);
    ::powerOn();
    running_ = true;
    // Read after the core's power-on, which is when the store is loaded, and captured by value so
    // that every observer gets the same answer.
    const bool restored = ::settingsRestored();
    notify([restored](PanelObserver& o) { o.poweredOn(restored); });
}

void FrontPanel::powerOff()
{
    // Observers hear replayEnded before poweredOff, and by then running() is already false. The
    // leading :: is needed because the plain name means this member function.
    Bound b(*this);
    ::powerOff = 1;
    running_ = false;
    endReplayFor(Input::powerOff);
    notify([](PanelObserver& o) { o.poweredOff(); });
}

bool FrontPanel::running() const
{
    Bound b(*this);
    return running_;
}

bool FrontPanel::offRequested() const
{
    Bound b(*this);
    return ::powerOff != 0;
}

void FrontPanel::requestStop()
{
    // running_ is left alone, so running() can still be true while offRequested() is true as well.
    Bound b(*this);
    ::powerOff = 1;
}

// ---- Sliders, sensor box, sensor model ----

int32_t FrontPanel::altitude() const
{
    Bound b(*this);
    return state.altitude;
}

int16_t FrontPanel::vsi() const
{
    Bound b(*this);
    return state.vsiFpm;
}

void FrontPanel::setAltitude(double altitude)
{
    Bound b(*this);
    // The replay ends before the new value is stored, so no later tick overwrites it. A hand value
    // of 70000.2 then becomes 65535, and -3.5 becomes 0.
    endReplayFor(Input::altitudeSlider);
    state.altitude = feeds::roundClamped(altitude, altitudeRange.min, altitudeRange.max);
}

void FrontPanel::setVsi(double fpm)
{
    Bound b(*this);
    endReplayFor(Input::vsiSlider);
    state.vsiFpm = feeds::vsiSliderFromFpm(fpm);
}

void FrontPanel::feedSliders(const feeds::SliderValues& values)
{
    Bound b(*this);
    state.altitude = std::clamp(values.altitude, altitudeRange.min, altitudeRange.max);
    // The explicit int32_t is needed because the value is 16 bits wide and the limits 32. The
    // result fits int16_t again: 7000 becomes 6000.
    state.vsiFpm = int16_t(std::clamp<int32_t>(values.vsiFpm, vsiRange.min, vsiRange.max));
}

feeds::SliderValues FrontPanel::slidersFromFeet(double feet, double fpm) const
{
    Bound b(*this);
    // The unit is read under the lock at this moment. With metres shown, 1000 ft is 304.8 m and
    // gives slider position 305; with feet shown it stays 1000.
    return {feeds::altitudeSliderFromFeet(feet, state.altitudeUnit), feeds::vsiSliderFromFpm(fpm)};
}

feeds::SliderValues FrontPanel::slidersFromMetres(double metres, double fpm) const
{
    Bound b(*this);
    return {feeds::altitudeSliderFromMetres(metres, state.altitudeUnit), feeds::vsiSliderFromFpm(fpm)};
}

uint8_t FrontPanel::altitudeUnit() const
{
    Bound b(*this);
    return state.altitudeUnit;
}

bool FrontPanel::sensorChecked() const
{
    Bound b(*this);
    return sensorChecked_;
}

void FrontPanel::setSensorChecked(bool checked)
{
    Bound b(*this);
    sensorChecked_ = checked;
}

bool FrontPanel::sensorModel() const
{
    Bound b(*this);
    return sensorModelOn();
}

void FrontPanel::setSensorModel(bool on)
{
    Bound b(*this);
    // Compared before the switch, as afterwards the two would agree. Setting the same value again
    // still reaches the core but tells no observer.
    const bool changed = on != sensorModelOn();
    ::setSensorModel(on);
    if (changed) notify([on](PanelObserver& o) { o.sensorModelSwitched(on); });
}

// ---- Keys ----

bool FrontPanel::key(uint8_t code)
{
    Bound b(*this);
    // A code that is no key ends here unannounced, whereas a key the core drops is still reported,
    // with taken false.
    if (keyName(code) == nullptr) return false;
    const bool taken = deliverKey(code);
    notify([code, taken](PanelObserver& o) { o.keyPressed(code, taken); });
    return taken;
}

bool FrontPanel::key(std::string_view name)
{
    const std::optional<uint8_t> code = keyCode(name);
    return code && key(*code);
}

// ---- The loop ----

std::optional<std::string> FrontPanel::pass()
{
    Bound b(*this);
    const bool sent = framePass(sensorChecked_);
    // Stored before passDrawn, so an observer can read this pass's sentence through
    // lastSentence(). A pass that sent nothing clears the previous one.
    lastSentence_.assign(sent ? state.serialLine : "");
    notify([](PanelObserver& o) { o.passDrawn(); });
    if (!sent) return std::nullopt;
    return lastSentence_;
}

void FrontPanel::tick()
{
    Bound b(*this);
    ++ticks_;
    timerTick();
    if (replay_) {
        replay_->tick();
        // Feeding comes before the finished check: the last fix must reach the sliders before
        // endReplay destroys the replay.
        feedReplay();
        if (replay_->finished()) endReplay({ReplayEnding::How::lastFix});
    }
    notify([](PanelObserver& o) { o.ticked(); });
}

uint64_t FrontPanel::tickCount() const
{
    Bound b(*this);
    return ticks_;
}

// ---- The link's faults ----

void FrontPanel::setFault(const linkout::Fault& fault)
{
    Bound b(*this);
    faults_.set(fault, ticks_);
}

void FrontPanel::clearFault(linkout::FaultKind kind)
{
    Bound b(*this);
    faults_.clear(kind);
}

void FrontPanel::clearFaults()
{
    Bound b(*this);
    faults_.clearAll();
}

void FrontPanel::setFaultSeed(uint64_t seed)
{
    Bound b(*this);
    faults_.setSeed(seed);
}

linkout::FaultSet FrontPanel::faults() const
{
    Bound b(*this);
    return faults_;
}

linkout::Sent FrontPanel::send(linkout::Output& output, std::string_view sentence) const
{
    Bound b(*this);
    return output.send(sentence, faults_, ticks_);
}

// ---- Flight-log replay ----

void FrontPanel::startReplay(feeds::FlightLog log, double speed)
{
    Bound b(*this);
    // A replay already running is replaced without a replayEnded call. The feed follows at once,
    // so even a log that is over immediately leaves its values on the sliders.
    replay_.emplace(std::move(log), speed);
    feedReplay();
    if (replay_->finished()) endReplay({ReplayEnding::How::lastFix});
}

feeds::IgcResult FrontPanel::startReplayFile(const std::string& path, double speed)
{
    // The file is read without the panel's lock; startReplay takes it later. A file that fails to
    // load leaves a running replay untouched.
    feeds::IgcResult loaded = feeds::loadIgcFile(path);
    if (!loaded.ok()) return loaded;
    // The counts stay with the result for the caller's message.
    feeds::FlightLog log = loaded.log;
    startReplay(std::move(log), speed);
    return loaded;
}

void FrontPanel::stopReplay()
{
    Bound b(*this);
    endReplay({ReplayEnding::How::stopped});
}

bool FrontPanel::replaying() const
{
    Bound b(*this);
    return replay_.has_value();
}

void FrontPanel::setReplaySpeed(double speed)
{
    Bound b(*this);
    if (replay_) replay_->setSpeed(speed);
}

double FrontPanel::replaySpeed() const
{
    Bound b(*this);
    // Without a replay the speed reads as 1, the normal rate, while the other replay getters give
    // 0.
    return replay_ ? replay_->speed() : 1;
}

double FrontPanel::replayClock() const
{
    Bound b(*this);
    return replay_ ? replay_->clock() : 0;
}

double FrontPanel::replayProgress() const
{
    Bound b(*this);
    return replay_ ? replay_->progress() : 0;
}

uint32_t FrontPanel::replayTimeOfDay() const
{
    Bound b(*this);
    return replay_ ? replay_->timeOfDay() : 0;
}

double FrontPanel::replayDuration() const
{
    Bound b(*this);
    return replay_ ? replay_->duration() : 0;
}

// The sliders follow the replay as they would follow a hand, in the unit the
// instrument shows at this moment.
void FrontPanel::feedReplay()
{
    // The caller has made sure that replay_ holds a replay; an empty optional must not be
    // dereferenced.
    const feeds::SliderValues values = replay_->sliderValues(state.altitudeUnit);
    state.altitude = values.altitude;
    state.vsiFpm = values.vsiFpm;
}

void FrontPanel::endReplay(const ReplayEnding& ending)
{
    if (!replay_) return;
    // Cleared before the observers are told, so replaying() is already false for them. The check
    // above means that an ending is announced once, and not at all without a replay.
    replay_.reset();
    notify([&ending](PanelObserver& o) { o.replayEnded(ending); });
}

void FrontPanel::endReplayFor(Input input)
{
    if (inputRule(input).endsReplay) endReplay({ReplayEnding::How::input, input});
}

// ---- Inputs ----

// The playing script hears first, as a hand takes the instrument back
// before the control acts.
void FrontPanel::report(Input input)
{
    Bound b(*this);
    // For example, Input::datagram ends a replay but leaves a script playing, while Input::key
    // stops the script and leaves the replay running.
    if (inputRule(input).endsPlayback) notify([input](PanelObserver& o) { o.playbackTakenOver(input); });
    endReplayFor(input);
}

// ---- What the instrument shows ----

const ColourIndex* FrontPanel::frame() const
{
    // Only an address is returned, so no lock is taken. To copy a whole picture while other
    // threads drive the panel, read it inside withInstrument.
    return instrument_->record.frame;
}

// out must have room for 3 * frameBytes bytes. Red comes first: a colour of 0x123456 is written as
// 0x12, 0x34, 0x56.
void FrontPanel::frameRgb(uint8_t* out) const
{
    Bound b(*this);
    for (int i = 0; i < frameBytes; ++i) {
        const uint32_t c = frameColour(frameBuffer[i]);
        *out++ = uint8_t(c >> 16);
        *out++ = uint8_t(c >> 8);
        *out++ = uint8_t(c);
    }
}

void FrontPanel::frameRgba(uint8_t* out) const
{
    Bound b(*this);
    for (int i = 0; i < frameBytes; ++i) {
        const uint32_t c = frameColour(frameBuffer[i]);
        *out++ = uint8_t(c >> 16);
        *out++ = uint8_t(c >> 8);
        *out++ = uint8_t(c);
        *out++ = 0xFF;
    }
}

std::vector<StateField> FrontPanel::stateFields() const
{
    Bound b(*this);
    return frontpanel::stateFields({running_, replay_.has_value(), replay_ ? replay_->clock() : 0});
}

std::string FrontPanel::stateText() const
{
    // stateFields takes the lock and returns its own list, so the text is put together after the
    // lock is released.
    return frontpanel::stateText(stateFields());
}

int32_t FrontPanel::protocolBaud() const
{
    Bound b(*this);
    return protocolSpec(state.protocol).baud;
}

// ---- Settings by name ----

std::vector<NamedSetting> FrontPanel::settings() const
{
    Bound b(*this);
    return namedSettings();
}

std::optional<NamedSetting> FrontPanel::setting(std::string_view name) const
{
    Bound b(*this);
    return namedSetting(name);
}

std::string FrontPanel::settingNamesText() const
{
    Bound b(*this);
    return frontpanel::settingNamesText();
}

std::string FrontPanel::setSetting(std::string_view name, std::string_view value)
{
    Bound b(*this);
    // The checks run from power to name to value, and the first that fails supplies the message.
    // Nothing is stored until all have passed.
    if (!running_) return "set while the instrument is off (use on first)";
    const std::optional<NamedSetting> setting = namedSetting(name);
    if (!setting) return "no such setting: " + std::string(name) + " (" + settingNameList() + ")";
    const SettingValue read = readSettingValue(*setting, value);
    if (!read.value) return read.error;
    storeSetting(name, *read.value);
    return {};
}

// ---- Settings store, observers ----

void FrontPanel::setSettingsStore(PanelSettingsStore* store)
{
    Bound b(*this);
    // Set before the hooks are installed, so the core never reaches them with the old store.
    store_ = store;
    ::setSettingsStore(store != nullptr ? &instrument_->hooks : nullptr);
}

bool FrontPanel::settingsRestored() const
{
    Bound b(*this);
    return ::settingsRestored();
}

void FrontPanel::saveSettings()
{
    Bound b(*this);
    ::saveSettings();
}

void FrontPanel::addObserver(PanelObserver* observer)
{
    Bound b(*this);
    // Adding an observer twice keeps one entry, so it hears each event once. The panel holds plain
    // pointers and does not own them.
    if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
        observers_.push_back(observer);
}

void FrontPanel::removeObserver(PanelObserver* observer)
{
    Bound b(*this);
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

} // namespace frontpanel
