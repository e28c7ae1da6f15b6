/*
 * Gathers an instrument's state into named rows and turns those rows into printable lines.
 * stateFields reads the instrument's globals and the caller's PanelFields, and passes each value
 * to a Fields collector, which stores a typed form for programs next to the text form for
 * printing. The order of those calls is the order of the output. stateText then joins names and
 * texts without looking at the typed values. Two rows change type with the situation: codeScratch
 * is text on the confirmation screen and a number elsewhere, and replay is a double or the text
 * "off".
 */
#include "frontpanel/state_fields.h"

#include <cstdio>
#include <cstdlib>

#include "frontpanel/script_text.h"
#include "instrument/frame_pass.h"
#include "instrument/sensor_model.h"
#include "instrument/state.h"
#include "screens/screens.h"

namespace frontpanel {
namespace {

// The result goes into a std::string, which must not be built from a null pointer, so both a null
// screen and a function without a name get a word of their own.
const char* screenLabel(ScreenFn fn)
{
    if (fn == nullptr) return "none";
    const char* name = screenName(fn);
    return name != nullptr ? name : "unknown";
}

// Two decimals: the model's readings vary in hundredths, which six
// significant digits would hide above 1000 hPa.
std::string hundredths(double value)
{
    // snprintf cuts an oversized number at 63 characters instead of running past the array;
    // 1013.254 comes out as "1013.25".
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

class Fields {
public:
    // The int64_t parameter widens whatever integer type the source has, so the variant holds the
    // same alternative for every row added here.
    void integer(const char* name, int64_t v) { fields_.push_back({name, v, std::to_string(v)}); }
    void real(const char* name, double v, std::string text) { fields_.push_back({name, v, std::move(text)}); }
    // value is for programs and shown for printing; they differ where the raw text would not print
    // well.
    void text(const char* name, std::string value, std::string shown)
    {
        fields_.push_back({name, std::move(value), std::move(shown)});
    }
    void text(const char* name, const std::string& value) { text(name, value, value); }
    // Moves the rows out, so it has to be the last call on the collector.
    std::vector<StateField> take() { return std::move(fields_); }

private:
    std::vector<StateField> fields_;
};

} // namespace

std::vector<StateField> stateFields(const PanelFields& panel)
{
    const InstrumentState& s = state;
    Fields f;
    f.integer("altitude", s.altitude);
    f.integer("vsiFpm", s.vsiFpm);
    f.integer("vsiMps100", s.vsiMps100);
    f.integer("sensorOk", s.sensorOk);
    f.integer("sensorInfo", s.sensorInfo);
    f.integer("qnhAltitude", s.qnhAltitude);
    f.integer("encoderAltitude", s.encoderAltitude);
    f.real("sensorTemp", s.sensorTemp, hundredths(s.sensorTemp));
    f.real("sensorPressure", s.sensorPressure, hundredths(s.sensorPressure));
    f.integer("sensorModel", sensorModelOn() ? 1 : 0);
    // One call makes both the typed value and the text, so skipping a secret row keeps it out of
    // both.
    for (const SettingSpec& spec : settingSpecs)
        if (!spec.secret) f.integer(spec.name, spec.get(s));
    f.integer("textEndX", s.textEndX);
    f.integer("editing", s.editing);
    f.text("codeDigits", std::to_string(s.codeDigits[0]) + ',' + std::to_string(s.codeDigits[1]) + ',' +
                             std::to_string(s.codeDigits[2]) + ',' + std::to_string(s.codeDigits[3]));
    f.integer("scrollTop", s.scrollTop);
    f.integer("cursor", s.cursor);
    // While the confirmation is asked for, the scratch field holds the new
    // code itself; it is a code like any other and is not shown.
    if (s.currentScreen == confirmCodeScreen)
        f.text("codeScratch", "hidden");
    else
        f.integer("codeScratch", s.codeScratch);
    f.integer("keyEvent", s.keyEvent);
    f.integer("stepSize", s.stepSize);
    f.integer("testAltitude", s.testAltitude);
    f.integer("statusFlags", s.statusFlags);
    f.text("currentScreen", screenLabel(s.currentScreen));
    f.text("returnScreen", screenLabel(s.returnScreen));
    // Programs get the raw line. The printed form is escaped and quoted, since stateText ends a
    // row with a newline and a bare one inside the text would look like a new row.
    f.text("serialLine", s.serialLine, '"' + scripttext::cEscaped(s.serialLine) + '"');
    f.integer("powerOff", powerOff);
    f.integer("blinkTicks", blinkTicks);
    f.integer("blinkOn", blinkOn);
    f.integer("slowTicks", slowTicks);
    f.integer("countdown", countdown);
    f.integer("running", panel.running ? 1 : 0);
    if (panel.replaying)
        f.real("replay", panel.replayClock, scripttext::shortestText(panel.replayClock));
    else
        f.text("replay", "off");
    return f.take();
}

std::string stateText(const std::vector<StateField>& fields)
{
    std::string text;
    for (const StateField& field : fields) text += field.name + '=' + field.text + '\n';
    return text;
}

} // namespace frontpanel
