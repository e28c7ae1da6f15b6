// File > Record Session... and File > Stop Recording, and --record PATH: the
// inputs the instrument receives, written as a tq20-run script while they
// happen, so that tq20-run replays the session's frames and sentences pass
// for pass.
//
// What goes into the script, and when, is the front panel's recorder
// (frontpanel/session_recorder.h), which the page uses too; the window adds
// its file, its heading and end lines, the status bar and the menu.
//
// Each line is written to the file as soon as it is complete; only the run
// being counted waits, so a crash loses at most the last line.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

#include "Feature.h"
#include "frontpanel/session_recorder.h"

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
    void openDialog();
    void poweredOn(bool settingsRestored);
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
    // Declared after the file, its sink, so that it goes first.
    std::unique_ptr<frontpanel::SessionRecorder> recorder;
    InstrumentPanel& instrument;
    FrameLoop& loop;
    QStatusBar& statusBar;
    QWidget& window;
    QString recordPath;
    long lines = 0;     // written to the file so far
    QString failure;    // why the last recording stopped by itself
};
