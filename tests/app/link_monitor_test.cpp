// Instrument > Link Monitor: a pseudo-terminal's far end read while the frame
// loop runs, the records in the log (errors marked), the summary and the
// checks in its status line, a hang-up, and --monitor PATH.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "CommandLine.h"
#include "LinkMonitorWindow.h"
#include "app_test_support.h"

using namespace apptest;

namespace {

// A pseudo-terminal pair: the monitor opens the slave by its path, the test
// writes the master as a sender would. Raw, so the line discipline leaves
// the bytes as they are.
struct Sender {
    int master = -1;
    int slave = -1;
    QString path;

    Sender()
    {
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return;
        termios raw{};
        tcgetattr(slave, &raw);
        cfmakeraw(&raw);
        tcsetattr(slave, TCSANOW, &raw);
        path = QString::fromLocal8Bit(ttyname(slave));
    }
    ~Sender()
    {
        hangUp();
        if (slave >= 0) ::close(slave);
    }
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;

    void send(const QByteArray& bytes) const { QCOMPARE(::write(master, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size())); }
    void hangUp()
    {
        if (master >= 0) ::close(master);
        master = -1;
    }
};

QStringList logLines(const LinkMonitorWindow& m)
{
    QStringList lines;
    for (QTextBlock b = m.RecordLog->document()->begin(); b.isValid(); b = b.next())
        if (!b.text().isEmpty()) lines << b.text();
    return lines;
}

// The colour a log line is drawn in.
QColor lineColour(const LinkMonitorWindow& m, int line)
{
    const QTextBlock b = m.RecordLog->document()->findBlockByNumber(line);
    return b.begin().fragment().charFormat().foreground().color();
}

} // namespace

class LinkMonitorTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void testRecordsWhileTheLoopRuns();
    void testHangUp();
    void testAPortThatCannotBeOpened();
    void testMonitorOption();

private:
    LinkMonitorWindow& openMonitor()
    {
        w->findChild<QAction*>(QStringLiteral("LinkMonitor1"))->trigger();
        auto* m = w->findChild<LinkMonitorWindow*>(QStringLiteral("LinkMonitorDialog"));
        if (!m) qFatal("no Link Monitor window");
        return *m;
    }

    std::unique_ptr<TfrmMain> w;
};

void LinkMonitorTest::initTestCase()
{
    isolateSettings();
    QCoreApplication::setOrganizationName(QStringLiteral("Sarn"));
    QCoreApplication::setApplicationName(QStringLiteral("tq20-sim"));
}

void LinkMonitorTest::init()
{
    w = openWindow();
    QVERIFY(w);
}

void LinkMonitorTest::cleanup() { w.reset(); }

// The sender writes during passes of the frame loop; the loop goes on at
// every pass while the monitor decodes what arrives, and the log shows each
// record with its protocol and altitude, the error in red.
void LinkMonitorTest::testRecordsWhileTheLoopRuns()
{
    Sender sender;
    QVERIFY(!sender.path.isEmpty());
    LinkMonitorWindow& m = openMonitor();
    QVERIFY(m.isVisible());
    m.PortCombo->setEditText(sender.path);
    m.BaudCombo->setCurrentIndex(m.BaudCombo->findData(1200));
    m.ProtocolCombo->setCurrentIndex(m.ProtocolCombo->findText(QStringLiteral("ZEK")));
    QTest::mouseClick(m.OpenButton, Qt::LeftButton);
    QVERIFY2(m.isOpen(), qPrintable(m.LinkStatus->text()));
    QVERIFY(!m.OpenButton->isEnabled() && m.CloseButton->isEnabled());

    const QByteArray chunks[] = {"noise", "ALT+01230C+00000L1013+0000XB4\r", "ALT+01230C+000",
                                 "00L1013+0000XB5\r", "#AL +01230T+25D7\r", "ALT-01000C-01000L1013+0000XB4\r"};
    size_t next = 0;
    int passesAfterLast = 0;
    const int passes = runLoop(*w, [&](int pass) {
        if (pass % 5 == 0 && next < std::size(chunks)) sender.send(chunks[next++]);
        if (next == std::size(chunks) && m.summary().sentences == 2 && ++passesAfterLast == 20) powerOff = 1;
    });
    QVERIFY2(passesAfterLast == 20, qPrintable(m.LinkStatus->text()));
    QVERIFY(passes >= 5 * int(std::size(chunks)));

    QTest::qWait(LinkMonitorWindow::refreshMs * 2);
    const QStringList lines = logLines(m);
    QCOMPARE(lines.size(), 5);
    const QStringList want[] = {
        {"garbage", "\"noise\"", "(5 bytes)"},
        {"sentence", "ZEK", "1230", "\"ALT+01230C+00000L1013+0000XB4\\r\""},
        {"error:checksum", "ZEK", "1230"},
        {"error:format", "GARMIN AT", "1230", "\"#AL +01230T+25D7\\r\""},
        {"sentence", "ZEK", "-1000"},
    };
    for (int i = 0; i < 5; ++i)
        for (const QString& part : want[i]) QVERIFY2(lines[i].contains(part), qPrintable(lines[i] + " lacks " + part));
    QCOMPARE(lineColour(m, 2), QColor(0xc0, 0, 0));
    QCOMPARE(lineColour(m, 1), QColor(0, 0, 0));

    const QString status = m.LinkStatus->text();
    for (const QString& part : {sender.path + ": ZEK", QStringLiteral("alt -1000"), QStringLiteral("sentences 2"),
                               QStringLiteral("errors 2"), QStringLiteral("garbage 5 bytes"),
                               QStringLiteral("protocol held"),
                               QStringLiteral("errors FAILED: 2 errors, at most 0 allowed; the first: checksum at byte 35")})
        QVERIFY2(status.contains(part), qPrintable(status + " lacks " + part));

    QTest::mouseClick(m.CloseButton, Qt::LeftButton);
    QVERIFY(!m.isOpen());
    QVERIFY(m.OpenButton->isEnabled());
}

// The far end closes: the port closes with the reason, the records stay.
void LinkMonitorTest::testHangUp()
{
    Sender sender;
    LinkMonitorWindow& m = openMonitor();
    QVERIFY(m.openPort(sender.path));
    sender.send("ALT 01230\r");
    QTRY_COMPARE(m.summary().sentences, uint64_t(1));
    sender.hangUp();
    QTRY_VERIFY(!m.isOpen());
    QTRY_VERIFY2(m.LinkStatus->text().contains(
                     sender.path + " hung up: the device was unplugged or its other end closed"),
                 qPrintable(m.LinkStatus->text()));
    QCOMPARE(logLines(m).size(), 1);
    QVERIFY(m.OpenButton->isEnabled());
}

void LinkMonitorTest::testAPortThatCannotBeOpened()
{
    LinkMonitorWindow& m = openMonitor();
    QVERIFY(!m.openPort(QStringLiteral("/nonexistent/ttyUSB9")));
    QVERIFY2(m.LinkStatus->text().startsWith(QStringLiteral("Cannot open /nonexistent/ttyUSB9: ")),
             qPrintable(m.LinkStatus->text()));
    QVERIFY(!m.openPort(QStringLiteral("  ")));
    QVERIFY(m.LinkStatus->text().contains(QStringLiteral("Choose or type a port")));
    QVERIFY(!m.openPort(QStringLiteral("tcp:localhost:70000")));
    QVERIFY(m.LinkStatus->text().contains(QStringLiteral("1 to 65535")));
}

// --monitor PATH opens the monitor reading PATH as the window starts.
void LinkMonitorTest::testMonitorOption()
{
    Sender sender;
    OptionTable table;
    TfrmMain::addOptions(table);
    SimOptions options;
    QString message;
    QCOMPARE(parseCommandLine({QStringLiteral("tq20-sim"), QStringLiteral("--monitor"), sender.path}, table, options,
                              message),
             CommandLineOutcome::Run);
    w->applyOptions(options);
    auto* m = w->findChild<LinkMonitorWindow*>(QStringLiteral("LinkMonitorDialog"));
    QVERIFY(m && m->isVisible() && m->isOpen());
    sender.send("\x02" "a=00100\x03");
    QTRY_COMPARE(m->summary().sentences, uint64_t(1));
    QCOMPARE(m->summary().altitudeLast, 100);
}

QTEST_MAIN(LinkMonitorTest)
#include "link_monitor_test.moc"
