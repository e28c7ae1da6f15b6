// Power-on, one pass of the frame loop and the 100 ms timer, free of any
// toolkit. The window and the scripted runner both drive the instrument
// through these; presentation and message processing stay with the caller.
#pragma once

#include <cstdint>

// Fields of the shell, all zero at program start; like the record, one set
// for each instrument (instrument/instance.h).
extern thread_local constinit uint8_t powerOff;   // stop flag of the frame loop
extern thread_local constinit uint8_t blinkTicks; // 0..10
extern thread_local constinit uint8_t blinkOn;    // toggles every 11 ticks
extern thread_local constinit uint8_t slowTicks;  // 0..19
extern thread_local constinit uint8_t countdown;  // decremented every 20 ticks while above 0

// The program-start state, before any "On": record, shell fields and frame
// buffer zeroed, the sensor model off and the main screen current, as
// creating the window leaves it.
void resetInstrument();

// The "On" button up to the loop: defaults, main screen, tables, key slot
// cleared (a click made while the instrument was off is discarded).
void powerOn();

// One pass up to the screen call: sensor copy (and the sensor model, when
// switched on), serial sentence, clear, screen.
// Returns true when state.serialLine holds a new sentence for the log; it was
// built before the screen ran, so it reflects the previous pass.
bool framePass(bool sensorChecked);

// One tick of the 100 ms timer.
void timerTick();
