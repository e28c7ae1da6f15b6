// Random keys, slider moves, sensor toggles and power cycles through the
// frame pass, with the instrument's invariants checked after every pass.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "instrument/frame_pass.h"
#include "runner/script.h"
#include "screens/screens.h"
#include "support/invariants.h"

// The low three bits of an operation byte pick the action, bit 3 asks for a second pass, and bit 7
// chooses power-on over the sensor toggle. Slider moves take two more bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    resetInstrument();
    powerOn();
    InvariantContext context;
    bool sensor = true;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t op = data[i];
        switch (op & 7) {
        case 0: case 1: case 2: case 3: case 4:
            deliverKey(uint8_t((op & 7) + 1));
            break;
        case 5:
            // A slider move cut short by the end of the input changes nothing, but its pass still
            // runs.
            if (i + 2 < size) {
                state.altitude = data[i + 1] | data[i + 2] << 8;
                // The peak outlasts power cycles, since context lives for the whole input.
                if (state.altitude > context.highestAltitudeFed) context.highestAltitudeFed = state.altitude;
                i += 2;
            }
            break;
        case 6:
            if (i + 2 < size) {
                // The remainder, 0 to 12000, shifts to -6000 to 6000: a raw 12001 wraps to 0 and
                // gives -6000.
                state.vsiFpm = int16_t(int((data[i + 1] | data[i + 2] << 8) % 12001) - 6000);
                i += 2;
            }
            break;
        default:
            if (op & 0x80) powerOn();
            else sensor = !sensor;
            break;
        }
        for (int pass = 0; pass < 1 + ((op >> 3) & 1); ++pass) {
            framePass(sensor);
            const std::string broken = checkInvariants(context);
            if (!broken.empty()) {
                std::fprintf(stderr, "invariant broken: %s\n", broken.c_str());
                std::abort();
            }
        }
    }
    return 0;
}
