// The window's tools for connecting a receiver: the serial link on one end
// of a pseudo-terminal pair, read at the other end as a receiver would; the
// Sensor Model switch; the Communications log's context menu.
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextBlock>

#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "CommandLine.h"
#include "SensorModelSwitch.h"
#include "SentenceLog.h"
#include "SerialControls.h"
#include "SerialLink.h"
#include "SerialPortDialog.h"
#include "app_test_support.h"
#include "instrument/sensor_model.h"
#include "screens/screens.h"
#include "support/invariants.h"

using namespace apptest;

namespace {

constexpr char cr = '\r';
constexpr char etx = '\x03';

// A pseudo-terminal pair: the window opens the slave by its path, the test
// reads the master end as a receiver would. The slave is set raw here, so
// that nothing the line discipline does stands between the two ends.
struct PtyPair {
    int master = -1;
    int slave = -1;
    QString path;

    PtyPair()
    {
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return;
        termios raw{};
        tcgetattr(slave, &raw);
        cfmakeraw(&raw);
        tcsetattr(slave, TCSANOW, &raw);
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        path = QString::fromLocal8Bit(ttyname(slave));
    }
    ~PtyPair()
    {
        closeMaster();
        if (slave >= 0) ::close(slave);
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool isOpen() const { return master >= 0 && !path.isEmpty(); }

    // Everything the master end holds now.
    QByteArray read() const
    {
        QByteArray bytes;
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(master, buffer, sizeof buffer)) > 0) bytes.append(buffer, n);
        return bytes;
    }

    // The other end hangs up.
    void closeMaster()
    {
        if (master >= 0) ::close(master);
        master = -1;
    }

    // Fills the way from the slave to the master with filler bytes until it
    // takes no more, as a receiver that never reads leaves it; returns how
    // many went in. The kernel moves what was written on to the master's
    // side a moment later, which makes room again, so it is filled until a
    // pause makes none; large blocks first, then single bytes for the gap.
    qint64 fill(char filler) const
    {
        fcntl(slave, F_SETFL, fcntl(slave, F_GETFL) | O_NONBLOCK);
        constexpr int settleMs = 20;
        qint64 total = 0;
        for (qint64 before = -1; total != before;) {
            before = total;
            for (const size_t size : {size_t(256), size_t(1)}) {
                const QByteArray block(qsizetype(size), filler);
                for (ssize_t n = 0; (n = ::write(slave, block.data(), size)) > 0;) total += n;
            }
            QTest::qWait(settleMs);
        }
        return total;
    }
};

// Cuts whole sentences off the front of bytes: each ends with a carriage
// return, or with ETX for the format framed by STX and ETX.
QList<QByteArray> takeSentences(QByteArray& bytes)
{
    QList<QByteArray> sentences;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != cr && bytes[i] != etx) continue;
        sentences << bytes.mid(start, i + 1 - start);
        start = i + 1;
    }
    bytes.remove(0, start);
    return sentences;
}

QStringList logLines(TfrmMain& w)
{
    w.sentenceLog().flush();
    QStringList lines;
    for (QTextBlock b = w.Memo1->document()->begin(); b.isValid(); b = b.next()) lines << b.text();
    if (lines.size() == 1 && lines[0].isEmpty()) lines.clear();
    return lines;
}

// A line of the log with its control characters shown, back to the bytes it
// stands for: the pictures U+2400..U+241F are the codes 0..31.
QByteArray bytesOfShownLine(const QString& line)
{
    QByteArray bytes;
    for (QChar c : line) {
        const char16_t u = c.unicode();
        bytes += u >= 0x2400 && u < 0x2420 ? char(u - 0x2400) : char(u);
    }
    return bytes;
}

// Whether the sentence is one of the log's newest lines (the log showing
// control characters).
bool isRecentLogLine(TfrmMain& w, const QByteArray& sentence, int newest)
{
    w.sentenceLog().flush();
    QTextBlock b = w.Memo1->document()->lastBlock();
    for (int i = 0; i < newest && b.isValid(); ++i, b = b.previous())
        if (bytesOfShownLine(b.text()) == sentence) return true;
    return false;
}

// The altitude a sentence reports: the first number in it.
long reportedAltitude(const QByteArray& sentence)
{
    static const QRegularExpression number(QStringLiteral("[+-]?\\d+"));
    return number.match(QString::fromLatin1(sentence)).captured().toLong();
}

// The keys, one per pass, from power-on to ALTITUDE SETUP with the serial
// output on and the cursor on SERIAL OUT, then to the protocol's row and
// round to the protocol: P = push, U = one detent clockwise.
std::string keysToSerialOut(Protocol protocol)
{
    return "PP" "UUUUU" "PUP" "UP" + std::string(size_t(protocol), 'U') + "P";
}

uint8_t keyOf(char c)
{
    return c == 'P' ? KeyPush : c == 'U' ? KeyUp : KeyNone;
}

} // namespace

class SerialTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void testSentencesReachTheReceiver_data();
    void testSentencesReachTheReceiver();
    void testNothingSentWhileOutputOrInstrumentOff();
    void testReaderThatNeverReads();
    void testHangUpAndReconnect();
    void testPathsThatAreNotSerialPorts_data();
    void testPathsThatAreNotSerialPorts();
    void testCommandLineAndRememberedChoices();

    void testSensorModelSwitch();
    void testSensorModelHint();

    void testLogPauseAndClear();
    void testLogShowsControlCharacters();
    void testLogSaveAs();

private:
    std::unique_ptr<TfrmMain> w;
};

void SerialTest::initTestCase()
{
    isolateSettings();
    QCoreApplication::setOrganizationName(QStringLiteral("Sarn"));
    QCoreApplication::setApplicationName(QStringLiteral("tq20-sim"));
}

void SerialTest::init()
{
    QSettings().clear();
    w = openWindow();
    QVERIFY(w);
}

void SerialTest::cleanup()
{
    w.reset();
    QSettings().clear();
}

// ---- The serial link -----------------------------------------------------------------

void SerialTest::testSentencesReachTheReceiver_data()
{
    QTest::addColumn<int>("protocol");
    QTest::addColumn<double>("rate");  // sentences a second
    QTest::addColumn<int>("baud");     // what receivers of the format expect
    QTest::addColumn<QByteArray>("start");
    QTest::newRow("GARMIN AT") << int(ProtocolGarminAt) << 1.0 << 1200 << QByteArray("#AL ");
    QTest::newRow("MAGELLAN") << int(ProtocolMagellan) << 2.0 << 1200 << QByteArray("$ZEK");
    QTest::newRow("NORTHSTAR") << int(ProtocolNorthstar) << 4.0 << 2400 << QByteArray("ALT ");
    QTest::newRow("TRIMBLE") << int(ProtocolTrimble) << 5.0 << 9600 << QByteArray("ALT ");
    QTest::newRow("ZEK") << int(ProtocolZek) << 10.0 << 9600 << QByteArray("ALT+");
    QTest::newRow("MICROAIR") << int(ProtocolMicroair) << 3.0 << 9600 << QByteArray("\x02" "a=");
}

// Connected through the dialog, the serial output switched on with the
// instrument's keys and the sensor model feeding a climbing altitude: the
// receiver reads whole sentences, each one of the log's newest lines byte
// for byte, with a right checksum, carrying the pressure altitude, at the
// chosen rate; the baud rate follows the protocol.
void SerialTest::testSentencesReachTheReceiver()
{
    QFETCH(int, protocol);
    QFETCH(double, rate);
    QFETCH(int, baud);
    QFETCH(QByteArray, start);
    PtyPair pty;
    QVERIFY(pty.isOpen());

    w->findChild<QAction*>(QStringLiteral("SensorModel1"))->trigger();
    w->sentenceLog().LogShowControl->setChecked(true);
    w->findChild<QAction*>(QStringLiteral("SerialPort1"))->trigger();
    SerialPortDialog* dialog = w->serialControls().dialog();
    QVERIFY(dialog && dialog->isVisible());
    dialog->PortCombo->setEditText(pty.path);
    dialog->BaudCombo->setCurrentIndex(0); // by protocol
    dialog->RateSpin->setValue(rate);
    QTest::mouseClick(dialog->ConnectButton, Qt::LeftButton);
    QVERIFY2(w->serialLink().isOpen(), qPrintable(w->StatusBar1->currentMessage()));
    dialog->hide();

    const std::string keys = keysToSerialOut(Protocol(protocol));
    size_t nextKey = 0;
    constexpr int feetPerPass = 100; // every rounding step shows it
    constexpr int altitudeSpan = 60000;
    constexpr int recentPasses = 50;
    std::deque<long> recentAltitudes; // as the model reports the fed altitudes
    const int wanted = qMax(5, int(2 * rate) + 1);
    QList<QByteArray> measured;
    std::vector<qint64> arrivals;
    QByteArray unread;
    QElapsedTimer clock;
    clock.start();
    runLoop(*w, [&](int pass) {
        state.altitude = (pass * feetPerPass) % altitudeSpan;
        recentAltitudes.push_back(computeSensorReadings(state.altitude, false, state.baroSetting,
                                                        state.vsiFpm, state.altCal)
                                      .encoderAltitude);
        if (recentAltitudes.size() > size_t(recentPasses)) recentAltitudes.pop_front();
        if (nextKey < keys.size()) {
            if (state.keyEvent == KeyNone) deliverKey(keyOf(keys[nextKey++]));
            return;
        }
        unread += pty.read();
        const bool settled = state.protocol == protocol;
        for (const QByteArray& s : takeSentences(unread)) {
            const std::string problem = checkSentence(s.constData());
            QVERIFY2(problem.empty(), problem.c_str());
            if (!settled || !s.startsWith(start)) continue;
            QVERIFY2(isRecentLogLine(*w, s, recentPasses), s.constData());
            const long reported = reportedAltitude(s);
            QVERIFY2(std::find(recentAltitudes.begin(), recentAltitudes.end(), reported) !=
                         recentAltitudes.end(),
                     s.constData());
            measured << s;
            arrivals.push_back(clock.nsecsElapsed());
        }
        if (measured.size() >= wanted) powerOff = 1;
    });
    QCOMPARE(measured.size(), wanted);

    const double seconds = double(arrivals.back() - arrivals.front()) / 1e9;
    const double measuredRate = double(arrivals.size() - 1) / seconds;
    QVERIFY2(qAbs(measuredRate - rate) <= 0.2 * rate,
             qPrintable(QStringLiteral("%1 sentences a second, not %2").arg(measuredRate).arg(rate)));
    QCOMPARE(w->serialLink().baudRate(), baud);
    QVERIFY(w->serialLink().baudFollowsProtocol());

    const QLabel* status = w->serialControls().SerialStatus;
    QVERIFY(status->isVisible());
    // The device by the name Qt gives it, the whole path in the tip.
    QVERIFY(pty.path.startsWith(QStringLiteral("/dev/")));
    QVERIFY(status->text().startsWith(pty.path.mid(int(std::strlen("/dev/"))) + QLatin1Char(' ')));
    QVERIFY(status->toolTip().contains(pty.path));
    QVERIFY(status->text().contains(QStringLiteral("%1 sent").arg(w->serialLink().sentCount())));
}

// Over several periods, nothing while the serial output is off, nothing
// while the instrument is off; then the first sentence once it is on.
void SerialTest::testNothingSentWhileOutputOrInstrumentOff()
{
    PtyPair pty;
    QVERIFY(pty.isOpen());
    QVERIFY(w->serialControls().connectPort(pty.path, 0, sentenceRateMax));
    const int periodMs = qRound(1000 / sentenceRateMax);
    constexpr int periods = 4;
    QElapsedTimer clock;
    clock.start();
    runLoop(*w, [&](int) {
        state.serialOut = 0;
        if (clock.elapsed() > periods * periodMs) powerOff = 1;
    });
    state.serialOut = 1;
    QTest::qWait(periods * periodMs);
    QCOMPARE(pty.read(), QByteArray());
    QCOMPARE(w->serialLink().sentCount(), uint64_t(0));

    QByteArray received;
    runLoop(*w, [&](int) {
        state.serialOut = 1;
        received += pty.read();
        if (!received.isEmpty()) powerOff = 1;
    });
    QCOMPARE(w->serialLink().sentCount(), uint64_t(1));
}

// A receiver that reads nothing: the port's buffer is full, the loop runs on
// and the link skips whole sentences. Read later, everything after the
// filler is whole sentences, as many as the link counted.
void SerialTest::testReaderThatNeverReads()
{
    PtyPair pty;
    QVERIFY(pty.isOpen());
    constexpr char filler = 'F';
    const qint64 filled = pty.fill(filler);
    QVERIFY(filled > 0);
    QVERIFY(w->serialControls().connectPort(pty.path, 0, sentenceRateMax));
    SerialLink& link = w->serialLink();

    constexpr uint64_t skipsWanted = 5;
    constexpr int passesWhileStalled = 200;
    int firstSkipPass = 0;
    QByteArray received;
    uint64_t sentAtDrain = 0;
    bool draining = false;
    bool serialOn = true;
    runLoop(*w, [&](int pass) {
        state.serialOut = serialOn ? 1 : 0;
        state.protocol = ProtocolZek;
        state.encoderAltitude = pass;
        if (!draining) {
            if (link.skippedCount() > 0 && firstSkipPass == 0) firstSkipPass = pass;
            if (link.skippedCount() >= skipsWanted && pass - firstSkipPass >= passesWhileStalled) {
                draining = true;
                sentAtDrain = link.sentCount();
            }
            return;
        }
        // The receiver reads at last: the link catches up, sends two more
        // and is stopped once the last has left for the device.
        received += pty.read();
        if (link.sentCount() >= sentAtDrain + 2) serialOn = false;
        if (!serialOn && link.bytesPending() == 0) powerOff = 1;
    });
    QVERIFY(link.isOpen());
    QVERIFY(firstSkipPass > 0);
    QTest::qWait(50);
    received += pty.read();

    QVERIFY(received.size() > filled);
    QCOMPARE(received.left(filled), QByteArray(filled, filler));
    received.remove(0, filled);
    const QList<QByteArray> sentences = takeSentences(received);
    QVERIFY2(received.isEmpty(), received.constData()); // nothing cut short
    QCOMPARE(uint64_t(sentences.size()), link.sentCount());
    for (const QByteArray& s : sentences) {
        const std::string problem = checkSentence(s.constData());
        QVERIFY2(problem.empty(), problem.c_str());
    }
}

// The other end hangs up while the loop runs: the status bar says so, the
// port closes, the loop and the log go on, and a new connection works.
void SerialTest::testHangUpAndReconnect()
{
    auto first = std::make_unique<PtyPair>();
    PtyPair second;
    QVERIFY(first->isOpen() && second.isOpen());
    const QString firstPath = first->path;
    QVERIFY(w->serialControls().connectPort(firstPath, 0, sentenceRateMax));
    SerialLink& link = w->serialLink();

    enum class Phase { Connected, HungUp, Reconnected } phase = Phase::Connected;
    constexpr int passesAfterFault = 100;
    int passesSinceFault = 0;
    QString faultMessage;
    QByteArray atSecond;
    int sentencesAtSecond = 0;
    runLoop(*w, [&](int) {
        state.serialOut = 1;
        switch (phase) {
        case Phase::Connected:
            if (link.sentCount() >= 2) {
                first.reset(); // both ends of the first pair close
                phase = Phase::HungUp;
            }
            break;
        case Phase::HungUp:
            if (!link.isOpen() && passesSinceFault == 0) faultMessage = w->StatusBar1->currentMessage();
            if (!link.isOpen() && ++passesSinceFault == passesAfterFault) {
                QVERIFY(w->serialControls().connectPort(second.path, 0, sentenceRateMax));
                phase = Phase::Reconnected;
            }
            break;
        case Phase::Reconnected:
            atSecond += second.read();
            sentencesAtSecond += int(takeSentences(atSecond).size());
            if (sentencesAtSecond >= 2) powerOff = 1;
            break;
        }
    });
    QCOMPARE(int(phase), int(Phase::Reconnected));
    QVERIFY2(faultMessage.contains(firstPath) && faultMessage.contains(QStringLiteral("hung up")),
             qPrintable(faultMessage));
    QVERIFY(link.isOpen());
    QCOMPARE(link.path(), second.path);
    QVERIFY(!logLines(*w).isEmpty());
    w->serialControls().disconnectPort();
    QVERIFY(!link.isOpen());
    QVERIFY(!w->serialControls().SerialStatus->isVisible());
}

void SerialTest::testPathsThatAreNotSerialPorts_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << "missing";
    QTest::newRow("regular file") << "file";
    QTest::newRow("directory") << "directory";
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("/dev/null") << "null";
}

// Each is refused with the reason in the status bar, nothing is written to
// it, and a serial port can be connected right after.
void SerialTest::testPathsThatAreNotSerialPorts()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray content("a file that must stay as it is\n");
    QString path = dir.filePath(QStringLiteral("port"));
    if (kind == QLatin1String("file")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(content) == content.size());
    } else if (kind == QLatin1String("directory")) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("port")));
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("null")) {
        path = QStringLiteral("/dev/null");
    }

    QVERIFY(!w->serialControls().connectPort(path, 0, SerialLink::defaultSentenceRate));
    QVERIFY(!w->serialLink().isOpen());
    const QString message = w->StatusBar1->currentMessage();
    QVERIFY2(message.startsWith(QStringLiteral("Cannot open ") + path), qPrintable(message));
    QVERIFY(!w->serialControls().SerialStatus->isVisible());
    if (kind == QLatin1String("file")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), content);
    }

    PtyPair pty;
    QVERIFY(pty.isOpen());
    QVERIFY(w->serialControls().connectPort(pty.path, 0, SerialLink::defaultSentenceRate));
    QVERIFY(w->serialControls().SerialStatus->isVisible());
}

// --serial-port, --baud and --sentence-rate connect at start and are
// remembered; the dialog of the next run offers them. A remembered value the
// program cannot take is named in the status bar and left out.
void SerialTest::testCommandLineAndRememberedChoices()
{
    PtyPair pty;
    QVERIFY(pty.isOpen());
    SimOptions options;
    options.serialPort = pty.path;
    options.baud = 4800;
    options.sentenceRate = 5.0;
    w->applyOptions(options);
    SerialLink& link = w->serialLink();
    QVERIFY(link.isOpen());
    QCOMPARE(link.baudRate(), 4800);
    QVERIFY(!link.baudFollowsProtocol());
    QCOMPARE(link.sentenceRate(), 5.0);
    w.reset();

    w = openWindow();
    QVERIFY(!w->serialLink().isOpen()); // a remembered port is offered, not opened
    w->serialControls().showDialog();
    SerialPortDialog* dialog = w->serialControls().dialog();
    QCOMPARE(dialog->port(), pty.path);
    QCOMPARE(dialog->baud(), 4800);
    QCOMPARE(dialog->sentenceRate(), 5.0);
    w.reset();

    {
        QSettings settings;
        settings.setValue(QStringLiteral("serial/baud"), QStringLiteral("fast"));
        settings.setValue(QStringLiteral("serial/sentenceRate"), 99);
    }
    w = openWindow();
    const QString message = w->StatusBar1->currentMessage();
    QVERIFY2(message.contains(QStringLiteral("\"fast\"")) && message.contains(QStringLiteral("\"99\"")),
             qPrintable(message));
    w->serialControls().showDialog();
    dialog = w->serialControls().dialog();
    QCOMPARE(dialog->port(), pty.path);
    QCOMPARE(dialog->baud(), 0);
    QCOMPARE(dialog->sentenceRate(), SerialLink::defaultSentenceRate);

    // A port that did not open is not remembered in place of the one that did;
    // its baud rate and sentence rate are.
    dialog->PortCombo->setEditText(QStringLiteral("/dev/tq20-no-such-port"));
    dialog->RateSpin->setValue(3.0);
    QTest::mouseClick(dialog->ConnectButton, Qt::LeftButton);
    QVERIFY(!w->serialLink().isOpen());
    w.reset();
    w = openWindow();
    w->serialControls().showDialog();
    dialog = w->serialControls().dialog();
    QCOMPARE(dialog->port(), pty.path);
    QCOMPARE(dialog->sentenceRate(), 3.0);
}

// ---- Sensor model --------------------------------------------------------------------

// The first sentence of a run without the sensor model says, once, why it
// carries altitude 0; with the model on nothing is said.
void SerialTest::testSensorModelHint()
{
    for (const bool model : {false, true}) {
        w.reset();
        QSettings().clear();
        w = openWindow();
        if (model) w->findChild<QAction*>(QStringLiteral("SensorModel1"))->trigger();
        const std::string keys = keysToSerialOut(ProtocolZek);
        size_t nextKey = 0;
        int hints = 0;
        int sentPasses = 0;
        runLoop(*w, [&](int) {
            if (w->StatusBar1->currentMessage() == SensorModelSwitch::sensorModelHint()) {
                ++hints;
                w->StatusBar1->showMessage(QStringLiteral("something else")); // a second hint would show again
            }
            if (nextKey < keys.size()) {
                if (state.keyEvent == KeyNone) deliverKey(keyOf(keys[nextKey++]));
                return;
            }
            if (state.serialOut && ++sentPasses == 20) powerOff = 1;
        });
        QCOMPARE(hints, model ? 0 : 1);
    }
}

// Off at first; the menu and the command line switch it and are remembered;
// off sets the fields back to 0; a remembered value of another form leaves
// it off with a word in the status bar.
void SerialTest::testSensorModelSwitch()
{
    QAction* action = w->findChild<QAction*>(QStringLiteral("SensorModel1"));
    QVERIFY(action && action->isCheckable());
    QVERIFY(!action->isChecked());
    QVERIFY(!sensorModelOn());

    constexpr int climbingFeet = 10000;
    action->trigger();
    QVERIFY(sensorModelOn());
    runLoop(*w, [](int pass) {
        state.altitude = climbingFeet;
        if (pass == 2) powerOff = 1;
    });
    QVERIFY(state.encoderAltitude != 0);
    QVERIFY(state.sensorPressure != 0);
    w.reset();

    w = openWindow();
    action = w->findChild<QAction*>(QStringLiteral("SensorModel1"));
    QVERIFY(action->isChecked());
    QVERIFY(sensorModelOn());
    state.encoderAltitude = climbingFeet;
    SimOptions off;
    off.sensorModel = false;
    w->applyOptions(off);
    QVERIFY(!action->isChecked());
    QVERIFY(!sensorModelOn());
    QCOMPARE(state.encoderAltitude, 0);
    w.reset();

    w = openWindow();
    QVERIFY(!sensorModelOn());
    SimOptions on;
    on.sensorModel = true;
    w->applyOptions(on);
    QVERIFY(sensorModelOn());
    w.reset();

    QSettings().setValue(QStringLiteral("instrument/sensorModel"), QStringLiteral("maybe"));
    w = openWindow();
    QVERIFY(!sensorModelOn());
    QVERIFY(w->StatusBar1->currentMessage().contains(QStringLiteral("\"maybe\"")));
}

// ---- Communications log --------------------------------------------------------------

// Pause drops the sentences of the passes it covers while the loop runs on;
// Clear empties the log, which then fills again.
void SerialTest::testLogPauseAndClear()
{
    SentenceLog& log = w->sentenceLog();
    constexpr int pauseAt = 10, resumeAt = 20, lastPass = 30;
    const int passes = runLoop(*w, [&](int pass) {
        state.serialOut = 1;
        state.protocol = ProtocolNorthstar; // "ALT %05ld\r"
        state.encoderAltitude = pass;
        if (pass == pauseAt) log.LogPause->setChecked(true);
        if (pass == resumeAt) log.LogPause->setChecked(false);
        if (pass == lastPass) powerOff = 1;
    });
    QCOMPARE(passes, lastPass);
    QStringList expected;
    for (int pass = 1; pass <= lastPass; ++pass)
        if (pass < pauseAt || pass >= resumeAt) expected << QString::asprintf("ALT %05d", pass);
    QCOMPARE(logLines(*w), expected);

    log.LogClear->trigger();
    QVERIFY(logLines(*w).isEmpty());
    runLoop(*w, [](int pass) {
        state.serialOut = 1;
        if (pass == 3) powerOff = 1;
    });
    QCOMPARE(logLines(*w).size(), 3);
}

// STX, ETX and the closing carriage return as their pictures, for the lines
// already there and those that come; switched off, the lines are as before.
void SerialTest::testLogShowsControlCharacters()
{
    struct Case {
        Protocol protocol;
        const char* plain;
        const char16_t* shown;
    } const cases[] = {
        {ProtocolGarminAt, "#AL +00000T+25D1", u"#AL +00000T+25D1\u240D"},
        {ProtocolMicroair, "\x02" "a=00000\x03", u"\u2402a=00000\u2403"},
    };
    SentenceLog& log = w->sentenceLog();
    for (const Case& c : cases) {
        log.LogClear->trigger();
        const auto run = [&] {
            runLoop(*w, [&](int pass) {
                state.serialOut = 1;
                state.protocol = c.protocol;
                if (pass == 2) powerOff = 1;
            });
        };
        run();
        const QString plain = QString::fromLatin1(c.plain), shown = QString::fromUtf16(c.shown);
        log.LogShowControl->setChecked(true);
        QCOMPARE(logLines(*w), QStringList({shown, shown}));
        run();
        QCOMPARE(logLines(*w), QStringList({shown, shown, shown, shown}));
        log.LogShowControl->setChecked(false);
        QCOMPARE(logLines(*w), QStringList({plain, plain, plain, plain}));
    }
}

// The lines as shown, one per line, in UTF-8; a path that cannot be written
// is named in the message and leaves nothing behind.
void SerialTest::testLogSaveAs()
{
    runLoop(*w, [](int pass) {
        state.serialOut = 1;
        state.protocol = ProtocolMicroair;
        state.encoderAltitude = pass;
        if (pass == 3) powerOff = 1;
    });
    SentenceLog& log = w->sentenceLog();
    log.LogShowControl->setChecked(true);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("log.txt"));
    QCOMPARE(log.saveTo(path), QString());
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(saved.readAll()), logLines(*w).join(QLatin1Char('\n')) + QLatin1Char('\n'));
    QCOMPARE(logLines(*w).size(), 3);

    const QString unwritable = dir.filePath(QStringLiteral("no such folder/log.txt"));
    const QString failure = log.saveTo(unwritable);
    QVERIFY2(failure.contains(unwritable), qPrintable(failure));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList({QStringLiteral("log.txt")}));
}

QTEST_MAIN(SerialTest)
#include "serial_test.moc"
