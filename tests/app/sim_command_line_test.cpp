// tq20-sim's command line, run as a process: --help and --version answer
// without a display, a bad option is refused with status 2, and without a
// display the program says so and ends with status 1 instead of aborting.
// An option that cannot be applied (a port, a file) is refused in the same
// way before the window is built, never behind a message box.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "tq20_config.h"

namespace {

struct Outcome {
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    int status = -1;
    QString out, err;
};

// Runs tq20-sim with args; the environment loses the display variables
// named in unset and takes those in set. A program still running after
// waitMs is ended and reported so.
Outcome runSim(const QStringList& args, const QStringList& unset, const QStringList& set, int waitMs = 20000)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& name : unset) env.remove(name);
    for (const QString& assignment : set)
        env.insert(assignment.section(QLatin1Char('='), 0, 0), assignment.section(QLatin1Char('='), 1));
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(TQ20_SIM), args);
    Outcome outcome;
    if (!process.waitForFinished(waitMs)) {
        outcome.err = QString::fromLocal8Bit(process.readAllStandardError()) +
                      QStringLiteral("(still running after %1 ms)").arg(waitMs);
        process.kill();
        process.waitForFinished();
        return outcome;
    }
    outcome.exitStatus = process.exitStatus();
    outcome.status = process.exitCode();
    outcome.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    outcome.err = QString::fromLocal8Bit(process.readAllStandardError());
    return outcome;
}

// The variables through which Qt finds a display.
const QStringList displayVariables = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};

const QString tryHelp = QStringLiteral("Try 'tq20-sim --help' for the options.\n");

} // namespace

class SimCommandLineTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void testCommandLine_data();
    void testCommandLine();
    void testHelpListsEveryOption();
    void testUnusableOption_data();
    void testUnusableOption();
    void testRefusedLineLeavesRecording();
    void testUsableOptionsStart();

private:
    QString file(const QString& name) const { return files.filePath(name); }
    QStringList inOffscreen() const;

    QTemporaryDir files;
    QTemporaryDir settings;
    QUdpSocket busyPort; // a port another program listens on
};

namespace {

void write(const QString& path, const QByteArray& content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QVERIFY(f.write(content) == content.size());
}

QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

const QByteArray goodLog = "B1200005100000N00600000EA0030000300\nB1200105100000N00600000EA0060000600\n";

} // namespace

void SimCommandLineTest::initTestCase()
{
    QVERIFY(files.isValid() && settings.isValid());
    write(file("plain.txt"), "not a port\n");
    write(file("notes.igc"), "a flight I remember\n");
    write(file("nofix.igc"), "AXXX recorder\nHFDTE010120\n");
    write(file("good.igc"), goodLog);
    write(file("good.tq20"), "on\nframe\nalt 1200\nframe 5\n");
    // Two bad lines among good ones; neither may be run to be found.
    write(file("bad.tq20"), "on\nframe\nfly 100\nalt 12.5\nframe\n");
    QVERIFY(busyPort.bind(QHostAddress::LocalHost, 0));
}

// The window's own environment: offscreen, where building the window shows
// a message box nobody can close, and settings of the test's own.
QStringList SimCommandLineTest::inOffscreen() const
{
    return {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + settings.path()};
}

void SimCommandLineTest::testCommandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("unset");
    QTest::addColumn<QStringList>("set");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");    // exact, or a start followed by "..."
    QTest::addColumn<QString>("err");    // the same

    // Answered before anything needs a display.
    QTest::newRow("--version") << QStringList{"--version"} << displayVariables << QStringList{} << 0
                               << QStringLiteral("tq20-sim " TQ20_VERSION "\n") << QString();
    QTest::newRow("--help") << QStringList{"--help"} << displayVariables << QStringList{} << 0
                            << QStringLiteral("Usage: tq20-sim [options]\n...") << QString();
    QTest::newRow("-h") << QStringList{"-h"} << displayVariables << QStringList{} << 0
                        << QStringLiteral("Usage: tq20-sim [options]\n...") << QString();

    // Refused with status 2, whether or not there is a display.
    const struct {
        const char* name;
        QStringList args;
        const char* complaint;
    } refused[] = {
        {"unknown option", {"--bogus"}, "Unknown option 'bogus'."},
        {"stray argument", {"extra"}, "unexpected argument: extra"},
        {"value missing", {"--zoom"}, "Missing value after '--zoom'."},
        {"zoom 4", {"--zoom", "4"}, "--zoom must be 1, 2 or 3: 4"},
        {"zoom in words", {"--zoom=two"}, "--zoom must be 1, 2 or 3: two"},
        {"negative fps", {"--fps", "-1"}, "--fps must be 0 (unlimited) or 1 to 1000: -1"},
        {"both sensor switches", {"--sensor-model", "--no-sensor-model"},
         "--sensor-model and --no-sensor-model exclude each other"},
    };
    for (const auto& r : refused)
        QTest::newRow(r.name) << r.args << displayVariables << QStringList{} << 2 << QString()
                              << QStringLiteral("tq20-sim: %1\n").arg(QString::fromUtf8(r.complaint)) +
                                     tryHelp;

    // No display: a plain message that points at the runner, status 1.
    const QString noDisplay = QStringLiteral("tq20-sim: cannot open a display ...");
    QTest::newRow("no display variable") << QStringList{} << displayVariables << QStringList{} << 1
                                         << QString() << noDisplay;
    QTest::newRow("X server not there")
        << QStringList{} << displayVariables << QStringList{"QT_QPA_PLATFORM=xcb", "DISPLAY=:4093"} << 1
        << QString() << noDisplay;
    QTest::newRow("options fine, no display")
        << QStringList{"--zoom", "2"} << displayVariables << QStringList{} << 1 << QString() << noDisplay;
}

void SimCommandLineTest::testCommandLine()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, unset);
    QFETCH(QStringList, set);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    const Outcome o = runSim(args, unset, set);
    QVERIFY2(o.exitStatus == QProcess::NormalExit, qPrintable("crashed or aborted: " + o.err));
    QCOMPARE(o.status, status);
    const auto matches = [](const QString& got, const QString& want) {
        if (want.endsWith(QLatin1String("...")))
            return got.startsWith(want.chopped(3));
        return got == want;
    };
    QVERIFY2(matches(o.out, out), qPrintable("standard output: " + o.out));
    QVERIFY2(matches(o.err, err), qPrintable("standard error: " + o.err));
    if (status == 1) {
        QVERIFY2(o.err.contains(QLatin1String("tq20-run")), "points at the headless runner");
        QCOMPARE(o.err.count(QLatin1Char('\n')), 2); // nothing of Qt's own complaints
    }
}

// Every option of the program, with what it takes.
void SimCommandLineTest::testHelpListsEveryOption()
{
    const Outcome help = runSim({"--help"}, displayVariables, {});
    QCOMPARE(help.status, 0);
    const char* const options[] = {
        "-h, --help",     "--version",          "--sensor-model", "--no-sensor-model",
        "--serial-port <PATH>", "--baud <N>",   "--sentence-rate <HZ>", "--replay <PATH>",
        "--replay-speed <X>",   "--udp <PORT>", "--udp-bind <ADDR>", "--fps <N>",
        "--zoom <N>",     "--record <PATH>",
    };
    for (const char* option : options)
        QVERIFY2(help.out.contains(QLatin1String(option)), option);
    QVERIFY(help.out.contains(QLatin1String("tq20-run")));
}

void SimCommandLineTest::testUnusableOption_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("reason"); // the lines after "tq20-sim: " up to the hint

    const QString busy = QString::number(busyPort.localPort());
    const struct {
        const char* name;
        QStringList args;
        QString reason;
    } rows[] = {
        {"serial port: a regular file", {"--serial-port", file("plain.txt")},
         "--serial-port: Cannot open " + file("plain.txt") + ": not a serial device ("},
        {"serial port: /dev/null", {"--serial-port", "/dev/null"},
         "--serial-port: Cannot open /dev/null: not a serial device ("},
        {"serial port: missing", {"--serial-port", file("ttyUSB7")},
         "--serial-port: Cannot open " + file("ttyUSB7") + ": no such device.\n"},
        {"serial port with a rate", {"--baud", "4800", "--serial-port", "/dev/null"},
         "--serial-port: Cannot open /dev/null: not a serial device ("},
        {"udp port in use", {"--udp", busy},
         "--udp: The UDP feed cannot listen on 127.0.0.1:" + busy + ": "},
        {"udp bind not an address", {"--udp", "5555", "--udp-bind", "localhost:5555"},
         "--udp-bind: localhost:5555 is not an IP address (such as 127.0.0.1 or 0.0.0.0)\n"},
        {"replay: not a log", {"--replay", file("notes.igc")},
         "--replay: Cannot replay the flight log: " + file("notes.igc") + ": "},
        {"replay: no fix", {"--replay", file("nofix.igc")},
         "--replay: Cannot replay the flight log: " + file("nofix.igc") + ": "},
        {"replay: missing", {"--replay", file("gone.igc")}, "--replay: Cannot replay the flight log: "},
        {"replay: a folder", {"--replay", files.path()},
         "--replay: Cannot replay " + files.path() + ": not a regular file.\n"},
        {"play: bad lines", {"--play", file("bad.tq20")},
         "--play: bad.tq20 line 3: unknown command: fly\n"
         "tq20-sim: --play: bad.tq20 line 4: malformed altitude: 12.5\n"},
        {"play: missing", {"--play", file("gone.tq20")},
         "--play: Cannot play " + file("gone.tq20") + ": no such file.\n"},
        {"record: missing folder", {"--record", file("no-folder/session.tq20")},
         "--record: Cannot record to " + file("no-folder/session.tq20") + ": No such file or directory.\n"},
        {"record: a folder", {"--record", files.path()},
         "--record: Cannot record to " + files.path() + ": it is a folder.\n"},
        {"record: a device", {"--record", "/dev/null"},
         "--record: Cannot record to /dev/null: it is not a regular file.\n"},
        // The first that cannot be applied, in the help's order, is told.
        {"good replay, bad play", {"--play", file("bad.tq20"), "--replay", file("good.igc")},
         "--play: bad.tq20 line 3: unknown command: fly\n"},
    };
    for (const auto& r : rows) QTest::newRow(r.name) << r.args << r.reason;
}

// Refused with status 2 and the feature's own reason, at once: before the
// window's message box could hold the program.
void SimCommandLineTest::testUnusableOption()
{
    QFETCH(QStringList, args);
    QFETCH(QString, reason);
    const Outcome o = runSim(args, displayVariables, inOffscreen(), 10000);
    QVERIFY2(o.exitStatus == QProcess::NormalExit, qPrintable("crashed, aborted or hung: " + o.err));
    QCOMPARE(o.status, 2);
    QVERIFY2(o.err.endsWith(tryHelp), qPrintable(o.err));
    // Qt may say something of its own first (a runtime folder); the reason
    // is the program's last word but the hint.
    const qsizetype at = o.err.indexOf(QLatin1String("tq20-sim: "));
    QVERIFY2(at >= 0 && o.err.mid(at).startsWith(QLatin1String("tq20-sim: ") + reason), qPrintable(o.err));
    QCOMPARE(o.out, QString());
}

// A recording that is there stays as it was when another option is refused,
// and a file that was not there is not left behind empty.
void SimCommandLineTest::testRefusedLineLeavesRecording()
{
    const QByteArray recorded = "# recorded by tq20-sim\non\nframe 10\n# recording complete\n";
    write(file("kept.tq20"), recorded);
    for (const QString& record : {file("kept.tq20"), file("new.tq20")}) {
        const Outcome o = runSim({"--record", record, "--play", file("bad.tq20")}, displayVariables, inOffscreen(),
                                 10000);
        QCOMPARE(o.status, 2);
        QVERIFY2(o.err.contains(QLatin1String("tq20-sim: --play: bad.tq20 line 3")), qPrintable(o.err));
    }
    QCOMPARE(read(file("kept.tq20")), recorded);
    QVERIFY(!QFile::exists(file("new.tq20")));
}

// Options that can be applied pass the checks: the program goes on to build
// its window (offscreen, where it then waits on its message box) instead of
// ending; nothing is said about an option.
void SimCommandLineTest::testUsableOptionsStart()
{
    QUdpSocket probe;
    QVERIFY(probe.bind(QHostAddress::LocalHost, 0));
    const QString freePort = QString::number(probe.localPort());
    probe.close();
    // A pseudo-terminal is a serial device as a receiver's adapter is.
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(terminal >= 0 && ::grantpt(terminal) == 0 && ::unlockpt(terminal) == 0);
    const QString port = QString::fromLocal8Bit(::ptsname(terminal));
    const Outcome o = runSim({"--replay", file("good.igc"), "--play", file("good.tq20"), "--record",
                              file("started.tq20"), "--udp", freePort, "--udp-bind", "127.0.0.1",
                              "--serial-port", port, "--baud", "9600"},
                             displayVariables, inOffscreen(), 3000);
    ::close(terminal);
    QVERIFY2(o.err.endsWith(QLatin1String("(still running after 3000 ms)")), qPrintable(o.err));
    QVERIFY2(!o.err.contains(QLatin1String("tq20-sim:")), qPrintable(o.err));
}

QTEST_GUILESS_MAIN(SimCommandLineTest)
#include "sim_command_line_test.moc"
