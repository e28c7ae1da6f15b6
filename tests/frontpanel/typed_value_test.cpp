#include "frontpanel/typed_value.h"

#include <gtest/gtest.h>

namespace {

using frontpanel::readTypedValue;

// What the fields beside the sliders take: whole decimal numbers in range,
// blanks around them allowed; everything else is refused whole and the
// reason names the field, the text, the range and the value that stays.
TEST(TypedValue, WholeNumbersInRangeAreTakenAndTheRestRefusedWhole)
{
    const struct {
        const char* text;
        int32_t taken; // meaningless when refused
        bool refused;
    } cases[] = {
        {"1200", 1200, false},   {"  42\t", 42, false}, {"+42", 42, false},   {"-0", 0, false},
        {"65535", 65535, false}, {"0", 0, false},       {"65536", 0, true},  {"99999", 0, true},
        {"-1", 0, true},         {"12.5", 0, true},     {"1e3", 0, true},    {"1,000", 0, true},
        {"", 0, true},           {"-", 0, true},        {"+", 0, true},      {"+-5", 0, true},
        {"--5", 0, true},        {"0x10", 0, true},     {"5 5", 0, true},    {"99999999999999999999", 0, true},
    };
    for (const auto& c : cases) {
        const auto typed = readTypedValue("Altitude", c.text, frontpanel::altitudeRange, 700);
        SCOPED_TRACE(c.text);
        ASSERT_EQ(!typed.value.has_value(), c.refused);
        if (c.refused) {
            EXPECT_NE(typed.refusal.find("is not a whole number from 0 to 65535; the value stays 700."),
                      std::string::npos)
                << typed.refusal;
        } else {
            EXPECT_EQ(*typed.value, c.taken);
            EXPECT_TRUE(typed.refusal.empty());
        }
    }
}

TEST(TypedValue, TheRefusalQuotesTheTextAsTypedWithoutItsBlanks)
{
    EXPECT_EQ(readTypedValue("Vertical speed", "  -7000 ", frontpanel::vsiRange, -300).refusal,
              "Vertical speed: \"-7000\" is not a whole number from -6000 to 6000; the value stays -300.");
    EXPECT_EQ(*readTypedValue("Vertical speed", "-6000", frontpanel::vsiRange, 0).value, -6000);
}

} // namespace
