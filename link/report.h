// The records and the summary as text: a log line, a status line, a table,
// and JSON Lines. Shared by tq20-link, the window and the page, so that each
// shows a link the same way. Numbers are written without the C library's
// locale, which a Qt program sets from the environment.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "link/analysis.h"
#include "link/decoder.h"

namespace receiver {

// The bytes as the expect-serial command of a script spells them: \r \n \t
// \\ \" by name, every other byte below 0x20 or from 0x7F as three octal
// digits.
std::string escaped(std::string_view bytes);

// v with the given number of decimals, '.' whatever the locale.
std::string fixed(double v, int decimals);

// "1234.567  sentence  ZEK  1230  \"ALT+01230C...\"": milliseconds since the
// start ("-" without times), kind (the error's kind for errors), protocol,
// altitude ("-" where none), the bytes escaped; a garbage run gives its count.
std::string logLine(const Record& record);

// One object: t_ms, kind, error, protocol, altitude, second_altitude,
// checksum, checksum_computed, raw, offset, bytes. raw holds each byte as the
// character of that code (U+0000..U+00FF).
std::string recordJson(const Record& record);

// {"summary": {...}} with the checks.
std::string summaryJson(const Summary& summary, const std::vector<Check>& checks);

// "ZEK  alt 1230  1.00 Hz  errors 0": for a line kept up to date.
std::string statusLine(const Summary& summary);

// The summary as an aligned table, and a line per check, each line ending in
// a newline.
std::string summaryTable(const Summary& summary, const std::vector<Check>& checks);

} // namespace receiver
