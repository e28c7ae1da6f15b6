// tq20-sim's command line, run as a process: --help and --version answer
// without a display, a bad option is refused with status 2, and without a
// display the program says so and ends with status 1 instead of aborting.
#include <QProcess>
#include <QTest>

#include "tq20_config.h"

namespace {

struct Outcome {
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    int status = -1;
    QString out, err;
};

// Runs tq20-sim with args; the environment loses the display variables
// named in unset and takes those in set.
Outcome runSim(const QStringList& args, const QStringList& unset, const QStringList& set)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& name : unset) env.remove(name);
    for (const QString& assignment : set)
        env.insert(assignment.section(QLatin1Char('='), 0, 0), assignment.section(QLatin1Char('='), 1));
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(TQ20_SIM), args);
    Outcome outcome;
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        outcome.err = QStringLiteral("(still running after 20 s)");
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
    void testCommandLine_data();
    void testCommandLine();
    void testHelpListsEveryOption();
};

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

QTEST_GUILESS_MAIN(SimCommandLineTest)
#include "sim_command_line_test.moc"
