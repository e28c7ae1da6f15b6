/*
 * Hands each key to the instrument's slot, then emits the result from one shared object.
 */
#include "InstrumentKeys.h"

#include "screens/screens.h"

InstrumentKeys& InstrumentKeys::instance()
{
    static InstrumentKeys keys;
    return keys;
}

bool pressInstrumentKey(uint8_t key)
{
    const bool taken = deliverKey(key);
    emit InstrumentKeys::instance().pressed(key, taken);
    return taken;
}
