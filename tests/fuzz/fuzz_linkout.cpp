// What a user types for the link (a framing, faults, a seed, a TCP address)
// and arbitrary sentences through the faults they make: the parsers refuse
// or take every text, what they take writes back the same, and an output
// never grows a sentence by more than the two bytes noise and crlf add.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "frontpanel/link_output.h"
#include "linkend/endpoints.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const size_t newline = text.find('\n');
    const std::string_view head = text.substr(0, newline);
    const std::string_view body = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);

    std::string why;
    if (const std::optional<linkout::Framing> f = linkout::parseFraming(head, why)) {
        std::string again;
        if (linkout::parseFraming(linkout::framingText(*f), again) != f) std::abort();
    }
    (void)linkout::parseSeed(head, why);
    if (const auto list = linkout::parseFaultList(head, why)) {
        linkout::FaultSet set;
        for (const linkout::Fault& f : *list) set.set(f, 0);
        std::string again;
        const auto back = linkout::parseFaultList(set.text(), again);
        if (!back || back->size() != set.faults().size()) std::abort();
    }
    std::string host;
    int port = 0;
    if (linkend::parseHostPort(head, host, port, why) && (port < 0 || port > 65535)) std::abort();

    // The head as faults separated by blanks, the body as sentences a line.
    linkout::FaultSet faults;
    faults.setSeed(size);
    size_t start = 0;
    while (start < head.size()) {
        size_t end = head.find(' ', start);
        if (end == std::string_view::npos) end = head.size();
        if (const std::optional<linkout::Fault> f = linkout::parseFault(head.substr(start, end - start), why)) {
            std::string again;
            if (linkout::parseFault(linkout::faultText(*f), again) != f) std::abort();
            faults.set(*f, 0);
        }
        start = end + 1;
    }
    linkout::Output output(true);
    uint64_t tick = 0;
    start = 0;
    while (start < body.size()) {
        size_t end = body.find('\n', start);
        if (end == std::string_view::npos) end = body.size();
        const std::string_view sentence = body.substr(start, end - start);
        const linkout::Sent sent = output.send(sentence, faults, tick++);
        if (sent.bytes.size() > sentence.size() + 2 && !faults.get(linkout::FaultKind::freeze)) std::abort();
        if (!sent.sent && !sent.bytes.empty()) std::abort();
        start = end + 1;
    }
    return 0;
}
