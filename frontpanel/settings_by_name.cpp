/*
 * Lists the instrument's settings by name, checks and reads values written as text, and stores
 * them. Lookups go through findSpec and the lists skip the same secret entries, so a secret
 * setting is treated as one that does not exist. Values come from and go to the shared state; a
 * NamedSetting holds the value as it was at the call. Text is read against such a copy with
 * readSettingValue, and storeSetting checks the resulting number again before it is kept.
 */
#include "frontpanel/settings_by_name.h"

#include "frontpanel/script_text.h"
#include "instrument/state.h"

namespace frontpanel {
namespace {

const SettingSpec* findSpec(std::string_view name)
{
    // Setting names must match exactly, case included, unlike option names.
    for (const SettingSpec& spec : settingSpecs)
        if (!spec.secret && name == spec.name) return &spec;
    return nullptr;
}

bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Folds only A to Z, whatever the locale; other bytes must be equal.
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

NamedSetting named(const SettingSpec& spec)
{
    NamedSetting s{spec.name, spec.get(state), spec.min, spec.max, spec.step, {}};
    for (const char* n : optionNames(spec, state)) s.names.emplace_back(n);
    return s;
}

// A name that needs quotes to be read back as one value: a blank splits it,
// a quote would open a script string.
bool needsQuotes(std::string_view name) { return name.find_first_of(" \t\"#") != std::string_view::npos; }

} // namespace

std::string NamedSetting::text() const
{
    if (!option()) return std::to_string(value);
    // A value outside the list shows the last name: with 3 names, both 7 and -1 give index 2.
    // names must not be empty here, or size() - 1 would wrap.
    return names[value >= 0 && size_t(value) < names.size() ? size_t(value) : names.size() - 1];
}

std::vector<NamedSetting> namedSettings()
{
    std::vector<NamedSetting> all;
    for (const SettingSpec& spec : settingSpecs)
        if (!spec.secret) all.push_back(named(spec));
    return all;
}

std::optional<NamedSetting> namedSetting(std::string_view name)
{
    const SettingSpec* spec = findSpec(name);
    if (spec == nullptr) return std::nullopt;
    return named(*spec);
}

bool isSettingName(std::string_view name) { return findSpec(name) != nullptr; }

bool isOptionSetting(std::string_view name)
{
    const SettingSpec* spec = findSpec(name);
    return spec != nullptr && isOption(*spec);
}

std::optional<std::string> anyOptionName(std::string_view setting, std::string_view text)
{
    const SettingSpec* spec = findSpec(setting);
    if (spec == nullptr) return std::nullopt;
    // Searches both lists, whichever is in use now, and returns the table's spelling, not the
    // caller's.
    for (OptionNames list : {spec->names, spec->metricNames})
        for (const char* n : list)
            if (sameName(n, text)) return std::string(n);
    return std::nullopt;
}

std::vector<std::string> allOptionNames(std::string_view setting)
{
    std::vector<std::string> all;
    if (const SettingSpec* spec = findSpec(setting))
        for (OptionNames list : {spec->names, spec->metricNames})
            for (const char* n : list) all.emplace_back(n);
    return all;
}

std::string settingValueProblem(std::string_view setting, std::string_view text)
{
    const SettingSpec* spec = findSpec(setting);
    if (spec == nullptr) return "no such setting: " + std::string(setting) + " (" + settingNameList() + ")";
    // A name from either list passes. The joined list below only feeds the error message: a
    // position in it is not a setting's value, so just the error is returned.
    if (anyOptionName(setting, text)) return {};
    NamedSetting any{spec->name, 0, spec->min, spec->max, spec->step, allOptionNames(setting)};
    return readSettingValue(any, text).error;
}

SettingValue readSettingValue(const NamedSetting& setting, std::string_view text)
{
    // Names are tried before numbers, so a name made of digits counts as a name; its position
    // becomes the value.
    for (size_t i = 0; i < setting.names.size(); ++i)
        if (sameName(setting.names[i], text)) return {int32_t(i), {}};
    long number = 0;
    const scripttext::NumberRead read = scripttext::readLong(text, number);
    if (read == scripttext::NumberRead::notANumber) {
        if (setting.option())
            return {std::nullopt, "unknown " + setting.name + ": " + std::string(text) + " (" +
                                      nameList(setting.names) + ")"};
        return {std::nullopt, "malformed " + setting.name + ": " + std::string(text)};
    }
    const std::string range = std::to_string(setting.min) + ".." + std::to_string(setting.max) +
                              (setting.step != 1 ? " in steps of " + std::to_string(setting.step) : "");
    // outOfRange is tested first because number is then still 0, which could pass the other tests.
    // Steps count from min: with 10..50 in steps of 5, 15 passes and 12 fails, leaving 2. step
    // must not be 0.
    if (read == scripttext::NumberRead::outOfRange || number < setting.min || number > setting.max ||
        (number - setting.min) % setting.step != 0)
        return {std::nullopt, setting.name + " out of range (" + range + "): " + std::string(text)};
    return {int32_t(number), {}};
}

void storeSetting(std::string_view name, int32_t value)
{
    const SettingSpec* spec = findSpec(name);
    // An unknown name or invalid value changes and saves nothing, and the caller is not told.
    if (spec == nullptr || !settingValueValid(*spec, value)) return;
    spec->set(state, value);
    saveSettings();
}

std::string settingNamesText()
{
    std::string text;
    for (const NamedSetting& s : namedSettings()) {
        if (!s.option()) continue;
        const std::string name = s.text();
        // Quotes and escapes are added only where needed: a name with a blank is quoted, a plain
        // one stays bare.
        text += s.name + '=' + (needsQuotes(name) ? '"' + scripttext::cEscaped(name) + '"' : name) + '\n';
    }
    return text;
}

std::string nameList(const std::vector<std::string>& names)
{
    std::string list;
    for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
    return list;
}

std::string settingNameList()
{
    std::vector<std::string> names;
    for (const SettingSpec& spec : settingSpecs)
        if (!spec.secret) names.emplace_back(spec.name);
    return nameList(names);
}

} // namespace frontpanel
