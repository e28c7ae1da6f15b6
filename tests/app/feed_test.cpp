// The feeds of the window's sliders: a flight-log replay on the form's timer,
// datagrams of the UDP feed before each pass, and values typed or stepped by
// hand. The replay is checked against tq20-run replaying the same log, tick
// for tick.
#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QCheckBox>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <map>
#include <string>

#include "CommandLine.h"
#include "ExactValues.h"
#include "FlightReplay.h"
#include "ScriptPlayer.h"
#include "UdpFeed.h"
#include "app_test_support.h"
#include "screens/screens.h"

using namespace apptest;

namespace {

// 300 m at 12:00:00, 320 m at :04, 360 m at :08, level to :20, 300 m at
// :30; one extension field (bytes 36-38) as recorders write them.
const char* const climbLog =
    "AXXXTST\r\n"
    "HFDTEDATE:010824,01\r\n"
    "I013638FXA\r\n"
    "B1200005117402N01043915EA0030000330005\r\n"
    "B1200045117402N01043915EA0032000350005\r\n"
    "B1200085117402N01043915EA0036000390005\r\n"
    "B1200205117402N01043915EA0036000390005\r\n"
    "B1200305117402N01043915EA0030000330005\r\n";

const QString samplePath = QStringLiteral(TQ20_SOURCE_DIR "/docs/sample-flight.igc");

using StateLines = std::map<QString, QString>;

// Runs a tq20-run script and returns the name=value lines of each "state".
QList<StateLines> runnerStates(const QString& script)
{
    QProcess runner;
    runner.start(QStringLiteral(TQ20_RUNNER), {});
    runner.write(script.toUtf8());
    runner.closeWriteChannel();
    if (!runner.waitForFinished(60000) || runner.exitCode() != 0) {
        qWarning() << "tq20-run:" << runner.readAllStandardError();
        return {};
    }
    QList<StateLines> states;
    StateLines current;
    for (const QByteArray& line : runner.readAllStandardOutput().split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq < 0) continue;
        const QString name = QString::fromLatin1(line.left(eq));
        current[name] = QString::fromLatin1(line.mid(eq + 1));
        if (name == QLatin1String("replay")) { // the last line of a state
            states << current;
            current.clear();
        }
    }
    return states;
}

QString clockText(const FlightReplay& replay)
{
    return replay.current() ? QString::number(replay.current()->clock(), 'g', 17) : QStringLiteral("off");
}

} // namespace

class FeedTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void testReplayMatchesRunner_data();
    void testReplayMatchesRunner();
    void testReplayInMetres();
    void testReplayEnds_data();
    void testReplayEnds();
    void testUnusableLogs_data();
    void testUnusableLogs();
    void testReplayOption();

    void testUdpDatagrams_data();
    void testUdpDatagrams();
    void testUdpWhileOff();
    void testUdpListensOnThisComputerOnly();
    void testUdpCannotListen_data();
    void testUdpCannotListen();
    void testUdpChoiceRemembered();

    void testTypedValues();
    void testAltitudeSteps_data();
    void testAltitudeSteps();

private:
    QString writeLog(const char* name, const QByteArray& text);

    std::unique_ptr<TfrmMain> w;
    QTemporaryDir dir;
};

void FeedTest::initTestCase()
{
    isolateSettings();
    QVERIFY(dir.isValid());
}

void FeedTest::init()
{
    QSettings().clear();
    w = openWindow();
    QVERIFY(w);
    // The tests tick the replay clock themselves.
    w->Timer1->stop();
}

void FeedTest::cleanup()
{
    w.reset();
}

QString FeedTest::writeLog(const char* name, const QByteArray& text)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) return {};
    return path;
}

// ---- Flight-log replay -----------------------------------------------------------

void FeedTest::testReplayMatchesRunner_data()
{
    QTest::addColumn<QString>("log"); // a path, or empty for the climb log
    QTest::addColumn<double>("speed");
    QTest::addColumn<QList<int>>("checkpoints"); // total ticks, rising
    QTest::newRow("sample flight at 60x") << samplePath << 60.0
                                          << QList<int>{0, 1, 2, 3, 10, 57, 123, 300, 470, 479, 480, 481, 500};
    QTest::newRow("climb at 2.5x") << QString() << 2.5
                                   << QList<int>{0, 1, 2, 15, 16, 17, 33, 80, 119, 120, 121, 130};
}

// The window ticks as its timer would and the runner ticks as a script
// does; at every checkpoint both sliders, the instrument's inputs and the
// flight clock agree.
void FeedTest::testReplayMatchesRunner()
{
    QFETCH(QString, log);
    QFETCH(double, speed);
    QFETCH(QList<int>, checkpoints);
    if (log.isEmpty()) log = writeLog("climb.igc", climbLog);

    QString script = QStringLiteral("replay %1 %2\n").arg(log).arg(speed);
    int ticks = 0;
    for (int at : checkpoints) {
        if (at > ticks) script += QStringLiteral("tick %1\n").arg(at - ticks);
        script += QStringLiteral("state\n");
        ticks = at;
    }
    const QList<StateLines> expected = runnerStates(script);
    QCOMPARE(expected.size(), checkpoints.size());

    FlightReplay& replay = w->flightReplay();
    QVERIFY(!replay.start(log, speed));
    ticks = 0;
    for (qsizetype i = 0; i < checkpoints.size(); ++i) {
        for (; ticks < checkpoints[i]; ++ticks) w->Timer1Timer();
        const StateLines& want = expected[i];
        const QByteArray where = "after " + QByteArray::number(ticks) + " ticks";
        QVERIFY2(w->ScrollBar29->value() == want.at("altitude").toInt(), where);
        QVERIFY2(w->ScrollBar2->value() == want.at("vsiFpm").toInt(), where);
        QVERIFY2(state.altitude == want.at("altitude").toInt(), where);
        QVERIFY2(state.vsiFpm == want.at("vsiFpm").toInt(), where);
        QVERIFY2(clockText(replay) == want.at("replay"), where);
        QCOMPARE(w->flightReplay().ReplayStatus->isVisible(), replay.isRunning());
        QCOMPARE(w->flightReplay().StopReplay1->isEnabled(), replay.isRunning());
    }
    QVERIFY(!replay.isRunning()); // every table runs past the last fix
}

// In metres the sliders take the log's metres; the vertical speed stays in
// feet a minute. The figures are worked by hand from the climb log at 2x
// (a tick is 0.2 s of the flight).
void FeedTest::testReplayInMetres()
{
    const struct {
        int ticks;
        int metres;
        int fpm;
        const char* label; // empty once the replay has ended
    } steps[] = {
        {0, 300, 0, "Replay 12:00:00 0%"},
        {20, 320, 984, "Replay 12:00:04 13%"},   // 20 m / 0.3048 x 60 / 4 s = 984.25
        {40, 360, 1476, "Replay 12:00:08 26%"},  // 60 m / 0.3048 x 60 / 8 s = 1476.38
        {100, 360, 0, "Replay 12:00:20 66%"},    // level for the last ten seconds
        {150, 300, -1181, ""},                   // -60 m / 0.3048 x 60 / 10 s = -1181.10
        {160, 300, -1181, ""},                   // ended: the last values stay
    };
    state.altitudeUnit = AltitudeUnit(feeds::altitudeUnitMetres);
    QVERIFY(!w->flightReplay().start(writeLog("climb.igc", climbLog), 2));
    int ticks = 0;
    for (const auto& s : steps) {
        for (; ticks < s.ticks; ++ticks) w->Timer1Timer();
        QCOMPARE(w->ScrollBar29->value(), s.metres);
        QCOMPARE(state.altitude, s.metres);
        QCOMPARE(int(state.vsiFpm), s.fpm);
        QLabel* label = w->flightReplay().ReplayStatus;
        QCOMPARE(label->isVisible() ? label->text() : QString(), QString::fromLatin1(s.label));
    }
    QVERIFY(w->StatusBar1->currentMessage().contains(QStringLiteral("ended")));
}

void FeedTest::testReplayEnds_data()
{
    QTest::addColumn<QString>("how");
    for (const char* how : {"drag altitude slider", "click VSI slider", "Off",
                            "Stop Replay", "typed value", "Page Up", "datagram", "script played"})
        QTest::newRow(how) << QString::fromLatin1(how);
}

// Whatever ends the replay, the sliders keep what they show and the timer
// moves them no further; only the feed's own updates do not end it.
void FeedTest::testReplayEnds()
{
    QFETCH(QString, how);
    FlightReplay& replay = w->flightReplay();
    UdpFeed& udp = w->udpFeed();
    QVERIFY(!udp.listen(QHostAddress(QHostAddress::LocalHost), 0));
    QVERIFY(!replay.start(samplePath, 60));
    for (int i = 0; i < 100; ++i) w->Timer1Timer();
    QVERIFY(replay.isRunning());
    QVERIFY(QTest::qWaitForWindowActive(w.get()));

    if (how == QLatin1String("drag altitude slider")) {
        // The handle moved by the mouse, as a drag does.
        w->ScrollBar29->setSliderDown(true);
        w->ScrollBar29->setSliderPosition(w->ScrollBar29->value() + 1000);
        w->ScrollBar29->setSliderDown(false);
    } else if (how == QLatin1String("click VSI slider")) {
        QTest::mouseClick(w->ScrollBar2, Qt::LeftButton, {}, QPoint(w->ScrollBar2->width() - 4, 8));
    } else if (how == QLatin1String("Off")) {
        QTest::mouseClick(w->Button2, Qt::LeftButton);
    } else if (how == QLatin1String("Stop Replay")) {
        replay.StopReplay1->trigger();
    } else if (how == QLatin1String("typed value")) {
        w->exactValueEntry().setValues(1234, -100);
    } else if (how == QLatin1String("Page Up")) {
        QTest::keyClick(w.get(), Qt::Key_PageUp);
    } else if (how == QLatin1String("datagram")) {
        QUdpSocket sender;
        sender.writeDatagram(QByteArrayLiteral("1500,200"), QHostAddress(QHostAddress::LocalHost), udp.port());
        QTRY_COMPARE(w->ScrollBar29->value(), 1500);
    } else if (how == QLatin1String("script played")) {
        // File > Play Script... and --play: the script starts from the
        // program-start state, which has no replay.
        QVERIFY(!w->scriptPlayer().start(writeLog("over.tq20", "tick 2\n")));
        QTRY_VERIFY(!w->scriptPlayer().isPlaying());
    }
    QVERIFY(!replay.isRunning());
    QVERIFY(!replay.ReplayStatus->isVisible());
    QVERIFY(!replay.StopReplay1->isEnabled());
    const int altitude = w->ScrollBar29->value(), vsi = w->ScrollBar2->value();
    for (int i = 0; i < 50; ++i) w->Timer1Timer();
    QCOMPARE(w->ScrollBar29->value(), altitude);
    QCOMPARE(w->ScrollBar2->value(), vsi);
    QCOMPARE(state.altitude, altitude);
}

void FeedTest::testUnusableLogs_data()
{
    QTest::addColumn<QString>("file"); // in the test's folder
    QTest::addColumn<QByteArray>("text"); // written to it unless null
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "missing.igc" << QByteArray() << "cannot read";
    QTest::newRow("no fixes") << "empty.igc" << QByteArray("AXXXTST\r\nHFDTEDATE:010824,01\r\n")
                              << "no usable fix";
    QTest::newRow("garbage fixes") << "bad.igc" << QByteArray("B12000051174\r\nBXXXXXX\r\n")
                                   << "do not parse";
    QTest::newRow("a folder") << "" << QByteArray() << "not a regular file";
}

// A log that cannot be replayed is reported in a box and the status bar,
// the replay already running goes on, and so does the frame loop while the
// box is open.
void FeedTest::testUnusableLogs()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, text);
    QFETCH(QString, reason);
    const QString path = text.isNull() ? dir.filePath(file) : writeLog(qPrintable(file), text);
    FlightReplay& replay = w->flightReplay();
    QVERIFY(!replay.start(samplePath, 10));
    for (int i = 0; i < 5; ++i) w->Timer1Timer();
    const double clock = replay.current()->clock();

    std::optional<QString> complaint;
    QWidget* box = nullptr;
    const int passes = runLoop(*w, [&](int pass) {
        if (pass == 2) duringEvents([&] { complaint = replay.start(path, 1); });
        if (pass > 2 && box == nullptr) box = QApplication::activeModalWidget();
        if (box != nullptr && pass >= 50) powerOff = 1;
    });
    QVERIFY2(passes >= 50, "the loop ran on while the box was open");
    QVERIFY(complaint);
    QVERIFY2(complaint->contains(reason), qPrintable(*complaint));
    auto* messageBox = qobject_cast<QMessageBox*>(box);
    QVERIFY(messageBox);
    QCOMPARE(messageBox->text(), *complaint);
    QCOMPARE(w->StatusBar1->currentMessage(), *complaint);
    messageBox->accept();

    QVERIFY(replay.isRunning());
    QCOMPARE(replay.current()->clock(), clock);
    QCOMPARE(replay.current()->speed(), 10.0);
}

void FeedTest::testReplayOption()
{
    SimOptions options;
    options.replayPath = samplePath;
    options.replaySpeed = 30;
    w->applyOptions(options);
    QVERIFY(w->flightReplay().isRunning());
    QCOMPARE(w->flightReplay().current()->speed(), 30.0);
    QVERIFY(w->flightReplay().ReplayStatus->text().startsWith(QStringLiteral("Replay 11:52:02 0%")));

    auto other = openWindow();
    MessageBoxCatcher boxes;
    options.replayPath = dir.filePath(QStringLiteral("missing.igc"));
    other->applyOptions(options);
    QVERIFY(!other->flightReplay().isRunning());
    QTRY_COMPARE(boxes.texts.size(), 1);
    QVERIFY(boxes.texts[0].contains(options.replayPath));
}

// ---- UDP feed --------------------------------------------------------------------

void FeedTest::testUdpDatagrams_data()
{
    QTest::addColumn<bool>("metres");
    QTest::addColumn<QList<QByteArray>>("datagrams"); // all sent between two passes
    QTest::addColumn<int>("altitude");
    QTest::addColumn<int>("vsi");
    QTest::addColumn<int>("invalid");
    QTest::newRow("newest valid wins")
        << false << QList<QByteArray>{"1000,100", "nonsense", "2500.5,-250.5\n", "3000,", "4e3,1"}
        << 2501 << -251 << 3;
    QTest::newRow("metres") << true << QList<QByteArray>{"1000,500\r\n"} << 305 << 500 << 0;
    QTest::newRow("limits high") << false << QList<QByteArray>{"70000,9000.4"} << 65535 << 6000 << 0;
    QTest::newRow("limits low") << false << QList<QByteArray>{" -20 , -7000 "} << 0 << -6000 << 0;
    QTest::newRow("only invalid") << false << QList<QByteArray>{"", "1,2,3", "1,2\n\n", QByteArray(300, '1')}
                                  << 777 << 77 << 4;
    QTest::newRow("long, valid") << false << QList<QByteArray>{QByteArray(500, ' ') + "12,-34\n"}
                                 << 12 << -34 << 0;
    QTest::newRow("too long") << false << QList<QByteArray>{"12,-34", QByteArray(510, ' ') + "56,-78\n"}
                              << 12 << -34 << 1;
}

// Datagrams sent while a pass runs are all read before the next one, which
// sees the newest valid one on both sliders; the invalid ones are counted in
// the status bar.
void FeedTest::testUdpDatagrams()
{
    QFETCH(bool, metres);
    QFETCH(QList<QByteArray>, datagrams);
    QFETCH(int, altitude);
    QFETCH(int, vsi);
    QFETCH(int, invalid);
    UdpFeed& udp = w->udpFeed();
    QVERIFY(!udp.listen(QHostAddress(QHostAddress::LocalHost), 0));
    w->ScrollBar29->setValue(777);
    w->ScrollBar2->setValue(77);

    QUdpSocket sender;
    int seenAltitude = -1, seenVsi = 0;
    runLoop(*w, [&](int pass) {
        if (pass == 1) {
            state.altitudeUnit = AltitudeUnit(metres ? feeds::altitudeUnitMetres : 0);
            for (const QByteArray& d : datagrams)
                QCOMPARE(sender.writeDatagram(d, QHostAddress(QHostAddress::LocalHost), udp.port()),
                         qint64(d.size()));
        }
        if (pass == 2) {
            seenAltitude = state.altitude;
            seenVsi = state.vsiFpm;
            powerOff = 1;
        }
    });
    QCOMPARE(seenAltitude, altitude);
    QCOMPARE(seenVsi, vsi);
    QCOMPARE(w->ScrollBar29->value(), altitude);
    QCOMPARE(w->ScrollBar2->value(), vsi);
    QCOMPARE(udp.invalidCount(), uint64_t(invalid));
    // Every datagram counted, the invalid among them: "4 datagrams, 4
    // invalid" when all were, never a count that reads as the valid ones.
    const QString counted = QStringLiteral("UDP %1: %2 %3%4")
                                .arg(udp.port())
                                .arg(datagrams.size())
                                .arg(datagrams.size() == 1 ? QStringLiteral("datagram") : QStringLiteral("datagrams"))
                                .arg(invalid > 0 ? QStringLiteral(", %1 invalid").arg(invalid) : QString());
    QTRY_COMPARE(udp.UdpStatus->text(), counted);
    QCOMPARE(udp.UdpStatus->text().contains(QStringLiteral("invalid")), invalid > 0);
}

// With the instrument off the sliders still follow the feed.
void FeedTest::testUdpWhileOff()
{
    UdpFeed& udp = w->udpFeed();
    QVERIFY(!udp.listen(QHostAddress(QHostAddress::LocalHost), 0));
    QUdpSocket sender;
    sender.writeDatagram(QByteArrayLiteral("4500,700\n"), QHostAddress(QHostAddress::LocalHost), udp.port());
    QTRY_COMPARE(w->ScrollBar29->value(), 4500);
    QCOMPARE(w->ScrollBar2->value(), 700);
    QCOMPARE(state.altitude, 4500);
}

void FeedTest::testUdpListensOnThisComputerOnly()
{
    SimOptions options;
    options.udpPort = 0; // the command line takes 1..65535; 0 lets the system choose here
    w->applyOptions(options);
    UdpFeed& udp = w->udpFeed();
    QVERIFY(udp.isListening());
    QCOMPARE(udp.address(), QHostAddress(QHostAddress::LocalHost));
    QVERIFY(udp.UdpStatus->isVisible());
    QCOMPARE(udp.UdpStatus->text(), QStringLiteral("UDP %1: 0 datagrams").arg(udp.port()));
}

void FeedTest::testUdpCannotListen_data()
{
    QTest::addColumn<QString>("bind");
    QTest::addColumn<bool>("portTaken");
    QTest::addColumn<QString>("reason");
    QTest::newRow("port taken") << QString() << true << "cannot listen";
    QTest::newRow("not an address") << "localhost.invalid" << false << "not an IP address";
    QTest::newRow("not this computer's") << "192.0.2.1" << false << "cannot listen";
}

// The feed is off, says why in a box and the status bar, and the window
// goes on.
void FeedTest::testUdpCannotListen()
{
    QFETCH(QString, bind);
    QFETCH(bool, portTaken);
    QFETCH(QString, reason);
    QUdpSocket other;
    QVERIFY(other.bind(QHostAddress(QHostAddress::LocalHost), 0));
    SimOptions options;
    options.udpPort = portTaken ? other.localPort() : 0;
    options.udpBind = bind;
    MessageBoxCatcher boxes;
    w->applyOptions(options);
    QVERIFY(!w->udpFeed().isListening());
    QVERIFY(!w->udpFeed().UdpStatus->isVisible());
    QVERIFY2(w->StatusBar1->currentMessage().contains(reason), qPrintable(w->StatusBar1->currentMessage()));
    QTRY_COMPARE(boxes.texts.size(), 1);
    QCOMPARE(boxes.texts[0], w->StatusBar1->currentMessage());
}

// The dialog's choice is remembered and taken up by the next window; a
// remembered value that does not read leaves the feed off with a message.
void FeedTest::testUdpChoiceRemembered()
{
    QUdpSocket probe; // a port free at this moment
    QVERIFY(probe.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const quint16 port = probe.localPort();
    probe.close();

    w->udpFeed().UdpFeed1->trigger();
    auto* dialog = w->findChild<QDialog*>(QStringLiteral("UdpFeedDialog"));
    QVERIFY(dialog);
    QVERIFY(!dialog->findChild<QCheckBox*>(QStringLiteral("UdpEnabled"))->isChecked());
    QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("UdpAddress"))->text(), QStringLiteral("127.0.0.1"));
    dialog->findChild<QCheckBox*>(QStringLiteral("UdpEnabled"))->setChecked(true);
    dialog->findChild<QSpinBox*>(QStringLiteral("UdpPort"))->setValue(port);
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    QVERIFY(w->udpFeed().isListening());
    QCOMPARE(w->udpFeed().port(), port);
    w.reset();

    w = openWindow();
    w->applyOptions(SimOptions{});
    QVERIFY(w->udpFeed().isListening());
    QCOMPARE(w->udpFeed().port(), port);
    QCOMPARE(w->udpFeed().address(), QHostAddress(QHostAddress::LocalHost));
    w.reset();

    QSettings().setValue(QStringLiteral("udp/port"), QStringLiteral("99999"));
    w = openWindow();
    w->applyOptions(SimOptions{});
    QVERIFY(!w->udpFeed().isListening());
    QVERIFY2(w->StatusBar1->currentMessage().contains(QStringLiteral("\"99999\"")),
             qPrintable(w->StatusBar1->currentMessage()));
}

// ---- Values by hand --------------------------------------------------------------

// Ctrl+L opens the dialog on the sliders' values; what is typed reaches the
// sliders and the instrument, every digit of it: a value outside a slider's
// range is refused whole with the range, and neither slider moves. No key of
// the instrument is delivered meanwhile.
void FeedTest::testTypedValues()
{
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    w->ScrollBar29->setValue(1200);
    w->ScrollBar2->setValue(-300);
    QTest::keyClick(w.get(), Qt::Key_L, Qt::ControlModifier);
    QDialog& dialog = w->exactValueEntry().dialog();
    QVERIFY(dialog.isVisible());
    // Without a window manager nothing hands the new window the focus.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &dialog);
    auto* altitude = dialog.findChild<QLineEdit*>(QStringLiteral("AltitudeValue"));
    auto* vsi = dialog.findChild<QLineEdit*>(QStringLiteral("VsiValue"));
    QCOMPARE(altitude->text(), QStringLiteral("1200"));
    QCOMPARE(vsi->text(), QStringLiteral("-300"));
    QCOMPARE(QApplication::focusWidget(), altitude);

    auto* refusal = dialog.findChild<QLabel*>(QStringLiteral("ValuesRefusal"));
    QVERIFY(refusal);
    const struct {
        const char* altitude;
        const char* vsi;
        int wantAltitude;
        int wantVsi;
        const char* refused; // what the refusal must say, or nullptr
    } entries[] = {
        {"12345", "-750", 12345, -750, nullptr},
        {"99999", "500", 12345, -750, "Altitude: \"99999\" is not a whole number from 0 to 65535; the value stays 12345."},
        {"2000", "-7000", 12345, -750, "Vertical speed: \"-7000\" is not a whole number from -6000 to 6000"},
        {"0", "-6000", 0, -6000, nullptr},
        {"65536", "6001", 0, -6000, "from 0 to 65535; the value stays 0.\nVertical speed: \"6001\""},
    };
    for (const auto& e : entries) {
        QTest::keyClick(altitude, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(altitude, QString::fromLatin1(e.altitude));
        vsi->setFocus();
        QTest::keyClick(vsi, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(vsi, QString::fromLatin1(e.vsi));
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Apply)->click();
        QCOMPARE(w->ScrollBar29->value(), e.wantAltitude);
        QCOMPARE(w->ScrollBar2->value(), e.wantVsi);
        QCOMPARE(state.altitude, e.wantAltitude);
        QCOMPARE(int(state.vsiFpm), e.wantVsi);
        QCOMPARE(refusal->isVisible(), e.refused != nullptr);
        if (e.refused) QVERIFY2(refusal->text().contains(QString::fromUtf8(e.refused)), qPrintable(refusal->text()));
        altitude->setFocus();
    }
    // A refused value stays in its field as typed, to be mended; OK on it
    // keeps the dialog open on the reason.
    QCOMPARE(altitude->text(), QStringLiteral("65536"));
    QTest::keyClick(altitude, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(altitude, QStringLiteral("70000x"));
    QCOMPARE(altitude->text(), QStringLiteral("70000"));
    QTest::keyClick(altitude, Qt::Key_Return);
    QVERIFY(dialog.isVisible());
    QVERIFY(refusal->isVisible());
    QCOMPARE(state.altitude, 0);
    vsi->setFocus();
    QTest::keyClick(vsi, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(vsi, QStringLiteral("0"));
    altitude->setFocus();
    QCOMPARE(int(state.keyEvent), int(KeyNone));
    QTest::keyClick(altitude, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(altitude, QStringLiteral("3000"));
    QTest::keyClick(altitude, Qt::Key_Return); // OK: applies and closes
    QVERIFY(!dialog.isVisible());
    QCOMPARE(state.altitude, 3000);
    QCOMPARE(int(state.keyEvent), int(KeyNone));
}

void FeedTest::testAltitudeSteps_data()
{
    QTest::addColumn<QString>("focus");
    for (const char* name : {"ScrollBar29", "ScrollBar2", "CheckBox1", "Memo1"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// Page Up and Down step the altitude by 100, with Shift by 1,000, within the
// slider's range, wherever the focus is; they deliver no instrument key, and
// the instrument's keys still reach it from the same control.
void FeedTest::testAltitudeSteps()
{
    QFETCH(QString, focus);
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    auto* target = w->findChild<QWidget*>(focus);
    QVERIFY(target);
    target->setFocus();
    QCOMPARE(QApplication::focusWidget(), target);

    const struct {
        Qt::KeyboardModifiers modifiers;
        Qt::Key key;
        int altitude;
    } steps[] = {
        {Qt::NoModifier, Qt::Key_PageUp, 100},      {Qt::ShiftModifier, Qt::Key_PageUp, 1100},
        {Qt::NoModifier, Qt::Key_PageDown, 1000},   {Qt::ShiftModifier, Qt::Key_PageDown, 0},
        {Qt::NoModifier, Qt::Key_PageDown, 0},      {Qt::NoModifier, Qt::Key_PageUp, 100},
    };
    for (const auto& s : steps) {
        QTest::keyClick(target, s.key, s.modifiers);
        QCOMPARE(w->ScrollBar29->value(), s.altitude);
        QCOMPARE(state.altitude, s.altitude);
    }
    QCOMPARE(int(state.keyEvent), int(KeyNone));
    QCOMPARE(w->ScrollBar2->value(), 0);
    w->ScrollBar29->setValue(65000);
    QTest::keyClick(target, Qt::Key_PageUp, Qt::ShiftModifier);
    QCOMPARE(state.altitude, 65535);
    QTest::keyClick(target, Qt::Key_F1);
    QCOMPARE(int(state.keyEvent), int(KeyF1));
}

QTEST_MAIN(FeedTest)
#include "feed_test.moc"
