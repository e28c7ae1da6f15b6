// A session worked in the window, recorded and replayed by tq20-run: the
// same sentences pass for pass and the same last frame. The LCD picture
// saved and copied, pixel for pixel against the frame buffer.
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <functional>

#include "AnimationRecorder.h"
#include "ClickArea.h"
#include "FrameLoop.h"
#include "InstrumentPanel.h"
#include "PowerStatus.h"
#include "CommandLine.h"
#include "LcdImage.h"
#include "MessageLog.h"
#include "ScriptPlayer.h"
#include "SensorModelSwitch.h"
#include "SessionRecorder.h"
#include "StatusMessages.h"
#include "app_test_support.h"
#include "lcd/lcd.h"
#include "support/gif_decode.h"
#include "support/session_cases.h"
#include "web/page_session.h"

using namespace apptest;

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

struct Replayed {
    int status = -1;
    QByteArray errors;
};

Replayed runRunner(const QStringList& arguments)
{
    QProcess runner;
    runner.start(QStringLiteral(TQ20_RUNNER), arguments);
    if (!runner.waitForFinished(60000)) return {};
    return {runner.exitStatus() == QProcess::NormalExit ? runner.exitCode() : -1,
            runner.readAllStandardError()};
}

// The sum of the counts of every "frame N" or "tick N" line.
long counted(const QByteArray& script, const QByteArray& command)
{
    long total = 0;
    for (const QByteArray& line : script.split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() == 2 && words[0] == command) total += words[1].toLong();
    }
    return total;
}


std::vector<uint8_t> readBytes(const QString& path)
{
    const QByteArray bytes = readAll(path);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void click(QWidget* control)
{
    QTest::mouseClick(control, Qt::LeftButton);
}

// Every pixel of picture is its frame pixel's palette colour, in blocks of
// scale x scale; names the first that is not.
QString pictureMismatch(const QImage& picture, const ColourIndex* frame, int scale)
{
    if (picture.size() != QSize(lcdWidth * scale, lcdHeight * scale))
        return QStringLiteral("size %1 x %2").arg(picture.width()).arg(picture.height());
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const ColourIndex index = frame[(y / scale) * lcdWidth + x / scale];
            const QRgb want = 0xFF000000u | palette[index];
            if (picture.pixel(x, y) != want)
                return QStringLiteral("pixel (%1, %2) is #%3, frame index %4 is #%5")
                    .arg(x)
                    .arg(y)
                    .arg(picture.pixel(x, y) & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                    .arg(index)
                    .arg(want & 0xFFFFFF, 6, 16, QLatin1Char('0'));
        }
    return {};
}

// How the player's playback ended, as its ended signal says.
class PlaybackEnd {
public:
    explicit PlaybackEnd(ScriptPlayer& player)
        : watch(QObject::connect(&player, &ScriptPlayer::ended, [this](int s, const QString& m) {
              status = s;
              message = m;
          }))
    {
    }
    ~PlaybackEnd() { QObject::disconnect(watch); }
    PlaybackEnd(const PlaybackEnd&) = delete;
    PlaybackEnd& operator=(const PlaybackEnd&) = delete;

    int status = -1;
    QString message;

private:
    QMetaObject::Connection watch;
};

// Counts the passes of the window's own loop once a played script has handed
// the instrument back, and ends that loop after the first, which a test's
// own waits would otherwise never return from. The player's passes, which
// the loop's signals report too, run with the loop stopped.
class HandBack {
public:
    explicit HandBack(TfrmMain& form)
        : watch(QObject::connect(&form.frameLoop(), &FrameLoop::passEnded, [this, &form] {
              if (!form.frameLoop().isRunning()) return;
              ++passes;
              form.instrumentPanel().requestStop();
          }))
    {
    }
    ~HandBack() { QObject::disconnect(watch); }
    HandBack(const HandBack&) = delete;
    HandBack& operator=(const HandBack&) = delete;

    int passes = 0;

private:
    QMetaObject::Connection watch;
};

} // namespace

class RecordTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void testRecordedSessionReplays();
    void testSessionPlaysInWindow();
    void testPlaybackEndsAtFailedCheck_data();
    void testPlaybackEndsAtFailedCheck();
    void testFailedCheckPausesAtItsLine();
    void testFailureStandsWhileThePlayerWaits();
    void testControlUsedByHandEndsPlayback_data();
    void testControlUsedByHandEndsPlayback();
    void testRecordingRefused_data();
    void testRecordingRefused();
    void testWindowAndPageRecordAlike_data();
    void testWindowAndPageRecordAlike();

    void testAnimationMatchesRunner();
    void testAnimationDialogRemembersScale();
    void testAnimationRefused_data();
    void testAnimationRefused();
    void testAnimationNotWrittenIsNotHalfWritten();

    void testSaveAndCopyLcdImage();
    void testLcdImageRefused_data();
    void testLcdImageRefused();

private:
    QTemporaryDir dir;
    std::unique_ptr<TfrmMain> w;
};

void RecordTest::initTestCase()
{
    isolateSettings();
    QVERIFY(dir.isValid());
}

void RecordTest::init()
{
    QSettings().clear();
    w = openWindow();
    QVERIFY(w);
}

void RecordTest::cleanup()
{
    w.reset();
}

// One session through the window's own controls, recorded from the start
// as --record does: On, a second On while running, both sliders, a value
// written into the instrument at the top of a pass as the UDP feed does, the
// key caps, the rotary buttons, the PC keyboard, a click dropped because a
// key was pending, the sensor box both ways, the sensor model from the menu,
// the timer ticking as the loop runs, Off; the serial output switched on
// through the instrument's menus so that every pass sends a sentence. The
// recorded script, replayed, must send the same sentences and end on the
// same frame.
void RecordTest::testRecordedSessionReplays()
{
    const QString script = dir.filePath(QStringLiteral("session.tq20"));
    QVERIFY(writeAll(script, "an older file, replaced whole\n"));
    SimOptions options;
    options.recordPath = script;
    w->applyOptions(options);
    SessionRecorder& recorder = w->sessionRecorder();
    QVERIFY(recorder.isRecording());

    QByteArray sentences; // as tq20-run --serial writes them: each and a newline
    const auto sent = connect(&w->frameLoop(), &FrameLoop::sentenceBuilt, [&](QByteArrayView s) {
        sentences += s.toByteArray();
        sentences += '\n';
    });
    long ticks = 0;
    const auto ticked = connect(w->Timer1, &QTimer::timeout, [&] { ++ticks; });

    // pass: at the top of that pass (atTop) or in the messages after it.
    struct Step {
        int pass;
        bool atTop;
        std::function<void(TfrmMain&)> act;
    };
    const Step steps[] = {
        {1, false, [](TfrmMain& m) { m.ScrollBar29->setValue(2470); }},
        {2, false, [](TfrmMain& m) { click(m.Button1); }}, // On again, the loop going on
        // To ALTITUDE SETUP, down to SERIAL OUT and switch it on, one key a
        // pass; the second "+" at pass 6 is dropped.
        {3, false, [](TfrmMain& m) { click(m.Image8); }},
        {4, false, [](TfrmMain& m) { click(m.Image8); }},
        {5, false, [](TfrmMain& m) { click(m.Button3); }},
        {6, false, [](TfrmMain& m) { click(m.Button3); click(m.Button3); }},
        {7, false, [](TfrmMain& m) { click(m.Button3); }},
        {8, false, [](TfrmMain& m) { click(m.Button3); }},
        {9, false, [](TfrmMain& m) { click(m.Button3); }},
        {10, false, [](TfrmMain& m) { click(m.Image8); }},
        {11, false, [](TfrmMain& m) { click(m.Button3); }},
        {12, false, [](TfrmMain& m) { click(m.Image8); }},
        {15, true, [](TfrmMain& m) {
             QCOMPARE(int(state.serialOut), 1);
             QVERIFY(m.sessionRecorder().RecordStatus->isVisible());
         }},
        {16, false, [](TfrmMain& m) { click(m.CheckBox1); }},
        {20, false, [](TfrmMain& m) { m.ScrollBar2->setValue(-700); }},
        {24, false, [](TfrmMain& m) { m.sensorModelSwitch().SensorModel1->trigger(); }},
        {28, true, [](TfrmMain&) { state.altitude = 3000; }},
        {32, false, [](TfrmMain& m) { click(m.CheckBox1); }},
        {36, false, [](TfrmMain& m) { QTest::keyClick(&m, Qt::Key_Down); }},
        {40, false, [](TfrmMain& m) { QTest::keyClick(&m, Qt::Key_F2); }},
        {44, false, [](TfrmMain& m) { click(m.Image2); }},
        {48, false, [](TfrmMain& m) { click(m.Image3); }},
        {52, false, [](TfrmMain& m) { click(m.Button4); }},
    };
    // A dozen ticks as the loop runs, then Off.
    constexpr long ticksToRun = 12;
    bool offClicked = false;
    const int passes = runLoop(*w, [&](int pass) {
        for (const Step& s : steps) {
            if (s.pass != pass) continue;
            if (s.atTop)
                s.act(*w);
            else
                duringEvents([&, act = s.act] { act(*w); });
        }
        if (pass > steps[std::size(steps) - 1].pass && ticks >= ticksToRun && !offClicked) {
            offClicked = true;
            duringEvents([&] { click(w->Button2); });
        }
    });
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(offClicked);
    w->findChild<QAction*>(QStringLiteral("StopRecording1"))->trigger();
    disconnect(sent);
    disconnect(ticked);
    QVERIFY(!recorder.isRecording());
    QVERIFY(!recorder.RecordStatus->isVisible());
    QVERIFY(recorder.RecordSession1->isEnabled());

    const QByteArray recorded = readAll(script);
    QVERIFY2(recorded.startsWith("# recorded by tq20-sim "), recorded.left(80).constData());
    QCOMPARE(counted(recorded, "frame"), long(passes));
    QCOMPARE(counted(recorded, "tick"), ticks);
    QCOMPARE(recorded.count("# dropped"), 1);
    QVERIFY(!sentences.isEmpty());

    // The replay, its last frame written after the recorded lines.
    const QString replayScript = dir.filePath(QStringLiteral("replay.tq20"));
    const QString replayedSentences = dir.filePath(QStringLiteral("sentences.txt"));
    const QString lastFrame = dir.filePath(QStringLiteral("last.raw"));
    QVERIFY(writeAll(replayScript, recorded + "raw " + QFile::encodeName(lastFrame) + '\n'));
    const Replayed run = runRunner({QStringLiteral("--serial"), replayedSentences, replayScript});
    QVERIFY2(run.status == 0, run.errors.constData());

    const QList<QByteArray> want = sentences.split('\n');
    const QList<QByteArray> got = readAll(replayedSentences).split('\n');
    for (qsizetype i = 0; i < std::min(want.size(), got.size()); ++i)
        QVERIFY2(got[i] == want[i],
                 qPrintable(QStringLiteral("sentence %1 of %2: replayed \"%3\", the window sent \"%4\"")
                                .arg(i + 1)
                                .arg(want.size() - 1)
                                .arg(QString::fromLatin1(got[i].toPercentEncoding(" +-.,*$")),
                                     QString::fromLatin1(want[i].toPercentEncoding(" +-.,*$")))));
    QCOMPARE(got.size(), want.size());
    const QByteArray frame = readAll(lastFrame);
    QCOMPARE(frame.size(), qsizetype(frameBytes));
    for (int i = 0; i < frameBytes; ++i)
        QVERIFY2(ColourIndex(frame[i]) == frameBuffer[i],
                 qPrintable(QStringLiteral("the replay's last frame differs at (%1, %2)")
                                .arg(i % lcdWidth)
                                .arg(i / lcdWidth)));
}

// A session recorded in the window, played back in the window a line at a
// time: after every line the panel shows the frame tq20-run gives for the
// script up to that line.
void RecordTest::testSessionPlaysInWindow()
{
    const QString script = dir.filePath(QStringLiteral("played.tq20"));
    QVERIFY(!w->sessionRecorder().start(script));
    long ticks = 0;
    const auto ticked = connect(w->Timer1, &QTimer::timeout, [&] { ++ticks; });
    bool offClicked = false;
    runLoop(*w, [&](int pass) {
        switch (pass) {
        case 1: w->ScrollBar29->setValue(1200); break;
        case 2: duringEvents([&] { click(w->Image8); }); break;
        case 4: duringEvents([&] { click(w->Button3); }); break;
        case 6: duringEvents([&] { click(w->Image8); }); break;
        case 8: w->ScrollBar2->setValue(-300); break;
        case 10: duringEvents([&] { click(w->Image2); }); break;
        default: break;
        }
        if (pass > 12 && ticks >= 3 && !offClicked) {
            offClicked = true;
            duringEvents([&] { click(w->Button2); });
        }
    });
    disconnect(ticked);
    QVERIFY(offClicked);
    w->sessionRecorder().stop();
    const QList<QByteArray> lines = readAll(script).split('\n');

    ScriptPlayer& player = w->scriptPlayer();
    QVERIFY(!player.start(script));
    player.setPaused(true);
    const QString prefix = dir.filePath(QStringLiteral("prefix.tq20"));
    const QString frameFile = dir.filePath(QStringLiteral("prefix.raw"));
    int compared = 0;
    while (player.isPlaying()) {
        player.stepLine();
        const qsizetype ran = player.isPlaying() ? player.lineNumber() - 1 : lines.size();
        QVERIFY(writeAll(prefix, lines.mid(0, ran).join('\n') + "\nraw " + QFile::encodeName(frameFile) + '\n'));
        const Replayed run = runRunner({prefix});
        QVERIFY2(run.status == 0, run.errors.constData());
        const QByteArray frame = readAll(frameFile);
        QCOMPARE(frame.size(), qsizetype(frameBytes));
        for (int i = 0; i < frameBytes; ++i)
            QVERIFY2(ColourIndex(frame[i]) == frameBuffer[i],
                     qPrintable(QStringLiteral("after line %1 the window's frame differs at (%2, %3)")
                                    .arg(ran)
                                    .arg(i % lcdWidth)
                                    .arg(i / lcdWidth)));
        ++compared;
    }
    QVERIFY2(compared >= 10, qPrintable(QString::number(compared)));
    QVERIFY(!player.ScriptStatus->isVisible());
}

void RecordTest::testPlaybackEndsAtFailedCheck_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message"); // part of the status bar's message
    QTest::newRow("holds") << QByteArray("alt 1200\non\nframe 2\nexpect altitude 1200\ntick 2\nframe 1\n") << 0
                           << QStringLiteral("to its end");
    QTest::newRow("bad line") << QByteArray("on\nframe 1\nfly away\n") << 2 << QStringLiteral("line 3");
    QTest::newRow("reference beside the script")
        << QByteArray("on\nframe 1\ncompare missing-reference.png\n") << 1 << QStringLiteral("line 3");
}

// Played at its own pace: a check that holds goes on, a line that cannot
// run ends the playback there and names the line.
void RecordTest::testPlaybackEndsAtFailedCheck()
{
    QFETCH(QByteArray, script);
    QFETCH(int, status);
    QFETCH(QString, message);
    const QString path = dir.filePath(QStringLiteral("checks.tq20"));
    QVERIFY(writeAll(path, script));
    ScriptPlayer& player = w->scriptPlayer();
    player.setSpeed(ScriptPlayer::maxSpeed);
    PlaybackEnd end(player);
    HandBack handBack(*w);
    QVERIFY(!player.start(path));
    QTRY_VERIFY_WITH_TIMEOUT(!player.isPlaying(), 10000);
    QCOMPARE(end.status, status);
    QVERIFY2(end.message.contains(message), qPrintable(end.message));
    QVERIFY2(w->StatusBar1->currentMessage().contains(message), qPrintable(w->StatusBar1->currentMessage()));
    // Every row leaves the instrument on: the window runs it on from there.
    QTRY_COMPARE_WITH_TIMEOUT(handBack.passes, 1, 10000);
}

// A failed check pauses the playback at its line and says which; Step and
// then Pause go on past it, and the playback ends with the checks' status.
void RecordTest::testFailedCheckPausesAtItsLine()
{
    const QString path = dir.filePath(QStringLiteral("failing.tq20"));
    QVERIFY(writeAll(path, "alt 1200\non\nframe 2\nexpect altitude 5\nalt 2400\nframe 2\nexpect altitude 7\n"
                           "frame 1\nexpect altitude 2400\n"));
    ScriptPlayer& player = w->scriptPlayer();
    player.setSpeed(ScriptPlayer::maxSpeed);
    PlaybackEnd end(player);
    HandBack handBack(*w);
    QVERIFY(!player.start(path));
    QTRY_VERIFY_WITH_TIMEOUT(player.isPaused(), 10000);
    QVERIFY(player.isPlaying());
    QVERIFY2(w->StatusBar1->currentMessage().contains(QStringLiteral("failing.tq20 line 4: ")),
             qPrintable(w->StatusBar1->currentMessage()));
    QVERIFY(player.PauseScript1->isChecked());
    QCOMPARE(w->instrumentPanel().altitude(), 1200);
    player.stepLine(); // line 5, past the failed check
    QCOMPARE(w->instrumentPanel().altitude(), 2400);
    QVERIFY(player.isPaused());
    player.setPaused(false);
    QTRY_VERIFY_WITH_TIMEOUT(player.isPaused() || !player.isPlaying(), 10000);
    QVERIFY2(w->StatusBar1->currentMessage().contains(QStringLiteral("line 7: ")),
             qPrintable(w->StatusBar1->currentMessage()));
    player.setPaused(false);
    QTRY_VERIFY_WITH_TIMEOUT(!player.isPlaying(), 10000);
    QCOMPARE(end.status, 3);
    QVERIFY2(end.message.contains(QStringLiteral("2 checks failed")) && end.message.contains(QStringLiteral("line 4")),
             qPrintable(end.message));
    QTRY_COMPARE_WITH_TIMEOUT(handBack.passes, 1, 10000);
}

// The reason a playback waits at a failed check outlasts the bar's timeout
// and comes back after a passing message, as long as the player waits
// there; a step past it ends it. View > Messages keeps every message.
void RecordTest::testFailureStandsWhileThePlayerWaits()
{
    const QString path = dir.filePath(QStringLiteral("standing.tq20"));
    QVERIFY(writeAll(path, "on\nframe 2\nexpect altitude 5\nframe 1\nframe 1\n"));
    ScriptPlayer& player = w->scriptPlayer();
    player.setSpeed(ScriptPlayer::maxSpeed);
    QVERIFY(!player.start(path));
    QTRY_VERIFY_WITH_TIMEOUT(player.isPaused(), 10000);
    QStatusBar& bar = *w->StatusBar1;
    const QString failure = bar.currentMessage();
    QVERIFY2(failure.contains(QStringLiteral("standing.tq20 line 3: ")), qPrintable(failure));

    w->statusMessages().setTimeout(150);
    QTest::qWait(500);
    QCOMPARE(bar.currentMessage(), failure);
    bar.showMessage(QStringLiteral("a passing message"));
    QTRY_COMPARE_WITH_TIMEOUT(bar.currentMessage(), failure, 2000);

    player.stepLine();
    QTRY_VERIFY_WITH_TIMEOUT(bar.currentMessage() != failure, 2000);
    QTest::qWait(500);
    QVERIFY2(bar.currentMessage() != failure, qPrintable(bar.currentMessage()));
    player.stop();
    w->statusMessages().setTimeout(StatusMessages::timeoutMs);

    const QString all = w->messageLog().lines().join(QLatin1Char('\n'));
    QVERIFY2(all.contains(failure) && all.contains(QStringLiteral("a passing message")), qPrintable(all));
    // The failure came back, but it was said once.
    QCOMPARE(all.count(failure), 1);
}

void RecordTest::testControlUsedByHandEndsPlayback_data()
{
    QTest::addColumn<std::function<void(TfrmMain&)>>("use");
    QTest::newRow("F1 cap") << std::function<void(TfrmMain&)>([](TfrmMain& form) { click(form.Image2); });
    QTest::newRow("push button") << std::function<void(TfrmMain&)>([](TfrmMain& form) { click(form.Image8); });
    QTest::newRow("rotary +") << std::function<void(TfrmMain&)>([](TfrmMain& form) { click(form.Button3); });
    QTest::newRow("altitude slider")
        << std::function<void(TfrmMain&)>(
               [](TfrmMain& form) { form.ScrollBar29->triggerAction(QAbstractSlider::SliderPageStepAdd); });
    QTest::newRow("sensor box") << std::function<void(TfrmMain&)>([](TfrmMain& form) { click(form.CheckBox1); });
}

// A hand on any control takes the instrument back from a script playing at
// its own pace: the playback ends there, and what the hand did stands.
void RecordTest::testControlUsedByHandEndsPlayback()
{
    QFETCH(std::function<void(TfrmMain&)>, use);
    const QString path = dir.filePath(QStringLiteral("long.tq20"));
    QVERIFY(writeAll(path, "alt 1200\non\nframe 2\ntick 600\nalt 2400\nframe 2\n"));
    ScriptPlayer& player = w->scriptPlayer();
    player.setSpeed(1);
    PlaybackEnd end(player);
    HandBack handBack(*w);
    QVERIFY(!player.start(path));
    QTRY_VERIFY_WITH_TIMEOUT(w->instrumentPanel().altitude() == 1200 && w->instrumentPanel().panel().running(), 10000);
    // The script drives the passes, the window's loop stopped; the word says
    // what the script made of the power.
    const auto* power = w->findChild<QLabel*>(QStringLiteral("PowerState"));
    QVERIFY(power != nullptr);
    QCOMPARE(power->text(), PowerStatus::onText());
    const bool sensorBefore = w->CheckBox1->isChecked();
    const ScreenFn screenBefore = state.currentScreen;
    use(*w);
    QTRY_VERIFY_WITH_TIMEOUT(!player.isPlaying(), 10000);
    QCOMPARE(end.status, 0);
    QVERIFY2(end.message.contains(QStringLiteral("a control was used")), qPrintable(end.message));
    // The window's loop takes the instrument over: the next pass is its own,
    // and a key the hand pressed is handled there (the push button opens the
    // main menu).
    QTRY_COMPARE_WITH_TIMEOUT(handBack.passes, 1, 10000);
    if (QTest::currentDataTag() == QByteArray("push button")) QVERIFY(state.currentScreen != screenBefore);
    // The script's later lines never ran; the hand's change is the one kept.
    QVERIFY(w->instrumentPanel().altitude() != 2400);
    if (QTest::currentDataTag() == QByteArray("altitude slider"))
        QCOMPARE(w->instrumentPanel().altitude(), 1200 + w->ScrollBar29->pageStep());
    if (QTest::currentDataTag() == QByteArray("sensor box"))
        QCOMPARE(w->CheckBox1->isChecked(), !sensorBefore);
}

void RecordTest::testRecordingRefused_data()
{
    QTest::addColumn<QString>("name");   // in the test folder
    QTest::addColumn<QString>("reason"); // part of the message
    QTest::newRow("folder") << QStringLiteral("folder") << QStringLiteral("it is a folder");
    QTest::newRow("missing folder") << QStringLiteral("none/session.tq20")
                                    << QStringLiteral("No such file or directory");
    QTest::newRow("pipe") << QStringLiteral("pipe") << QStringLiteral("it is not a regular file");
}

// A file the session cannot be written to is refused with its reason, and
// nothing records; a recording running stays as it was.
void RecordTest::testRecordingRefused()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("folder")));
    const QString pipe = dir.filePath(QStringLiteral("pipe"));
    QVERIFY(QFileInfo::exists(pipe) || ::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);

    const QString running = dir.filePath(QStringLiteral("running.tq20"));
    SessionRecorder& recorder = w->sessionRecorder();
    QVERIFY(!recorder.start(running));
    MessageBoxCatcher boxes;
    const std::optional<QString> refused = recorder.start(dir.filePath(name));
    QVERIFY(refused);
    QVERIFY2(refused->contains(reason), qPrintable(*refused));
    QTRY_COMPARE(boxes.texts, QStringList{*refused});
    QCOMPARE(w->StatusBar1->currentMessage(), *refused);
    QVERIFY(recorder.isRecording());
    QCOMPARE(recorder.path(), running);
    QVERIFY(recorder.RecordStatus->isVisible());
}

void RecordTest::testWindowAndPageRecordAlike_data()
{
    QTest::addColumn<int>("row");
    for (size_t i = 0; i < sessioncases::cases().size(); ++i)
        QTest::newRow(sessioncases::cases()[i].what) << int(i);
}

// One table of sessions on the window's panel, recorded by File > Record
// Session, and on a panel of the page's, recorded as the page does: between
// each front end's own heading (and the window's end line) the same script,
// byte for byte.
void RecordTest::testWindowAndPageRecordAlike()
{
    QFETCH(int, row);
    const sessioncases::Case& c = sessioncases::cases()[size_t(row)];
    const QString path = dir.filePath(QStringLiteral("alike.tq20"));
    frontpanel::FrontPanel& panel = w->instrumentPanel().panel();
    panel.reset();
    c.before(panel);
    SessionRecorder& recorder = w->sessionRecorder();
    QVERIFY(!recorder.start(path));
    c.session(panel);
    recorder.stop();
    QByteArray recorded = readAll(path);
    QVERIFY2(recorded.startsWith("# recorded by tq20-sim "), recorded.constData());
    recorded.remove(0, recorded.indexOf('\n') + 1);
    const qsizetype last = recorded.lastIndexOf("# recording ended ");
    QVERIFY2(last >= 0 && recorded.indexOf('\n', last) == recorded.size() - 1, recorded.constData());
    recorded.truncate(last);

    frontpanel::FrontPanel pagePanel;
    webpage::SessionScript page(pagePanel);
    c.before(pagePanel);
    page.restart();
    c.session(pagePanel);
    const QByteArray heading = "# a session of the TQ-20 simulator's web page, for tq20-run\n";
    QByteArray onThePage = QByteArray::fromStdString(page.script());
    QVERIFY(onThePage.startsWith(heading));
    onThePage.remove(0, heading.size());
    QCOMPARE(recorded, onThePage);
}

// The picture at scale 3 from the dialog, opened by its shortcut: each frame
// pixel an exact 3 x 3 block of its index and palette colour, of the frame
// on the panel when the dialog opened; tq20-run takes it as a reference for
// the same frame. Copy LCD puts the frame on the clipboard at 4 until a
// scale has been chosen, then at that.
// An animation recorded in the window along with its session is, picture
// for picture, the one tq20-run makes of the recorded script at the same
// scale: the same frames at the same ticks, with the same delays.
void RecordTest::testAnimationMatchesRunner()
{
    constexpr int scale = 2;
    const QString script = dir.filePath(QStringLiteral("animated.tq20"));
    const QString windowGif = dir.filePath(QStringLiteral("window.gif"));
    const QString runnerGif = dir.filePath(QStringLiteral("runner.gif"));
    AnimationRecorder& animation = w->animationRecorder();
    QVERIFY(!w->sessionRecorder().start(script));
    QVERIFY(!animation.start(windowGif, scale));
    QVERIFY(animation.isRecording());
    QVERIFY(animation.AnimationStatus->isVisible());
    QVERIFY(!animation.RecordAnimation1->isEnabled());

    long ticks = 0;
    const auto ticked = connect(&w->instrumentPanel(), &InstrumentPanel::ticked, [&] { ++ticks; });
    // Through the menus to SERIAL OUT and back, a key every few passes, so
    // that most ticks find another screen; then the altitude moves.
    const std::function<void(TfrmMain&)> keys[] = {
        [](TfrmMain& m) { click(m.Image8); },  [](TfrmMain& m) { click(m.Image8); },
        [](TfrmMain& m) { click(m.Button3); }, [](TfrmMain& m) { click(m.Button3); },
        [](TfrmMain& m) { click(m.Button3); }, [](TfrmMain& m) { click(m.Image8); },
        [](TfrmMain& m) { click(m.Button3); }, [](TfrmMain& m) { click(m.Image8); },
        [](TfrmMain& m) { click(m.Image2); },  [](TfrmMain& m) { click(m.Image2); },
        [](TfrmMain& m) { m.ScrollBar29->setValue(3200); },
    };
    size_t next = 0;
    long keyTick = -1;
    bool offClicked = false;
    runLoop(*w, [&](int) {
        // One key a tick, so the picture of every tick is a frame of its own.
        if (next < std::size(keys) && ticks > keyTick) {
            keyTick = ticks;
            duringEvents([&, act = keys[next++]] { act(*w); });
        }
        if (next == std::size(keys) && ticks >= keyTick + 3 && !offClicked) {
            offClicked = true;
            duringEvents([&] { click(w->Button2); });
        }
    });
    QVERIFY(offClicked);
    w->sessionRecorder().stop();
    QVERIFY(!animation.stop());
    disconnect(ticked);
    QVERIFY(!animation.isRecording());
    QVERIFY(!animation.AnimationStatus->isVisible());
    QVERIFY(animation.RecordAnimation1->isEnabled());
    QVERIFY2(w->StatusBar1->currentMessage().contains(QStringLiteral("Wrote the animation window.gif")),
             qPrintable(w->StatusBar1->currentMessage()));

    const Replayed run = runRunner({QStringLiteral("--scale"), QString::number(scale), QStringLiteral("--gif"),
                                    runnerGif, script});
    QVERIFY2(run.status == 0, run.errors.constData());
    const gifdecode::Decoded got = gifdecode::decode(readBytes(windowGif));
    const gifdecode::Decoded want = gifdecode::decode(readBytes(runnerGif));
    QCOMPARE(got.width, lcdWidth * scale);
    QCOMPARE(got.height, lcdHeight * scale);
    QVERIFY(got.colours == want.colours);
    QVERIFY(got.loopsForever);
    // Most ticks showed a new frame; an equal one only lengthens a picture.
    QVERIFY2(got.pictures.size() >= std::size(keys) - 2, qPrintable(QString::number(got.pictures.size())));
    int shown = 0;
    for (size_t i = 0; i < std::min(got.pictures.size(), want.pictures.size()); ++i) {
        const gifdecode::DecodedPicture& g = got.pictures[i];
        const gifdecode::DecodedPicture& r = want.pictures[i];
        QVERIFY2(g.delay == r.delay, qPrintable(QStringLiteral("picture %1 shows for %2 cs, tq20-run's for %3 cs")
                                                    .arg(i + 1)
                                                    .arg(g.delay)
                                                    .arg(r.delay)));
        for (size_t p = 0; p < g.screen.size(); ++p)
            QVERIFY2(g.screen[p] == r.screen[p],
                     qPrintable(QStringLiteral("picture %1 differs at (%2, %3): index %4, tq20-run's %5")
                                    .arg(i + 1)
                                    .arg(p % size_t(got.width))
                                    .arg(p / size_t(got.width))
                                    .arg(g.screen[p])
                                    .arg(r.screen[p])));
        shown += g.delay;
    }
    QCOMPARE(got.pictures.size(), want.pictures.size());
    QCOMPARE(long(shown), ticks * 10);
    // The last picture is the frame the window ended on.
    const std::vector<int>& last = got.pictures.back().screen;
    for (int p = 0; p < got.width * got.height; ++p) {
        const int x = p % got.width / scale;
        const int y = p / got.width / scale;
        QVERIFY2(last[size_t(p)] == frameBuffer[y * lcdWidth + x],
                 qPrintable(QStringLiteral("the last picture differs from the frame at (%1, %2)").arg(x).arg(y)));
    }
}

// The dialog starts the recording at the scale chosen, and offers that scale
// the next time.
void RecordTest::testAnimationDialogRemembersScale()
{
    const QString path = dir.filePath(QStringLiteral("dialog.gif"));
    QFile::remove(path);
    AnimationRecorder& animation = w->animationRecorder();
    for (int scale : {3, 5}) {
        animation.RecordAnimation1->trigger();
        auto* dialog = w->findChild<QDialog*>(QStringLiteral("RecordAnimationDialog"));
        QVERIFY(dialog);
        auto* scaleBox = dialog->findChild<QSpinBox*>(QStringLiteral("AnimationScale"));
        QCOMPARE(scaleBox->value(), scale == 3 ? AnimationRecorder::defaultScale : 3);
        scaleBox->setValue(scale);
        dialog->findChild<QLineEdit*>(QStringLiteral("AnimationPath"))->setText(path);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        QVERIFY(animation.isRecording());
        QTRY_VERIFY(w->findChild<QDialog*>(QStringLiteral("RecordAnimationDialog")) == nullptr);
        QVERIFY(!animation.stop());
        const gifdecode::Decoded written = gifdecode::decode(readBytes(path));
        QCOMPARE(written.width, lcdWidth * scale);
        QCOMPARE(written.pictures.size(), size_t(1));
        QCOMPARE(AnimationRecorder::rememberedScale(), scale);
    }
    QSettings().setValue(QStringLiteral("animation/scale"), QStringLiteral("twelve"));
    QCOMPARE(AnimationRecorder::rememberedScale(), AnimationRecorder::defaultScale);
}

void RecordTest::testAnimationRefused_data()
{
    QTest::addColumn<QString>("path"); // relative to the test folder; "" stays empty
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("message");
    QTest::newRow("no path") << QString() << 2 << QStringLiteral("Choose a file");
    QTest::newRow("no folder") << QStringLiteral("missing/a.gif") << 2 << QStringLiteral("no such folder");
    QTest::newRow("a folder") << QStringLiteral("folder") << 2 << QStringLiteral("not a regular file");
    QTest::newRow("scale 0") << QStringLiteral("a.gif") << 0 << QStringLiteral("the scale must be 1 to 8, not 0");
    QTest::newRow("scale 9") << QStringLiteral("a.gif") << 9 << QStringLiteral("the scale must be 1 to 8, not 9");
}

void RecordTest::testAnimationRefused()
{
    QFETCH(QString, path);
    QFETCH(int, scale);
    QFETCH(QString, message);
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("folder")));
    const QString full = path.isEmpty() ? path : dir.filePath(path);
    MessageBoxCatcher boxes;
    const std::optional<QString> why = w->animationRecorder().start(full, scale);
    QVERIFY(why);
    QVERIFY2(why->contains(message), qPrintable(*why));
    QVERIFY(!w->animationRecorder().isRecording());
    QVERIFY(w->StatusBar1->currentMessage().contains(message));
    QTRY_COMPARE(boxes.texts, QStringList{*why});
    QVERIFY(!QFileInfo(dir.filePath(QStringLiteral("a.gif"))).exists());
}

// A file that cannot be written at Stop is not written at all, and says so.
void RecordTest::testAnimationNotWrittenIsNotHalfWritten()
{
    const QString path = dir.filePath(QStringLiteral("taken.gif"));
    QFile::remove(path);
    AnimationRecorder& animation = w->animationRecorder();
    QVERIFY(!animation.start(path, 2));
    QTest::qWait(350); // a few ticks
    QVERIFY(animation.pictureCount() >= 1);
    // The path became a folder with something in it while recording.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("taken.gif/inside")));
    MessageBoxCatcher boxes;
    const std::optional<QString> why = animation.stop();
    QVERIFY(why);
    QVERIFY2(why->contains(QStringLiteral("was not written")), qPrintable(*why));
    QVERIFY(!animation.isRecording());
    QVERIFY(QFileInfo(path).isDir());
    QTRY_COMPARE(boxes.texts, QStringList{*why});
    const QStringList left = QDir(dir.path()).entryList({QStringLiteral("taken.gif.tmp*")}, QDir::AllEntries | QDir::Hidden);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(u' ')));
    QVERIFY(QDir(path).removeRecursively());
}

void RecordTest::testSaveAndCopyLcdImage()
{
    runLoop(*w, [](int pass) {
        if (pass == 2) powerOff = 1;
    });
    const std::vector<ColourIndex> shown(frameBuffer, frameBuffer + frameBytes);

    QTest::keyClick(w.get(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(pictureMismatch(QGuiApplication::clipboard()->image(), shown.data(), 4), QString());

    QTest::keyClick(w.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    auto* dialog = w->findChild<QDialog*>(QStringLiteral("SaveLcdImageDialog"));
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    frameBuffer[0] = colours::white; // after the dialog opened: not in the picture
    const QString path = dir.filePath(QStringLiteral("lcd.png"));
    dialog->findChild<QLineEdit*>(QStringLiteral("LcdImagePath"))->setText(path);
    dialog->findChild<QSpinBox*>(QStringLiteral("LcdImageScale"))->setValue(3);
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
    QTRY_VERIFY(!w->findChild<QDialog*>(QStringLiteral("SaveLcdImageDialog")));

    const QImage saved(path);
    QCOMPARE(saved.format(), QImage::Format_Indexed8);
    QCOMPARE(pictureMismatch(saved, shown.data(), 3), QString());
    for (int y = 0; y < saved.height(); ++y)
        for (int x = 0; x < saved.width(); ++x)
            QVERIFY(saved.pixelIndex(x, y) == shown[size_t((y / 3) * lcdWidth + x / 3)]);
    const QString check = dir.filePath(QStringLiteral("check.tq20"));
    QVERIFY(writeAll(check, "on\nframe 2\ncompare " + QFile::encodeName(path) + '\n'));
    const Replayed compared = runRunner({check});
    QVERIFY2(compared.status == 0, compared.errors.constData());

    w->findChild<QAction*>(QStringLiteral("CopyLcd1"))->trigger();
    std::vector<ColourIndex> now(frameBuffer, frameBuffer + frameBytes);
    QCOMPARE(pictureMismatch(QGuiApplication::clipboard()->image(), now.data(), 3), QString());
}

void RecordTest::testLcdImageRefused_data()
{
    QTest::addColumn<QString>("name"); // in the test folder
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("reason");
    QTest::newRow("folder") << QStringLiteral("folder") << 1 << QStringLiteral("it is a folder");
    QTest::newRow("missing folder") << QStringLiteral("none/lcd.png") << 1 << QStringLiteral("none");
    QTest::newRow("pipe") << QStringLiteral("pipe") << 1 << QStringLiteral("it is not a regular file");
    QTest::newRow("scale 9") << QStringLiteral("big.png") << 9 << QStringLiteral("1 to 8, not 9");
}

// What cannot be saved says why, and no file is left behind.
void RecordTest::testLcdImageRefused()
{
    QFETCH(QString, name);
    QFETCH(int, scale);
    QFETCH(QString, reason);
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("folder")));
    const QString pipe = dir.filePath(QStringLiteral("pipe"));
    QVERIFY(QFileInfo::exists(pipe) || ::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    MessageBoxCatcher boxes;
    const std::optional<QString> refused = w->lcdImage().save(dir.filePath(name), scale);
    QVERIFY(refused);
    QVERIFY2(refused->contains(reason), qPrintable(*refused));
    QTRY_COMPARE(boxes.texts, QStringList{*refused});
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}

QTEST_MAIN(RecordTest)
#include "record_test.moc"
