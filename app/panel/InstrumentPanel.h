// The window's front panel: one frontpanel::FrontPanel, the rules between the
// controls and the instrument, with what happens at it told as Qt signals.
// The window's controls, features and feeds drive the instrument only
// through this object, so a rule of the panel (slider ranges, the pending
// key, the tick's order, when a replay ends) is never written in the window.
//
// The panel owns its instrument, as every front end's does; the GUI thread
// is the only one that drives it.
#pragma once

#include <QByteArrayView>
#include <QObject>

#include <cstdint>
#include <memory>

#include "feeds/igc.h"
#include "feeds/slider_values.h"
#include "frontpanel/front_panel.h"

class InstrumentPanel : public QObject {
    Q_OBJECT

public:
    InstrumentPanel();
    ~InstrumentPanel() override;

    frontpanel::FrontPanel& panel() { return *front; }
    const frontpanel::FrontPanel& panel() const { return *front; }

    // The calls below that stand for a control of the window (power, keys,
    // a hand on a slider, the sensor box and model) report their input to
    // the panel first, which ends a replay and a playing script as its
    // table says (controlUsed).

    // An input that does not go through the calls below (a typed or
    // stepped value, a datagram), reported after its values were fed.
    void report(frontpanel::Input input) { front->report(input); }

    // ---- Power ----
    void powerOn();
    // The "Off" button: the loop stops, a replay ends, a recorder hears it.
    void powerOff();
    // Leaving the program (Exit, the window's close): the loop stops before
    // its next pass, and nothing else is told, since no one pressed Off.
    void requestStop();
    bool stopRequested() const { return front->offRequested(); }

    // ---- One pass and one tick ----
    // Runs the pass; sentenceBuilt carries the sentence it sent, if any.
    void pass();
    // The 100 ms timer's tick; none while the timer is held.
    void tick();
    // While something else keeps the instrument's time (a script played in
    // the window), the window's timer does not tick it.
    void holdTimer(bool held) { timerHeld = held; }

    // ---- Sliders, sensor box, sensor model ----
    int32_t altitude() const { return front->altitude(); }
    int16_t vsi() const { return front->vsi(); }
    // By hand on a slider: ends a replay.
    void setAltitudeByHand(int32_t altitude);
    void setVsiByHand(int32_t fpm);
    // A feed or a control that is no hand on the slider: the replay goes on.
    // A feed that arrives faster than controls can usefully repaint passes
    // controlsFollow false, and calls showSliders when they are to catch up.
    void feedSliders(const feeds::SliderValues& values, bool controlsFollow = true);
    void showSliders() { reportSliders(); }
    void feedAltitude(int32_t altitude) { feedSliders({altitude, vsi()}); }
    void feedVsi(int32_t fpm) { feedSliders({altitude(), int16_t(fpm)}); }
    feeds::SliderValues slidersFromFeet(double feet, double fpm) const
    {
        return front->slidersFromFeet(feet, fpm);
    }

    bool sensorChecked() const { return front->sensorChecked(); }
    void setSensorChecked(bool checked);
    bool sensorModel() const { return front->sensorModel(); }
    void setSensorModel(bool on);

    // ---- Keys: every press of the window arrives here ----
    bool key(uint8_t code);

    // ---- Flight-log replay ----
    void startReplay(feeds::FlightLog log, double speed);
    void stopReplay() { front->stopReplay(); }
    bool replaying() const { return front->replaying(); }

    // The settings store power-on reads and the menus write; nullptr: none.
    void setSettingsStore(frontpanel::PanelSettingsStore* store) { front->setSettingsStore(store); }

signals:
    // A control of the window is about to act on the instrument: a playing
    // script ends.
    void controlUsed();
    void poweredOn(bool settingsRestored);
    void poweredOff();
    void keyPressed(uint8_t key, bool taken);
    void sensorModelSwitched(bool on);
    // The sentence a pass sent, carriage return included; the view is
    // valid during the emission only.
    void sentenceBuilt(QByteArrayView sentence);
    // The pass's screen has run; the inputs are those the pass read.
    void passDrawn();
    void ticked();
    // A replay ended; atLastFix when it ran to the end of its log (in a
    // tick, or at once at its start), false when it was stopped.
    void replayEnded(bool atLastFix);
    // The sliders' values changed through the panel (a feed, a replay, a
    // hand); the controls follow.
    void slidersChanged(int32_t altitude, int16_t vsi);

private:
    // What the panel tells, passed on as the signals above.
    class Relay;
    friend class Relay;

    void reportSliders();

    std::unique_ptr<frontpanel::FrontPanel> front;
    std::unique_ptr<Relay> relay;
    bool timerHeld = false;
    int32_t shownAltitude = 0;
    int16_t shownVsi = 0;
};
