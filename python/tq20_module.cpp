// The Python front end: tq20.Instrument over one front panel. The binding
// adds only what Python needs (objects, exceptions, buffers, the GIL); every
// rule between the controls and the instrument stays in the front panel, and
// the script commands, files and frame comparison are the runner's.
//
// Errors become Python's own exceptions: ValueError for a value out of range
// or a bad script line, OSError for a file, AssertionError for a check that
// did not hold, RuntimeError for a pass while the instrument is off.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "frontpanel/front_panel.h"
#include "frontpanel/keys.h"
#include "frontpanel/script.h"
#include "frontpanel/script_text.h"
#include "imagefiles/check_report.h"
#include "imagefiles/file_writer.h"
#include "imagefiles/frame_compare.h"
#include "imagefiles/image_io.h"
#include "runner/runner_host.h"
#include "python/link_bindings.h"
#include "tq20_config.h"

namespace py = pybind11;

// The object a member of Instrument is called on, taken as it is so that the
// member can check it is initialised; help() still names its type.
struct Self {
    py::handle object;
};

namespace pybind11::detail {
template <>
struct type_caster<Self> {
    PYBIND11_TYPE_CASTER(Self, const_name("Instrument"));
    bool load(handle source, bool)
    {
        value.object = source;
        return true;
    }
};
} // namespace pybind11::detail

namespace {

constexpr int maxScale = 8; // as tq20-run's --scale
constexpr size_t rgbBytes = size_t(frameBytes) * 3;
// How often a long call looks for Ctrl+C: well within the second a user
// waits before pressing it again.
constexpr auto signalCheckPeriod = std::chrono::milliseconds(50);

using Frame = std::array<ColourIndex, frameBytes>;

// The frame as it stands, copied while no other thread's pass can be
// drawing it.
Frame snapshot(const frontpanel::FrontPanel& panel)
{
    Frame copy;
    panel.withInstrument([&] { std::copy_n(panel.frame(), frameBytes, copy.begin()); });
    return copy;
}

// Python's handlers run on the main thread, between bytecodes; a C++ call
// that waits or runs long asks for them now and then, and stops when one
// raised (KeyboardInterrupt for Ctrl+C). The exception stays set for the
// call to raise once it is back under the GIL.
bool pythonSignalRaised()
{
    py::gil_scoped_acquire locked;
    return PyErr_CheckSignals() != 0;
}

class SignalChecks {
public:
    // Without the GIL, between steps of the work: true once a handler raised.
    bool due()
    {
        const auto now = std::chrono::steady_clock::now();
        if (now < next_) return false;
        next_ = now + signalCheckPeriod;
        return pythonSignalRaised();
    }

private:
    std::chrono::steady_clock::time_point next_ = std::chrono::steady_clock::now() + signalCheckPeriod;
};

// Under the GIL: raises what a signal handler raised while the call ran
// (checked by a wait the file writer gave up, or by SignalChecks).
void raiseIfInterrupted()
{
    if (PyErr_Occurred() != nullptr) throw py::error_already_set();
}

// Sentences and state texts are bytes the instrument made; Latin-1 maps each
// byte to one character, so no text can fail to convert.
py::str latin1(const std::string& text)
{
    return py::reinterpret_steal<py::str>(PyUnicode_DecodeLatin1(text.data(), Py_ssize_t(text.size()), nullptr));
}

py::bytes asBytes(const std::string& text) { return py::bytes(text.data(), text.size()); }

// pybind11 maps these C++ exceptions to ValueError, OSError... only for a
// few standard types; raising by name keeps the mapping in one place.
[[noreturn]] void raise(PyObject* type, const std::string& message)
{
    PyErr_SetString(type, message.c_str());
    throw py::error_already_set();
}

[[noreturn]] void raiseStatus(int status, const std::string& message)
{
    const std::string text = scripttext::printable(message);
    if (status == script::statusIoError) raise(PyExc_OSError, text);
    if (status == script::statusCheckFailed) raise(PyExc_AssertionError, text);
    raise(PyExc_ValueError, text);
}

// Arguments that take a number arrive as the Python object, so that a wrong
// type is told in the module's words ("altitude takes a whole number (int),
// not str") instead of pybind11's list of signatures, and so that one rule
// holds for every whole number: that of the script language, which tq20-run
// and the page follow. 12 and 12.0 are twelve; 12.5 is refused, never
// rounded; True is not 1. The switches take bools (switchValue).
struct WholeArg {
    py::object value;
};
struct NumberArg {
    py::object value;
};

std::string typeName(py::handle v)
{
    return v.is_none() ? std::string("None") : std::string(Py_TYPE(v.ptr())->tp_name);
}

std::string text(py::handle v)
{
    return py::str(v).cast<std::string>();
}

[[noreturn]] void wrongType(const char* name, const char* expected, py::handle v)
{
    raise(PyExc_TypeError, std::string(name) + " takes " + expected + ", not " + typeName(v));
}

// The whole number v stands for, or nullopt when it is too large for a long;
// NAME names the property or argument for a wrong type, WHAT the quantity as
// the script's messages name it.
std::optional<long> wholeValue(py::handle v, const char* name, const char* what)
{
    if (PyBool_Check(v.ptr())) wrongType(name, "a whole number (int)", v);
    if (PyFloat_Check(v.ptr())) {
        const double d = PyFloat_AsDouble(v.ptr());
        if (!std::isfinite(d) || d != std::floor(d))
            raise(PyExc_ValueError, std::string(what) + " must be a whole number: " + text(v));
        if (d < double(LONG_MIN) || d >= -double(LONG_MIN)) return std::nullopt;
        return long(d);
    }
    if (!PyIndex_Check(v.ptr())) wrongType(name, "a whole number (int)", v); // int and numpy's integers
    const py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(v.ptr()));
    if (!index) throw py::error_already_set();
    int overflow = 0;
    const long value = PyLong_AsLongAndOverflow(index.ptr(), &overflow);
    if (overflow != 0) return std::nullopt;
    return value;
}

bool isNegative(py::handle v)
{
    return PyObject_RichCompareBool(v.ptr(), py::int_(0).ptr(), Py_LT) == 1;
}

// A slider value typed by a program: a whole number within the slider's range.
double sliderValue(const WholeArg& arg, frontpanel::SliderRange range, const char* name, const char* what)
{
    const std::optional<long> value = wholeValue(arg.value, name, what);
    if (!value || *value < range.min || *value > range.max) {
        std::ostringstream message;
        message << what << " out of range (" << range.min << ".." << range.max << "): " << text(arg.value);
        raise(PyExc_ValueError, message.str());
    }
    return double(*value);
}

int checkScale(const WholeArg& arg, const char* name)
{
    const std::optional<long> scale = wholeValue(arg.value, name, "scale");
    if (!scale || *scale < 1 || *scale > maxScale)
        raise(PyExc_ValueError, "scale must be 1.." + std::to_string(maxScale) + ": " + text(arg.value));
    return int(*scale);
}

// A count of passes or ticks: 1 up to the script's largest.
long checkCount(const WholeArg& arg, const char* name, const char* what)
{
    const std::optional<long> n = wholeValue(arg.value, name, what);
    if (!n && !isNegative(arg.value)) raise(PyExc_ValueError, std::string(what) + " must be at most " +
                                                              std::to_string(script::maxRepeat) + ": " + text(arg.value));
    if (!n || *n < 1) raise(PyExc_ValueError, std::string(what) + " must be at least 1: " + text(arg.value));
    if (*n > script::maxRepeat)
        raise(PyExc_ValueError,
              std::string(what) + " must be at most " + std::to_string(script::maxRepeat) + ": " + text(arg.value));
    return *n;
}

double number(const NumberArg& arg, const char* name)
{
    const py::handle v = arg.value;
    if (PyBool_Check(v.ptr()) || !(PyFloat_Check(v.ptr()) || PyIndex_Check(v.ptr())))
        wrongType(name, "a number (int or float)", v);
    const double d = PyFloat_AsDouble(v.ptr());
    if (d == -1.0 && PyErr_Occurred()) { // an int too large for a float: as large as a float goes
        PyErr_Clear();
        return isNegative(v) ? -HUGE_VAL : HUGE_VAL;
    }
    return d;
}

} // namespace

// Both kinds of argument take any object; the functions above judge it.
// Their names are those help() shows in the signatures.
namespace pybind11::detail {
template <typename Arg>
struct AnyObjectCaster {
    bool load(handle src, bool)
    {
        value.value = reinterpret_borrow<object>(src);
        return true;
    }
    static handle cast(const Arg& src, return_value_policy, handle) { return src.value.inc_ref(); }
    Arg value;
    operator Arg&() { return value; }
    template <typename T>
    using cast_op_type = Arg&;
};
template <>
struct type_caster<WholeArg> : AnyObjectCaster<WholeArg> {
    static constexpr auto name = const_name("int");
};
template <>
struct type_caster<NumberArg> : AnyObjectCaster<NumberArg> {
    static constexpr auto name = const_name("float");
};
} // namespace pybind11::detail

namespace {

// What the runner's host writes to: its options and its two streams. A base
// of PythonHost listed before RunnerHost, so it exists before RunnerHost
// takes references to it.
struct HostMedium {
    explicit HostMedium(int scale) { options.scale = scale; }
    RunnerOptions options;
    std::ostringstream out;
    std::ostringstream err;
};

// Collects the sentences a script sends; files, `state` and references are
// the runner's. What it writes or compares is the frame copied under the
// panel's lock, as another thread may run passes on the same instrument.
class PythonHost : private HostMedium, public RunnerHost {
public:
    // sent collects the sentences through output, with the panel's faults;
    // without one (compare) nothing is sent.
    PythonHost(int scale, const frontpanel::FrontPanel& panel, linkout::Output* output = nullptr)
        : HostMedium(scale), RunnerHost(options, out, err), panel_(panel), output_(output)
    {
    }

    void sentence(const std::string& line) override
    {
        if (output_ == nullptr) return;
        const linkout::Sent s = panel_.send(*output_, line);
        if (s.sent) sent_ += s.bytes;
    }

    std::string writePng(const std::string& path, const ColourIndex*) override
    {
        const Frame frame = snapshot(panel_);
        return RunnerHost::writePng(path, frame.data());
    }
    std::string writeRaw(const std::string& path, const ColourIndex*) override
    {
        const Frame frame = snapshot(panel_);
        return RunnerHost::writeRaw(path, frame.data());
    }
    void compare(const std::string& path, const ColourIndex*) override
    {
        const Frame frame = snapshot(panel_);
        RunnerHost::compare(path, frame.data());
    }
    void gif(const std::string& path, const frontpanel::FrontPanel& panel) override
    {
        finishRunningGif();
        RunnerHost::gif(path, panel);
    }
    void finishRunningGif()
    {
        const Frame frame = snapshot(panel_);
        finishGif(frame.data());
    }

    const std::string& sent() const { return sent_; }
    std::string printed() const { return out.str(); }

private:
    const frontpanel::FrontPanel& panel_;
    linkout::Output* output_;
    std::string sent_;
};

// Instrument.faults as a dict: {"checksum": "every:5", "outage": "3/20"}.
py::dict faultsDict(const linkout::FaultSet& faults)
{
    py::dict out;
    for (const linkout::Fault& f : faults.faults()) out[linkout::faultKindName(f.kind)] = linkout::rateText(f);
    return out;
}

class Instrument {
public:
    Instrument() : panel_(std::make_unique<frontpanel::FrontPanel>()) {}

    frontpanel::FrontPanel& panel() { return *panel_; }

    void on()
    {
        {
            py::gil_scoped_release unlocked;
            panel_->powerOn();
        }
        publishFrame();
    }

    void off()
    {
        {
            py::gil_scoped_release unlocked;
            panel_->powerOff();
        }
        publishFrame();
    }

    bool key(const std::string& name)
    {
        const std::optional<uint8_t> code = frontpanel::keyCode(name);
        if (!code)
            raise(PyExc_ValueError,
                  scripttext::printable("unknown key: " + name + " (" + frontpanel::keyNameList + ")"));
        return panel_->key(*code);
    }

    // The passes run without the GIL, so other threads run Python or their
    // own instruments meanwhile.
    py::bytes frame(const WholeArg& count)
    {
        const long n = checkCount(count, "frame(n)", "frame count");
        if (!panel_->running()) raise(PyExc_RuntimeError, "frame while the instrument is off (use on() first)");
        std::string sent;
        {
            py::gil_scoped_release unlocked;
            SignalChecks signals;
            for (long i = 0; i < n && !signals.due(); ++i)
                if (const std::optional<std::string> sentence = panel_->pass()) {
                    const linkout::Sent s = panel_->send(output_, *sentence);
                    if (s.sent) sent += s.bytes;
                }
        }
        // The passes that ran stay run.
        publishFrame();
        raiseIfInterrupted();
        return asBytes(sent);
    }

    void tick(const WholeArg& count)
    {
        const long n = checkCount(count, "tick(n)", "tick count");
        {
            py::gil_scoped_release unlocked;
            SignalChecks signals;
            for (long i = 0; i < n && !signals.due(); ++i) panel_->tick();
        }
        publishFrame();
        raiseIfInterrupted();
    }

    py::object sentence() const
    {
        std::string last;
        panel_->withInstrument([&] { last = panel_->lastSentence(); });
        if (last.empty()) return py::none();
        return asBytes(last);
    }

    py::dict state() const
    {
        py::dict fields;
        for (const frontpanel::StateField& f : panel_->stateFields()) {
            if (const int64_t* i = std::get_if<int64_t>(&f.value)) fields[f.name.c_str()] = *i;
            else if (const double* d = std::get_if<double>(&f.value)) fields[f.name.c_str()] = *d;
            else fields[f.name.c_str()] = latin1(std::get<std::string>(f.value));
        }
        return fields;
    }

    // Instrument.settings (tq20/__init__.py) reads and writes through these.
    std::vector<std::string> settingNames() const
    {
        std::vector<std::string> names;
        for (const frontpanel::NamedSetting& s : panel_->settings()) names.push_back(s.name);
        return names;
    }

    frontpanel::NamedSetting namedSetting(const std::string& name) const
    {
        std::optional<frontpanel::NamedSetting> s = panel_->setting(name);
        if (!s) raise(PyExc_KeyError, name);
        return *s;
    }

    // A name for an option, the number for the others.
    py::object setting(const std::string& name) const
    {
        const frontpanel::NamedSetting s = namedSetting(name);
        if (s.option()) return latin1(s.text());
        return py::int_(s.value);
    }

    void setSetting(const std::string& name, const py::object& value)
    {
        namedSetting(name);
        std::string text;
        if (py::isinstance<py::str>(value)) text = value.cast<std::string>();
        else if (py::isinstance<py::int_>(value)) // int() of True is 1
            text = py::str(py::reinterpret_steal<py::object>(PyNumber_Long(value.ptr())));
        else raise(PyExc_TypeError, name + " takes a number or a name, not " + std::string(py::str(value.get_type().attr("__name__"))));
        if (!panel_->running()) raise(PyExc_RuntimeError, "a setting changed while the instrument is off (use on() first)");
        if (const std::string problem = panel_->setSetting(name, text); !problem.empty())
            raise(PyExc_ValueError, scripttext::printable(problem));
    }

    py::bytes rgb() const
    {
        std::string out(rgbBytes, '\0');
        panel_->frameRgb(reinterpret_cast<uint8_t*>(out.data()));
        return asBytes(out);
    }

    void png(const std::filesystem::path& file, const WholeArg& scaleArg) const
    {
        const std::string path = file.string();
        const int scale = checkScale(scaleArg, "png(scale)");
        std::string failure;
        {
            py::gil_scoped_release unlocked;
            const Frame frame = snapshot(*panel_);
            failure = imageio::writeRgbPng(path, frame.data(), scale);
        }
        raiseIfInterrupted();
        if (!failure.empty()) raise(PyExc_OSError, scripttext::printable("cannot write " + path + ": " + failure));
    }

    void compare(const std::filesystem::path& file) const
    {
        const std::string path = file.string();
        PythonHost host(1, *panel_);
        std::optional<script::Failure> failed;
        {
            py::gil_scoped_release unlocked;
            try {
                host.compare(path, nullptr);
            } catch (const script::Failure& f) {
                failed = f;
            }
        }
        raiseIfInterrupted();
        if (failed) raiseStatus(failed->status, failed->message);
    }

    // compare() for a report: the same check and the same pictures beside
    // the reference, and the report's three pictures in report_dir as STEM.*.
    // Says how it went instead of raising, so the plugin records a failure
    // before it fails the test.
    py::dict reportCompare(const std::filesystem::path& file, const std::string& reportDir, const std::string& stem) const
    {
        const std::string path = file.string();
        PythonHost host(1, *panel_);
        host.keepCompares();
        std::optional<script::Failure> failed;
        std::string pictureFailure;
        checkreport::Pictures pictures;
        bool havePictures = false;
        {
            py::gil_scoped_release unlocked;
            try {
                host.compare(path, panel_->frame());
            } catch (const script::Failure& f) {
                failed = f;
            }
            if (const std::optional<RunnerHost::CompareSeen> seen = host.takeCompare()) {
                pictureFailure = checkreport::writePictures(reportDir, checkreport::plainName(stem),
                                                            seen->readable ? &seen->reference : nullptr,
                                                            seen->frame.data(), pictures);
                havePictures = pictureFailure.empty();
            }
        }
        py::dict outcome;
        outcome["held"] = !failed.has_value();
        outcome["unreadable"] = failed && failed->status == script::statusIoError;
        outcome["message"] = latin1(scripttext::printable(failed ? failed->message : "frame matches " + path));
        outcome["picture_failure"] = latin1(scripttext::printable(pictureFailure));
        if (havePictures) {
            py::dict p;
            p["reference"] = pictures.reference;
            p["actual"] = pictures.actual;
            p["diff"] = pictures.diff;
            p["count"] = pictures.count;
            p["x"] = pictures.x;
            p["y"] = pictures.y;
            outcome["pictures"] = p;
        } else {
            outcome["pictures"] = py::none();
        }
        return outcome;
    }

    // The frame as a picture that can stand in for the reference at path: of
    // the reference's kind when one is there, else a palette PNG, the form
    // golden frames are kept in.
    void writeReference(const std::filesystem::path& file) const
    {
        const std::string path = file.string();
        std::string failure;
        {
            py::gil_scoped_release unlocked;
            const Frame frame = snapshot(*panel_);
            framecompare::Reference reference;
            const bool present = framecompare::readReference(path, reference).empty();
            if (!present) failure = imageio::writeIndexedPng(path, frame.data());
            else if (reference.kind == framecompare::Reference::Kind::raw)
                failure = imageio::writeRaw(path, frame.data());
            else failure = framecompare::writeActual(path, reference, frame.data());
        }
        raiseIfInterrupted();
        if (!failure.empty()) raise(PyExc_OSError, scripttext::printable("cannot write " + path + ": " + failure));
    }

    void replay(const std::filesystem::path& file, const NumberArg& speedArg)
    {
        const std::string path = file.string();
        const double speed = number(speedArg, "replay(speed)");
        if (!feeds::validReplaySpeed(speed))
            raise(PyExc_ValueError, "replay speed must be a positive number: " + scripttext::shortestText(speed));
        feeds::IgcResult result;
        {
            py::gil_scoped_release unlocked;
            result = panel_->startReplayFile(path, speed);
        }
        if (result.ok()) return;
        // A FIFO without a writer is waited for in open, which a signal
        // interrupts: Ctrl+C ends the wait as KeyboardInterrupt.
        if (PyErr_CheckSignals() != 0) throw py::error_already_set();
        raise(result.error == feeds::IgcError::unreadable ? PyExc_OSError : PyExc_ValueError,
              scripttext::printable(result.message));
    }

    void replayOff() { panel_->stopReplay(); }

    py::bytes run(const std::string& text, const WholeArg& scaleArg)
    {
        const int scale = checkScale(scaleArg, "run(scale)");
        PythonHost host(scale, *panel_, &output_);
        int status = script::statusOk;
        std::string message;
        bool interrupted = false;
        {
            py::gil_scoped_release unlocked;
            script::Player player(*panel_, host, text, script::Player::Start::asItStands);
            SignalChecks signals;
            while (player.next() != script::Player::Step::end && !(interrupted = signals.due())) player.step();
            status = player.status();
            if (status != script::statusOk)
                message = "line " + std::to_string(player.failedLine()) + ": " + player.message();
            // An animation still running ends with the script, as in tq20-run.
            try {
                if (!interrupted) host.finishRunningGif();
            } catch (const script::Failure& f) {
                if (status == script::statusOk) {
                    status = f.status;
                    message = f.message;
                }
            }
        }
        publishFrame();
        raiseIfInterrupted();
        const std::string printed = host.printed();
        if (!printed.empty()) py::module_::import("sys").attr("stdout").attr("write")(latin1(printed));
        if (status != script::statusOk) raiseStatus(status, message);
        return asBytes(host.sent());
    }

    py::dict faults() const { return faultsDict(panel_->faults()); }

    // A whole new set: every entry checked before any is taken, so a bad
    // one leaves the faults as they were.
    void setFaults(const py::dict& faults)
    {
        std::vector<linkout::Fault> all;
        for (const auto& [key, value] : faults) {
            if (!py::isinstance<py::str>(key))
                raise(PyExc_TypeError, "faults take names of faults as keys: " + std::string(py::repr(key)));
            const std::string kind = key.cast<std::string>();
            const std::string rate = py::isinstance<py::str>(value) ? value.cast<std::string>()
                                                                    : std::string(py::str(value));
            std::string why;
            const std::optional<linkout::Fault> f = linkout::parseFault(kind, rate, why);
            if (!f) raise(PyExc_ValueError, why);
            all.push_back(*f);
        }
        panel_->clearFaults();
        for (const linkout::Fault& f : all) panel_->setFault(f);
    }

    uint64_t faultSeed() const { return panel_->faults().seed(); }
    void setFaultSeed(uint64_t seed) { panel_->setFaultSeed(seed); }

    // What frame_indices shows: the frame as the last call on this object
    // left it. Python reads it under the GIL, and it changes only under the
    // GIL, so a reader never meets a pass drawing into it.
    const ColourIndex* publishedFrame() const { return published_.data(); }

private:
    // Under the GIL; the panel's lock is never held while the GIL is waited
    // for, so taking it here cannot deadlock.
    void publishFrame()
    {
        panel_->withInstrument([&] { std::copy_n(panel_->frame(), frameBytes, published_.begin()); });
    }

    std::unique_ptr<frontpanel::FrontPanel> panel_;
    Frame published_{};
    // What frame() and run() return: the link's bytes as a receiver gets
    // them, one sentence a pass; changed only under the panel's lock.
    linkout::Output output_;
};

// A Python object made with Instrument.__new__ and never initialised has no
// instrument behind it, only memory pybind11 set aside for one; every member
// says so instead of using it.
bool initialised(Self self)
{
    auto* instance = reinterpret_cast<py::detail::instance*>(self.object.ptr());
    return instance->get_value_and_holder().holder_constructed();
}

Instrument& live(Self self)
{
    if (!py::isinstance<Instrument>(self.object))
        raise(PyExc_TypeError,
              "not a tq20.Instrument: " + scripttext::printable(py::repr(self.object).cast<std::string>()));
    if (!initialised(self))
        raise(PyExc_TypeError, "this tq20.Instrument was never initialised: make one with tq20.Instrument()");
    auto* instance = reinterpret_cast<py::detail::instance*>(self.object.ptr());
    return *instance->get_value_and_holder().value_ptr<Instrument>();
}

template <typename R, typename... A>
auto guarded(R (Instrument::*member)(A...))
{
    return [member](Self self, A... args) -> R { return (live(self).*member)(std::forward<A>(args)...); };
}

template <typename R, typename... A>
auto guarded(R (Instrument::*member)(A...) const)
{
    return [member](Self self, A... args) -> R { return (live(self).*member)(std::forward<A>(args)...); };
}

// A switch takes True or False (numpy's bool too); None or a number is a
// mistake, not False.
bool switchValue(const py::object& value, const char* what)
{
    py::detail::make_caster<bool> caster;
    if (!caster.load(value, /*convert=*/false))
        raise(PyExc_TypeError, std::string(what) + " must be True or False, not " +
                                   scripttext::printable(py::repr(value).cast<std::string>()));
    return py::detail::cast_op<bool>(caster);
}

// The frame's colour indices as a buffer: Python reads the panel's own
// storage, which never moves, for as long as the view holds its instrument.
struct FrameView {
    py::object owner; // the Instrument
    const ColourIndex* frame;
};

// The report page from the checks the plugin gathered, as dicts of the
// fields of checkreport::Check (pictures as reportCompare gives them).
checkreport::Check reportCheck(const py::dict& d)
{
    const auto text = [&d](const char* key) {
        return d.contains(key) && !d[key].is_none() ? py::str(d[key]).cast<std::string>() : std::string();
    };
    checkreport::Check check;
    check.group = text("group");
    check.where = text("where");
    check.command = text("command");
    check.held = d.contains("held") && py::bool_(d["held"]);
    check.message = text("message");
    check.accept = text("accept");
    if (d.contains("pictures") && !d["pictures"].is_none()) {
        const py::dict p = d["pictures"].cast<py::dict>();
        checkreport::Pictures pictures;
        pictures.reference = p["reference"].cast<std::string>();
        pictures.actual = p["actual"].cast<std::string>();
        pictures.diff = p["diff"].cast<std::string>();
        pictures.count = p["count"].cast<long>();
        pictures.x = p["x"].cast<int>();
        pictures.y = p["y"].cast<int>();
        check.pictures = pictures;
    }
    return check;
}

void writeReport(const std::string& dir, const std::string& title, const py::list& checks)
{
    checkreport::Page page;
    page.title = title;
    page.failedFirst = true;
    for (const py::handle& c : checks) page.checks.push_back(reportCheck(c.cast<py::dict>()));
    std::string failure;
    {
        py::gil_scoped_release unlocked;
        failure = checkreport::writePage(dir, page);
    }
    if (!failure.empty()) raise(PyExc_OSError, scripttext::printable(failure));
}

} // namespace

PYBIND11_MODULE(_tq20, m)
{
    m.doc() = "The TQ-20 altimeter simulator's instrument, driven from Python.";
    m.attr("__version__") = TQ20_VERSION;
    m.attr("WIDTH") = lcdWidth;
    m.attr("HEIGHT") = lcdHeight;
    m.attr("KEYS") = [] {
        py::tuple names(std::size(frontpanel::keySpecs));
        size_t i = 0;
        for (const frontpanel::KeySpec& k : frontpanel::keySpecs) names[i++] = k.name;
        return names;
    }();
    m.attr("ALTITUDE_RANGE") = py::make_tuple(frontpanel::altitudeRange.min, frontpanel::altitudeRange.max);
    m.attr("VSI_RANGE") = py::make_tuple(frontpanel::vsiRange.min, frontpanel::vsiRange.max);
    // Waits in the file writer (a FIFO's other end) end on Ctrl+C.
    filewriter::setInterruptCheck(pythonSignalRaised);
    m.def("_write_report", &writeReport, py::arg("dir"), py::arg("title"), py::arg("checks"),
          "The pytest plugin's report: dir/index.html from its checks, failed ones first.");
    m.def("_clear_report_pictures", &checkreport::clearPictures, py::arg("dir"),
          "Removes the pictures an earlier report left in dir.");
    m.def("script_help", &script::commandHelp, "The script commands run() accepts, one a line, as tq20-run --help lists them.");
    addLinkBindings(m);

    py::class_<FrameView>(m, "_FrameView", py::buffer_protocol())
        .def_buffer([](FrameView& v) {
            return py::buffer_info(const_cast<ColourIndex*>(v.frame), sizeof(ColourIndex),
                                   py::format_descriptor<uint8_t>::format(), 2,
                                   {py::ssize_t(lcdHeight), py::ssize_t(lcdWidth)},
                                   {py::ssize_t(lcdWidth), py::ssize_t(1)}, /*readonly=*/true);
        });

    py::class_<Instrument>(m, "Instrument", R"doc(One TQ-20 instrument: its front panel (power, sliders, sensor box, keys), the
frame loop and the 100 ms timer, and what it shows. Instruments are
independent of each other; threads may each drive their own at the same time.

A new instrument is in the program-start state: off, sliders at 0, the sensor
box checked, the sensor model off, no replay. The instrument runs only when
asked: on() powers it up, frame() runs passes of the frame loop, tick() runs
the timer.

    >>> i = Instrument()
    >>> i.on(); i.frame()
    b''
    >>> i.state["currentScreen"]
    'mainScreen'
)doc")
        .def(py::init<>())
        .def("on", guarded(&Instrument::on), R"doc(The "On" button: loads the default settings and shows the main screen. Runs no
pass; call frame() to run the loop.)doc")
        .def("off", guarded(&Instrument::off), R"doc(The "Off" button: the loop stops before its next pass and a replay ends.)doc")
        .def("key", guarded(&Instrument::key), py::arg("name"), R"doc(Presses a key: "F1", "F2", "PUSH", "UP" (rotary clockwise) or "DOWN".

Returns True when the key was taken, False when it was dropped because one is
still pending (the next pass takes one key). An unknown name raises ValueError.)doc")
        .def("frame", guarded(&Instrument::frame), py::arg("n") = 1, R"doc(Runs n passes of the frame loop (sensor, sentence, screen) and returns the
serial sentences they sent, one after the other as a receiver gets them on the
wire (b"" while the serial output is off).

A sentence is built before the screen runs, so a key's effect reaches the
sentence one pass later. Raises RuntimeError while the instrument is off and
ValueError for n < 1. The passes run without the GIL.)doc")
        .def("tick", guarded(&Instrument::tick), py::arg("n") = 1, R"doc(Runs n ticks of the 100 ms timer; each advances a replay, which then feeds the
sliders that the next pass reads. ValueError for n < 1.)doc")
        .def_property(
            "altitude", [](Self i) { return live(i).panel().altitude(); },
            [](Self i, const WholeArg& v) {
                live(i).panel().setAltitude(sliderValue(v, frontpanel::altitudeRange, "altitude", "altitude"));
            },
            R"doc(The altitude slider, 0..65535; setting it ends a replay. A whole number,
as the script's alt takes: 12 or 12.0, never 12.5. A value out of range or
with a fraction raises ValueError, another type TypeError; either leaves the
slider as it was.)doc")
        .def_property(
            "vsi", [](Self i) { return live(i).panel().vsi(); },
            [](Self i, const WholeArg& v) {
                live(i).panel().setVsi(sliderValue(v, frontpanel::vsiRange, "vsi", "vertical speed"));
            },
            R"doc(The vertical-speed slider in ft/min, -6000..6000; setting it
ends a replay. A whole number, as for altitude: ValueError out of range or
with a fraction, TypeError for another type.)doc")
        .def_property(
            "sensor", [](Self i) { return live(i).panel().sensorChecked(); },
            [](Self i, const py::object& v) { live(i).panel().setSensorChecked(switchValue(v, "sensor")); },
            R"doc(The "Altitude Sensor" check box: True (the start) for a working
sensor, False for a failed one.)doc")
        .def_property(
            "sensor_model", [](Self i) { return live(i).panel().sensorModel(); },
            [](Self i, const py::object& v) {
                live(i).panel().setSensorModel(switchValue(v, "sensor_model"));
            },
            R"doc(The sensor model: True computes the sensor's readings from the
sliders; False (the start) leaves them as the simulator feeds them.)doc")
        .def_property_readonly("running", [](Self i) { return live(i).panel().running(); },
                               "True between on() and off().")
        .def("_setting_names", guarded(&Instrument::settingNames))
        .def("_setting", guarded(&Instrument::setting), py::arg("name"))
        .def("_set_setting", guarded(&Instrument::setSetting), py::arg("name"), py::arg("value"))
        .def_property_readonly("state", guarded(&Instrument::state), R"doc(The state record as a dict of typed values (int, float or str) under the names
tq20-run's `state` prints, in its order. The security code never appears.)doc")
        .def_property("faults", guarded(&Instrument::faults), guarded(&Instrument::setFaults), R"doc(The link's faults as a dict of
kind to rate, as tq20-run's --fault KIND:RATE has them: {"checksum": "every:5",
"drop": "p:0.1", "outage": "3/20", "freeze": "2/10"} ({} at start). They act on
the bytes frame() and run() return, never on sentence or state; a script's
`fault` lines change them too. Setting replaces the whole set; a bad entry
raises ValueError and changes nothing.)doc")
        .def_property("fault_seed", guarded(&Instrument::faultSeed), guarded(&Instrument::setFaultSeed), R"doc(The seed of the faults'
random draws (1 at start), as tq20-run's --fault-seed: the same script with the
same seed gives the same bytes here and in tq20-run.)doc")
        .def_property_readonly("sentence", guarded(&Instrument::sentence), R"doc(The serial sentence of the last pass as bytes, or None when it sent none.)doc")
        .def_property_readonly(
            "frame_indices",
            [](py::object self) {
                const Instrument& i = live(Self{self});
                return py::memoryview(py::cast(FrameView{self, i.publishedFrame()}));
            },
            R"doc(The frame's 128 x 160 palette indices (rows of 160 bytes) as a read-only
memoryview of the instrument's own frame buffer: numpy.asarray takes it
without a copy. The view follows the instrument as passes run; copy it
(bytes(view), numpy.array(view)) to keep one frame.)doc")
        .def("rgb", guarded(&Instrument::rgb), R"doc(The frame in palette colours: 128 x 160 x 3 bytes, row by row, R G B.)doc")
        .def("png", guarded(&Instrument::png), py::arg("path"), py::arg("scale") = 1, R"doc(Writes the frame as an RGB PNG, each pixel repeated scale x scale (1..8), as
tq20-run's png does. The file is replaced whole or not at all; OSError says
why it could not be written.)doc")
        .def("compare", guarded(&Instrument::compare), py::arg("path"), R"doc(Checks the frame against a reference as tq20-run's compare does: a PNG that
png() or tq20-run wrote (any scale), a palette PNG, or a raw frame. On a
mismatch raises AssertionError naming the first differing pixel and writes
NAME.actual.png and NAME.diff.png beside the reference; a match removes them.
OSError when the reference cannot be read.)doc")
        .def("_report_compare", guarded(&Instrument::reportCompare), py::arg("path"), py::arg("report_dir"), py::arg("stem"),
             "compare() that returns how it went, with the report's pictures written in report_dir.")
        .def("write_reference", guarded(&Instrument::writeReference), py::arg("path"), R"doc(Writes the frame as a reference for compare(): in the kind and scale of the
reference already at path, or as a palette PNG when there is none.)doc")
        .def("replay", guarded(&Instrument::replay), py::arg("path"), py::arg("speed") = 1.0, R"doc(Replays an IGC flight log into the sliders at speed times real time, one step
per tick(). OSError when the file cannot be read, ValueError when it holds no
fix or the speed is not a positive number.)doc")
        .def("replay_off", guarded(&Instrument::replayOff), "Ends the replay; the sliders keep their values.")
        .def_property_readonly("replaying", [](Self i) { return live(i).panel().replaying(); },
                               "True while a flight log is replayed.")
        .def("run", guarded(&Instrument::run), py::arg("script"), py::arg("scale") = 1, R"doc(Runs tq20-run script text on this instrument, from the state it stands
in (a script that starts with `on` powers it on anew, as tq20-run's do), and
returns the serial sentences its passes sent (as frame() does). A new
instrument, or Instrument.from_script(), starts from the program-start state. Pictures are written at scale (1..8), paths relative to the
current directory; what `state` prints goes to sys.stdout.

A check that does not hold (expect, expect-serial, compare) raises
AssertionError with tq20-run's message ("line N: ..."); a bad line
ValueError; a file OSError. The script runs without the GIL.
script_help() lists the commands.)doc")
        .def("__repr__", [](Self i) {
            if (!initialised(i)) return std::string("<tq20.Instrument, never initialised>");
            frontpanel::FrontPanel& panel = live(i).panel();
            return std::string("<tq20.Instrument ") + (panel.running() ? "on" : "off") +
                   " altitude=" + std::to_string(panel.altitude()) + ">";
        });
}
