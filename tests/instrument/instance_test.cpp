// A thread has no instrument until one is bound: the core's routines called
// on such a thread stop with a message naming the routine, instead of
// drawing into a frame or changing a record that belongs to no instrument.
#include <gtest/gtest.h>

#include <thread>

#include "instrument/frame_pass.h"
#include "instrument/instance.h"
#include "instrument/persistence.h"
#include "instrument/sensor_model.h"
#include "lcd/lcd.h"
#include "screens/screens.h"

namespace {

struct Routine {
    const char* name;
    void (*call)();
};

const Routine entryPoints[] = {
    {"resetInstrument", [] { resetInstrument(); }},
    {"powerOn", [] { powerOn(); }},
    {"framePass", [] { framePass(true); }},
    {"timerTick", [] { timerTick(); }},
    {"deliverKey", [] { deliverKey(KeyPush); }},
    {"setSensorModel", [] { setSensorModel(true); }},
    {"captureSettings", [] { captureSettings(); }},
    {"restoreSettings", [] { restoreSettings(); }},
    {"clearFrame", [] { clearFrame(); }},
};

// The test program binds an instrument to its main thread; a new thread has
// none.
void onAThreadWithNoInstrument(void (*call)())
{
    std::thread bare(call);
    bare.join();
}

} // namespace

TEST(NoInstrument, EveryEntryPointStopsWithAMessageNamingIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Routine& r : entryPoints)
        EXPECT_DEATH(onAThreadWithNoInstrument(r.call),
                     std::string(r.name) + " called with no instrument bound on this thread")
            << r.name;
}

TEST(NoInstrument, ABoundRecordIsTheThreadsUntilItsBindingEnds)
{
    std::thread worker([] {
        InstrumentRecord record;
        {
            ActiveInstrument bound(record);
            powerOn();
            framePass(true);
            EXPECT_EQ(frameBuffer, record.frame);
        }
        EXPECT_EQ(frameBuffer, nullptr);
        // What the passes drew stayed with the record.
        int lit = 0;
        for (ColourIndex c : record.frame) lit += c != 0 ? 1 : 0;
        EXPECT_GT(lit, 0);
    });
    worker.join();
}
