// The settings as scripts and programs name them: every row of the settings
// table but the security code, an option setting's value by its name as the
// menu shows it (in any case) as well as by its number. `expect`, `set`,
// `state names` and Python's Instrument.settings read and write through here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace frontpanel {

struct NamedSetting {
    std::string name;
    int32_t value = 0;
    int32_t min = 0;
    int32_t max = 0;
    int32_t step = 1;
    // An option's names as its menu row shows them now (resolution and VSI
    // scale follow their unit); empty for a number.
    std::vector<std::string> names;
    bool option() const { return !names.empty(); }
    // The value's name, or the number.
    std::string text() const;
};

// A value read for a setting, or why it is none: the range of a number, the
// names of an option.
struct SettingValue {
    std::optional<int32_t> value;
    std::string error;
};

// The rest are of the instrument this thread is driving (instrument/instance.h).

// Every setting a script names, in table order.
std::vector<NamedSetting> namedSettings();
std::optional<NamedSetting> namedSetting(std::string_view name);

// Whether name is a setting a script names; an option setting when option.
bool isSettingName(std::string_view name);
bool isOptionSetting(std::string_view name);

// Whether text is one of an option setting's names in any unit, for a check
// made before the unit is known; the name as the menu spells it.
std::optional<std::string> anyOptionName(std::string_view setting, std::string_view text);

// Every name of an option setting, in all its units; empty for a number.
std::vector<std::string> allOptionNames(std::string_view setting);

// Why text is no value of the setting in any unit ("" when it may be one):
// the range of a number, the names of an option.
std::string settingValueProblem(std::string_view setting, std::string_view text);

// text as a value of the setting now: a whole number within its limits and
// on its step, or one of its names as the menu shows them now, any case.
SettingValue readSettingValue(const NamedSetting& setting, std::string_view text);

// Stores a value readSettingValue gave, as the menu would: the next pass
// shows it, and it is saved as leaving a menu saves.
void storeSetting(std::string_view name, int32_t value);

// "name=NAME\n" for each option setting, a name with a blank or a quote as
// a script string (as expect reads it back).
std::string settingNamesText();

// "GARMIN AT, MAGELLAN, ..." as messages list names.
std::string nameList(const std::vector<std::string>& names);

// The settings a script names, "backlight, securityOn, ...".
std::string settingNameList();

} // namespace frontpanel
