// The C interface of the web page: the window's controls as functions that
// the page's script calls, over the same frame pass, timer and key delivery
// that the desktop window and tq20-run drive. Presentation (the canvas) and
// the loop's timing (requestAnimationFrame, a 100 ms interval) belong to the
// page; this file only feeds the instrument and hands out its frame, its
// sentence and the state of a flight-log replay.
//
// Every function is exported unmangled and kept by the linker; the script
// reaches memory through the module's HEAPU8 view, so a pointer returned here
// is an offset into it.

#include <emscripten/emscripten.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "feeds/igc.h"
#include "feeds/replay.h"
#include "feeds/slider_values.h"
#include "instrument/frame_pass.h"
#include "instrument/sensor_model.h"
#include "instrument/state.h"
#include "lcd/lcd.h"
#include "screens/screens.h"

#define TQ20_EXPORT extern "C" EMSCRIPTEN_KEEPALIVE

namespace {

// The "Altitude Sensor" box; checked when the page opens, as in the window.
bool sensorChecked = true;

// The frame as the canvas takes it: four bytes a pixel, red, green, blue,
// alpha. Unlit indices are black, which is what the window's panel shows
// where it draws nothing.
std::array<uint32_t, frameBytes> frameRgba;

constexpr uint32_t opaque = 0xFF;

std::array<uint32_t, 256> makeTexels()
{
    std::array<uint32_t, 256> texels{};
    for (size_t i = 0; i < texels.size(); ++i) {
        const uint32_t v = palette[i];
        const uint8_t rgba[4] = {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v), uint8_t(opaque)};
        std::memcpy(&texels[i], rgba, sizeof rgba);
    }
    return texels;
}

const std::array<uint32_t, 256> texelOf = makeTexels();

// A flight log being replayed, if any, and the text the page shows for the
// last log it was given.
std::optional<feeds::Replay> replay;
std::string replayMessage;

// The file the page copies a chosen log into before it is parsed.
char* logBuffer = nullptr;
size_t logBufferBytes = 0;

void releaseLogBuffer()
{
    std::free(logBuffer);
    logBuffer = nullptr;
    logBufferBytes = 0;
}

void feedSliders(const feeds::SliderValues& values)
{
    state.altitude = values.altitude;
    state.vsiFpm = values.vsiFpm;
}

} // namespace

// ---- Program start, power and the loop --------------------------------------

// The state of a page that has just opened: the instrument as the window
// leaves it at creation, the sensor box checked, the sensor model off, no
// replay.
TQ20_EXPORT void tq20_reset()
{
    resetInstrument();
    sensorChecked = true;
    replay.reset();
    replayMessage.clear();
}

// The "On" button. The page starts its loop only when none is running, as
// the window does.
TQ20_EXPORT void tq20_power_on()
{
    powerOn();
}

// The "Off" button: the loop ends before its next pass and a replay stops.
TQ20_EXPORT void tq20_power_off()
{
    powerOff = 1;
    replay.reset();
}

// The loop's condition, read before every pass.
TQ20_EXPORT int tq20_power_off_requested()
{
    return powerOff != 0 ? 1 : 0;
}

// One pass of the frame loop; 1 when tq20_sentence() holds a new sentence.
TQ20_EXPORT int tq20_pass()
{
    return framePass(sensorChecked) ? 1 : 0;
}

// One tick of the 100 ms timer; a replay advances with it and feeds the
// sliders, which the page reads back with tq20_altitude() and tq20_vsi().
TQ20_EXPORT void tq20_tick()
{
    timerTick();
    if (!replay) return;
    replay->tick();
    feedSliders(replay->sliderValues(state.altitudeUnit));
    if (replay->finished()) replay.reset();
}

// ---- Keys -------------------------------------------------------------------
// Each returns 1 when the key was taken, 0 when it was dropped because the
// previous one is still pending.

TQ20_EXPORT int tq20_key_f1() { return deliverKey(KeyF1) ? 1 : 0; }
TQ20_EXPORT int tq20_key_f2() { return deliverKey(KeyF2) ? 1 : 0; }
TQ20_EXPORT int tq20_key_push() { return deliverKey(KeyPush) ? 1 : 0; }
TQ20_EXPORT int tq20_key_clockwise() { return deliverKey(KeyUp) ? 1 : 0; }
TQ20_EXPORT int tq20_key_anticlockwise() { return deliverKey(KeyDown) ? 1 : 0; }

// ---- Sliders, the sensor box and the sensor model ---------------------------

TQ20_EXPORT int tq20_altitude_min() { return feeds::altitudeSliderMin; }
TQ20_EXPORT int tq20_altitude_max() { return feeds::altitudeSliderMax; }
TQ20_EXPORT int tq20_vsi_min() { return feeds::vsiSliderMin; }
TQ20_EXPORT int tq20_vsi_max() { return feeds::vsiSliderMax; }

// A slider moved by hand: a replay ends, as in the window. A value outside
// the slider's range takes the nearer end.
TQ20_EXPORT void tq20_set_altitude(int altitude)
{
    replay.reset();
    state.altitude = feeds::roundClamped(altitude, feeds::altitudeSliderMin, feeds::altitudeSliderMax);
}

TQ20_EXPORT void tq20_set_vsi(int fpm)
{
    replay.reset();
    state.vsiFpm = feeds::vsiSliderFromFpm(fpm);
}

TQ20_EXPORT int tq20_altitude() { return state.altitude; }
TQ20_EXPORT int tq20_vsi() { return state.vsiFpm; }

TQ20_EXPORT void tq20_set_sensor(int checked)
{
    sensorChecked = checked != 0;
}

// The sensor model: off when the page opens, as in a window started without
// it; while on, the readings follow the altitude slider from the next pass.
TQ20_EXPORT void tq20_set_sensor_model(int on)
{
    setSensorModel(on != 0);
}

TQ20_EXPORT int tq20_sensor_model_on()
{
    return sensorModelOn() ? 1 : 0;
}

// ---- What the page shows ----------------------------------------------------

// The 20,480 colour indices, row by row.
TQ20_EXPORT const uint8_t* tq20_frame_indices()
{
    return frameBuffer;
}

// The frame in the canvas's byte order (red, green, blue, alpha), filled
// from the frame buffer on each call.
TQ20_EXPORT const uint32_t* tq20_frame_rgba()
{
    for (int i = 0; i < frameBytes; ++i) frameRgba[size_t(i)] = texelOf[frameBuffer[i]];
    return frameRgba.data();
}

TQ20_EXPORT int tq20_frame_width() { return lcdWidth; }
TQ20_EXPORT int tq20_frame_height() { return lcdHeight; }

// The last sentence the frame pass built, NUL-terminated; its bytes are
// those of the serial output, control characters included.
TQ20_EXPORT const char* tq20_sentence()
{
    return state.serialLine;
}

// ---- Flight-log replay ------------------------------------------------------
// The page asks for a buffer of the file's size, copies the file into it and
// starts the replay; the buffer is released whatever the outcome.

TQ20_EXPORT size_t tq20_replay_max_bytes()
{
    return feeds::maxIgcFileBytes;
}

// Room for a log of the given size; null when it is too large or memory runs
// out, and tq20_replay_message() says which.
TQ20_EXPORT char* tq20_replay_buffer(size_t bytes)
{
    releaseLogBuffer();
    if (bytes > feeds::maxIgcFileBytes) {
        replayMessage = "the file is larger than " +
                        std::to_string(feeds::maxIgcFileBytes >> 20) + " MB";
        return nullptr;
    }
    // One byte more, so that an empty file still gets a buffer.
    logBuffer = static_cast<char*>(std::malloc(bytes + 1));
    if (logBuffer == nullptr) {
        replayMessage = "not enough memory for the file";
        return nullptr;
    }
    logBufferBytes = bytes;
    return logBuffer;
}

// Parses the copied log and, when it holds a fix, replays it at the given
// speed (a speed that is not above 0 counts as 1), feeding the sliders at
// once. Returns 1 when the replay runs; either way tq20_replay_message()
// tells the user what happened.
TQ20_EXPORT int tq20_replay_start(double speed)
{
    if (logBuffer == nullptr) {
        replayMessage = "no file to replay";
        return 0;
    }
    feeds::IgcResult result = feeds::parseIgc(std::string_view(logBuffer, logBufferBytes));
    releaseLogBuffer();
    if (!result.ok()) {
        replayMessage = result.message;
        return 0;
    }
    const size_t skipped = result.log.malformedFixes + result.log.repeatedFixes;
    replayMessage = std::to_string(result.log.fixes.size()) + " fixes";
    if (skipped > 0) replayMessage += ", " + std::to_string(skipped) + " skipped";
    replay.emplace(std::move(result.log), speed);
    feedSliders(replay->sliderValues(state.altitudeUnit));
    return 1;
}

TQ20_EXPORT const char* tq20_replay_message()
{
    return replayMessage.c_str();
}

TQ20_EXPORT void tq20_replay_stop()
{
    replay.reset();
}

TQ20_EXPORT void tq20_replay_set_speed(double speed)
{
    if (replay) replay->setSpeed(speed);
}

TQ20_EXPORT int tq20_replay_active()
{
    return replay ? 1 : 0;
}

// UTC seconds after midnight in the log at the flight clock.
TQ20_EXPORT unsigned tq20_replay_time_of_day()
{
    return replay ? replay->timeOfDay() : 0;
}

// 0..1 of the log's duration.
TQ20_EXPORT double tq20_replay_progress()
{
    return replay ? replay->progress() : 0;
}
