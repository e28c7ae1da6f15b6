// File > Replay Flight Log... and File > Stop Replay: an IGC flight log
// replayed into the altitude and vertical-speed sliders, so that they move as
// the logged flight climbed and sank. The clock runs on the form's 100 ms
// timer (see feeds/replay.h for the order within a tick); a permanent label
// in the status bar shows the log's time of day and how far the replay is.
//
// The replay ends at the log's last fix, leaving its values on the sliders,
// or when stop() is called: the form calls it when a slider is moved by hand,
// a value is typed, "Off" is pressed or another feed takes the sliders.
#pragma once

#include <QObject>
#include <QString>

#include <optional>

#include "feeds/replay.h"

class QAction;
class QLabel;
class QMenu;
class QScrollBar;
class QStatusBar;
class QWidget;

struct SimOptions;

class FlightReplay : public QObject {
    Q_OBJECT

public:
    // The two actions go into fileMenu above before; dialogs and messages
    // open over window.
    FlightReplay(QMenu& fileMenu, QAction* before, QStatusBar& statusBar, QScrollBar& altitude,
                 QScrollBar& vsi, QWidget& window);
    ~FlightReplay() override;

    // --replay PATH [--replay-speed X].
    void applyOptions(const SimOptions& options);

    // Loads the log and starts replaying it at speed times real time; the
    // sliders take the first fix at once. A file that cannot be replayed
    // leaves a running replay as it was and returns the reason, which is
    // also shown in a message box and the status bar.
    std::optional<QString> start(const QString& path, double speed);

    // One tick of the 100 ms timer, after the instrument's own timerTick().
    void tick();

    bool isRunning() const { return replay.has_value(); }
    // The running replay, if any: its clock, speed and log.
    const feeds::Replay* current() const { return replay ? &*replay : nullptr; }

    // The speeds the dialog offers, times real time.
    static constexpr double speedChoices[] = {1, 2, 5, 10, 30, 60};

    QAction* ReplayFlightLog1 = nullptr;
    QAction* StopReplay1 = nullptr;
    QLabel* ReplayStatus = nullptr; // permanent, shown while a replay runs

public slots:
    // Ends a running replay; the sliders keep their values.
    void stop();

private:
    void openDialog();
    void feed();
    void finish(const QString& why);
    void showProgress();
    void complain(const QString& message);

    QStatusBar& statusBar;
    QScrollBar& altitudeSlider;
    QScrollBar& vsiSlider;
    QWidget& window;
    std::optional<feeds::Replay> replay;
    QString logName; // file name of the running log, for the messages
};
