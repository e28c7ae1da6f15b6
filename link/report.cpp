/*
 * Turns records, summaries and checks into text: log lines with aligned columns, JSON, a one-line
 * status and a table. The functions keep no state and build their result from a few shared
 * formatters. Numbers with decimals go through fixed, so each output chooses its own precision.
 * Bytes go through escaped in log lines and through jsonString in JSON, because the two notations
 * differ. A missing value shows as "-" in text and as null in JSON.
 */
#include "link/report.h"

#include <cmath>
#include <cstdint>

namespace receiver {

namespace {

constexpr char hexDigits[] = "0123456789ABCDEF";

// 215 splits into 13 and 7 and gives D7, the upper-case form that the sentences themselves carry.
std::string hex2(uint8_t v) { return {hexDigits[v >> 4], hexDigits[v & 15]}; }

std::string jsonString(std::string_view bytes)
{
    std::string s = "\"";
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b == '"' || b == '\\') {
            s += '\\';
            s += ch;
        } else if (b < 0x20 || b >= 0x7F) {
            s += "\\u00";
            s += hex2(b);
        } else {
            s += ch;
        }
    }
    return s + "\"";
}

template <typename T>
std::string jsonOr(const std::optional<T>& v)
{
    return v ? std::to_string(*v) : std::string("null");
}

std::string jsonMs(const std::optional<double>& v) { return v ? fixed(*v, 3) : std::string("null"); }

// Text wider than the column is left whole, so a long value pushes the rest of the line right
// instead of being cut.
std::string padded(std::string s, size_t width)
{
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

std::string padLeft(std::string s, size_t width)
{
    if (s.size() < width) s.insert(0, width - s.size(), ' ');
    return s;
}

std::string kindText(const Record& r)
{
    if (r.kind == Kind::error) return std::string("error:") + errorName(r.error);
    return kindName(r.kind);
}

std::string orDash(const std::optional<double>& v, int decimals) { return v ? fixed(*v, decimals) : "-"; }
std::string orDash(const std::optional<int32_t>& v) { return v ? std::to_string(*v) : "-"; }

std::string protocolList(const Summary& s)
{
    std::string list;
    for (const Protocol p : s.protocols) list += (list.empty() ? "" : ", ") + std::string(protocolName(p));
    return list.empty() ? "-" : list;
}

std::string errorsByKind(const Summary& s)
{
    std::string text;
    // Starts at 1 because index 0 belongs to ErrorKind::none. Kinds that did not occur are left
    // out, as in "checksum 2, framing 1".
    for (size_t k = 1; k < errorKindCount; ++k) {
        if (s.errors[k] == 0) continue;
        text += (text.empty() ? "" : ", ") + std::string(errorName(ErrorKind(k))) + " " + std::to_string(s.errors[k]);
    }
    return text;
}

} // namespace

std::string escaped(std::string_view bytes)
{
    std::string s;
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        switch (b) {
        case '\r': s += "\\r"; break;
        case '\n': s += "\\n"; break;
        case '\t': s += "\\t"; break;
        case '\\': s += "\\\\"; break;
        case '"': s += "\\\""; break;
        default:
            if (b < 0x20 || b >= 0x7F) {
                // Three octal digits every time, so that a digit following in the data cannot be
                // read as part of the escape: 0x02 gives \002 and 0xE2 gives \342.
                s += '\\';
                s += char('0' + (b >> 6));
                s += char('0' + ((b >> 3) & 7));
                s += char('0' + (b & 7));
            } else {
                s += ch;
            }
        }
    }
    return s;
}

std::string fixed(double v, int decimals)
{
    // JSON has no notation for infinity or NaN.
    if (!std::isfinite(v)) return "0";
    int64_t scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    const bool negative = v < 0;
    // Rounding the scaled value as one integer lets a carry reach the whole part: 0.9996 with 3
    // decimals becomes 1000 units and prints as 1.000. The scaled value has to fit in a signed
    // 64-bit integer.
    const auto units = uint64_t(std::llround(std::fabs(v) * double(scale)));
    // The minus is dropped when the value rounds to zero, so -0.0004 with 3 decimals prints as
    // 0.000.
    std::string s = (negative && units != 0 ? "-" : "") + std::to_string(units / uint64_t(scale));
    if (decimals > 0) {
        std::string frac = std::to_string(units % uint64_t(scale));
        // The remainder loses its leading zeros as a number, so they are put back: 12.05 with 2
        // decimals is 1205 units, and the remainder 5 becomes "05".
        s += '.' + std::string(size_t(decimals) - frac.size(), '0') + frac;
    }
    return s;
}

std::string logLine(const Record& r)
{
    // The kind column holds its longest text, "error:truncated", in exactly 15 places, and the
    // protocol column holds "NORTHSTAR/TRIMBLE" in 17. A longer name needs a wider column to stay
    // aligned.
    std::string line = padLeft(r.timeMs ? fixed(*r.timeMs, 3) : "-", 12) + "  " + padded(kindText(r), 15) + "  " +
                       padded(r.protocol == Protocol::none ? "-" : protocolName(r.protocol), 17) + "  " +
                       padLeft(orDash(r.altitude), 7) + "  \"" + escaped(r.raw) + "\"";
    // raw may hold only the beginning of a garbage run, so the full count is added.
    if (r.kind == Kind::garbage || r.bytes != r.raw.size()) line += " (" + std::to_string(r.bytes) + " bytes)";
    return line;
}

std::string recordJson(const Record& r)
{
    std::string s = "{\"t_ms\": " + jsonMs(r.timeMs);
    s += ", \"kind\": \"" + std::string(kindName(r.kind)) + "\"";
    s += ", \"error\": " + (r.kind == Kind::error ? "\"" + std::string(errorName(r.error)) + "\"" : std::string("null"));
    s += ", \"protocol\": " +
         (r.protocol == Protocol::none ? std::string("null") : "\"" + std::string(protocolName(r.protocol)) + "\"");
    s += ", \"altitude\": " + jsonOr(r.altitude);
    s += ", \"second_altitude\": " + jsonOr(r.secondAltitude);
    s += ", \"checksum\": " + (r.checksum ? "\"" + hex2(*r.checksum) + "\"" : std::string("null"));
    s += ", \"checksum_computed\": " +
         (r.checksumComputed ? "\"" + hex2(*r.checksumComputed) + "\"" : std::string("null"));
    s += ", \"raw\": " + jsonString(r.raw);
    s += ", \"offset\": " + std::to_string(r.offset);
    // This is the number of bytes covered, which for a long garbage run exceeds what "raw" shows.
    s += ", \"bytes\": " + std::to_string(r.bytes) + "}";
    return s;
}

std::string summaryJson(const Summary& s, const std::vector<Check>& checks)
{
    std::string j = "{\"summary\": {\"sentences\": " + std::to_string(s.sentences);
    j += ", \"errors\": {";
    // Each kind is written even when its count is 0, so the set of keys does not vary between
    // summaries.
    for (size_t k = 1; k < errorKindCount; ++k)
        j += (k > 1 ? ", " : "") + jsonString(errorName(ErrorKind(k))) + ": " + std::to_string(s.errors[k]);
    j += "}, \"garbage_bytes\": " + std::to_string(s.garbageBytes);
    j += ", \"bytes\": " + std::to_string(s.bytes);
    j += ", \"protocols\": [";
    for (size_t i = 0; i < s.protocols.size(); ++i)
        j += (i > 0 ? ", " : "") + jsonString(protocolName(s.protocols[i]));
    j += "], \"protocol_changes\": " + std::to_string(s.protocolChanges);
    j += ", \"rate_hz\": " + (s.rateHz ? fixed(*s.rateHz, 4) : std::string("null"));
    j += ", \"interval_ms\": {\"min\": " + jsonMs(s.intervalMinMs) + ", \"median\": " + jsonMs(s.intervalMedianMs) +
         ", \"max\": " + jsonMs(s.intervalMaxMs) + "}";
    j += ", \"gaps\": " + std::to_string(s.gaps);
    j += ", \"altitude\": {\"min\": " + jsonOr(s.altitudeMin) + ", \"max\": " + jsonOr(s.altitudeMax) +
         ", \"last\": " + jsonOr(s.altitudeLast) + ", \"changes\": " + std::to_string(s.altitudeChanges) + "}";
    j += ", \"checks\": [";
    // The separator is made a std::string because two character pointers cannot be joined with +.
    // The message goes through jsonString, since quotes or backslashes in it would otherwise break
    // the JSON.
    for (size_t i = 0; i < checks.size(); ++i)
        j += std::string(i > 0 ? ", " : "") + "{\"check\": " + jsonString(checks[i].check) +
             ", \"held\": " + (checks[i].held ? "true" : "false") + ", \"message\": " + jsonString(checks[i].message) +
             "}";
    // Closes the checks array, then the summary object that contains it, then the outer object.
    return j + "]}}";
}

std::string statusLine(const Summary& s)
{
    // Tested here because protocolList would give just "-" for an empty list.
    const std::string protocol = s.protocols.empty() ? "no sentence yet" : protocolList(s);
    return protocol + "  alt " + orDash(s.altitudeLast) + "  " + (s.rateHz ? fixed(*s.rateHz, 2) + " Hz" : "- Hz") +
           "  sentences " + std::to_string(s.sentences) + "  errors " + std::to_string(s.errorTotal);
}

std::string summaryTable(const Summary& s, const std::vector<Check>& checks)
{
    const auto row = [](const char* name, const std::string& value) { return padded(name, 16) + value + "\n"; };
    std::string t;
    t += row("sentences", std::to_string(s.sentences));
    const std::string kinds = errorsByKind(s);
    // The breakdown by kind appears only when some kind has a count, so a run without errors shows
    // a plain 0.
    t += row("errors", std::to_string(s.errorTotal) + (kinds.empty() ? "" : " (" + kinds + ")"));
    t += row("garbage bytes", std::to_string(s.garbageBytes));
    std::string protocols = protocolList(s);
    if (s.protocolChanges > 0)
        protocols += "  (the protocol changed " + std::to_string(s.protocolChanges) +
                     (s.protocolChanges == 1 ? " time)" : " times)");
    t += row("protocols", protocols);
    t += row("rate", s.rateHz ? fixed(*s.rateHz, 3) + " Hz" : "-");
    t += row("interval ms", "min " + orDash(s.intervalMinMs, 1) + "  median " + orDash(s.intervalMedianMs, 1) +
                                "  max " + orDash(s.intervalMaxMs, 1));
    t += row("gaps", std::to_string(s.gaps));
    t += row("altitude", "min " + orDash(s.altitudeMin) + "  max " + orDash(s.altitudeMax) + "  last " +
                             orDash(s.altitudeLast) + "  changes " + std::to_string(s.altitudeChanges));
    // The temporary string behind c_str() lives until the end of the full expression, long enough
    // for row to copy the name.
    for (const Check& c : checks)
        t += row(("check " + c.check).c_str(), std::string(c.held ? "held: " : "FAILED: ") + c.message);
    return t;
}

} // namespace receiver
