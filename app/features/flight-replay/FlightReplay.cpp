/*
 * Drives the altitude and vertical-speed sliders from a flight log and keeps a menu entry, a
 * status bar label and messages in step with the replay. The dialog and the command line both end
 * in start(), which checks the speed, reads the log and hands it to the instrument panel. From
 * then on the panel keeps the clock: its ticked signal refreshes the label, and its replayEnded
 * signal leads through ended() to finish(), which resets the menu and label. Whether a replay runs
 * is asked of the panel each time and not stored here.
 */
#include "FlightReplay.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>

#include <cmath>

#include "ChoiceDialog.h"
#include "CommandLine.h"
#include "FeatureHost.h"
#include "FeedWarning.h"
#include "InstrumentPanel.h"
#include "RememberedChoice.h"
#include "feeds/igc.h"
#include "feeds/replay.h"

namespace {

const QString lastPathKey = QStringLiteral("replay/lastPath");
const QString speedKey = QStringLiteral("replay/speed");

constexpr int secondsPerHour = 3600;
constexpr int secondsPerMinute = 60;
constexpr double percent = 100;
constexpr qsizetype utcSuffix = 4; // " UTC", left to the tool tip where space is short

// Gives 45296 as "12:34:56 UTC": 45296 / 3600 is 12, the remaining 2096 / 60 is 34, and 56 seconds
// are left. The ending must stay utcSuffix characters long, since showProgress() cuts that many
// off.
QString timeOfDayText(uint32_t seconds)
{
    return QStringLiteral("%1:%2:%3 UTC")
        .arg(seconds / secondsPerHour, 2, 10, QLatin1Char('0'))
        .arg(seconds % secondsPerHour / secondsPerMinute, 2, 10, QLatin1Char('0'))
        .arg(seconds % secondsPerMinute, 2, 10, QLatin1Char('0'));
}

QString speedText(double speed)
{
    return QString::number(speed) + QLatin1Char('x');
}

// The remembered speed, if it is one the dialog offers.
std::optional<double> offeredSpeed(const RememberedChoice& stored)
{
    // The last choice serves as the upper limit, so speedChoices must stay in ascending order.
    // With 60 last, a stored 90 is turned down here, while a stored 3 is in range and fails the
    // comparison below.
    const std::optional<double> speed = stored.number(0, FlightReplay::speedChoices[std::size(FlightReplay::speedChoices) - 1]).value;
    if (!speed) return std::nullopt;
    for (double choice : FlightReplay::speedChoices)
        if (*speed == choice) return speed;
    return std::nullopt;
}

// Reads the flight log at path into loaded; the reason it cannot be
// replayed, empty when it can.
QString readLog(const QString& path, feeds::IgcResult& loaded)
{
    // A pipe or a device would hold the window until something wrote to it.
    const QFileInfo file(path);
    if (path.isEmpty()) return QStringLiteral("Choose a flight log to replay.");
    // A path with nothing behind it passes this test and goes on to the loader, whose message then
    // gives the reason.
    if (file.exists() && !file.isFile()) return QStringLiteral("Cannot replay %1: not a regular file.").arg(path);
    loaded = feeds::loadIgcFile(QFile::encodeName(path).toStdString());
    if (!loaded.ok())
        return QStringLiteral("Cannot replay the flight log: %1.").arg(QString::fromLocal8Bit(loaded.message.c_str()));
    return {};
}

} // namespace

FlightReplay::FlightReplay(FeatureHost& host)
    : statusBar(host.statusArea()), instrument(host.instrumentPanel()), window(host.dialogParent())
{
    ReplayFlightLog1 = host.addAction(FeatureHost::Menu::file, QStringLiteral("&Replay Flight Log..."));
    ReplayFlightLog1->setObjectName(QStringLiteral("ReplayFlightLog1"));
    ReplayFlightLog1->setToolTip(
        QStringLiteral("Move the altitude and vertical-speed sliders as an IGC flight log climbed and sank"));
    StopReplay1 = host.addAction(FeatureHost::Menu::file, QStringLiteral("S&top Replay"));
    StopReplay1->setObjectName(QStringLiteral("StopReplay1"));
    StopReplay1->setEnabled(false);
    host.addSeparator(FeatureHost::Menu::file);
    connect(ReplayFlightLog1, &QAction::triggered, this, &FlightReplay::openDialog);
    connect(StopReplay1, &QAction::triggered, this, &FlightReplay::stop);

    ReplayStatus = new QLabel(&statusBar);
    ReplayStatus->setObjectName(QStringLiteral("ReplayStatus"));
    statusBar.addPermanentWidget(ReplayStatus);
    ReplayStatus->hide();

    connect(&instrument, &InstrumentPanel::ticked, this, &FlightReplay::ticked);
    connect(&instrument, &InstrumentPanel::replayEnded, this, &FlightReplay::ended);
}

FlightReplay::~FlightReplay() = default;

void FlightReplay::applyOptions(const SimOptions& options)
{
    // Without a path, a speed alone starts nothing. The result of start() can be dropped here
    // because start() has already shown any reason for failure.
    if (options.replayPath.isEmpty()) return;
    start(options.replayPath, options.replaySpeed);
}

std::optional<QString> FlightReplay::start(const QString& path, double speed)
{
    // Both checks come before any member is changed, so a refused speed or file leaves a running
    // replay with its own name and end time.
    if (!feeds::validReplaySpeed(speed)) {
        const QString message = QStringLiteral("The replay speed must be a positive number, not %1.").arg(speed);
        complain(message);
        return message;
    }
    const QFileInfo file(path);
    feeds::IgcResult loaded;
    if (const QString message = readLog(path, loaded); !message.isEmpty()) {
        complain(message);
        return message;
    }
    logName = file.fileName();
    // Where the replay ends by itself, told after the panel has let it go.
    constexpr uint64_t secondsPerDay = 24 * uint64_t(secondsPerHour);
    // Worked out before the log is moved away below; it needs at least one fix. The remainder
    // handles a flight past midnight: a start at 82800 (23:00) with the last fix 7200 s later
    // gives 90000, which becomes 3600, or 01:00:00.
    endTimeOfDay = uint32_t((uint64_t(loaded.log.startTimeOfDay) + loaded.log.fixes.back().seconds) % secondsPerDay);
    // While this is set, ended() ignores replayEnded, so an end signalled from within
    // startReplay() cannot put its own message ahead of the outcome decided here.
    starting = true;
    instrument.startReplay(std::move(loaded.log), speed);
    starting = false;
    // A log with one fix leaves nothing to run, yet counts as a success. finish() also clears the
    // menu entry and label that an earlier replay may have left on.
    if (!instrument.replaying()) {
        finish(QStringLiteral("The flight log %1 holds a single fix; the sliders show it.").arg(logName));
        return std::nullopt;
    }
    StopReplay1->setEnabled(true);
    showProgress();
    ReplayStatus->show();
    statusBar.showMessage(QStringLiteral("Replaying %1 at %2").arg(logName, speedText(speed)));
    return std::nullopt;
}

bool FlightReplay::isRunning() const
{
    return instrument.replaying();
}

std::optional<FlightReplay::Progress> FlightReplay::current() const
{
    const frontpanel::FrontPanel& panel = instrument.panel();
    if (!panel.replaying()) return std::nullopt;
    return Progress{panel.replayClock(), panel.replaySpeed()};
}

void FlightReplay::ticked()
{
    if (instrument.replaying()) showProgress();
}

void FlightReplay::stop()
{
    // Only the panel is told; the menu, label and message follow when its replayEnded signal
    // reaches ended().
    instrument.stopReplay();
}

// However it ended; a log of one fix has its own message from start().
void FlightReplay::ended(bool atLastFix)
{
    if (starting) return;
    if (atLastFix)
        finish(QStringLiteral("The replay of %1 ended at its last fix, %2.").arg(logName, timeOfDayText(endTimeOfDay)));
    else
        finish(QStringLiteral("Replay of %1 stopped.").arg(logName));
}

void FlightReplay::finish(const QString& why)
{
    StopReplay1->setEnabled(false);
    ReplayStatus->hide();
    statusBar.showMessage(why);
}

void FlightReplay::showProgress()
{
    const frontpanel::FrontPanel& panel = instrument.panel();
    // Rounded down, so 100% does not show before the end: a progress of 0.999 reads 99%.
    const QString text = QStringLiteral("Replay %1 %2%")
                             .arg(timeOfDayText(panel.replayTimeOfDay()).chopped(utcSuffix))
                             .arg(int(std::floor(panel.replayProgress() * percent)));
    if (ReplayStatus->text() == text) return;
    ReplayStatus->setText(text);
    ReplayStatus->setToolTip(QStringLiteral("Replaying %1 at %2, log time in UTC; File > Stop Replay ends it")
                                 .arg(logName, speedText(panel.replaySpeed())));
}

void FlightReplay::complain(const QString& message)
{
    showFeedWarning(window, statusBar, message);
}

// The log and the speed in one dialog that does not wait either: the
// instrument keeps running while a file is chosen.
void FlightReplay::openDialog()
{
    auto* dialog = new ChoiceDialog(window, QStringLiteral("ReplayDialog"));
    dialog->setWindowTitle(QStringLiteral("Replay Flight Log"));

    QLineEdit* const path = dialog->addPath(
        QStringLiteral("ReplayPath"), QStringLiteral("&Flight log (IGC):"), RememberedChoice(lastPathKey).text(),
        [](QWidget* parent, const QString& current) {
            auto* chooser = new QFileDialog(parent, QStringLiteral("Flight Log"), QFileInfo(current).absolutePath(),
                                            QStringLiteral("IGC flight logs (*.igc *.IGC);;All files (*)"));
            chooser->setFileMode(QFileDialog::ExistingFile);
            return chooser;
        });

    auto* speed = new QComboBox(dialog);
    speed->setObjectName(QStringLiteral("ReplaySpeed"));
    for (double choice : speedChoices)
        speed->addItem(choice == 1 ? QStringLiteral("1x (real time)") : speedText(choice), choice);
    const RememberedChoice rememberedSpeed(speedKey);
    // Nothing stored is the normal first run and passes without a message. Without a usable speed
    // the box stays on its first entry, 1x, which is what the message says.
    if (rememberedSpeed.isStored()) {
        if (const std::optional<double> remembered = offeredSpeed(rememberedSpeed))
            speed->setCurrentIndex(speed->findData(*remembered));
        else
            statusBar.showMessage(rememberedSpeed.ignored(QStringLiteral("replay speed"), QStringLiteral("1x is chosen")));
    }
    dialog->form().addRow(QStringLiteral("&Speed:"), speed);
    dialog->setNote(QStringLiteral("The sliders follow the log's altitude and climb rate. Moving a slider, typing "
                                   "a value, Off or File > Stop Replay ends the replay."));

    // A log that cannot be replayed keeps the dialog open for another choice.
    dialog->onOk([this, path, speed] {
        const double chosen = speed->currentData().toDouble();
        // start() has already shown the reason when it returns one. Path and speed are remembered
        // only after it succeeds, so a log that cannot be read does not become the next
        // suggestion.
        if (start(path->text(), chosen)) return false;
        RememberedChoice(lastPathKey).remember(path->text());
        RememberedChoice(speedKey).remember(chosen);
        return true;
    });
    dialog->open();
}

void FlightReplay::addOptions(OptionTable& table)
{
    OptionRow replay = OptionTable::path(QStringLiteral("replay"),
                                         QStringLiteral("Replay the IGC flight log PATH from the start."),
                                         [](SimOptions& options, const QString& path) { options.replayPath = path; });
    // Reads the whole log only to learn whether it can be replayed; the result is dropped, and
    // start() reads the file again.
    replay.check = [](const SimOptions& options) {
        feeds::IgcResult loaded;
        return readLog(options.replayPath, loaded);
    };
    table.add(replay);
    table.add(OptionTable::number(
        QStringLiteral("replay-speed"), QStringLiteral("X"),
        QStringLiteral("Speed of the replay, a positive factor (default 1)."), [](double speed) { return speed > 0; },
        QStringLiteral("a positive number"), [](SimOptions& options, double speed) { options.replaySpeed = speed; }));
}
