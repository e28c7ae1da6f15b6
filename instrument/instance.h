// One instrument as a value, so that a process can hold several.
//
// The core's routines work on the instrument bound to the calling thread:
// the state record, the frame buffer, the shell's tick fields, the sensor
// model's switch and the settings store are thread-local. An InstrumentRecord
// holds all of that for one instrument; while an ActiveInstrument lives, its
// record is the thread's instrument and every core routine works on it. A
// thread has no instrument of its own: a routine called with none bound
// stops with a message (instrument/bound.h).
//
//   InstrumentRecord mine;
//   { ActiveInstrument active(mine); powerOn(); framePass(true); }
//
// Binding swaps the small fields in and points the frame buffer at the
// record's own frame, so the frame never moves and never gets copied; when
// the ActiveInstrument ends, whatever the thread had before is back. Bindings
// nest like a stack.
//
// Why fields swapped in rather than one thread-local pointer to the bound
// record: the drawing routines read the record hundreds of times a frame,
// and a field of a thread-local record is one load at a fixed offset, where
// a pointer would add a load of the pointer that the compiler must repeat
// after every store through a byte pointer (which may alias it). A binding
// costs the swap of some 150 bytes, once for each call of a front panel. Two threads may each drive their own record at the same
// time; one record must not be bound by two threads at once (the front panel
// serialises its calls).
#pragma once

#include <cstdint>

#include "instrument/persistence.h"
#include "instrument/state.h"
#include "lcd/lcd.h"

struct InstrumentRecord {
    // The program-start state, as resetInstrument leaves it.
    InstrumentRecord();

    InstrumentState state{};
    uint8_t powerOff = 0;
    uint8_t blinkTicks = 0;
    uint8_t blinkOn = 0;
    uint8_t slowTicks = 0;
    uint8_t countdown = 0;
    bool sensorModel = false;
    const SettingsStore* settingsStore = nullptr;
    bool settingsRestored = false;
    // On a cache line, as a static frame would be: clearFrame's memset and
    // the row spans run a little faster from an aligned start.
    alignas(64) ColourIndex frame[frameBytes]{};
};

class ActiveInstrument {
public:
    explicit ActiveInstrument(InstrumentRecord& record);
    ~ActiveInstrument();
    ActiveInstrument(const ActiveInstrument&) = delete;
    ActiveInstrument& operator=(const ActiveInstrument&) = delete;

private:
    void swapFields();

    InstrumentRecord& record_;
    ColourIndex* previousFrame_;
    InstrumentRecord* previousRecord_ = nullptr;
    // Binding a record that is already this thread's instrument changes
    // nothing, so that a routine may bind without knowing whether its
    // caller did.
    bool bound_;
};
