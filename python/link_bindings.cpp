// The receiver's side of a serial link in Python: bytes read with pyserial
// or a socket decoded into records, and a checker that sums them up and
// raises AssertionError in a pytest when a check does not hold. The rules
// are the link library's; this file only makes Python objects of them.
#include "python/link_bindings.h"

#include <pybind11/stl.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/analysis.h"
#include "link/decoder.h"
#include "link/report.h"

namespace py = pybind11;

namespace {

// The record as Python sees it: bytes for raw, names for the kinds,
// two hex digits for checksums, None where a field was not read.
struct PyRecord {
    std::string kind;
    std::optional<std::string> error;
    std::optional<std::string> protocol;
    std::optional<int32_t> altitude;
    std::optional<int32_t> secondAltitude;
    std::optional<std::string> checksum;
    std::optional<std::string> checksumComputed;
    py::bytes raw;
    uint64_t offset = 0;
    uint64_t bytes = 0;
    std::optional<double> tMs;
};

// Always two upper-case digits, high half first: 0x0A gives "0A". No value stays no value, which
// Python sees as None.
std::optional<std::string> hex(const std::optional<uint8_t>& v)
{
    if (!v) return std::nullopt;
    constexpr char digits[] = "0123456789ABCDEF";
    return std::string{digits[*v >> 4], digits[*v & 15]};
}

// Copies everything out of the record, so the Python object stays valid after the decoder's
// callback returns. It creates a bytes object and therefore must run with the GIL held.
PyRecord toPython(const receiver::Record& r)
{
    PyRecord p;
    p.kind = receiver::kindName(r.kind);
    // error is filled only for error records, so in Python a value other than None is enough to
    // recognise one.
    if (r.kind == receiver::Kind::error) p.error = receiver::errorName(r.error);
    if (r.protocol != receiver::Protocol::none) p.protocol = receiver::protocolName(r.protocol);
    p.altitude = r.altitude;
    p.secondAltitude = r.secondAltitude;
    p.checksum = hex(r.checksum);
    p.checksumComputed = hex(r.checksumComputed);
    p.raw = py::bytes(r.raw);
    p.offset = r.offset;
    p.bytes = r.bytes;
    p.tMs = r.timeMs;
    return p;
}

// No name means Protocol::none, which fixes no format. An unknown name raises ValueError, with
// what naming the offending argument.
receiver::Protocol protocolArgument(const std::optional<std::string>& name, const char* what)
{
    if (!name) return receiver::Protocol::none;
    const auto p = receiver::protocolFromName(*name);
    if (!p)
        throw py::value_error(std::string(what) + " '" + *name +
                              "' is none of GARMIN AT, MAGELLAN, NORTHSTAR, TRIMBLE, NORTHSTAR/TRIMBLE, ZEK, MICROAIR");
    return *p;
}

// Bytes, a bytearray or a memoryview: whatever pyserial and sockets give.
std::string_view bytesArgument(const py::buffer& data, py::buffer_info& info)
{
    // info holds the Python buffer and the returned view points into it, so the caller must keep
    // info alive for as long as it uses the view.
    info = data.request();
    // info.size counts items, not bytes: ten 16-bit items would give a view of 10 bytes over 20
    // bytes of data.
    if (info.itemsize != 1) throw py::type_error("data must be bytes-like, one byte an item");
    return {static_cast<const char*>(info.ptr), size_t(info.size)};
}

// The casts to py::object are needed because both branches of ?: must have one type.
py::object orNone(const std::optional<double>& v) { return v ? py::object(py::float_(*v)) : py::object(py::none()); }
py::object orNone(const std::optional<int32_t>& v) { return v ? py::object(py::int_(*v)) : py::object(py::none()); }

py::list checksList(const std::vector<receiver::Check>& checks)
{
    py::list list;
    for (const receiver::Check& c : checks) {
        py::dict d;
        d["check"] = c.check;
        d["held"] = c.held;
        d["message"] = c.message;
        list.append(d);
    }
    return list;
}

// Each record the decoder completes goes two ways: into analysis_, which keeps the running totals,
// and into fresh_, which the current feed() or finish() returns. The decoder's callback holds
// this, so an instance must not be copied or moved.
class LinkChecker {
public:
    LinkChecker(const std::optional<std::string>& protocol, std::optional<int32_t> baud,
                std::optional<int32_t> expectAltitude, int32_t tolerance,
                const std::optional<std::string>& expectProtocol, std::optional<double> expectRate,
                uint64_t maxErrors)
        : analysis_(expectations(expectAltitude, tolerance, expectProtocol, expectRate, maxErrors)),
          decoder_([this](const receiver::Record& r) {
              analysis_.add(r);
              fresh_.push_back(toPython(r));
          })
    {
        // Set up here, before bytes can arrive, so the whole stream is read under the same rules.
        // A bad value raises ValueError and no checker is made.
        decoder_.setProtocol(protocolArgument(protocol, "protocol"));
        if (baud) {
            if (*baud <= 0) throw py::value_error("baud must be above 0");
            decoder_.setBaud(*baud);
        }
    }

    // Returns the records completed by these bytes, not those begun by them: a sentence split over
    // two calls appears in the list of the second. The list may be empty.
    std::vector<PyRecord> feed(const py::buffer& data, std::optional<double> time)
    {
        py::buffer_info info;
        const std::string_view bytes = bytesArgument(data, info);
        std::optional<double> ms;
        // Python gives seconds, the decoder takes milliseconds: 12.5 becomes 12500.0. Without a
        // time, ms stays empty rather than 0, which would be a real time.
        if (time) ms = *time * 1000.0;
        decoder_.feed(bytes, ms);
        return take();
    }

    // Records produced by ending the input also pass through the callback, so they count in the
    // summary and the checks. Call it before check() if an unfinished last sentence should matter.
    std::vector<PyRecord> finish()
    {
        decoder_.finish();
        return take();
    }

    // Builds a new dict on each read of the property, so one kept from earlier does not follow
    // later calls of feed().
    py::dict summary() const
    {
        const receiver::Summary s = analysis_.summary();
        py::dict d;
        d["sentences"] = s.sentences;
        py::dict errors;
        // Starts at 1, leaving out index 0. Every other kind gets a key even when its count is 0,
        // so a test can look one up without checking that it exists.
        for (size_t k = 1; k < receiver::errorKindCount; ++k)
            errors[receiver::errorName(receiver::ErrorKind(k))] = s.errors[k];
        d["errors"] = errors;
        d["garbage_bytes"] = s.garbageBytes;
        d["bytes"] = s.bytes;
        py::list protocols;
        for (const receiver::Protocol p : s.protocols) protocols.append(receiver::protocolName(p));
        d["protocols"] = protocols;
        d["protocol_changes"] = s.protocolChanges;
        // The optional figures become None when there was too little to work them out, never 0.
        d["rate_hz"] = orNone(s.rateHz);
        py::dict interval;
        interval["min"] = orNone(s.intervalMinMs);
        interval["median"] = orNone(s.intervalMedianMs);
        interval["max"] = orNone(s.intervalMaxMs);
        d["interval_ms"] = interval;
        d["gaps"] = s.gaps;
        py::dict altitude;
        altitude["min"] = orNone(s.altitudeMin);
        altitude["max"] = orNone(s.altitudeMax);
        altitude["last"] = orNone(s.altitudeLast);
        altitude["changes"] = s.altitudeChanges;
        d["altitude"] = altitude;
        d["checks"] = checksList(analysis_.checks());
        return d;
    }

    py::list checks() const { return checksList(analysis_.checks()); }

    // The checks that did not hold, one after the other; empty when all held.
    std::string failures() const
    {
        std::string failed;
        for (const receiver::Check& c : analysis_.checks())
            if (!c.held) failed += (failed.empty() ? "" : "; ") + c.check + ": " + c.message;
        // Two failed checks read "altitude: ...; rate: ...", the separator going only between
        // entries.
        return failed;
    }

private:
    // Static because it runs in the initializer list, before any member exists. Throwing here
    // stops the construction.
    static receiver::Expectations expectations(std::optional<int32_t> altitude, int32_t tolerance,
                                               const std::optional<std::string>& protocol, std::optional<double> rate,
                                               uint64_t maxErrors)
    {
        receiver::Expectations e;
        e.altitude = altitude;
        if (tolerance < 0) throw py::value_error("tolerance must be 0 or more feet");
        // A tolerance without an altitude to compare with would do nothing, so it is refused
        // rather than ignored: tolerance 50 alone raises ValueError.
        if (tolerance > 0 && !altitude) throw py::value_error("tolerance needs expect_altitude");
        e.tolerance = tolerance;
        if (protocol) e.protocol = protocolArgument(protocol, "expect_protocol");
        // Written as a negated comparison so that NaN is refused as well; *rate <= 0 would let it
        // through.
        if (rate && !(*rate > 0)) throw py::value_error("expect_rate must be above 0");
        e.rateHz = rate;
        e.maxErrors = maxErrors;
        return e;
    }

    // Hands over the collected records and leaves fresh_ empty, so each record is returned exactly
    // once.
    std::vector<PyRecord> take()
    {
        std::vector<PyRecord> out;
        out.swap(fresh_);
        return out;
    }

    // The order of these three matters: decoder_ calls back into the other two, so it is declared
    // last, built after them and destroyed before them.
    receiver::Analysis analysis_;
    std::vector<PyRecord> fresh_;
    receiver::Decoder decoder_;
};

} // namespace

void addLinkBindings(py::module_& m)
{
    py::class_<PyRecord>(m, "Record", R"doc(One record of a link: a sentence, an error or a run of garbage.

kind             "sentence", "error" or "garbage"
error            the error's kind ("checksum", "format", "truncated", "too-long",
                 "framing", "parity"), or None
protocol         "GARMIN AT", "MAGELLAN", "NORTHSTAR/TRIMBLE" (or NORTHSTAR, TRIMBLE
                 when the baud rate tells them apart), "ZEK", "MICROAIR", or None
altitude         the reported altitude in feet, or None
second_altitude  ZEK's second altitude, or None
checksum         as received, two hex digits, or None
checksum_computed  the byte sum of the body, or None
raw              the bytes (a garbage run: its first 64)
offset           of the first byte in the stream
bytes            how many bytes the record covers
t_ms             arrival of its first byte in ms (time given to feed x 1000), or None)doc")
        .def_readonly("kind", &PyRecord::kind)
        .def_readonly("error", &PyRecord::error)
        .def_readonly("protocol", &PyRecord::protocol)
        .def_readonly("altitude", &PyRecord::altitude)
        .def_readonly("second_altitude", &PyRecord::secondAltitude)
        .def_readonly("checksum", &PyRecord::checksum)
        .def_readonly("checksum_computed", &PyRecord::checksumComputed)
        .def_readonly("raw", &PyRecord::raw)
        .def_readonly("offset", &PyRecord::offset)
        .def_readonly("bytes", &PyRecord::bytes)
        .def_readonly("t_ms", &PyRecord::tMs)
        .def("__repr__", [](const PyRecord& r) {
            // Gives, for example, Record(sentence ZEK 1200 at 64, "...") or, for a bad record,
            // Record(error checksum ... at 64, "..."). Fields that are None are left out; the raw
            // bytes are escaped so that control characters do not reach the terminal.
            std::string s = "Record(" + r.kind;
            if (r.error) s += " " + *r.error;
            if (r.protocol) s += " " + *r.protocol;
            if (r.altitude) s += " " + std::to_string(*r.altitude);
            s += " at " + std::to_string(r.offset) + ", \"" + receiver::escaped(std::string(r.raw)) + "\")";
            return s;
        });

    m.def(
        "decode",
        [](const py::buffer& data, const std::optional<std::string>& protocol, std::optional<int32_t> baud) {
            py::buffer_info info;
            const std::string_view bytes = bytesArgument(data, info);
            std::vector<PyRecord> out;
            // The callback fills out by reference, so out has to be declared before the decoder.
            receiver::Decoder decoder([&](const receiver::Record& r) { out.push_back(toPython(r)); });
            decoder.setProtocol(protocolArgument(protocol, "protocol"));
            if (baud) decoder.setBaud(*baud);
            decoder.feed(bytes);
            // Without this, a sentence cut off by the end of the data would be missing from the
            // list.
            decoder.finish();
            return out;
        },
        py::arg("data"), py::arg("protocol") = py::none(), py::arg("baud") = py::none(),
        R"doc(Every record of a whole input (bytes-like): sentences, errors and garbage,
in order. protocol fixes the format (the others are errors of kind "format");
baud tells NORTHSTAR (2400) from TRIMBLE (9600).)doc");

    py::class_<LinkChecker>(m, "LinkChecker", R"doc(Checks a link as its bytes arrive, e.g. from pyserial:

    checker = tq20.LinkChecker(expect_protocol="ZEK", expect_rate=1)
    while ...:
        checker.feed(port.read(64), time.monotonic())
    checker.check()    # AssertionError naming what did not hold

feed() returns the records its bytes completed; summary is a dict as
tq20-link --json's summary; checks the list of {"check", "held", "message"}.)doc")
        .def(py::init<const std::optional<std::string>&, std::optional<int32_t>, std::optional<int32_t>, int32_t,
                      const std::optional<std::string>&, std::optional<double>, uint64_t>(),
             py::kw_only(), py::arg("protocol") = py::none(), py::arg("baud") = py::none(),
             py::arg("expect_altitude") = py::none(), py::arg("tolerance") = 0,
             py::arg("expect_protocol") = py::none(), py::arg("expect_rate") = py::none(),
             py::arg("max_errors") = 0)
        .def("feed", &LinkChecker::feed, py::arg("data"), py::arg("time") = py::none(),
             "Decodes bytes that arrived at time (seconds, any clock; None: no time); returns the records completed.")
        .def("finish", &LinkChecker::finish, "The end of the input: a sentence in progress is truncated.")
        .def_property_readonly("summary", &LinkChecker::summary)
        .def_property_readonly("checks", &LinkChecker::checks)
        .def(
            "check",
            [](const LinkChecker& c) {
                const std::string failed = c.failures();
                if (failed.empty()) return;
                // pybind11 has no C++ exception of its own for AssertionError, so the Python error
                // is set first and error_already_set then picks it up; thrown without a pending
                // error it would have nothing to carry.
                PyErr_SetString(PyExc_AssertionError, failed.c_str());
                throw py::error_already_set();
            },
            "Raises AssertionError with the message of every check that did not hold.");
}
