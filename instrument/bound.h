// Whether the calling thread has an instrument to work on. The core's
// routines work on the record of the instrument bound to the calling thread
// (instrument/instance.h); a thread has none until something binds one, and
// a routine called without one stops with a message naming it rather than
// drawing into, or reading, a record that belongs to no instrument.
#pragma once

// The record bound on this thread, innermost binding first; null: none.
struct InstrumentRecord;
extern thread_local constinit InstrumentRecord* boundRecord;

// Prints which routine ran with no instrument bound, and aborts.
[[noreturn]] void noInstrumentBound(const char* routine);

// At the entry of a routine a front end or a test may call first: one load
// and a branch, next to a frame pass's tens of thousands of stores.
inline void requireInstrument(const char* routine)
{
    if (boundRecord == nullptr) [[unlikely]]
        noInstrumentBound(routine);
}
