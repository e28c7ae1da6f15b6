// File > Play Script... and --play PATH: a tq20-run script, a session
// recorded in the window above all, played in the window at its own pace.
// Each `tick` takes one real 100 ms (at 1x; up to 10x faster), `frame N`
// runs N passes shown on the panel as they come, the checks are judged and
// their results shown in the status bar. Pause holds the script, Step runs
// one line of it, Stop ends it. A failed check pauses the playback there and
// names the line; Step or Pause goes on past it, and the playback then ends
// with the failed checks' status. A line that cannot run ends the playback
// there and names the line.
//
// While a script plays it owns the instrument: the frame loop is stopped,
// the window's timer does not tick it, and a control used by hand (On, Off,
// a key, a slider, the sensor box or model) ends the playback, after which
// the window is the user's again. Files the script names (png, raw,
// compare, replay) are found beside the script.
#pragma once

#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

#include "Feature.h"

class FeatureHost;
class OptionTable;
class QAction;
class QActionGroup;
class QLabel;
class QMenu;
struct SimOptions;

namespace script {
class Player;
}

class ScriptPlayer : public Feature {
    Q_OBJECT

public:
    explicit ScriptPlayer(FeatureHost& host);

    static void addOptions(OptionTable& table);
    ~ScriptPlayer() override;

    // --play PATH.
    void applyOptions(const SimOptions& options) override;
    // Last: the script starts from the program-start state and takes the
    // instrument from the other options.
    OptionStage optionStage() const override { return OptionStage::last; }

    // Reads the script and plays it from the program-start state. A script
    // that cannot be read leaves any playback as it was and returns why,
    // which the status bar shows too.
    std::optional<QString> start(const QString& path);
    // Ends the playback; the instrument stays as the script left it.
    void stop();
    void setPaused(bool paused);
    // Runs the next line whole, also while paused.
    void stepLine();
    // Times real time, 1 to maxSpeed.
    void setSpeed(int timesRealTime);

    bool isPlaying() const { return playing; }
    bool isPaused() const { return paused; }
    int speed() const { return timesRealTime; }
    // The line the next step belongs to, 1-based.
    int lineNumber() const;

    static constexpr int maxSpeed = 10;
    static constexpr int speedChoices[] = {1, 2, 5, 10};

    QAction* PlayScript1 = nullptr;
    QAction* PauseScript1 = nullptr; // checkable
    QAction* StepScript1 = nullptr;
    QAction* StopScript1 = nullptr;
    QMenu* ScriptSpeed1 = nullptr;
    QLabel* ScriptStatus = nullptr; // permanent, shown while a script plays

signals:
    // The playback ended: status is tq20-run's exit status for the script
    // so far (0 when it ran to its end or was stopped), message says why.
    void ended(int status, const QString& message);

private:
    class Host;

    void openDialog();
    void advance();
    bool runStep(bool showChecks);
    bool begin();
    void finish(int status, const QString& message);
    void schedule(int delayMs);
    void showPosition();
    void controlUsed();

    FeatureHost& host;
    std::unique_ptr<Host> scriptHost;
    std::unique_ptr<script::Player> player;
    QString scriptText;
    QString scriptName;
    bool playing = false;
    bool begun = false;   // the player has taken the instrument
    bool paused = false;
    bool stepping = false; // the player's own calls, which are no hand on a control
    int timesRealTime = 1;
    int failedChecks = 0;
    QString firstFailure;
    QTimer timer;
    QActionGroup* speeds = nullptr;
};
