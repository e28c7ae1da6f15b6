// File > Record Session... and File > Stop Recording, and --record PATH: the
// inputs the instrument receives, written as a tq20-run script while they
// happen, so that tq20-run replays the session's frames and sentences pass
// for pass.
//
// Where each input is taken:
// - On, Off and the 100 ms timer's ticks: the instrument panel reports them;
// - the keys: every press the panel reports, the dropped ones too, which
//   the replay's key slot drops alike;
// - the sensor model: when its switch changes, since switching it off and
//   on again between two passes clears readings that the next pass, with
//   the sensor box unchecked, does not feed again;
// - the sliders and the sensor box: as each pass used them. After a pass's
//   screen has run, the altitude, vertical speed, sensor box and model it
//   read are compared with the values last written, and a change goes in
//   before that pass. Whatever moved them, a hand, a typed value, a replay
//   or a datagram written straight into the instrument at the top of the
//   pass, is so recorded once and in its place.
// Runs of passes and of ticks are counted into "frame N" and "tick N".
//
// Each line is written to the file as soon as it is complete; only the run
// being counted waits, so a crash loses at most the last line.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

#include "Feature.h"

class FeatureHost;
class OptionTable;
class FrameLoop;
class InstrumentPanel;
class QAction;
class QLabel;
class QMenu;
class QStatusBar;
class QWidget;

struct SimOptions;

class SessionRecorder : public Feature {
    Q_OBJECT

public:
    explicit SessionRecorder(FeatureHost& host);

    static void addOptions(OptionTable& table);
    // A recording still running ends here, as the program does.
    ~SessionRecorder() override;

    // --record PATH: recording from the program's start.
    void applyOptions(const SimOptions& options) override;
    // First, so that a recording from the start also holds what the other
    // options switch.
    OptionStage optionStage() const override { return OptionStage::first; }

    // Creates or empties the file and records from now on; a recording
    // already running ends first. A file that cannot be written leaves any
    // running recording as it was and returns the reason, which is also
    // shown in a message box and the status bar.
    std::optional<QString> start(const QString& path);
    // Ends the recording: the counted run and any input changed since the
    // last pass are written, then the file is closed.
    void stop();

    bool isRecording() const;
    QString path() const { return recordPath; }

    QAction* RecordSession1 = nullptr;
    QAction* StopRecording1 = nullptr;
    QLabel* RecordStatus = nullptr; // permanent, shown while recording

private:
    // The inputs a pass reads, as last written to the script.
    struct Inputs {
        int32_t altitude = 0;
        int16_t vsiFpm = 0;
        bool sensor = true;
        bool model = false;
    };
    // What a line of counted events is counting.
    enum class Run { none, passes, ticks };

    void openDialog();
    void poweredOn(bool settingsRestored);
    void poweredOff();
    void tick();
    void passDrawn();
    void keyPressed(uint8_t key, bool taken);
    void modelSwitched(bool on);

    Inputs current() const;
    void writeInputs(const Inputs& now);
    void count(Run kind);
    void writeRun();
    void writeLine(const QByteArray& line);
    void append(const QByteArray& line);
    bool finish();
    void fail(const QString& why);
    void showStopped();

    class ScriptFile;
    // Why start(path) would fail, found without changing the file; empty when
    // it would start.
    static QString recordFailure(const QString& path);
    // start's message for a file that cannot be opened, for the reason why.
    static QString openFailure(const QString& path, const QString& why);
    std::unique_ptr<ScriptFile> file;
    InstrumentPanel& instrument;
    FrameLoop& loop;
    QStatusBar& statusBar;
    QWidget& window;
    QString recordPath;
    Inputs written;
    Run run = Run::none;
    long runLength = 0;
    long lines = 0;     // written to the file so far
    QString failure;    // why the last recording stopped by itself
};
