/*
 * Holds the per-thread instrument record and resets one group at a time by storing the default of
 * each matching row of the settings table.
 */
#include "instrument/state.h"

#include "tq20_config.h"

thread_local constinit InstrumentState state{};

// The values live in the build configuration, not in the source.
const uint16_t factoryCode = TQ20_FACTORY_CODE;
const uint16_t masterCode = TQ20_MASTER_CODE;
static_assert(TQ20_FACTORY_CODE >= 0 && TQ20_FACTORY_CODE <= 9999, "factory code must have four digits");
static_assert(setting("securityCode").defaultValue == TQ20_FACTORY_CODE);
static_assert(TQ20_MASTER_CODE >= 0 && TQ20_MASTER_CODE <= 9999, "master code must have four digits");

namespace {

void loadDefaults(SettingGroup group)
{
    for (const SettingSpec& spec : settingSpecs)
        if (spec.group == group) spec.set(state, spec.defaultValue);
}

} // namespace

void loadDefaultSettings()
{
    loadDefaults(SettingGroup::settings);
    saveSettings();
    // Clears bit 0 alone; the other seven status bits survive the reset.
    state.statusFlags &= uint8_t(~1u);
}

// Changes the record only; no save hook is called here.
void loadDefaultCalibration() { loadDefaults(SettingGroup::calibration); }

