// The instrument's five keys by name: the one spelling every front end uses
// (scripts, the recorder, the page's keyboard map, Python).
#pragma once

#include <cstdint>
#include <optional>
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
};

inline constexpr KeySpec keySpecs[] = {
    {"F1", KeyF1, "left soft key"},
    {"F2", KeyF2, "right soft key"},
    {"PUSH", KeyPush, "push button"},
    {"UP", KeyUp, "rotary control clockwise"},
    {"DOWN", KeyDown, "rotary control anticlockwise"},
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

} // namespace frontpanel
