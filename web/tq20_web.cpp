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
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "feeds/igc.h"
#include "frontpanel/front_panel.h"
#include "frontpanel/keys.h"
#include "tq20_config.h"
#include "web/page_animation.h"
#include "web/page_session.h"

#define TQ20_EXPORT extern "C" EMSCRIPTEN_KEEPALIVE

// The module's events, calls of the functions the page sets on it.
EM_JS(void, tq20_tell_replay_ended, (int how, int input), {
    if (Module.onReplayEnded) Module.onReplayEnded(how, input);
});
EM_JS(void, tq20_tell_playback_ended, (int how), {
    if (Module.onPlaybackEnded) Module.onPlaybackEnded(how);
});

namespace {

frontpanel::FrontPanel panel;

// Every input the panel receives, as a script: File > Record and the link.
webpage::SessionScript session(panel);

// Record Animation: a picture at every tick of the panel while it records;
// the session's script notes where it started and stopped.
webpage::PageAnimation recorder(panel, &session);

// Keep Settings: the record as text, installed only while the box is checked.
webpage::SettingsMemory memory;
bool keepSettings = false;

// The script being played, if any, and its last message.
std::unique_ptr<webpage::PagePlayer> player;
std::string playMessage;

// While the player steps, and while a replay starts, the replay is not the
// page's to end: a script's `alt` or `replay off`, or a log over at once,
// is no news for the page's replay line.
bool quietReplay = false;
// The playback's end, told once.
bool playbackTold = true;

// Tells the page what ended, as calls of the functions it sets on the
// module: onReplayEnded(how, input) with how 0 at the last fix, 1 stopped,
// 2 by the input (frontpanel::Input); onPlaybackEnded(how) with how 0 for a
// hand on a control (the player stopped), 1 at its end or a failure
// (tq20_play_status() and tq20_play_message() say which).
void tellReplayEnded(int how, int input) { tq20_tell_replay_ended(how, input); }

void tellPlaybackEnded(int how)
{
    playbackTold = true;
    tq20_tell_playback_ended(how);
}

void stopPlayer()
{
    if (player && !player->finished() && keepSettings) panel.setSettingsStore(&memory);
    player.reset();
}

// After each step of the player: a playback that ended with it is told.
void checkPlaybackEnd()
{
    if (player && player->finished() && !playbackTold) tellPlaybackEnded(1);
}

class PageEvents : public frontpanel::PanelObserver {
public:
    PageEvents() { panel.addObserver(this); }
    ~PageEvents() override { panel.removeObserver(this); }

    void replayEnded(const frontpanel::ReplayEnding& ending) override
    {
        if (!quietReplay) tellReplayEnded(int(ending.how), int(ending.input));
    }
    // The panel's rule: a hand on a control ends a playback, which the page
    // hears before the control acts.
    void playbackTakenOver(frontpanel::Input) override
    {
        if (!player || player->finished()) return;
        stopPlayer();
        tellPlaybackEnded(0);
    }
};

PageEvents events;

// Text handed back to the page; valid until the next call that fills it.
std::string textOut;

const char* give(std::string text)
{
    textOut = std::move(text);
    return textOut.c_str();
}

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
    session.restart();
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

// What the key is on the instrument, for Help.
TQ20_EXPORT const char* tq20_key_label(int index)
{
    if (index < 0 || index >= tq20_key_count()) return "";
    return frontpanel::keySpecs[index].label;
}

TQ20_EXPORT const char* tq20_key_name(int index)
{
    if (index < 0 || index >= tq20_key_count()) return "";
    return frontpanel::keySpecs[index].name;
}

// 1 when the key was taken, 0 when it was dropped because the previous one
// is still pending (or the name is no key).
TQ20_EXPORT int tq20_key(const char* name) { return panel.key(std::string_view(name)) ? 1 : 0; }

// The PC keyboard as the window's: the key a KeyboardEvent.key presses, as
// its index above, -1 for none; and for Help how the mouse and the keyboard
// press a key.
TQ20_EXPORT int tq20_pc_key(const char* key)
{
    const std::optional<uint8_t> code = frontpanel::pcKeyCode(key);
    for (int i = 0; code && i < tq20_key_count(); ++i)
        if (frontpanel::keySpecs[i].code == *code) return i;
    return -1;
}

TQ20_EXPORT const char* tq20_key_mouse(int index)
{
    if (index < 0 || index >= tq20_key_count()) return "";
    return frontpanel::keySpecs[index].mouse;
}

TQ20_EXPORT const char* tq20_key_keyboard(int index)
{
    static const std::array<std::string, std::size(frontpanel::keySpecs)> texts = [] {
        std::array<std::string, std::size(frontpanel::keySpecs)> made;
        for (size_t i = 0; i < made.size(); ++i) made[i] = frontpanel::pcKeysText(frontpanel::keySpecs[i].code);
        return made;
    }();
    if (index < 0 || index >= tq20_key_count()) return "";
    return texts[size_t(index)].c_str();
}

// ---- Inputs -----------------------------------------------------------------
// The page reports each control worked by hand before it acts, by the names
// of the panel's table (onReplayEnded and onPlaybackEnded tell what ended).

TQ20_EXPORT int tq20_input_count() { return int(std::size(frontpanel::inputRules)); }

TQ20_EXPORT const char* tq20_input_name(int index)
{
    if (index < 0 || index >= tq20_input_count()) return "";
    return frontpanel::inputRules[index].name;
}

TQ20_EXPORT void tq20_report(int index)
{
    if (index < 0 || index >= tq20_input_count()) return;
    panel.report(frontpanel::inputRules[index].input);
}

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
TQ20_EXPORT int tq20_sensor_checked() { return panel.sensorChecked() ? 1 : 0; }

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

// The 256 palette entries as red, green, blue bytes: the PLTE of Save LCD
// Image's PNG, as the window writes it.
TQ20_EXPORT const uint8_t* tq20_palette_rgb()
{
    static const std::array<uint8_t, 256 * 3> rgb = [] {
        std::array<uint8_t, 256 * 3> out{};
        for (size_t i = 0; i < 256; ++i) {
            out[i * 3] = uint8_t(palette[i] >> 16);
            out[i * 3 + 1] = uint8_t(palette[i] >> 8);
            out[i * 3 + 2] = uint8_t(palette[i]);
        }
        return out;
    }();
    return rgb.data();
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
    quietReplay = true;
    panel.startReplay(std::move(result.log), speed);
    quietReplay = false;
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

// ---- The altitude's steps (Page Up and Down) --------------------------------

// The step of the altitude slider a KeyboardEvent.key gives with or without
// Shift (Page Up/Down as in the window), 0 for a key that steps nothing.
TQ20_EXPORT int tq20_altitude_step(const char* key, int shift)
{
    return frontpanel::altitudeStep(key, shift != 0);
}

// A step of the altitude slider by hand; the slider's range limits it.
TQ20_EXPORT void tq20_step_altitude(int units) { panel.setAltitude(double(panel.altitude()) + units); }

TQ20_EXPORT int tq20_running() { return panel.running() ? 1 : 0; }
TQ20_EXPORT const char* tq20_version() { return TQ20_VERSION; }

// ---- Keep Settings ----------------------------------------------------------
// The page hands in the text it keeps in the browser's storage (empty for
// none) and installs the store; after passes it asks whether the text
// changed and whether what it found was unreadable.

TQ20_EXPORT void tq20_keep_settings(int on, const char* stored)
{
    keepSettings = on != 0;
    memory.setStored(stored != nullptr ? stored : "");
    panel.setSettingsStore(keepSettings ? &memory : nullptr);
    // Switched on while the instrument runs, the settings it has now are kept.
    if (keepSettings && panel.running())
        panel.saveSettings();
}
TQ20_EXPORT int tq20_settings_changed() { return memory.takeChanged() ? 1 : 0; }
TQ20_EXPORT const char* tq20_settings_text() { return memory.stored().c_str(); }
TQ20_EXPORT int tq20_settings_unreadable() { return memory.takeUnreadable() ? 1 : 0; }

// ---- The session as a script ------------------------------------------------

TQ20_EXPORT const char* tq20_session_script() { return give(session.script()); }
// The address fragment that shows this screen: the session's inputs in
// the compact form; empty when it would be longer than a link may be.
TQ20_EXPORT const char* tq20_session_link()
{
    std::string body = webpage::linkBody(session.linkScript());
    if (body.size() + 4 > webpage::maxLinkBytes) return give("");
    return give("run=" + body);
}
TQ20_EXPORT int tq20_session_restored() { return session.restoredSettings() ? 1 : 0; }

// ---- Record Animation -------------------------------------------------------
// The page starts a recording at a scale, the panel's ticks (the page's
// timer's and a playing script's alike) take the pictures, and Stop hands the
// whole file over as a pointer and a length into the module's memory, which
// the page copies into a download and then releases. tq20_animation_message()
// tells the user how each call went.

TQ20_EXPORT int tq20_animation_min_scale() { return webpage::PageAnimation::minScale; }
TQ20_EXPORT int tq20_animation_max_scale() { return webpage::PageAnimation::maxScale; }
TQ20_EXPORT const char* tq20_animation_file_name() { return webpage::PageAnimation::fileName; }

// 1 when recording started; 0 for a scale out of range or while one runs.
TQ20_EXPORT int tq20_animation_start(int scale) { return recorder.start(scale) ? 1 : 0; }
TQ20_EXPORT int tq20_animation_recording() { return recorder.recording() ? 1 : 0; }
TQ20_EXPORT int tq20_animation_scale() { return recorder.scale(); }
TQ20_EXPORT int tq20_animation_pictures() { return int(recorder.pictureCount()); }

// 1 once after a tick's picture failed, which ended the recording.
TQ20_EXPORT int tq20_animation_failed() { return recorder.takeFailed() ? 1 : 0; }

// The whole GIF, tq20_animation_size() bytes long, valid until
// tq20_animation_release() or the next start or stop; null when there was
// nothing to stop or the encoder failed.
TQ20_EXPORT const uint8_t* tq20_animation_stop() { return recorder.stop() ? recorder.bytes().data() : nullptr; }
TQ20_EXPORT size_t tq20_animation_size() { return recorder.bytes().size(); }
TQ20_EXPORT void tq20_animation_release() { recorder.releaseBytes(); }

TQ20_EXPORT const char* tq20_animation_message() { return recorder.message().c_str(); }

// ---- Links and scripts ------------------------------------------------------

// Reads the address fragment (without '#'): 1 when it asks for embedding.
// A script it holds becomes the player's; tq20_play_message() says why a
// fragment was refused.
TQ20_EXPORT int tq20_fragment(const char* fragment)
{
    const webpage::Fragment f = webpage::parseFragment(fragment);
    int result = f.embed ? 1 : 0;
    if (!f.message.empty()) {
        // A refused link leaves everything else as it was, a script playing too.
        playMessage = f.message;
        return result | 4;
    }
    if (f.hasScript) result |= 2;
    return result;
}

// Starts playing a script on the instrument from the program-start state.
// Returns 0 when the text is longer than a script of the page may be.
TQ20_EXPORT int tq20_play_load(const char* text)
{
    const std::string_view script(text);
    if (script.size() > webpage::maxLinkBytes) {
        player.reset();
        playMessage = "the script is longer than " + std::to_string(webpage::maxLinkBytes / 1024) + " kB";
        return 0;
    }
    // Kept settings would make the script's On differ from tq20-run's.
    panel.setSettingsStore(nullptr);
    player = std::make_unique<webpage::PagePlayer>(panel, script);
    playbackTold = false;
    session.restart();
    sentence.clear();
    playMessage.clear();
    return 1;
}

// Loads the script of the fragment given to tq20_fragment.
TQ20_EXPORT int tq20_play_fragment(const char* fragment)
{
    const webpage::Fragment f = webpage::parseFragment(fragment);
    if (!f.hasScript) return 0;
    return tq20_play_load(f.script.c_str());
}

// The reference pictures compare lines ask for, one file name a line.
TQ20_EXPORT const char* tq20_play_references()
{
    std::string names;
    if (player)
        for (const std::string& name : player->referencesWanted()) names += name + '\n';
    return give(names);
}

TQ20_EXPORT uint8_t* tq20_play_reference_buffer(int width, int height)
{
    releaseLogBuffer();
    if (width <= 0 || height <= 0 || width > lcdWidth * 8 || height > lcdHeight * 8) return nullptr;
    logBufferBytes = size_t(width) * size_t(height) * 4;
    logBuffer = static_cast<char*>(std::malloc(logBufferBytes));
    return reinterpret_cast<uint8_t*>(logBuffer);
}

TQ20_EXPORT void tq20_play_add_reference(const char* name, int width, int height)
{
    if (!player || logBuffer == nullptr) return;
    webpage::PagePlayer::Picture picture{width, height, {}};
    picture.rgba.assign(logBuffer, logBuffer + logBufferBytes);
    releaseLogBuffer();
    player->addReference(name, std::move(picture));
}

// What the next step is: 0 a pass, 1 a tick, 2 another line, 3 the end.
TQ20_EXPORT int tq20_play_next()
{
    if (!player) return 3;
    quietReplay = true;
    const int next = int(player->next());
    quietReplay = false;
    checkPlaybackEnd();
    return next;
}

// One step; 1 when it was a pass that sent a sentence (tq20_sentence()).
TQ20_EXPORT int tq20_play_step()
{
    if (!player) return 0;
    quietReplay = true;
    player->step();
    quietReplay = false;
    if (player->finished()) {
        playMessage = player->message();
        if (keepSettings) panel.setSettingsStore(&memory);
    }
    const bool sent = player->takeSentence();
    if (sent) sentence = player->sentence();
    checkPlaybackEnd();
    return sent ? 1 : 0;
}

TQ20_EXPORT int tq20_play_active() { return player && !player->finished() ? 1 : 0; }
TQ20_EXPORT int tq20_play_line() { return player ? player->lineNumber() : 0; }
TQ20_EXPORT int tq20_play_status() { return player ? player->status() : 0; }
TQ20_EXPORT const char* tq20_play_caption() { return give(player ? player->caption() : std::string()); }
TQ20_EXPORT const char* tq20_play_message()
{
    if (player && player->finished()) playMessage = player->message();
    return playMessage.c_str();
}

// Ends playing; the instrument stays as the script left it.
TQ20_EXPORT void tq20_play_stop() { stopPlayer(); }
