// The state of an instrument by name: the one table that `state` prints,
// `expect` compares, the recorder and the Python module read. Settings come
// from the settings table (the security code never appears); the live
// values, the menu machine's fields and the shell's follow.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace frontpanel {

struct StateField {
    std::string name;
    std::variant<int64_t, double, std::string> value; // typed, for programs
    std::string text;                                 // as `state` prints it
};

// What the front panel adds to the instrument's own fields.
struct PanelFields {
    bool running = false;          // between "On" and "Off"
    bool replaying = false;
    double replayClock = 0;        // flight seconds, while replaying
};

// The fields of the instrument bound to this thread (a front panel's, during
// its calls), in the order `state` prints them.
std::vector<StateField> stateFields(const PanelFields& panel);

// "name=value\n" for each field.
std::string stateText(const std::vector<StateField>& fields);

} // namespace frontpanel
