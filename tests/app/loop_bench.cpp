// Passes per second of the window's frame loop: a blank frame, the main
// screen as it comes up after power-on, and a frame with every pixel lit,
// each with the serial output off and on. Prints a table; checks nothing but
// that the loop ran. Set TQ20_BENCH_MS to change the time per case (default
// 1000 ms). The machines these run on are noisy: compare figures of one run.
#include <QPlainTextEdit>

#include <algorithm>
#include <vector>

#include "app_test_support.h"
#include "lcd/lcd.h"
#include "screens/screens.h"

using namespace apptest;

namespace {

void blankScreen()
{
    state.keyEvent = KeyNone;
}

void litScreen()
{
    for (int i = 0; i < frameBytes; ++i) frameBuffer[i] = ColourIndex(1 + i % 15);
    state.keyEvent = KeyNone;
}

} // namespace

class LoopBench : public QObject {
    Q_OBJECT

private slots:
    void passRate_data();
    void passRate();
    void presentCost_data();
    void presentCost();
    void cleanupTestCase();

private:
    QStringList table;
};

void LoopBench::passRate_data()
{
    QTest::addColumn<int>("frame"); // 0 blank, 1 main screen, 2 all lit
    QTest::addColumn<bool>("serial");
    const char* frames[] = {"blank", "main screen", "all lit"};
    for (int f = 0; f < 3; ++f)
        for (bool serial : {false, true})
            QTest::addRow("%s, serial %s", frames[f], serial ? "on" : "off") << f << serial;
}

void LoopBench::passRate()
{
    QFETCH(int, frame);
    QFETCH(bool, serial);
    const int ms = qEnvironmentVariableIsSet("TQ20_BENCH_MS")
                       ? qEnvironmentVariableIntValue("TQ20_BENCH_MS")
                       : 1000;
    auto w = openWindow();
    QVERIFY(w);
    QElapsedTimer clock;
    int passes = 0;
    w->beforePass = [&] {
        if (passes++ == 0) {
            state.serialOut = serial ? 1 : 0;
            if (frame == 0) state.currentScreen = blankScreen;
            if (frame == 2) state.currentScreen = litScreen;
            clock.start();
            QTimer::singleShot(ms, w.get(), [&] { powerOff = 1; });
        }
    };
    QTest::mouseClick(w->Button1, Qt::LeftButton);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    w->flushLog();
    QVERIFY(passes > 1);
    const int lines = w->Memo1->document()->blockCount();
    if (serial) QCOMPARE(lines, qMin(passes, 10000));
    const QString row = QString("%1  %2 passes/s")
                            .arg(QString::fromLatin1(QTest::currentDataTag()), -28)
                            .arg(double(passes) / seconds, 8, 'f', 0);
    table << row;
    qInfo().noquote() << row;
}

void LoopBench::presentCost_data()
{
    QTest::addColumn<bool>("lit");
    QTest::newRow("present blank frame") << false;
    QTest::newRow("present all-lit frame") << true;
}

// The presentation alone, render and swap, timed frame by frame: the median
// stands up to a busy machine better than a rate over wall-clock time.
void LoopBench::presentCost()
{
    QFETCH(bool, lit);
    auto w = openWindow();
    QVERIFY(w);
    clearFrame();
    if (lit) litScreen();
    std::vector<qint64> ns;
    QElapsedTimer clock;
    for (int i = 0; i < 400; ++i) {
        clock.start();
        w->renderFrame();
        w->SwapBuffers();
        ns.push_back(clock.nsecsElapsed());
        QCoreApplication::processEvents();
    }
    std::sort(ns.begin(), ns.end());
    const QString row = QString("%1  median %2 us, fastest %3 us")
                            .arg(QString::fromLatin1(QTest::currentDataTag()), -28)
                            .arg(double(ns[ns.size() / 2]) / 1e3, 0, 'f', 0)
                            .arg(double(ns.front()) / 1e3, 0, 'f', 0);
    table << row;
    qInfo().noquote() << row;
}

void LoopBench::cleanupTestCase()
{
    qInfo().noquote() << "\nframe loop under" << QGuiApplication::platformName() << "\n" +
                             table.join('\n');
}

QTEST_MAIN(LoopBench)
#include "loop_bench.moc"
