// The page's Link Monitor as the module's functions: the link decoder and
// its analysis over the bytes the page's port reads, shown as the window's
// monitor shows them and downloaded as tq20-link --json prints them.

#include <emscripten/emscripten.h>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "link/decoder.h"
#include "web/page_link.h"

#define TQ20_EXPORT extern "C" EMSCRIPTEN_KEEPALIVE

namespace {

webpage::PageMonitor monitor;

// The protocols a monitor may check, after "none" (any format).
constexpr std::array monitorProtocols = {
    receiver::Protocol::none, receiver::Protocol::garminAt, receiver::Protocol::magellan,
    receiver::Protocol::northstar, receiver::Protocol::trimble, receiver::Protocol::zek,
    receiver::Protocol::microair};

// What the port read, copied in by the page before each feed.
std::vector<char> readBuffer;

std::string monitorText;

const char* giveMonitor(std::string text)
{
    monitorText = std::move(text);
    return monitorText.c_str();
}

} // namespace

TQ20_EXPORT int tq20_monitor_protocol_count() { return int(monitorProtocols.size()); }

// "" for the first, which takes any format.
TQ20_EXPORT const char* tq20_monitor_protocol_name(int index)
{
    if (index < 0 || index >= tq20_monitor_protocol_count()) return "";
    return receiver::protocolName(monitorProtocols[size_t(index)]);
}

// Starts a monitor afresh on the port the page opened, named as the page
// shows it; protocol is an index of the list above.
TQ20_EXPORT void tq20_monitor_open(int protocol, int baud, const char* portName)
{
    const bool known = protocol >= 0 && protocol < tq20_monitor_protocol_count();
    monitor.open(known ? monitorProtocols[size_t(protocol)] : receiver::Protocol::none, baud,
                 portName != nullptr ? portName : "");
}

// Room for the next chunk the port read; null for a size no chunk has.
TQ20_EXPORT char* tq20_monitor_buffer(size_t bytes)
{
    constexpr size_t maxChunk = size_t(1) << 20;
    if (bytes == 0 || bytes > maxChunk) return nullptr;
    readBuffer.resize(bytes);
    return readBuffer.data();
}

// Decodes the chunk copied into the buffer, read at timeMs.
TQ20_EXPORT void tq20_monitor_feed(size_t bytes, double timeMs)
{
    if (bytes > readBuffer.size()) return;
    monitor.feed(std::string_view(readBuffer.data(), bytes), timeMs);
}

// The browser reported a framing (0) or a parity (1) error while reading.
TQ20_EXPORT void tq20_monitor_port_error(int parity, double timeMs)
{
    monitor.portError(parity != 0 ? receiver::ErrorKind::parity : receiver::ErrorKind::framing, timeMs);
}

TQ20_EXPORT void tq20_monitor_ended(const char* why) { monitor.ended(why != nullptr ? why : "closed"); }
TQ20_EXPORT void tq20_monitor_close() { monitor.close(); }
TQ20_EXPORT int tq20_monitor_open_now() { return monitor.isOpen() ? 1 : 0; }

TQ20_EXPORT const char* tq20_monitor_lines() { return giveMonitor(monitor.takeLines()); }
TQ20_EXPORT const char* tq20_monitor_status() { return giveMonitor(monitor.status()); }
TQ20_EXPORT const char* tq20_monitor_json() { return giveMonitor(monitor.json()); }
TQ20_EXPORT double tq20_monitor_records() { return double(monitor.records()); }
TQ20_EXPORT double tq20_monitor_json_dropped() { return double(monitor.jsonDropped()); }
// The length of the text tq20_monitor_json() gave, which the page downloads
// byte for byte.
TQ20_EXPORT size_t tq20_monitor_json_size() { return monitorText.size(); }
