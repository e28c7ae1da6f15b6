// The C interface of the web page: the window's controls as functions that
// the page's script calls, over the front panel that the desktop window,
// tq20-run and the Python module drive too. Presentation (the canvas) and
// the loop's timing (requestAnimationFrame, a 100 ms interval) belong to the
// page; this file only exports the panel's functions.
//
// Every function is exported unmangled and kept by the linker; the script
// reaches memory through the module's HEAPU8 view, so a pointer returned here
// is an offset into it.

#include <emscripten/emscripten.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "feeds/igc.h"
#include "frontpanel/front_panel.h"
#include "frontpanel/keys.h"

#define TQ20_EXPORT extern "C" EMSCRIPTEN_KEEPALIVE

namespace {

frontpanel::FrontPanel panel;

// The frame as the canvas takes it: four bytes a pixel, red, green, blue,
// alpha. Unlit indices are black, which is what the window's panel shows
// where it draws nothing.
std::array<uint8_t, frameBytes * 4> frameRgba;

// The sentence of the last pass, NUL-terminated for the page.
std::string sentence;

// The text the page shows for the last log it was given.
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

} // namespace

// ---- Program start, power and the loop --------------------------------------

// The state of a page that has just opened: the instrument as the window
// leaves it at creation, the sensor box checked, the sensor model off, no
// replay.
TQ20_EXPORT void tq20_reset()
{
    panel.reset();
    sentence.clear();
    replayMessage.clear();
}

// The "On" button. The page starts its loop only when none is running, as
// the window does.
TQ20_EXPORT void tq20_power_on() { panel.powerOn(); }

// The "Off" button: the loop ends before its next pass and a replay stops.
TQ20_EXPORT void tq20_power_off() { panel.powerOff(); }

// The loop's condition, read before every pass.
TQ20_EXPORT int tq20_power_off_requested() { return panel.offRequested() ? 1 : 0; }

// One pass of the frame loop; 1 when tq20_sentence() holds a new sentence.
TQ20_EXPORT int tq20_pass()
{
    const std::optional<std::string> sent = panel.pass();
    if (!sent) return 0;
    sentence = *sent;
    return 1;
}

// One tick of the 100 ms timer; a replay advances with it and feeds the
// sliders, which the page reads back with tq20_altitude() and tq20_vsi().
TQ20_EXPORT void tq20_tick() { panel.tick(); }

// ---- Keys -------------------------------------------------------------------
// The keys by the names scripts use (F1, F2, PUSH, UP, DOWN), so that the
// page has no spelling of its own.

TQ20_EXPORT int tq20_key_count() { return int(std::size(frontpanel::keySpecs)); }

TQ20_EXPORT const char* tq20_key_name(int index)
{
    if (index < 0 || index >= tq20_key_count()) return "";
    return frontpanel::keySpecs[index].name;
}

// 1 when the key was taken, 0 when it was dropped because the previous one
// is still pending (or the name is no key).
TQ20_EXPORT int tq20_key(const char* name) { return panel.key(std::string_view(name)) ? 1 : 0; }

// ---- Sliders, the sensor box and the sensor model ---------------------------

TQ20_EXPORT int tq20_altitude_min() { return frontpanel::altitudeRange.min; }
TQ20_EXPORT int tq20_altitude_max() { return frontpanel::altitudeRange.max; }
TQ20_EXPORT int tq20_vsi_min() { return frontpanel::vsiRange.min; }
TQ20_EXPORT int tq20_vsi_max() { return frontpanel::vsiRange.max; }

// A slider moved by hand: a replay ends, as in the window. A value outside
// the slider's range takes the nearer end.
TQ20_EXPORT void tq20_set_altitude(int altitude) { panel.setAltitude(altitude); }
TQ20_EXPORT void tq20_set_vsi(int fpm) { panel.setVsi(fpm); }

TQ20_EXPORT int tq20_altitude() { return panel.altitude(); }
TQ20_EXPORT int tq20_vsi() { return panel.vsi(); }

TQ20_EXPORT void tq20_set_sensor(int checked) { panel.setSensorChecked(checked != 0); }

// The sensor model: off when the page opens, as in a window started without
// it; while on, the readings follow the altitude slider from the next pass.
TQ20_EXPORT void tq20_set_sensor_model(int on) { panel.setSensorModel(on != 0); }
TQ20_EXPORT int tq20_sensor_model_on() { return panel.sensorModel() ? 1 : 0; }

// ---- What the page shows ----------------------------------------------------

// The 20,480 colour indices, row by row.
TQ20_EXPORT const uint8_t* tq20_frame_indices() { return panel.frame(); }

// The frame in the canvas's byte order (red, green, blue, alpha), filled
// from the frame on each call.
TQ20_EXPORT const uint8_t* tq20_frame_rgba()
{
    panel.frameRgba(frameRgba.data());
    return frameRgba.data();
}

TQ20_EXPORT int tq20_frame_width() { return lcdWidth; }
TQ20_EXPORT int tq20_frame_height() { return lcdHeight; }

// The last sentence the frame pass built, NUL-terminated; its bytes are
// those of the serial output, control characters included.
TQ20_EXPORT const char* tq20_sentence() { return sentence.c_str(); }

// ---- Flight-log replay ------------------------------------------------------
// The page asks for a buffer of the file's size, copies the file into it and
// starts the replay; the buffer is released whatever the outcome.

TQ20_EXPORT size_t tq20_replay_max_bytes() { return feeds::maxIgcFileBytes; }

// Room for a log of the given size; null when it is too large or memory runs
// out, and tq20_replay_message() says which.
TQ20_EXPORT char* tq20_replay_buffer(size_t bytes)
{
    releaseLogBuffer();
    if (bytes > feeds::maxIgcFileBytes) {
        replayMessage = "the file is larger than " + std::to_string(feeds::maxIgcFileBytes >> 20) + " MB";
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
    panel.startReplay(std::move(result.log), speed);
    return 1;
}

TQ20_EXPORT const char* tq20_replay_message() { return replayMessage.c_str(); }
TQ20_EXPORT void tq20_replay_stop() { panel.stopReplay(); }
TQ20_EXPORT void tq20_replay_set_speed(double speed) { panel.setReplaySpeed(speed); }
TQ20_EXPORT int tq20_replay_active() { return panel.replaying() ? 1 : 0; }

// UTC seconds after midnight in the log at the flight clock.
TQ20_EXPORT unsigned tq20_replay_time_of_day() { return panel.replayTimeOfDay(); }

// 0..1 of the log's duration.
TQ20_EXPORT double tq20_replay_progress() { return panel.replayProgress(); }
