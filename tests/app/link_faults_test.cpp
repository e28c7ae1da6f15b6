// The link's faults and framing in the window: Instrument > Link Faults...
// and its command line, the Communications log showing each line as sent
// with the faulted ones marked, the serial port's framing and faults read at
// the far end of a pseudo-terminal pair, and --on.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QFile>

#include <QFileInfo>
#include <QSet>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "CommandLine.h"
#include "InstrumentPanel.h"
#include "LinkFaults.h"
#include "ScriptPlayer.h"
#include "SentenceLog.h"
#include "SerialControls.h"
#include "SerialLink.h"
#include "SerialPortDialog.h"
#include "app_test_support.h"
#include "frontpanel/front_panel.h"
#include "instrument/state.h"

using namespace apptest;

namespace {

QStringList logLines(TfrmMain& w)
{
    w.sentenceLog().flush();
    QStringList lines;
    for (QTextBlock b = w.Memo1->document()->begin(); b.isValid(); b = b.next()) lines << b.text();
    if (lines.size() == 1 && lines[0].isEmpty()) lines.clear();
    return lines;
}

// Serial output on at the main screen, GARMIN AT, altitude 0: each pass
// sends "#AL +00000T+25D1\r".
void runSending(TfrmMain& w, int passes)
{
    runLoop(w, [&](int pass) {
        state.serialOut = 1;
        if (pass == passes) powerOff = 1;
    });
}

linkout::Fault fault(const char* text)
{
    std::string why;
    return *linkout::parseFault(text, why);
}

} // namespace

class LinkFaultsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        isolateSettings();
        QCoreApplication::setOrganizationName(QStringLiteral("Sarn"));
        QCoreApplication::setApplicationName(QStringLiteral("tq20-sim"));
    }
    void init()
    {
        QSettings().clear();
        w = openWindow();
        QVERIFY(w);
    }
    void cleanup()
    {
        w.reset();
        QSettings().clear();
    }

    // Each line as the receiver got it, the faulted ones marked with what
    // was done to them; the sentence itself stays as built.
    void testLogMarksFaultedLines()
    {
        w->linkFaults().setFaults({fault("checksum:every:2"), fault("drop:every:3")}, 1);
        runSending(*w, 6);
        const QString ok = QStringLiteral("#AL +00000T+25D1");
        const QString bad = QStringLiteral("#AL +00000T+25D2   [checksum]");
        const QString dropped = QStringLiteral("(not sent: drop)");
        QCOMPARE(logLines(*w), QStringList({ok, bad, dropped, bad, ok, dropped}));
        QCOMPARE(QByteArray(state.serialLine), QByteArray("#AL +00000T+25D1\r"));
        // A CR LF stays on its line; with the symbols on it shows.
        w->linkFaults().setFaults({fault("crlf:every:1")}, 1);
        w->sentenceLog().LogClear->trigger();
        runSending(*w, 2);
        QCOMPARE(logLines(*w), QStringList({ok + QStringLiteral("   [crlf]"), ok + QStringLiteral("   [crlf]")}));
        w->sentenceLog().LogShowControl->setChecked(true);
        QCOMPARE(logLines(*w).first(), ok + QStringLiteral("\u240D\u240A   [crlf]"));
    }

    // The dialog reads what is ticked and typed; a bad rate is named and
    // changes nothing; a good set goes to the panel, the status bar and the
    // remembered choices, and comes back in a new window.
    void testDialogAppliesAndRemembers()
    {
        w->findChild<QAction*>(QStringLiteral("LinkFaults1"))->trigger();
        LinkFaultsDialog* dialog = w->linkFaults().dialog();
        QVERIFY(dialog && dialog->isVisible());
        const size_t drop = size_t(linkout::FaultKind::drop), outage = size_t(linkout::FaultKind::outage);
        dialog->KindBoxes[drop]->setChecked(true);
        dialog->RateEdits[drop]->setText(QStringLiteral("p:2"));
        QTest::mouseClick(dialog->ApplyButton, Qt::LeftButton);
        QVERIFY2(dialog->ProblemText->text().contains(QStringLiteral("probability above 0 and at most 1")),
                 qPrintable(dialog->ProblemText->text()));
        QVERIFY(w->instrumentPanel().panel().faults().empty());
        dialog->RateEdits[drop]->setText(QStringLiteral("p:0.25"));
        dialog->KindBoxes[outage]->setChecked(true);
        dialog->RateEdits[outage]->setText(QStringLiteral("2/10"));
        dialog->SeedEdit->setText(QStringLiteral("42"));
        QTest::mouseClick(dialog->ApplyButton, Qt::LeftButton);
        QCOMPARE(QString::fromStdString(w->instrumentPanel().panel().faults().text()),
                 QStringLiteral("drop:p:0.25 outage:2/10"));
        QCOMPARE(w->instrumentPanel().panel().faults().seed(), 42u);
        QVERIFY(w->linkFaults().FaultStatus->isVisible());
        QCOMPARE(w->linkFaults().FaultStatus->text(), QStringLiteral("Faults: drop:p:0.25 outage:2/10"));

        w.reset();
        w = openWindow();
        QCOMPARE(QString::fromStdString(w->instrumentPanel().panel().faults().text()),
                 QStringLiteral("drop:p:0.25 outage:2/10"));
        QCOMPARE(w->instrumentPanel().panel().faults().seed(), 42u);
        w->linkFaults().setFaults({}, 42);
        QVERIFY(!w->linkFaults().FaultStatus->isVisible());
    }

    void testRememberedFaultsThatDoNotReadAreIgnored()
    {
        w.reset();
        QSettings().setValue(QStringLiteral("link/faults"), QStringLiteral("checksum:every:5 wobble:3"));
        w = openWindow();
        QVERIFY(w->instrumentPanel().panel().faults().empty());
        QVERIFY2(w->StatusBar1->currentMessage().contains(QStringLiteral("Ignored the remembered link faults")),
                 qPrintable(w->StatusBar1->currentMessage()));
    }

    void testCommandLine()
    {
        OptionTable table;
        TfrmMain::addOptions(table);
        SimOptions options;
        QString message;
        QCOMPARE(parseCommandLine({QStringLiteral("tq20-sim"), QStringLiteral("--fault"), QStringLiteral("checksum:every:5"),
                                   QStringLiteral("--fault=outage:3/20"), QStringLiteral("--fault-seed"), QStringLiteral("9"),
                                   QStringLiteral("--serial-framing"), QStringLiteral("7E1")},
                                  table, options, message),
                 CommandLineOutcome::Run);
        w->applyOptions(options);
        QCOMPARE(QString::fromStdString(w->instrumentPanel().panel().faults().text()),
                 QStringLiteral("checksum:every:5 outage:3/20"));
        QCOMPARE(w->instrumentPanel().panel().faults().seed(), 9u);
        QCOMPARE(linkout::framingText(w->serialLink().framing()), std::string("7E1"));
        const struct {
            QStringList args;
            QString says;
        } bad[] = {
            {{QStringLiteral("--fault"), QStringLiteral("wobble:3")}, QStringLiteral("unknown fault: wobble")},
            {{QStringLiteral("--fault"), QStringLiteral("drop:p:2")}, QStringLiteral("at most 1")},
            {{QStringLiteral("--fault-seed"), QStringLiteral("x")}, QStringLiteral("whole number")},
            {{QStringLiteral("--serial-framing"), QStringLiteral("9X3")}, QStringLiteral("--serial-framing must be")},
        };
        for (const auto& b : bad) {
            SimOptions o;
            QCOMPARE(parseCommandLine(QStringList{QStringLiteral("tq20-sim")} + b.args, table, o, message),
                     CommandLineOutcome::ExitError);
            QVERIFY2(message.contains(b.says), qPrintable(message));
        }
    }

    // The framing chosen in the dialog is the port's: a receiver reading the
    // terminal's settings sees the stop bits and the parity's sense (a Linux
    // pseudo-terminal keeps no data bits or parity of its own). The port's
    // sentences carry the faults at its own rate, one a period.
    void testPortFramingAndFaults()
    {
        int master = -1, slave = -1;
        QCOMPARE(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        termios raw{};
        tcgetattr(slave, &raw);
        cfmakeraw(&raw);
        tcsetattr(slave, TCSANOW, &raw);
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        const QString path = QString::fromLocal8Bit(ttyname(slave));

        w->linkFaults().setFaults({fault("checksum:every:2")}, 1);
        w->findChild<QAction*>(QStringLiteral("SerialPort1"))->trigger();
        SerialPortDialog* dialog = w->serialControls().dialog();
        dialog->PortCombo->setEditText(path);
        dialog->FramingCombo->setCurrentText(QStringLiteral("8O2"));
        dialog->RateSpin->setValue(10);
        QTest::mouseClick(dialog->ConnectButton, Qt::LeftButton);
        QVERIFY2(w->serialLink().isOpen(), qPrintable(w->StatusBar1->currentMessage()));
        termios t{};
        QCOMPARE(tcgetattr(slave, &t), 0);
        QVERIFY(t.c_cflag & CSTOPB);
        QVERIFY(t.c_cflag & PARODD);
        QVERIFY(w->serialControls().SerialStatus->text().contains(QStringLiteral("8O2")));
        QCOMPARE(QSettings().value(QStringLiteral("serial/framing")).toString(), QStringLiteral("8O2"));

        QByteArray got;
        runLoop(*w, [&](int) {
            state.serialOut = 1;
            char buffer[512];
            for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) got.append(buffer, n);
            if (got.count('\r') >= 6) powerOff = 1;
        });
        const QList<QByteArray> sentences = got.split('\r');
        int faulted = 0;
        for (qsizetype i = 0; i + 1 < sentences.size(); ++i) {
            QVERIFY2(sentences[i] == "#AL +00000T+25D1" || sentences[i] == "#AL +00000T+25D2", sentences[i].constData());
            faulted += sentences[i].endsWith('2');
        }
        QVERIFY2(faulted >= 2 && faulted <= 4, qPrintable(QString::number(faulted)));
        // The log counts its own: one a pass, every second one faulted.
        const QStringList lines = logLines(*w);
        QVERIFY(lines.size() > 20);
        QCOMPARE(lines[1], QStringLiteral("#AL +00000T+25D2   [checksum]"));
        w->serialControls().disconnectPort();
        ::close(master);
        ::close(slave);
    }

    // Without socat: the link makes a pseudo-terminal (and a link to it,
    // gone at Disconnect) or a TCP server, names it in the status bar, and
    // a receiver reads the sentences there, faults included.
    void testPseudoTerminalAndTcpEndpoints()
    {
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("enc"));
        w->linkFaults().setFaults({fault("checksum:every:2")}, 1);
        QString why;
        for (const QString& name : {QStringLiteral("pty:") + link, QStringLiteral("tcp:0")}) {
            QVERIFY2(w->serialControls().connectPort(name, 0, 10), qPrintable(name + QStringLiteral(": ") + w->StatusBar1->currentMessage()));
            const QString where = w->serialLink().receiverPath();
            QVERIFY2(w->StatusBar1->currentMessage().contains(where), qPrintable(w->StatusBar1->currentMessage()));
            int fd = -1;
            if (name.startsWith(QStringLiteral("pty"))) {
                QVERIFY(where.startsWith(QStringLiteral("/dev/pts/")));
                QCOMPARE(QFileInfo(link).symLinkTarget(), where);
                fd = ::open(qPrintable(link), O_RDWR | O_NOCTTY | O_NONBLOCK);
            } else {
                const int port = where.section(QLatin1Char(':'), -1).toInt();
                QVERIFY(port > 0);
                fd = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in a{};
                a.sin_family = AF_INET;
                a.sin_port = htons(uint16_t(port));
                a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                QCOMPARE(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
                fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            }
            QVERIFY(fd >= 0);
            QByteArray got;
            runLoop(*w, [&](int) {
                state.serialOut = 1;
                char buffer[512];
                for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) got.append(buffer, n);
                if (got.count('\r') >= 4) powerOff = 1;
            });
            ::close(fd);
            const QList<QByteArray> sentences = got.split('\r');
            QVERIFY(sentences.size() >= 5);
            QSet<QByteArray> kinds;
            for (qsizetype i = 0; i + 1 < sentences.size(); ++i) kinds.insert(sentences[i]);
            QCOMPARE(kinds, QSet<QByteArray>({"#AL +00000T+25D1", "#AL +00000T+25D2"}));
            w->serialControls().disconnectPort();
            QVERIFY(!w->serialLink().isOpen());
        }
        QVERIFY(!QFileInfo::exists(link) && !QFileInfo(link).isSymLink());
    }

    // A script played in the window sends what the pass built, as the loop
    // does: one terminator, so the faults find the checksum before it.
    void testPlayedScriptSendsTheSentenceAsBuilt()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("serial.tq20"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("on\nalt 2470\nsensor-model on\nframe\n"
                   "key PUSH\nframe\nkey PUSH\nframe\nkey UP\nframe\nkey UP\nframe\nkey UP\nframe\n"
                   "key UP\nframe\nkey UP\nframe\nkey PUSH\nframe\nkey UP\nframe\nkey PUSH\nframe\n"
                   "key F1\nframe\nkey F1\nframe\nframe 4\noff\n");
        file.close();
        // The script ends with off, so the frame loop its on started ends too.
        w->linkFaults().setFaults({fault("checksum:every:2")}, 1);
        SimOptions options;
        options.playPath = path;
        w->applyOptions(options);
        QTRY_VERIFY(!w->scriptPlayer().isPlaying());
        const QString ok = QStringLiteral("#AL +02470T+25DE");
        const QString bad = QStringLiteral("#AL +02470T+25DF   [checksum]");
        // From the pass after SERIAL OUT went on: the F1, F1 passes and four more.
        QCOMPARE(logLines(*w), QStringList({ok, bad, ok, bad, ok, bad, ok}));
    }

    // A script played in the window drives the serial port as the loop
    // does: its passes build the sentences the port sends once a period.
    void testPlayedScriptSendsToThePort()
    {
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("enc"));
        QVERIFY(w->serialControls().connectPort(QStringLiteral("pty:") + link, 0, 10));
        const int fd = ::open(qPrintable(link), O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(fd >= 0);
        const QString path = dir.filePath(QStringLiteral("serial.tq20"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("on\nalt 2470\nsensor-model on\nframe\n"
                   "key PUSH\nframe\nkey PUSH\nframe\nkey UP\nframe\nkey UP\nframe\nkey UP\nframe\n"
                   "key UP\nframe\nkey UP\nframe\nkey PUSH\nframe\nkey UP\nframe\nkey PUSH\nframe\n"
                   "key F1\nframe\nkey F1\nframe\nwait 2\noff\n");
        file.close();
        SimOptions options;
        options.playPath = path;
        w->applyOptions(options);
        QTRY_VERIFY_WITH_TIMEOUT(!w->scriptPlayer().isPlaying(), 20000);
        QByteArray got;
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) got.append(buffer, n);
        ::close(fd);
        w->serialControls().disconnectPort();
        QVERIFY2(got.count("#AL +02470T+25DE\r") >= 10, got.constData());
    }

    // The same script with the same seed gives the same bytes in the window
    // as in tq20-run: the log's lines, marks taken off, against --serial.
    void testSameBytesAsTheRunner()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("faults.tq20"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("on\nalt 2470\nsensor-model on\nframe\n"
                   "key PUSH\nframe\nkey PUSH\nframe\nkey UP\nframe\nkey UP\nframe\nkey UP\nframe\n"
                   "key UP\nframe\nkey UP\nframe\nkey PUSH\nframe\nkey UP\nframe\nkey PUSH\nframe\n"
                   "key F1\nframe\nkey F1\nframe\n"
                   "fault checksum p:0.2\nfault drop every:7\nfault truncate p:0.1\nfault noise p:0.2\n"
                   "fault terminator every:11\nfault crlf p:0.1\nfault freeze 0.4/1.3\nfault outage 0.5/2\n"
                   "alt 3000\nwait 2\nalt 3100\nframe 20\noff\n");
        file.close();
        w->linkFaults().setFaults({}, 5);
        w->sentenceLog().LogShowControl->setChecked(true);
        w->scriptPlayer().setSpeed(ScriptPlayer::maxSpeed);
        SimOptions options;
        options.playPath = path;
        w->applyOptions(options);
        QTRY_VERIFY_WITH_TIMEOUT(!w->scriptPlayer().isPlaying(), 20000);
        QByteArray fromWindow;
        int marked = 0;
        static const QRegularExpression mark(QStringLiteral("   \\[[a-z, ]+\\]$"));
        for (QString line : logLines(*w)) {
            if (line.startsWith(QStringLiteral("(not sent"))) {
                ++marked;
                continue;
            }
            marked += line.contains(mark);
            line.remove(mark);
            for (const QChar c : line)
                fromWindow += c.unicode() >= 0x2400 && c.unicode() < 0x2420 ? char(c.unicode() - 0x2400)
                                                                             : char(c.toLatin1());
        }
        QProcess runner;
        runner.start(QStringLiteral(TQ20_RUNNER), {QStringLiteral("--serial"), QStringLiteral("-"),
                                                   QStringLiteral("--fault-seed"), QStringLiteral("5"), path});
        QVERIFY(runner.waitForFinished(20000));
        QCOMPARE(runner.exitCode(), 0);
        QByteArray fromRunner = runner.readAllStandardOutput();
        fromRunner.replace('\n', QByteArray());
        fromWindow.replace('\n', QByteArray());
        QVERIFY(marked > 5);
        QCOMPARE(fromWindow, fromRunner);
    }

    // --on: the instrument runs before the other options start, so a port
    // given with it sends from the first period on.
    void testOnPowersOnAtStart()
    {
        SimOptions options;
        options.byName[QStringLiteral("on")] = QString();
        options.sentenceRate = 5;
        bool ranPowered = false;
        bool optionsTaken = false;
        // The loop runs inside the On handler; this looks from its message
        // processing, then ends it.
        QTimer::singleShot(300, w.get(), [&] {
            ranPowered = w->frameLoop().isRunning() && w->instrumentPanel().panel().running();
            optionsTaken = w->serialLink().sentenceRate() == 5 || QSettings().value(QStringLiteral("serial/sentenceRate")).toDouble() == 5;
            w->Button2->click();
        });
        w->applyOptions(options);
        QVERIFY(!w->frameLoop().isRunning());
        QTRY_VERIFY(ranPowered);
        QVERIFY(optionsTaken);
        QTRY_VERIFY(!w->frameLoop().isRunning());
    }

private:
    std::unique_ptr<TfrmMain> w;
};

QTEST_MAIN(LinkFaultsTest)
#include "link_faults_test.moc"
