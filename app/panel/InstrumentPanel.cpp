#include "InstrumentPanel.h"

#include <utility>

class InstrumentPanel::Relay : public frontpanel::PanelObserver {
public:
    explicit Relay(InstrumentPanel& owner) : panel(owner) {}

    void poweredOn(bool settingsRestored) override { emit panel.poweredOn(settingsRestored); }
    void poweredOff() override { emit panel.poweredOff(); }
    void keyPressed(uint8_t key, bool taken) override { emit panel.keyPressed(key, taken); }
    void sensorModelSwitched(bool on) override { emit panel.sensorModelSwitched(on); }
    void passDrawn() override { emit panel.passDrawn(); }
    void ticked() override { emit panel.ticked(); }
    void replayEnded(const frontpanel::ReplayEnding& ending) override
    {
        emit panel.replayEnded(ending.how == frontpanel::ReplayEnding::How::lastFix);
    }
    void playbackTakenOver(frontpanel::Input) override { emit panel.controlUsed(); }

private:
    InstrumentPanel& panel;
};

InstrumentPanel::InstrumentPanel()
    : front(std::make_unique<frontpanel::FrontPanel>()), relay(std::make_unique<Relay>(*this))
{
    front->addObserver(relay.get());
    shownAltitude = front->altitude();
    shownVsi = front->vsi();
}

InstrumentPanel::~InstrumentPanel()
{
    front->removeObserver(relay.get());
}

void InstrumentPanel::powerOn()
{
    front->report(frontpanel::Input::powerOn);
    front->powerOn();
}

void InstrumentPanel::powerOff()
{
    front->report(frontpanel::Input::powerOff);
    front->powerOff();
}

void InstrumentPanel::setSensorChecked(bool checked)
{
    front->report(frontpanel::Input::sensorBox);
    front->setSensorChecked(checked);
}

void InstrumentPanel::setSensorModel(bool on)
{
    front->report(frontpanel::Input::sensorModel);
    front->setSensorModel(on);
}

bool InstrumentPanel::key(uint8_t code)
{
    front->report(frontpanel::Input::key);
    return front->key(code);
}

void InstrumentPanel::requestStop()
{
    // The instrument's own stop flag, which the loop reads between passes;
    // the panel's powerOff would also count as the Off button.
    front->requestStop();
}

void InstrumentPanel::pass()
{
    if (const std::optional<std::string> sent = front->pass())
        emit sentenceBuilt(QByteArrayView(sent->data(), qsizetype(sent->size())));
}

void InstrumentPanel::tick()
{
    if (timerHeld) return;
    // Only a replay moves the sliders in a tick; a feed whose controls are
    // to catch up later keeps its own time.
    const bool fed = front->replaying();
    front->tick();
    if (fed) reportSliders();
}

void InstrumentPanel::setAltitudeByHand(int32_t altitude)
{
    front->report(frontpanel::Input::altitudeSlider);
    front->setAltitude(altitude);
    reportSliders();
}

void InstrumentPanel::setVsiByHand(int32_t fpm)
{
    front->report(frontpanel::Input::vsiSlider);
    front->setVsi(fpm);
    reportSliders();
}

void InstrumentPanel::feedSliders(const feeds::SliderValues& values, bool controlsFollow)
{
    front->feedSliders(values);
    if (controlsFollow) reportSliders();
}

void InstrumentPanel::startReplay(feeds::FlightLog log, double speed)
{
    front->startReplay(std::move(log), speed);
    reportSliders();
}

// Told only when they differ from what the controls were last told, so a
// tick with nothing to feed moves no control.
void InstrumentPanel::reportSliders()
{
    const int32_t altitude = front->altitude();
    const int16_t vsi = front->vsi();
    if (altitude == shownAltitude && vsi == shownVsi) return;
    shownAltitude = altitude;
    shownVsi = vsi;
    emit slidersChanged(altitude, vsi);
}
