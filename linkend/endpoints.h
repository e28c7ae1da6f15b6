// Where tq20-run's paced serial output goes: a serial device, a
// pseudo-terminal it makes, or TCP clients it serves. An endpoint only
// carries bytes: what to send and when is the front panel's and the paced
// run's. No endpoint ever makes the run wait: a sentence is written whole or,
// when the far end has not taken the one before, not at all, so a slow
// reader loses whole sentences and never the pace.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <poll.h>

#include "frontpanel/link_output.h"
#include "imagefiles/file_writer.h"

namespace linkend {

class Endpoint {
public:
    virtual ~Endpoint() = default;
    // What the run says on standard error once the endpoint is ready.
    virtual std::string description() const = 0;
    // Where a receiver finds it: the device's path, or tcp:HOST:PORT.
    virtual std::string where() const = 0;
    // Sends one sentence, or skips it whole while the previous one is still
    // on its way. Empty, or why the endpoint failed for good.
    virtual std::string send(std::string_view bytes) = 0;
    // The line speed for the protocol; the framing stays.
    virtual std::string setBaud(int baud) { (void)baud; return {}; }
    // The descriptors to watch while the run waits, and what to do when they
    // are ready (accept a client, drop what a receiver sends, finish a
    // sentence that did not fit).
    virtual void watch(std::vector<pollfd>& fds) const { (void)fds; }
    virtual void serviced(const std::vector<pollfd>& fds) { (void)fds; }
    // Sentences skipped because the far end was busy.
    virtual uint64_t skipped() const = 0;
};

// A serial device, set to the framing and the baud rate.
std::unique_ptr<Endpoint> openPort(const std::string& path, linkout::Framing framing, int baud, std::string& why);

// A new pseudo-terminal; a receiver opens the device path it names (and
// link, when not empty, a symbolic link to it that the end of the run, or a
// signal, removes).
std::unique_ptr<Endpoint> openPty(const std::string& link, linkout::Framing framing, int baud, std::string& why);

// A TCP server on host:port (port 0: one the system picks), serving the
// stream to every client connected.
std::unique_ptr<Endpoint> openTcp(const std::string& host, int port, std::string& why);

// The window's names for the endpoints it makes rather than opens: "pty" or
// "pty:LINK" (link empty or the path), "tcp:[HOST:]PORT" (what follows).
bool isPtyName(std::string_view name, std::string& link);
bool isTcpName(std::string_view name, std::string& address);

// "[HOST:]PORT" as --serial-tcp takes it; false and why on a bad text.
bool parseHostPort(std::string_view text, std::string& host, int& port, std::string& why);

} // namespace linkend
