// The command line of tq20-link, read without a toolkit so that its rules
// are tested on their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "link/analysis.h"
#include "link/decoder.h"

namespace linkcheck {

struct Framing {
    int dataBits = 8;
    char parity = 'N'; // N, E or O
    int stopBits = 1;
};

struct Options {
    std::string input;          // a path, "-" (standard input) or "tcp:HOST:PORT"
    std::optional<int32_t> baud; // none: auto on a serial device unless a protocol names one
    bool autoBaud = false;
    Framing framing;
    receiver::Protocol protocol = receiver::Protocol::none; // fixed: other formats are errors
    bool lines = false;
    bool log = false;
    bool json = false;
    bool reconnect = false;
    std::optional<double> durationS;
    std::optional<uint64_t> count;
    receiver::Expectations expect;
    bool help = false;
    bool version = false;
};

// The baud rates --baud auto tries, 3 s each, in this order.
inline constexpr int32_t autoBauds[] = {1200, 2400, 4800, 9600, 19200};
inline constexpr double autoTrialSeconds = 3.0;

// Reads argv[1..argc); returns an empty string, or the reason the line is
// wrong (exit status 2).
std::string parseOptions(const std::vector<std::string>& args, Options& options);

// "tcp:HOST:PORT" split; false when input is not of that form or the port is
// not 1..65535.
bool tcpAddress(const std::string& input, std::string& host, uint16_t& port);

// The baud rate to open a serial device at when --baud is not given, or 0
// for auto: the fixed or expected protocol's rate.
int32_t defaultBaud(const Options& options);

extern const char* const usageLine;
std::string helpText();

} // namespace linkcheck
