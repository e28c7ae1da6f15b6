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
    void replayEnded() override { emit panel.replayEnded(panel.runningToEnd); }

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
    emit controlUsed();
    front->powerOn();
}

void InstrumentPanel::powerOff()
{
    emit controlUsed();
    front->powerOff();
}

void InstrumentPanel::setSensorChecked(bool checked)
{
    emit controlUsed();
    front->setSensorChecked(checked);
}

void InstrumentPanel::setSensorModel(bool on)
{
    emit controlUsed();
    front->setSensorModel(on);
}

bool InstrumentPanel::key(uint8_t code)
{
    emit controlUsed();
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
    runningToEnd = true;
    front->tick();
    runningToEnd = false;
    if (fed) reportSliders();
}

void InstrumentPanel::setAltitudeByHand(int32_t altitude)
{
    emit controlUsed();
    front->setAltitude(altitude);
    reportSliders();
}

void InstrumentPanel::setVsiByHand(int32_t fpm)
{
    emit controlUsed();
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
    runningToEnd = true;
    front->startReplay(std::move(log), speed);
    runningToEnd = false;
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
