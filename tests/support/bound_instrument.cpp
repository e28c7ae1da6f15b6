// The main thread's instrument, for the tests that drive the core's routines
// directly, as the instrument's own firmware would: a thread has no
// instrument until one is bound, and a core routine called without one
// stops. Bound before main and for the whole program; a front panel made by
// a test binds its own over it for each of its calls.
#include "instrument/instance.h"

namespace {

InstrumentRecord mainThreadRecord;
const ActiveInstrument mainThreadInstrument(mainThreadRecord);

} // namespace
