// File > Replay Flight Log... and File > Stop Replay: an IGC flight log
// replayed into the altitude and vertical-speed sliders, so that they move as
// the logged flight climbed and sank. The clock runs on the form's 100 ms
// timer (see feeds/replay.h for the order within a tick); a permanent label
// in the status bar shows the log's time of day and how far the replay is.
//
// The replay itself, its clock and when it ends, is the instrument panel's:
// it ends at the log's last fix, leaving its values on the sliders, when a
// slider is moved by hand, at "Off", or when stop() is called (a value typed,
// another feed taking the sliders). This feature adds the menu, the dialog
// and the messages.
#pragma once

#include <QString>

#include <optional>

#include "Feature.h"


class FeatureHost;
class OptionTable;
class InstrumentPanel;
class QAction;
class QLabel;
class QMenu;
class QStatusBar;
class QWidget;

struct SimOptions;

class FlightReplay : public Feature {
    Q_OBJECT

public:
    explicit FlightReplay(FeatureHost& host);

    static void addOptions(OptionTable& table);
    ~FlightReplay() override;

    // --replay PATH [--replay-speed X].
    void applyOptions(const SimOptions& options) override;

    // Loads the log and starts replaying it at speed times real time; the
    // sliders take the first fix at once. A file that cannot be replayed
    // leaves a running replay as it was and returns the reason, which is
    // also shown in a message box and the status bar.
    std::optional<QString> start(const QString& path, double speed);

    bool isRunning() const;
    // The running replay, if any: its clock and speed.
    struct Progress {
        double clockSeconds;
        double timesRealTime;
        double clock() const { return clockSeconds; }
        double speed() const { return timesRealTime; }
    };
    std::optional<Progress> current() const;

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
    void ticked();
    void ended(bool atLastFix);
    void finish(const QString& why);
    void showProgress();
    void complain(const QString& message);

    QStatusBar& statusBar;
    InstrumentPanel& instrument;
    QWidget& window;
    QString logName; // file name of the running log, for the messages
    uint32_t endTimeOfDay = 0; // of the last fix, for the message at the end
    bool starting = false;
};
