#include "ScriptPlayer.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTimer>

#include <string>

#include "CommandLine.h"
#include "FeatureHost.h"
#include "FeedWarning.h"
#include "FrameLoop.h"
#include "InstrumentPanel.h"
#include "MessageBar.h"
#include "RememberedChoice.h"
#include "imagefiles/frame_compare.h"
#include "frontpanel/script.h"
#include "frontpanel/script_text.h"
#include "imagefiles/image_io.h"

namespace {

const QString playFolderKey = QStringLiteral("play/lastFolder");
const QString playSpeedKey = QStringLiteral("play/speed");

constexpr int tickMs = 100;
// Passes run back to back, but not so many at once that the window stops
// answering: a long `frame` line goes on in the next turn of the event loop.
constexpr int passesPerSlice = 200;
// A script is text a person writes or the recorder wrote; a file far larger
// is no script.
constexpr qint64 maxScriptBytes = 16 * 1024 * 1024;

bool isCheck(const std::string& line)
{
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) return false;
    for (const char* check : {"expect-serial", "expect", "compare"})
        if (line.compare(start, std::string::traits_type::length(check), check) == 0) return true;
    return false;
}

// Reads the script at path into text; the reason it cannot, empty when read.
QString readScript(const QString& path, QByteArray& text)
{
    const QFileInfo info(path);
    if (path.isEmpty()) return QStringLiteral("Choose a script to play.");
    if (!info.isFile())
        return QStringLiteral("Cannot play %1: %2.")
            .arg(path, info.exists() ? QStringLiteral("not a regular file") : QStringLiteral("no such file"));
    if (info.size() > maxScriptBytes) return QStringLiteral("Cannot play %1: larger than a script can be.").arg(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("Cannot play %1: %2.").arg(path, file.errorString());
    text = file.readAll();
    return {};
}

} // namespace

// The window's medium for a script's file commands: paths relative to the
// script's folder, pictures written as tq20-run writes them, the sentences
// into the Communications log.
class ScriptPlayer::Host : public script::Host {
public:
    Host(InstrumentPanel& instrumentPanel, const QString& scriptFolder)
        : instrument(instrumentPanel), folder(scriptFolder)
    {
    }

    // The sentence as the pass built it, its own terminator included.
    void sentence(const std::string& line) override
    {
        emit instrument.sentenceBuilt(QByteArrayView(line.data(), qsizetype(line.size())));
    }

    std::string writePng(const std::string& path, const ColourIndex* frame) override
    {
        return imageio::writeRgbPng(resolve(path), frame, 1);
    }

    std::string writeRaw(const std::string& path, const ColourIndex* frame) override
    {
        return imageio::writeRaw(resolve(path), frame);
    }

    // The window's player says a failed check in the status bar in its
    // short form, without the count of differing pixels, and leaves no
    // pictures beside the reference: the panel shows the frame itself.
    void compare(const std::string& path, const ColourIndex* frame) override
    {
        framecompare::Reference reference;
        if (const std::string failure = framecompare::readReference(resolve(path), reference); !failure.empty())
            throw script::Failure{script::statusIoError, framecompare::cannotRead(path, failure)};
        const framecompare::Verdict verdict =
            framecompare::judge(path, reference, frame, framecompare::Wording::short_);
        if (!verdict.message.empty()) throw script::Failure{script::statusCheckFailed, verdict.message};
    }

    feeds::IgcResult loadFlightLog(const std::string& path) override
    {
        return feeds::loadIgcFile(resolve(path));
    }

private:
    std::string resolve(const std::string& path) const
    {
        return QFile::encodeName(QDir(folder).absoluteFilePath(QFile::decodeName(path.c_str()))).toStdString();
    }

    InstrumentPanel& instrument;
    QString folder;
};

ScriptPlayer::ScriptPlayer(FeatureHost& featureHost) : host(featureHost)
{
    QMenu& file = host.menu(FeatureHost::Menu::file);
    QAction* const before = host.menuEnd(FeatureHost::Menu::file);
    PlayScript1 = new QAction(QStringLiteral("&Play Script..."), &file);
    PlayScript1->setObjectName(QStringLiteral("PlayScript1"));
    PlayScript1->setToolTip(QStringLiteral("Play a tq20-run script, such as a recorded session, in the window"));
    PauseScript1 = new QAction(QStringLiteral("P&ause Script"), &file);
    PauseScript1->setObjectName(QStringLiteral("PauseScript1"));
    PauseScript1->setCheckable(true);
    StepScript1 = new QAction(QStringLiteral("Step Script &Line"), &file);
    StepScript1->setObjectName(QStringLiteral("StepScript1"));
    StopScript1 = new QAction(QStringLiteral("Stop Scri&pt"), &file);
    StopScript1->setObjectName(QStringLiteral("StopScript1"));
    ScriptSpeed1 = new QMenu(QStringLiteral("Script Spee&d"), &file);
    ScriptSpeed1->setObjectName(QStringLiteral("ScriptSpeed1"));
    speeds = new QActionGroup(this);
    const int stored = RememberedChoice(playSpeedKey).wholeNumber(1, maxSpeed).valueOr(1);
    for (int choice : speedChoices) {
        QAction* a = ScriptSpeed1->addAction(QStringLiteral("%1x").arg(choice));
        a->setCheckable(true);
        a->setData(choice);
        speeds->addAction(a);
        if (choice == stored) {
            a->setChecked(true);
            timesRealTime = choice;
        }
    }
    if (speeds->checkedAction() == nullptr) speeds->actions().constFirst()->setChecked(true);
    connect(speeds, &QActionGroup::triggered, this, [this](QAction* a) {
        setSpeed(a->data().toInt());
        RememberedChoice(playSpeedKey).remember(timesRealTime);
    });

    for (QAction* a : {PlayScript1, PauseScript1, StepScript1, StopScript1}) file.insertAction(before, a);
    file.insertMenu(before, ScriptSpeed1);
    file.insertSeparator(before);
    for (QAction* a : {PauseScript1, StepScript1, StopScript1}) a->setEnabled(false);
    connect(PlayScript1, &QAction::triggered, this, &ScriptPlayer::openDialog);
    connect(PauseScript1, &QAction::toggled, this, &ScriptPlayer::setPaused);
    connect(StepScript1, &QAction::triggered, this, &ScriptPlayer::stepLine);
    connect(StopScript1, &QAction::triggered, this, &ScriptPlayer::stop);

    ScriptStatus = new QLabel(&host.statusArea());
    ScriptStatus->setObjectName(QStringLiteral("ScriptStatus"));
    host.statusArea().addPermanentWidget(ScriptStatus);
    ScriptStatus->hide();

    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, &ScriptPlayer::advance);
    connect(&host.instrumentPanel(), &InstrumentPanel::controlUsed, this, &ScriptPlayer::controlUsed);
}

ScriptPlayer::~ScriptPlayer()
{
    host.instrumentPanel().holdTimer(false);
}

void ScriptPlayer::applyOptions(const SimOptions& options)
{
    if (!options.playPath.isEmpty()) start(options.playPath);
}

int ScriptPlayer::lineNumber() const
{
    return player ? player->lineNumber() : 0;
}

std::optional<QString> ScriptPlayer::start(const QString& path)
{
    const QFileInfo info(path);
    QByteArray text;
    const QString why = readScript(path, text);
    if (!why.isEmpty()) {
        showFeedWarning(host.dialogParent(), host.statusArea(), why);
        return why;
    }
    if (isPlaying()) finish(script::statusOk, QString());
    scriptText = QString::fromUtf8(text);
    scriptName = info.fileName();
    scriptHost = std::make_unique<Host>(host.instrumentPanel(), info.absolutePath());
    failedChecks = 0;
    firstFailure.clear();
    begun = false;
    paused = false;
    // The frame loop ends before the script takes the instrument (begin).
    host.instrumentPanel().requestStop();
    host.instrumentPanel().holdTimer(true);
    playing = true;
    PlayScript1->setEnabled(true);
    for (QAction* a : {PauseScript1, StepScript1, StopScript1}) a->setEnabled(true);
    PauseScript1->setChecked(false);
    ScriptStatus->show();
    host.statusArea().showMessage(QStringLiteral("Playing %1 at %2x").arg(scriptName).arg(timesRealTime));
    schedule(0);
    return std::nullopt;
}

// The player starts from the program-start state, which it sets, once the
// frame loop has let go of the instrument.
bool ScriptPlayer::begin()
{
    if (begun) return true;
    if (host.frameLoop().isRunning()) return false;
    stepping = true;
    player = std::make_unique<script::Player>(host.instrumentPanel().panel(), *scriptHost, scriptText.toStdString());
    stepping = false;
    begun = true;
    host.instrumentPanel().showSliders();
    host.presentFrame();
    return true;
}

void ScriptPlayer::stop()
{
    if (!isPlaying()) return;
    finish(script::statusOk, QStringLiteral("Stopped %1 at line %2").arg(scriptName).arg(lineNumber()));
}

void ScriptPlayer::setPaused(bool pause)
{
    if (!isPlaying()) return;
    paused = pause;
    if (PauseScript1->isChecked() != pause) PauseScript1->setChecked(pause);
    MessageBar::endStanding(host.statusArea());
    if (paused) {
        timer.stop();
        host.statusArea().showMessage(QStringLiteral("%1 paused at line %2").arg(scriptName).arg(lineNumber()));
    } else {
        schedule(0);
    }
}

void ScriptPlayer::stepLine()
{
    if (!isPlaying() || !begin()) return;
    // A step goes on past a failed check: its reason no longer stands.
    MessageBar::endStanding(host.statusArea());
    if (!paused) setPaused(true);
    if (player->next() == script::Player::Step::end) {
        runStep(true);
        return;
    }
    const int line = player->lineNumber();
    int passes = 0;
    while (player->lineNumber() == line) {
        const script::Player::Step kind = player->next();
        if (!runStep(true)) return;
        if (kind == script::Player::Step::pass && ++passes % passesPerSlice == 0)
            host.presentFrame();
    }
    showPosition();
}

void ScriptPlayer::setSpeed(int speed)
{
    timesRealTime = std::clamp(speed, 1, maxSpeed);
    for (QAction* a : speeds->actions())
        if (a->data().toInt() == timesRealTime) a->setChecked(true);
}

void ScriptPlayer::schedule(int delayMs)
{
    if (!paused) timer.start(delayMs);
}

// Steps up to and including the next tick, which then waits its 100 ms
// (shortened by the speed), or through a slice of passes.
void ScriptPlayer::advance()
{
    if (!isPlaying() || paused) return;
    if (!begin()) {
        schedule(tickMs); // the frame loop ends at its next pass
        return;
    }
    for (int passes = 0; passes < passesPerSlice;) {
        const script::Player::Step kind = player->next();
        if (!runStep(true)) return;
        if (kind == script::Player::Step::pass) ++passes;
        if (kind == script::Player::Step::tick) {
            showPosition();
            schedule(tickMs / timesRealTime);
            return;
        }
        if (paused) return;
    }
    showPosition();
    schedule(0);
}

// One step of the script; false when the playback ended with it.
bool ScriptPlayer::runStep(bool showChecks)
{
    const script::Player::Step kind = player->next();
    if (kind == script::Player::Step::end) {
        if (player->status() != script::statusOk)
            finish(player->status(), QStringLiteral("%1 line %2: %3")
                                         .arg(scriptName)
                                         .arg(player->failedLine())
                                         .arg(QString::fromStdString(player->message())));
        else if (failedChecks > 0)
            finish(script::statusCheckFailed, QStringLiteral("Played %1 to its end; %2 failed (the first: %3)")
                                                  .arg(scriptName)
                                                  .arg(failedChecks == 1 ? QStringLiteral("1 check")
                                                                         : QStringLiteral("%1 checks").arg(failedChecks))
                                                  .arg(firstFailure));
        else
            finish(script::statusOk, QStringLiteral("Played %1 to its end").arg(scriptName));
        return false;
    }
    const int line = player->lineNumber();
    const std::string text = size_t(line) <= player->lines().size() ? player->lines()[size_t(line - 1)] : std::string();
    stepping = true;
    player->step();
    stepping = false;
    if (kind == script::Player::Step::pass) {
        host.presentFrame();
        emit host.frameLoop().passEnded();
    }
    host.instrumentPanel().showSliders();
    if (player->finished() && player->status() == script::statusCheckFailed) {
        // A check that did not hold pauses there, so that the user can look
        // at the panel, then step or play on past it.
        const QString failed = QStringLiteral("%1 line %2: %3")
                                   .arg(scriptName)
                                   .arg(player->failedLine())
                                   .arg(QString::fromStdString(player->message()));
        if (failedChecks++ == 0) firstFailure = failed;
        player->resumeAfterFailedCheck();
        setPaused(true);
        showPosition();
        // The reason stands while the player waits at that line.
        MessageBar::showStanding(host.statusArea(), failed + QStringLiteral(" \u2014 paused; Step or Pause goes on"));
        return false;
    }
    if (player->finished() && player->status() != script::statusOk) {
        finish(player->status(), QStringLiteral("%1 line %2: %3")
                                     .arg(scriptName)
                                     .arg(player->failedLine())
                                     .arg(QString::fromStdString(player->message())));
        return false;
    }
    if (showChecks && isCheck(text))
        host.statusArea().showMessage(QStringLiteral("Line %1 holds: %2").arg(line).arg(QString::fromStdString(text)));
    return true;
}

void ScriptPlayer::showPosition()
{
    if (!isPlaying()) return;
    ScriptStatus->setText(QStringLiteral("Script line %1").arg(lineNumber()));
    ScriptStatus->setToolTip(QStringLiteral("Playing %1 at %2x; File > Stop Script ends it").arg(scriptName).arg(timesRealTime));
}

void ScriptPlayer::finish(int status, const QString& message)
{
    timer.stop();
    playing = false;
    player.reset();
    scriptHost.reset();
    begun = false;
    paused = false;
    host.instrumentPanel().holdTimer(false);
    for (QAction* a : {PauseScript1, StepScript1, StopScript1}) a->setEnabled(false);
    PauseScript1->setChecked(false);
    MessageBar::endStanding(host.statusArea());
    ScriptStatus->hide();
    if (!message.isEmpty()) host.statusArea().showMessage(message);
    emit ended(status, message);
    // An instrument the script left on goes on as the window runs it, so the
    // user takes it over where the script ended, as after a control used by
    // hand; one left off stays off. The loop starts from the event loop,
    // not from inside whatever ended the playback.
    QTimer::singleShot(0, this, [this] {
        InstrumentPanel& instrument = host.instrumentPanel();
        if (isPlaying() || host.frameLoop().isRunning()) return;
        if (instrument.panel().running() && !instrument.stopRequested()) host.frameLoop().run();
    });
}

// A hand on a control takes the instrument back.
void ScriptPlayer::controlUsed()
{
    if (!isPlaying() || stepping) return;
    finish(script::statusOk, QStringLiteral("Playback of %1 ended: a control was used").arg(scriptName));
}

void ScriptPlayer::openDialog()
{
    const QString folder = RememberedChoice(playFolderKey).text(QDir::homePath());
    auto* chooser = new QFileDialog(&host.dialogParent(), QStringLiteral("Play Script"), folder,
                                    QStringLiteral("tq20-run scripts (*.tq20 *.txt);;All files (*)"));
    chooser->setObjectName(QStringLiteral("PlayDialog"));
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    chooser->setFileMode(QFileDialog::ExistingFile);
    connect(chooser, &QFileDialog::fileSelected, this, [this](const QString& path) {
        if (!start(path)) RememberedChoice(playFolderKey).remember(QFileInfo(path).absolutePath());
    });
    chooser->open();
}

void ScriptPlayer::addOptions(OptionTable& table)
{
    OptionRow play = OptionTable::path(
        QStringLiteral("play"), QStringLiteral("Play the tq20-run script at PATH in the window, a tick each 100 ms."),
        [](SimOptions& options, const QString& path) { options.playPath = path; });
    // Every line is parsed, none run: each bad line is told, in the words
    // the player would stop with at it.
    play.check = [](const SimOptions& options) {
        QByteArray text;
        if (const QString why = readScript(options.playPath, text); !why.isEmpty()) return why;
        const QString name = QFileInfo(options.playPath).fileName();
        QString bad;
        for (const auto& [line, message] : script::check(text.toStdString()))
            bad += QStringLiteral("%1 line %2: %3\n")
                       .arg(name)
                       .arg(line)
                       .arg(QString::fromStdString(scripttext::printable(message)));
        return bad;
    };
    table.add(play);
}
