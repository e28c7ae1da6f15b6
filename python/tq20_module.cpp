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
#include "imagefiles/frame_compare.h"
#include "imagefiles/image_io.h"
#include "runner/runner_host.h"
#include "tq20_config.h"

namespace py = pybind11;

namespace {

constexpr int maxScale = 8; // as tq20-run's --scale
constexpr size_t rgbBytes = size_t(frameBytes) * 3;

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

void checkScale(int scale)
{
    if (scale < 1 || scale > maxScale)
        raise(PyExc_ValueError, "scale must be 1.." + std::to_string(maxScale) + ": " + std::to_string(scale));
}

void checkCount(long n, const char* what)
{
    if (n < 1) raise(PyExc_ValueError, std::string(what) + " must be at least 1: " + std::to_string(n));
}

// A slider value typed by a program: a number within the slider's range. The
// panel rounds it to the slider's step as it does for a hand on the slider.
double sliderValue(double value, frontpanel::SliderRange range, const char* what)
{
    if (!std::isfinite(value) || value < range.min || value > range.max) {
        std::ostringstream text;
        text << what << " out of range (" << range.min << ".." << range.max << "): " << value;
        raise(PyExc_ValueError, text.str());
    }
    return value;
}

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
// the runner's.
class PythonHost : private HostMedium, public RunnerHost {
public:
    explicit PythonHost(int scale) : HostMedium(scale), RunnerHost(options, out, err) {}

    void sentence(const std::string& line) override { sent_ += line; }

    const std::string& sent() const { return sent_; }
    std::string printed() const { return out.str(); }

private:
    std::string sent_;
};

class Instrument {
public:
    Instrument() : panel_(std::make_unique<frontpanel::FrontPanel>()) {}

    frontpanel::FrontPanel& panel() { return *panel_; }

    void on()
    {
        py::gil_scoped_release unlocked;
        panel_->powerOn();
    }

    void off()
    {
        py::gil_scoped_release unlocked;
        panel_->powerOff();
    }

    bool key(const std::string& name)
    {
        const std::optional<uint8_t> code = frontpanel::keyCode(name);
        if (!code) raise(PyExc_ValueError, "unknown key: " + name + " (" + frontpanel::keyNameList + ")");
        return panel_->key(*code);
    }

    // The passes run without the GIL, so other threads run Python or their
    // own instruments meanwhile.
    py::bytes frame(long n)
    {
        checkCount(n, "frame count");
        if (!panel_->running()) raise(PyExc_RuntimeError, "frame while the instrument is off (use on() first)");
        std::string sent;
        {
            py::gil_scoped_release unlocked;
            for (long i = 0; i < n; ++i)
                if (const std::optional<std::string> sentence = panel_->pass()) sent += *sentence;
        }
        return asBytes(sent);
    }

    void tick(long n)
    {
        checkCount(n, "tick count");
        py::gil_scoped_release unlocked;
        for (long i = 0; i < n; ++i) panel_->tick();
    }

    py::object sentence() const
    {
        const std::string& last = panel_->lastSentence();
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

    void png(const std::filesystem::path& file, int scale) const
    {
        const std::string path = file.string();
        checkScale(scale);
        std::string failure;
        {
            py::gil_scoped_release unlocked;
            failure = imageio::writeRgbPng(path, panel_->frame(), scale);
        }
        if (!failure.empty()) raise(PyExc_OSError, scripttext::printable("cannot write " + path + ": " + failure));
    }

    void compare(const std::filesystem::path& file) const
    {
        const std::string path = file.string();
        PythonHost host(1);
        std::optional<script::Failure> failed;
        {
            py::gil_scoped_release unlocked;
            try {
                host.compare(path, panel_->frame());
            } catch (const script::Failure& f) {
                failed = f;
            }
        }
        if (failed) raiseStatus(failed->status, failed->message);
    }

    // compare() for a report: the same check and the same pictures beside
    // the reference, and the report's three pictures in report_dir as STEM.*.
    // Says how it went instead of raising, so the plugin records a failure
    // before it fails the test.
    py::dict reportCompare(const std::filesystem::path& file, const std::string& reportDir, const std::string& stem) const
    {
        const std::string path = file.string();
        PythonHost host(1);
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
            framecompare::Reference reference;
            const bool present = framecompare::readReference(path, reference).empty();
            if (!present) failure = imageio::writeIndexedPng(path, panel_->frame());
            else if (reference.kind == framecompare::Reference::Kind::raw)
                failure = imageio::writeRaw(path, panel_->frame());
            else failure = framecompare::writeActual(path, reference, panel_->frame());
        }
        if (!failure.empty()) raise(PyExc_OSError, scripttext::printable("cannot write " + path + ": " + failure));
    }

    void replay(const std::filesystem::path& file, double speed)
    {
        const std::string path = file.string();
        if (!feeds::validReplaySpeed(speed))
            raise(PyExc_ValueError, "replay speed must be a positive number: " + scripttext::shortestText(speed));
        feeds::IgcResult result;
        {
            py::gil_scoped_release unlocked;
            result = panel_->startReplayFile(path, speed);
        }
        if (result.ok()) return;
        raise(result.error == feeds::IgcError::unreadable ? PyExc_OSError : PyExc_ValueError,
              scripttext::printable(result.message));
    }

    void replayOff() { panel_->stopReplay(); }

    py::bytes run(const std::string& text, int scale)
    {
        checkScale(scale);
        PythonHost host(scale);
        int status = script::statusOk;
        std::string message;
        {
            py::gil_scoped_release unlocked;
            script::Player player(*panel_, host, text, script::Player::Start::asItStands);
            player.runToEnd();
            status = player.status();
            if (status != script::statusOk)
                message = "line " + std::to_string(player.failedLine()) + ": " + player.message();
            // An animation still running ends with the script, as in tq20-run.
            try {
                host.finishGif(panel_->frame());
            } catch (const script::Failure& f) {
                if (status == script::statusOk) {
                    status = f.status;
                    message = f.message;
                }
            }
        }
        const std::string printed = host.printed();
        if (!printed.empty()) py::module_::import("sys").attr("stdout").attr("write")(latin1(printed));
        if (status != script::statusOk) raiseStatus(status, message);
        return asBytes(host.sent());
    }

private:
    std::unique_ptr<frontpanel::FrontPanel> panel_;
};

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
    m.def("_write_report", &writeReport, py::arg("dir"), py::arg("title"), py::arg("checks"),
          "The pytest plugin's report: dir/index.html from its checks, failed ones first.");
    m.def("_clear_report_pictures", &checkreport::clearPictures, py::arg("dir"),
          "Removes the pictures an earlier report left in dir.");
    m.def("script_help", &script::commandHelp, "The script commands run() accepts, one a line, as tq20-run --help lists them.");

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
        .def("on", &Instrument::on, R"doc(The "On" button: loads the default settings and shows the main screen. Runs no
pass; call frame() to run the loop.)doc")
        .def("off", &Instrument::off, R"doc(The "Off" button: the loop stops before its next pass and a replay ends.)doc")
        .def("key", &Instrument::key, py::arg("name"), R"doc(Presses a key: "F1", "F2", "PUSH", "UP" (rotary clockwise) or "DOWN".

Returns True when the key was taken, False when it was dropped because one is
still pending (the next pass takes one key). An unknown name raises ValueError.)doc")
        .def("frame", &Instrument::frame, py::arg("n") = 1, R"doc(Runs n passes of the frame loop (sensor, sentence, screen) and returns the
serial sentences they sent, one after the other as a receiver gets them on the
wire (b"" while the serial output is off).

A sentence is built before the screen runs, so a key's effect reaches the
sentence one pass later. Raises RuntimeError while the instrument is off and
ValueError for n < 1. The passes run without the GIL.)doc")
        .def("tick", &Instrument::tick, py::arg("n") = 1, R"doc(Runs n ticks of the 100 ms timer; each advances a replay, which then feeds the
sliders that the next pass reads. ValueError for n < 1.)doc")
        .def_property(
            "altitude", [](Instrument& i) { return i.panel().altitude(); },
            [](Instrument& i, double v) {
                i.panel().setAltitude(sliderValue(v, frontpanel::altitudeRange, "altitude"));
            },
            R"doc(The altitude slider, 0..65535; setting it ends a replay. A value
out of range raises ValueError and leaves the slider as it was.)doc")
        .def_property(
            "vsi", [](Instrument& i) { return i.panel().vsi(); },
            [](Instrument& i, double v) {
                i.panel().setVsi(sliderValue(v, frontpanel::vsiRange, "vertical speed"));
            },
            R"doc(The vertical-speed slider in ft/min, -6000..6000; setting it
ends a replay. A value out of range raises ValueError.)doc")
        .def_property(
            "sensor", [](Instrument& i) { return i.panel().sensorChecked(); },
            [](Instrument& i, bool v) { i.panel().setSensorChecked(v); },
            R"doc(The "Altitude Sensor" check box: True (the start) for a working
sensor, False for a failed one.)doc")
        .def_property(
            "sensor_model", [](Instrument& i) { return i.panel().sensorModel(); },
            [](Instrument& i, bool v) { i.panel().setSensorModel(v); },
            R"doc(The sensor model: True computes the sensor's readings from the
sliders; False (the start) leaves them as the simulator feeds them.)doc")
        .def_property_readonly("running", [](Instrument& i) { return i.panel().running(); },
                               "True between on() and off().")
        .def("_setting_names", &Instrument::settingNames)
        .def("_setting", &Instrument::setting, py::arg("name"))
        .def("_set_setting", &Instrument::setSetting, py::arg("name"), py::arg("value"))
        .def_property_readonly("state", &Instrument::state, R"doc(The state record as a dict of typed values (int, float or str) under the names
tq20-run's `state` prints, in its order. The security code never appears.)doc")
        .def_property_readonly("sentence", &Instrument::sentence, R"doc(The serial sentence of the last pass as bytes, or None when it sent none.)doc")
        .def_property_readonly(
            "frame_indices",
            [](py::object self) {
                Instrument& i = self.cast<Instrument&>();
                return py::memoryview(py::cast(FrameView{self, i.panel().frame()}));
            },
            R"doc(The frame's 128 x 160 palette indices (rows of 160 bytes) as a read-only
memoryview of the instrument's own frame buffer: numpy.asarray takes it
without a copy. The view follows the instrument as passes run; copy it
(bytes(view), numpy.array(view)) to keep one frame.)doc")
        .def("rgb", &Instrument::rgb, R"doc(The frame in palette colours: 128 x 160 x 3 bytes, row by row, R G B.)doc")
        .def("png", &Instrument::png, py::arg("path"), py::arg("scale") = 1, R"doc(Writes the frame as an RGB PNG, each pixel repeated scale x scale (1..8), as
tq20-run's png does. The file is replaced whole or not at all; OSError says
why it could not be written.)doc")
        .def("compare", &Instrument::compare, py::arg("path"), R"doc(Checks the frame against a reference as tq20-run's compare does: a PNG that
png() or tq20-run wrote (any scale), a palette PNG, or a raw frame. On a
mismatch raises AssertionError naming the first differing pixel and writes
NAME.actual.png and NAME.diff.png beside the reference; a match removes them.
OSError when the reference cannot be read.)doc")
        .def("_report_compare", &Instrument::reportCompare, py::arg("path"), py::arg("report_dir"), py::arg("stem"),
             "compare() that returns how it went, with the report's pictures written in report_dir.")
        .def("write_reference", &Instrument::writeReference, py::arg("path"), R"doc(Writes the frame as a reference for compare(): in the kind and scale of the
reference already at path, or as a palette PNG when there is none.)doc")
        .def("replay", &Instrument::replay, py::arg("path"), py::arg("speed") = 1.0, R"doc(Replays an IGC flight log into the sliders at speed times real time, one step
per tick(). OSError when the file cannot be read, ValueError when it holds no
fix or the speed is not a positive number.)doc")
        .def("replay_off", &Instrument::replayOff, "Ends the replay; the sliders keep their values.")
        .def_property_readonly("replaying", [](Instrument& i) { return i.panel().replaying(); },
                               "True while a flight log is replayed.")
        .def("run", &Instrument::run, py::arg("script"), py::arg("scale") = 1, R"doc(Runs tq20-run script text on this instrument, from the state it stands
in (a script that starts with `on` powers it on anew, as tq20-run's do), and
returns the serial sentences its passes sent (as frame() does). A new
instrument, or Instrument.from_script(), starts from the program-start state. Pictures are written at scale (1..8), paths relative to the
current directory; what `state` prints goes to sys.stdout.

A check that does not hold (expect, expect-serial, compare) raises
AssertionError with tq20-run's message ("line N: ..."); a bad line
ValueError; a file OSError. The script runs without the GIL.
script_help() lists the commands.)doc")
        .def("__repr__", [](Instrument& i) {
            return std::string("<tq20.Instrument ") + (i.panel().running() ? "on" : "off") +
                   " altitude=" + std::to_string(i.panel().altitude()) + ">";
        });
}
