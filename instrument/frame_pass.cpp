#include "instrument/frame_pass.h"

#include "instrument/bound.h"
#include "instrument/persistence.h"
#include "instrument/sensor_model.h"
#include "instrument/serial.h"
#include "instrument/state.h"
#include "lcd/lcd.h"
#include "screens/screens.h"

thread_local constinit uint8_t powerOff = 0;
thread_local constinit uint8_t blinkTicks = 0;
thread_local constinit uint8_t blinkOn = 0;
thread_local constinit uint8_t slowTicks = 0;
thread_local constinit uint8_t countdown = 0;

void resetInstrument()
{
    requireInstrument("resetInstrument");
    state = InstrumentState{};
    setSensorModel(false);
    powerOff = blinkTicks = blinkOn = slowTicks = countdown = 0;
    clearFrame();
    state.currentScreen = mainScreen;
}

void powerOn()
{
    requireInstrument("powerOn");
    powerOff = 0;
    restoreSettings();
    // Without a store nothing is ever restored, and power-on always loads
    // the defaults.
    if (!settingsRestored()) {
        loadDefaultSettings();
        loadDefaultCalibration();
        // loadDefaultSettings saved before the calibration was reset; a
        // store gets the whole default record.
        saveSettings();
    }
    state.currentScreen = mainScreen;
    buildTrigTables();
    state.stepSize = 1;
    countdown = 0;
    state.keyEvent = KeyNone;
}

bool framePass(bool sensorChecked)
{
    requireInstrument("framePass");
    state.sensorOk = sensorChecked ? 1 : 0;
    updateSensorModel(sensorChecked);
    const bool sentence = state.serialOut != 0;
    if (sentence) buildSerialSentence();
    clearFrame();
    // The window sets the main screen at creation; a record that never saw
    // it still shows the main screen rather than jumping through null.
    if (state.currentScreen == nullptr) state.currentScreen = mainScreen;
    state.currentScreen();
    return sentence;
}

void timerTick()
{
    requireInstrument("timerTick");
    const uint8_t b = blinkTicks++;
    if (b > 9) {
        blinkTicks = 0;
        blinkOn = blinkOn == 0 ? 1 : 0;
    }
    const uint8_t s = slowTicks++;
    if (s >= 19) {
        slowTicks = 0;
        if (countdown > 0) --countdown;
    }
}
