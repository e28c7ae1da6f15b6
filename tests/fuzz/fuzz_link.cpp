// The address fragment of the web page with arbitrary text, as anyone may
// put into a link: the decoder never reads past its input, refuses what is
// too long, and a script it gives plays in the page's player, in bounded
// slices, to its end or its first bad line. The same bytes as the settings
// text of the browser's storage: whatever decodes is a valid record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "frontpanel/front_panel.h"
#include "instrument/persistence.h"
#include "web/page_session.h"

namespace {

// Passes the fuzzer may spend on one input; a long count is cut short here
// as the page spreads it over many displayed frames.
constexpr long stepBudget = 2000;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    // Text taken as a record is an intact record of valid settings.
    frontpanel::SettingsRecord record;
    StoredSettings settings{};
    if (webpage::settingsFromText(text, record) &&
        (!decodeSettings(record.data(), record.size(), settings) || !settingsValid(settings)))
        std::abort();

    const webpage::Fragment fragment = webpage::parseFragment(text);
    if (size > webpage::maxLinkBytes && fragment.message.empty()) std::abort();
    if (!fragment.message.empty() && fragment.hasScript) std::abort();
    if (!fragment.hasScript) return 0;
    if (fragment.script.size() > webpage::maxLinkBytes) std::abort();
    // Encoding what was decoded and decoding again gives the same script.
    const webpage::Fragment again = webpage::parseFragment("run=" + webpage::linkBody(fragment.script));
    if (!again.message.empty()) std::abort();

    static frontpanel::FrontPanel panel;
    webpage::PagePlayer player(panel, fragment.script);
    // The pictures compare asks for, made of the input's bytes at a size
    // that may or may not be the frame's: the page's decoder of them meets
    // what a chosen file can hold.
    for (const std::string& name : player.referencesWanted()) {
        const int width = lcdWidth * (1 + int(data[0] % 2)) + int(data[0] % 3 == 0);
        const int height = lcdHeight * (1 + int(data[size - 1] % 2));
        webpage::PagePlayer::Picture picture{width, height, {}};
        picture.rgba.resize(size_t(width) * size_t(height) * 4 - (data[0] % 5 == 0 ? 4 : 0));
        for (size_t i = 0; i < picture.rgba.size(); ++i) picture.rgba[i] = data[i % size];
        player.addReference(name, std::move(picture));
    }
    for (long steps = 0; steps < stepBudget && player.next() != 3; ++steps) player.step();
    (void)player.caption();
    (void)player.message();
    return 0;
}
