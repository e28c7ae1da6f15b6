/*
 * Lends the thread-local fields to a record for a scope: the constructor swaps the values and
 * repoints frameBuffer, the destructor reverses both. Nested bindings must end innermost first, or
 * values land in the wrong record.
 */
#include "instrument/instance.h"

#include <utility>

#include "instrument/bound.h"
#include "instrument/frame_pass.h"
#include "instrument/sensor_model.h"
#include "screens/screens.h"

InstrumentRecord::InstrumentRecord()
{
    // resetInstrument's outcome, without touching any thread's instrument.
    state.currentScreen = mainScreen;
}

ActiveInstrument::ActiveInstrument(InstrumentRecord& record)
    : record_(record), previousFrame_(frameBuffer), bound_(boundRecord != &record)
{
    // A second swap on the bound record would trade its live fields for the outer values parked in
    // it.
    if (!bound_) return;
    swapFields();
    frameBuffer = record_.frame;
    previousRecord_ = boundRecord;
    boundRecord = &record_;
}

ActiveInstrument::~ActiveInstrument()
{
    if (!bound_) return;
    // Stores the routines' changes in the record and brings back the parked values.
    swapFields();
    frameBuffer = previousFrame_;
    boundRecord = previousRecord_;
}

void ActiveInstrument::swapFields()
{
    using std::swap;
    swap(state, record_.state);
    swap(powerOff, record_.powerOff);
    swap(blinkTicks, record_.blinkTicks);
    swap(blinkOn, record_.blinkOn);
    swap(slowTicks, record_.slowTicks);
    swap(countdown, record_.countdown);
    swap(sensorModelSwitch, record_.sensorModel);
    swap(installedSettingsStore, record_.settingsStore);
    swap(settingsWereRestored, record_.settingsRestored);
}
