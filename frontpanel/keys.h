// The instrument's five keys by name: the one spelling every front end uses
// (scripts, the recorder, the page's keyboard map, Python); and the PC
// keyboard: which PC key presses which of them, which keys step the altitude
// slider, and how Help and the tooltips name them.
//
// PC keys are named as a browser's KeyboardEvent.key names them ("F1",
// "Enter", "ArrowUp", "+", "PageUp"): the page reads those names as they
// come, and the window's key routing maps its toolkit's keys to them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace frontpanel {

// The codes the instrument's key slot holds, as the core numbers them.
enum Key : uint8_t {
    KeyNone = 0,
    KeyF1 = 1,
    KeyF2 = 2,
    KeyPush = 3,
    KeyUp = 4,
    KeyDown = 5,
};

struct KeySpec {
    const char* name;  // as scripts write it
    uint8_t code;      // KeyF1 ..
    const char* label; // what the control is on the instrument
    const char* help;  // as the window's Help and the README name it
    const char* mouse; // how a mouse presses it, for Help
};

inline constexpr KeySpec keySpecs[] = {
    {"F1", KeyF1, "left soft key", "F1 (left soft key)", "the F1 cap"},
    {"F2", KeyF2, "right soft key", "F2 (right soft key)", "the F2 cap"},
    {"PUSH", KeyPush, "push button", "push button", "the centre knob"},
    {"UP", KeyUp, "rotary control clockwise", "rotary control clockwise",
     "\"+\" button, wheel up over the face"},
    {"DOWN", KeyDown, "rotary control anticlockwise", "rotary control anticlockwise",
     "\"-\" button, wheel down over the face"},
};

// A PC key that presses an instrument key. "+" is a shifted key on many
// layouts and "=" the same key unshifted, so both turn the rotary control;
// "Enter" is either Enter key, the keypad's too.
struct PcKey {
    const char* key;   // KeyboardEvent.key
    const char* shown; // as Help and the tooltips name it
    uint8_t code;      // the instrument key
};

inline constexpr PcKey pcKeys[] = {
    {"F1", "F1", KeyF1},
    {"F2", "F2", KeyF2},
    {"Enter", "Enter", KeyPush},
    {"ArrowUp", "Up", KeyUp},
    {"ArrowRight", "Right", KeyUp},
    {"+", "+", KeyUp},
    {"=", "=", KeyUp},
    {"ArrowDown", "Down", KeyDown},
    {"ArrowLeft", "Left", KeyDown},
    {"-", "-", KeyDown},
};

// A PC key that steps the altitude slider by hand, in the unit the
// instrument shows: Page Up / Page Down by 100, with Shift by 1,000.
struct AltitudeStepKey {
    const char* key; // KeyboardEvent.key
    bool shift;
    int units;
};

inline constexpr int altitudeSmallStep = 100;
inline constexpr int altitudeLargeStep = 1000;

inline constexpr AltitudeStepKey altitudeStepKeys[] = {
    {"PageUp", false, altitudeSmallStep},
    {"PageDown", false, -altitudeSmallStep},
    {"PageUp", true, altitudeLargeStep},
    {"PageDown", true, -altitudeLargeStep},
};

// "F1, F2, PUSH, UP or DOWN", for messages.
inline constexpr const char* keyNameList = "F1, F2, PUSH, UP or DOWN";

constexpr std::optional<uint8_t> keyCode(std::string_view name)
{
    for (const KeySpec& k : keySpecs)
        if (name == k.name) return k.code;
    return std::nullopt;
}

// nullptr for a code that is no key.
constexpr const char* keyName(uint8_t code)
{
    for (const KeySpec& k : keySpecs)
        if (code == k.code) return k.name;
    return nullptr;
}

// The instrument key a PC key presses; nullopt for any other key.
constexpr std::optional<uint8_t> pcKeyCode(std::string_view key)
{
    for (const PcKey& k : pcKeys)
        if (key == k.key) return k.code;
    return std::nullopt;
}

// The altitude step of a PC key with or without Shift; 0 for no step key.
constexpr int altitudeStep(std::string_view key, bool shift)
{
    for (const AltitudeStepKey& k : altitudeStepKeys)
        if (key == k.key && shift == k.shift) return k.units;
    return 0;
}

// The PC keys of an instrument key as Help and the tooltips list them, in
// the table's order: "Up, Right, +, =" with lastSeparator ", ", "Up, Right,
// + or =" with " or ".
inline std::string pcKeysText(uint8_t code, std::string_view lastSeparator = ", ")
{
    std::string text;
    std::string_view pending;
    for (const PcKey& k : pcKeys) {
        if (k.code != code) continue;
        if (!pending.empty()) {
            if (!text.empty()) text += ", ";
            text += pending;
        }
        pending = k.shown;
    }
    if (!text.empty()) text += lastSeparator;
    text += pending;
    return text;
}

} // namespace frontpanel
