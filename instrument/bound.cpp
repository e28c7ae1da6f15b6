/*
 * Holds each thread's pointer to its bound record, null at thread start, and the message and abort
 * behind requireInstrument's failing branch.
 */
#include "instrument/bound.h"

#include <cstdio>
#include <cstdlib>

thread_local constinit InstrumentRecord* boundRecord = nullptr;

void noInstrumentBound(const char* routine)
{
    std::fprintf(stderr,
                 "tq20: %s called with no instrument bound on this thread; drive the instrument "
                 "through a frontpanel::FrontPanel, or bind an InstrumentRecord with ActiveInstrument\n",
                 routine);
    std::abort();
}
