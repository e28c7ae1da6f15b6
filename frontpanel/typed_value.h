// A value typed into the field beside a slider (the window's Set Altitude and
// VSI dialog, the page's typed fields): a whole decimal number within the
// slider's range. Anything else is refused as a whole, with the reason, and
// the slider keeps its value; a typed value is never clipped into range,
// since 99999 taken as 65535, or cut to 9999 while typing, is a value the
// user did not ask for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "frontpanel/front_panel.h"

namespace frontpanel {

struct TypedValue {
    std::optional<int32_t> value; // set when the text is taken
    std::string refusal;          // why it is not, for the user
};

// NAME is the field's name as the user reads it ("Altitude"); CURRENT the
// slider's value, which the refusal says stays.
TypedValue readTypedValue(std::string_view name, std::string_view text, SliderRange range, int32_t current);

} // namespace frontpanel
