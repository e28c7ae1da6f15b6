// Loop rate and presentation cost of the real window.
//
//   xvfb-run -a -s "-screen 0 1024x768x24" build/bin/tq20-app-bench
//
// passRate: passes per second of the window's frame loop for a blank frame,
// the TAPE face as it comes up after power-on, and a frame with every pixel
// lit, each with the serial output off and on, and the serial-on rate as a
// share of the serial-off rate.
// presentCost: the presentation alone (render and swap) of a blank and of a
// fully lit frame, against one glDrawPixels of the same 160 x 128 image into
// the same place, frame by frame in turn.
// pacedLoad: the processor time of the whole process a second, showing the
// TAPE face, with the loop unlimited and at 50 passes a second in turn, and
// the paced figure as a share of a core and of the unlimited one.
// udpFlood: passes per second and the loop thread's processor time a pass
// while a sender floods the UDP feed on loopback (2 s in all), against the
// feed off with and without the sender running; then a datagram sent after
// the flood must reach the instrument at the next pass.
// serialLink: passes per second with the serial output on and no port, with
// a port on a pseudo-terminal whose reader drains it, and with one whose
// reader never reads, in turn, and the last two as shares of the first.
// soak: passes with the serial output on, the rate of the first and the last
// tenth and the growth of resident memory; runs only when TQ20_SOAK_PASSES
// is set (e.g. 1000000; about a quarter of an hour on a desktop machine).
//
// Checks nothing but that the loop ran and the log kept one line per pass.
// TQ20_BENCH_MS sets the time per passRate slice pair x 2 (default 1000 ms:
// slices of 250 ms). The machines these run on are noisy: compare figures of
// one run.
#include <QFile>
#include <QOpenGLContext>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QUdpSocket>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <malloc.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <GL/gl.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>

#include "CommandLine.h"
#include "LcdPanel.h"
#include "SentenceLog.h"
#include "SerialLink.h"
#include "UdpFeed.h"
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

// Resident set of this process in bytes.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : -1;
}

template <typename T>
T medianOf(std::vector<T> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

class LoopBench : public QObject {
    Q_OBJECT

public:
    // The soak runs for many minutes; QtTest's watchdog would end any test
    // function after five.
    static void initMain()
    {
        if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
            qputenv("QTEST_FUNCTION_TIMEOUT", "14400000");
    }

private slots:
    void passRate_data();
    void passRate();
    void presentCost_data();
    void presentCost();
    void pacedLoad();
    void udpFlood();
    void serialLink();
    void soak();
    void cleanupTestCase();

private:
    QStringList table;
};

void LoopBench::passRate_data()
{
    QTest::addColumn<int>("frame"); // 0 blank, 1 TAPE face, 2 all lit
    QTest::newRow("blank") << 0;
    QTest::newRow("TAPE face") << 1;
    QTest::newRow("all lit") << 2;
}

// One loop per frame kind, its time cut into slices that switch the serial
// output off and on in turn; the median rate of each. Drift of a busy
// machine then hits both alike, and the share of one in the other holds.
void LoopBench::passRate()
{
    QFETCH(int, frame);
    const int sliceMs = qEnvironmentVariableIsSet("TQ20_BENCH_MS")
                            ? qEnvironmentVariableIntValue("TQ20_BENCH_MS") / 4
                            : 250;
    constexpr int slicesEach = 6;
    auto w = openWindow();
    QVERIFY(w);
    QElapsedTimer clock;
    int passes = 0, slice = 0, inSlice = 0, serialPasses = 0;
    std::vector<double> off, on;
    connect(&w->frameLoop(), &FrameLoop::passStarting, [&] {
        if (passes++ == 0) {
            if (frame == 0) state.currentScreen = blankScreen;
            if (frame == 2) state.currentScreen = litScreen;
            state.serialOut = 0;
            clock.start();
        } else if (clock.elapsed() >= sliceMs) {
            const double rate = double(inSlice) / (double(clock.nsecsElapsed()) / 1e9);
            (state.serialOut ? on : off).push_back(rate);
            if (++slice == 2 * slicesEach) {
                powerOff = 1; // this pass still runs, serial output on
            } else {
                state.serialOut = state.serialOut ? 0 : 1;
                inSlice = 0;
                clock.start();
            }
        }
        ++inSlice;
        if (state.serialOut) ++serialPasses;
    });
    QTest::mouseClick(w->Button1, Qt::LeftButton);
    w->sentenceLog().flush();
    QCOMPARE(int(on.size()), slicesEach);
    QCOMPARE(w->Memo1->document()->blockCount(), qMin(serialPasses, 10000));

    const double offRate = medianOf(off), onRate = medianOf(on);
    const QString row = QString("%1  serial off %2 passes/s, on %3 passes/s: %4%")
                            .arg(QString::fromLatin1(QTest::currentDataTag()), -10)
                            .arg(offRate, 6, 'f', 0)
                            .arg(onRate, 6, 'f', 0)
                            .arg(100 * onRate / offRate, 0, 'f', 0);
    table << row;
    qInfo().noquote() << row;
}

void LoopBench::presentCost_data()
{
    QTest::addColumn<bool>("lit");
    QTest::newRow("blank frame") << false;
    QTest::newRow("all-lit frame") << true;
}

// The presentation alone, render and swap, timed frame by frame and in turn
// with the reference: one glDrawPixels of the frame's RGBA image, converted
// beforehand, at the frame's place on the panel. Medians stand up to a busy
// machine better than rates over wall-clock time.
void LoopBench::presentCost()
{
    QFETCH(bool, lit);
    auto w = openWindow();
    QVERIFY(w);
    LcdPanel& panel = w->lcdPanel();
    QVERIFY(panel.isReady());
    clearFrame();
    if (lit) litScreen();

    std::vector<uint8_t> rgba(size_t(frameBytes) * 4);
    for (int i = 0; i < frameBytes; ++i) {
        const uint32_t v = palette[frameBuffer[i]];
        rgba[size_t(i) * 4 + 0] = uint8_t(v >> 16);
        rgba[size_t(i) * 4 + 1] = uint8_t(v >> 8);
        rgba[size_t(i) * 4 + 2] = uint8_t(v);
        rgba[size_t(i) * 4 + 3] = 0xFF;
    }
    const int panelW = w->Panel1->width(), panelH = w->Panel1->height();
    const auto drawPixels = [&] {
        panel.makeCurrent();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glViewport(0, 0, panelW, panelH);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glOrtho(0, panelW, 0, panelH, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        // Top row of the image on panel row 1, drawn downwards.
        glRasterPos2i(0, panelH - 1);
        glPixelZoom(1, -1);
        glDrawPixels(lcdWidth, lcdHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glPixelZoom(1, 1);
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glFlush();
        panel.swapBuffers();
        panel.setProjection(); // the panel's own viewport back
    };
    const auto present = [&] { panel.present(frameBuffer); };

    std::vector<qint64> path, reference;
    QElapsedTimer clock;
    for (int i = 0; i < 400; ++i) {
        clock.start();
        present();
        path.push_back(clock.nsecsElapsed());
        QCoreApplication::processEvents();
        clock.start();
        drawPixels();
        reference.push_back(clock.nsecsElapsed());
        QCoreApplication::processEvents();
    }
    const double pathUs = double(medianOf(path)) / 1e3, referenceUs = double(medianOf(reference)) / 1e3;
    const QString row = QString("present %1  median %2 us, glDrawPixels %3 us: %4x")
                            .arg(QString::fromLatin1(QTest::currentDataTag()), -14)
                            .arg(pathUs, 0, 'f', 0)
                            .arg(referenceUs, 0, 'f', 0)
                            .arg(pathUs / referenceUs, 0, 'f', 2);
    table << row;
    qInfo().noquote() << row;
}

// Slices of a second in turn, unlimited and paced, three of each, on the
// TAPE face as power-on brings it up. Each slice adds its wall-clock time,
// its passes and the processor time of the whole process, the renderer's
// threads included, which is what a user sees the simulator take. Targets:
// paced, at most a tenth of a core and 15% of what the unlimited loop takes.
void LoopBench::pacedLoad()
{
    const int sliceMs = qEnvironmentVariableIsSet("TQ20_BENCH_MS") ? qEnvironmentVariableIntValue("TQ20_BENCH_MS")
                                                                   : 1000;
    constexpr int slicesEach = 3;
    constexpr int pacedRate = 50;
    constexpr double coreTarget = 0.10, shareTarget = 0.15;
    const auto processSeconds = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    };
    auto w = openWindow();
    QVERIFY(w);
    FrameLoop& loop = w->frameLoop();
    loop.setPassesPerSecond(0);

    enum Mode { Unlimited, Paced, modeCount };
    std::array<double, modeCount> wall{}, cpu{};
    std::array<int, modeCount> passes{};
    int slice = 0, inSlice = 0;
    bool started = false;
    double cpuStart = 0;
    QElapsedTimer clock;
    connect(&loop, &FrameLoop::passStarting, [&] {
        if (!started) {
            started = true;
            clock.start();
            cpuStart = processSeconds();
        } else if (clock.elapsed() >= sliceMs) {
            const size_t mode = size_t(slice % modeCount);
            wall[mode] += double(clock.nsecsElapsed()) / 1e9;
            cpu[mode] += processSeconds() - cpuStart;
            passes[mode] += inSlice;
            if (++slice == modeCount * slicesEach) {
                powerOff = 1;
            } else {
                loop.setPassesPerSecond(slice % modeCount == Paced ? pacedRate : 0);
                inSlice = 0;
                clock.start();
                cpuStart = processSeconds();
            }
        }
        ++inSlice;
    });
    QTest::mouseClick(w->Button1, Qt::LeftButton);
    QCOMPARE(slice, modeCount * slicesEach);
    QVERIFY(passes[Unlimited] > 0 && passes[Paced] > 0);

    const double unlimitedCore = cpu[Unlimited] / wall[Unlimited], pacedCore = cpu[Paced] / wall[Paced];
    const double share = pacedCore / unlimitedCore;
    const auto verdict = [](bool met) { return QLatin1String(met ? "met" : "MISSED"); };
    const QString row = QString("paced load, TAPE face, %1 s each: unlimited %2 passes/s, %3% of a core; "
                                "%4 a second: %5 passes/s, %6% of a core (target %7%: %8), %9% of the "
                                "unlimited loop's (target %10%: %11)")
                            .arg(wall[Paced], 0, 'f', 1)
                            .arg(double(passes[Unlimited]) / wall[Unlimited], 0, 'f', 0)
                            .arg(100 * unlimitedCore, 0, 'f', 0)
                            .arg(pacedRate)
                            .arg(double(passes[Paced]) / wall[Paced], 0, 'f', 1)
                            .arg(100 * pacedCore, 0, 'f', 1)
                            .arg(100 * coreTarget, 0, 'f', 0)
                            .arg(verdict(pacedCore <= coreTarget))
                            .arg(100 * share, 0, 'f', 1)
                            .arg(100 * shareTarget, 0, 'f', 0)
                            .arg(verdict(share <= shareTarget));
    table << row;
    qInfo().noquote() << row;
}

// Slices of 250 ms in turn: the feed off and no sender; the feed off and a
// sender thread writing datagrams as fast as it can to a socket nobody
// reads, which shows what the sender alone takes from the loop on a machine
// with few processors; the feed on and the sender writing to it. The sender
// counts up, so every datagram differs from the one before and the sliders
// move on every pass of the flood; without the feed the benchmark moves the
// instrument's inputs itself, in steps of a flood's pass, since the frame
// costs more or less with what it shows. Each slice gives the wall-clock
// rate and the loop thread's processor time a pass, which the machine's
// other work hardly moves. After the last flood slice the sender stops; its last
// datagram shows unless the kernel dropped it, which it does whenever the
// socket's queue (256 short datagrams by default, a millisecond or two of a
// flood) is full: while the loop thread waits for a processor, say. A
// datagram sent 50 ms later must reach the instrument at the next pass and
// the sliders soon after: the feed has caught up.
void LoopBench::udpFlood()
{
    const int sliceMs = qEnvironmentVariableIsSet("TQ20_BENCH_MS")
                            ? qEnvironmentVariableIntValue("TQ20_BENCH_MS") / 4
                            : 250;
    constexpr int slicesEach = 8; // 2 s of flood
    constexpr int catchUpPasses = 10000;
    constexpr int settleMs = 50;
    const QByteArray finalDatagram = QByteArrayLiteral("12345,-1234\n");
    constexpr int finalAltitude = 12345, finalVsi = -1234;
    auto w = openWindow();
    QVERIFY(w);
    UdpFeed& udp = w->udpFeed();
    const QHostAddress loopback(QHostAddress::LocalHost);
    QVERIFY(!udp.listen(loopback, 0));
    const quint16 feedPort = udp.port();
    udp.close();
    QUdpSocket sink; // never read: the kernel drops what does not fit
    QVERIFY(sink.bind(loopback, 0));

    enum Mode { FeedOff, SenderElsewhere, Flood, modeCount };
    std::atomic<int> target{0}; // the port the sender writes to; 0: it waits
    std::atomic<bool> idle{true}, done{false};
    std::atomic<uint64_t> sent{0};
    std::atomic<int> lastAltitude{-1}, lastVsi{0};
    std::thread sender([&] {
        QUdpSocket socket; // made, used and destroyed in this thread
        char text[32];
        uint64_t n = 0;
        while (!done) {
            const int port = target;
            if (port == 0) {
                idle = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            idle = false;
            const int altitude = int(n % 60000), vsi = int(n % 12001) - 6000;
            const int length = std::snprintf(text, sizeof text, "%d,%d\n", altitude, vsi);
            if (socket.writeDatagram(text, length, loopback, quint16(port)) == length && port == feedPort) {
                lastAltitude = altitude;
                lastVsi = vsi;
                sent = ++n;
            }
        }
    });
    const auto sendTo = [&](int port) {
        target = port;
        if (port == 0)
            while (!idle) std::this_thread::yield();
    };
    const auto threadCpu = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    };

    std::array<std::vector<double>, modeCount> rates, cpuPerPass;
    int mode = FeedOff, slice = 0, inSlice = 0, passes = 0, afterFlood = 0;
    int floodLastShown = -1, finalSentAt = -1, finalOnInstrument = -1, finalOnSliders = -1;
    QUdpSocket finalSender;
    QElapsedTimer sinceFlood;
    constexpr int stepPerPass = 64;
    int byHand = 0;
    uint64_t taken = 0;
    double floodSeconds = 0, cpuStart = 0;
    bool failed = false;
    const auto enter = [&](int next) {
        sendTo(0);
        if (mode == Flood) taken += udp.validCount();
        udp.close();
        mode = next;
        if (mode == Flood) failed = failed || udp.listen(loopback, feedPort).has_value();
        if (mode != FeedOff) sendTo(mode == Flood ? feedPort : sink.localPort());
    };
    QElapsedTimer clock;
    connect(&w->frameLoop(), &FrameLoop::passStarting, [&] {
        if (slice == modeCount * slicesEach) { // the flood is over
            ++afterFlood;
            const auto slidersShow = [&](int altitude, int vsi) {
                return w->ScrollBar29->value() == altitude && w->ScrollBar2->value() == vsi;
            };
            if (sinceFlood.elapsed() < settleMs) {
                if (floodLastShown < 0 && slidersShow(lastAltitude, lastVsi)) floodLastShown = afterFlood;
            } else if (finalSentAt < 0) {
                finalSender.writeDatagram(finalDatagram, loopback, feedPort);
                finalSentAt = afterFlood;
            } else {
                if (finalOnInstrument < 0 && state.altitude == finalAltitude && state.vsiFpm == finalVsi)
                    finalOnInstrument = afterFlood - finalSentAt;
                if (slidersShow(finalAltitude, finalVsi)) {
                    finalOnSliders = afterFlood - finalSentAt;
                    powerOff = 1;
                }
                if (afterFlood - finalSentAt == catchUpPasses) powerOff = 1;
            }
            return;
        }
        if (passes++ == 0) {
            clock.start();
            cpuStart = threadCpu();
        } else if (clock.elapsed() >= sliceMs) {
            const double seconds = double(clock.nsecsElapsed()) / 1e9;
            rates[size_t(mode)].push_back(double(inSlice) / seconds);
            cpuPerPass[size_t(mode)].push_back((threadCpu() - cpuStart) / inSlice);
            if (mode == Flood) floodSeconds += seconds;
            ++slice;
            // The last slice is a flood; the feed stays on for the catching up.
            if (slice == modeCount * slicesEach) {
                sendTo(0);
                sinceFlood.start();
                return;
            }
            enter((mode + 1) % modeCount);
            inSlice = 0;
            clock.start();
            cpuStart = threadCpu();
        }
        ++inSlice;
        if (mode != Flood) {
            byHand += stepPerPass;
            state.altitude = byHand % 60000;
            state.vsiFpm = int16_t(byHand % 12001 - 6000);
        }
    });
    QTest::mouseClick(w->Button1, Qt::LeftButton);
    done = true;
    sender.join();
    taken += udp.validCount();
    QVERIFY(!failed);
    QCOMPARE(int(rates[Flood].size()), slicesEach);
    const double off = medianOf(rates[FeedOff]), elsewhere = medianOf(rates[SenderElsewhere]),
                 flooded = medianOf(rates[Flood]);
    const auto fastest = [&](Mode m) { return *std::max_element(rates[m].begin(), rates[m].end()); };
    const auto leanest = [&](Mode m) {
        return *std::min_element(cpuPerPass[m].begin(), cpuPerPass[m].end()) * 1e6;
    };
    const double cpuOff = medianOf(cpuPerPass[FeedOff]) * 1e6,
                 cpuElsewhere = medianOf(cpuPerPass[SenderElsewhere]) * 1e6,
                 cpuFlood = medianOf(cpuPerPass[Flood]) * 1e6;
    const QString row =
        QString("UDP flood %1 s: feed off %2 passes/s; sender writing elsewhere %3 passes/s: %4%; "
                "flooded %5 passes/s: %6% (%7% of the rate beside the sender); loop thread %8 us a "
                "pass off, %15 beside the sender, %9 flooded: %10%; %11 datagrams/s sent, %12% "
                "taken, %13 a pass; the flood's last %14; a datagram 50 ms later on the instrument "
                "%16 pass(es) after, on the sliders %17\n"
                "  fastest slices: feed off %18 passes/s, beside the sender %19, flooded %20: %21%; "
                "leanest: %22 us a pass off, %23 flooded: %24%")
            .arg(floodSeconds, 0, 'f', 1)
            .arg(off, 0, 'f', 0)
            .arg(elsewhere, 0, 'f', 0)
            .arg(100 * elsewhere / off, 0, 'f', 0)
            .arg(flooded, 0, 'f', 0)
            .arg(100 * flooded / off, 0, 'f', 0)
            .arg(100 * flooded / elsewhere, 0, 'f', 0)
            .arg(cpuOff, 0, 'f', 0)
            .arg(cpuFlood, 0, 'f', 0)
            .arg(100 * cpuOff / cpuFlood, 0, 'f', 0)
            .arg(double(sent) / floodSeconds, 0, 'f', 0)
            .arg(100.0 * double(taken) / double(sent), 0, 'f', 0)
            .arg(double(taken) / (flooded * floodSeconds), 0, 'f', 1)
            .arg(floodLastShown > 0 ? QString("shown %1 pass(es) after it").arg(floodLastShown)
                                    : QString("dropped by the kernel"))
            .arg(cpuElsewhere, 0, 'f', 0)
            .arg(finalOnInstrument)
            .arg(finalOnSliders)
            .arg(fastest(FeedOff), 0, 'f', 0)
            .arg(fastest(SenderElsewhere), 0, 'f', 0)
            .arg(fastest(Flood), 0, 'f', 0)
            .arg(100 * fastest(Flood) / fastest(FeedOff), 0, 'f', 0)
            .arg(leanest(FeedOff), 0, 'f', 0)
            .arg(leanest(Flood), 0, 'f', 0)
            .arg(100 * leanest(FeedOff) / leanest(Flood), 0, 'f', 0);
    table << row;
    qInfo().noquote() << row;
    QCOMPARE(finalOnInstrument, 1);
    QVERIFY2(finalOnSliders > 0, "the last datagram sent never reached the sliders");
    QCOMPARE(w->ScrollBar29->value(), finalAltitude);
    QCOMPARE(w->ScrollBar2->value(), finalVsi);

}

// Slices of 250 ms in turn, the blank frame and the serial output on
// throughout, so that the link's share of a pass is as large as it gets: no
// port; a port whose reader, a thread here as a receiver would be another
// program, reads all it gets; a port whose reader never reads, its buffer
// filled beforehand, so that the link finds it full and skips. Both ports
// send ten sentences a second, the most the link allows. Each slice's rate
// is taken over wall-clock time and over the processor time of the loop's
// thread, which other programs on a busy machine move less; the median and
// the fastest slice of each, since such a visitor slows some slices but not
// all.
void LoopBench::serialLink()
{
    const int sliceMs = qEnvironmentVariableIsSet("TQ20_BENCH_MS")
                            ? qEnvironmentVariableIntValue("TQ20_BENCH_MS") / 4
                            : 250;
    // A slice of the full port sees two sentences fall due at least: the
    // first goes to Qt and stays there, the next is skipped.
    constexpr int slicesEach = 12;
    const auto threadSeconds = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    };
    struct Pty {
        int master = -1, slave = -1;
        QString path;
        Pty()
        {
            if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return;
            termios raw{};
            tcgetattr(slave, &raw);
            cfmakeraw(&raw);
            tcsetattr(slave, TCSANOW, &raw);
            path = QString::fromLocal8Bit(ttyname(slave));
        }
        ~Pty()
        {
            if (master >= 0) ::close(master);
            if (slave >= 0) ::close(slave);
        }
    } draining, stalled;
    QVERIFY(!draining.path.isEmpty() && !stalled.path.isEmpty());
    // The kernel moves what was written on to the reader's side a moment
    // later, which makes room again: filled until a pause makes none.
    fcntl(stalled.slave, F_SETFL, fcntl(stalled.slave, F_GETFL) | O_NONBLOCK);
    for (bool more = true; more;) {
        more = false;
        for (const size_t size : {size_t(256), size_t(1)}) {
            const QByteArray filler(qsizetype(size), 'F');
            while (::write(stalled.slave, filler.data(), size) > 0) more = true;
        }
        QTest::qWait(20);
    }

    std::atomic<bool> done{false};
    std::atomic<uint64_t> bytesRead{0};
    std::thread reader([&] {
        constexpr int pollMs = 50;
        pollfd master{draining.master, POLLIN, 0};
        char buffer[4096];
        while (!done) {
            if (poll(&master, 1, pollMs) <= 0) continue;
            const ssize_t n = ::read(draining.master, buffer, sizeof buffer);
            if (n > 0) bytesRead += uint64_t(n);
        }
    });

    auto w = openWindow();
    QVERIFY(w);
    SerialLink& link = w->serialLink();
    enum Mode { NoPort, Draining, Stalled, modeCount };
    std::array<std::vector<double>, modeCount> rates, cpuRates;
    double sliceCpuStart = 0;
    uint64_t sentDraining = 0, skippedStalled = 0;
    QString failure;
    int mode = NoPort, slice = 0, inSlice = 0, passes = 0;
    const auto enter = [&](int next) {
        if (mode == Draining) sentDraining += link.sentCount();
        if (mode == Stalled) skippedStalled += link.skippedCount();
        mode = next;
        link.close();
        if (mode != NoPort && !link.open(mode == Draining ? draining.path : stalled.path, 0,
                                         sentenceRateMax, failure))
            powerOff = 1;
    };
    QElapsedTimer clock;
    connect(&w->frameLoop(), &FrameLoop::passStarting, [&] {
        if (passes++ == 0) {
            state.currentScreen = blankScreen;
            state.serialOut = 1;
            clock.start();
            sliceCpuStart = threadSeconds();
        } else if (clock.elapsed() >= sliceMs) {
            rates[size_t(mode)].push_back(double(inSlice) / (double(clock.nsecsElapsed()) / 1e9));
            cpuRates[size_t(mode)].push_back(double(inSlice) / (threadSeconds() - sliceCpuStart));
            if (++slice == modeCount * slicesEach) {
                powerOff = 1;
            } else {
                enter((mode + 1) % modeCount);
                inSlice = 0;
                clock.start();
                sliceCpuStart = threadSeconds();
            }
        }
        ++inSlice;
    });
    QTest::mouseClick(w->Button1, Qt::LeftButton);
    enter(NoPort);
    done = true;
    reader.join();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(int(rates[Stalled].size()), slicesEach);
    QVERIFY(sentDraining > 0 && bytesRead > 0);
    QVERIFY(skippedStalled > 0);

    const auto fastest = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
    const auto figures = [&](const std::array<std::vector<double>, modeCount>& r, const char* unit,
                             const auto& of) {
        const double none = of(r[NoPort]), drained = of(r[Draining]), full = of(r[Stalled]);
        return QString("%1: no port %2, reader draining %3 (%4%), reader never reading %5 (%6%)")
            .arg(QLatin1String(unit), -42)
            .arg(none, 0, 'f', 0)
            .arg(drained, 0, 'f', 0)
            .arg(100 * drained / none, 0, 'f', 1)
            .arg(full, 0, 'f', 0)
            .arg(100 * full / none, 0, 'f', 1);
    };
    const auto median = [](const std::vector<double>& v) { return medianOf(v); };
    const QString row = QString("serial link  %1\n"
                                "             %2\n"
                                "             %3\n"
                                "             %4\n"
                                "             %5 sentences drained, %6 skipped while the port was full")
                            .arg(figures(rates, "passes per second, median slice", median))
                            .arg(figures(rates, "passes per second, fastest slice", fastest))
                            .arg(figures(cpuRates, "passes per processor second, median", median))
                            .arg(figures(cpuRates, "passes per processor second, fastest", fastest))
                            .arg(sentDraining)
                            .arg(skippedStalled);
    table << row;
    qInfo().noquote() << row;
}

// A long run with the serial output on: the rate must not sag and memory
// must not grow with the passes (the log keeps its last 10,000 lines).
//
// The first and last tenths are compared by their wall-clock rates. Another
// program taking the processor for a while moves that figure, so each tenth
// is also cut into chunks of 1,000 passes (a few tenths of a second each) and
// shown with its fastest and median chunk, which such a visitor slows in
// some chunks but not all, and with its passes per second of processor time
// (the whole process, the renderer's threads included), which it hardly
// moves: a loop that itself slows down lowers all four.
void LoopBench::soak()
{
    const qint64 total = qEnvironmentVariableIntValue("TQ20_SOAK_PASSES");
    if (total < 100000) QSKIP("set TQ20_SOAK_PASSES (at least 100000) to run the soak");
    constexpr qint64 chunk = 1000;
    const qint64 tenth = total / 10;
    QVERIFY2(tenth % chunk == 0, "TQ20_SOAK_PASSES must be a multiple of 10000");
    auto w = openWindow();
    QVERIFY(w);
    // Resident memory after the first 10,000 passes, when the log has just
    // filled, and after 20,000, when each of its lines has been replaced
    // once; the highest value from then on, sampled every 10,000 passes.
    constexpr qint64 settled = 10000, cycled = 20000;
    qint64 residentSettled = 0, residentCycled = 0, residentPeak = 0;
    // The sentences of the last 10,000 passes, to check the log against.
    constexpr int kept = 10000;
    std::vector<std::array<char, serialLineSize>> sent(kept);

    struct Tenth {
        std::vector<double> chunkRates;
        double cpuStart = 0, cpuSeconds = 0;
    };
    std::vector<Tenth> tenths(10);
    const auto cpuNow = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    };

    qint64 passes = 0;
    QElapsedTimer chunkClock, progress;
    progress.start();
    connect(&w->frameLoop(), &FrameLoop::passStarting, [&] {
        if (passes == 0) state.serialOut = 1;
        if (passes % chunk == 0) {
            if (passes > 0) {
                Tenth& ended = tenths[size_t((passes - 1) / tenth)];
                ended.chunkRates.push_back(double(chunk) / (double(chunkClock.nsecsElapsed()) / 1e9));
                if (passes % tenth == 0) ended.cpuSeconds = cpuNow() - ended.cpuStart;
            }
            if (passes % tenth == 0 && passes < total) tenths[size_t(passes / tenth)].cpuStart = cpuNow();
            chunkClock.start();
        }
        if (passes % settled == 0) {
            if (passes == settled) residentSettled = residentBytes();
            if (passes == cycled) residentCycled = residentBytes();
            if (passes > settled) residentPeak = std::max(residentPeak, residentBytes());
        }
        if (passes == total) powerOff = 1;
        if (progress.elapsed() > 60000) {
            progress.restart();
            qInfo().noquote() << QString("soak: %1 passes, resident %2 MB, heap in use %3 MB")
                                     .arg(passes)
                                     .arg(double(residentBytes()) / 1048576, 0, 'f', 1)
                                     .arg(double(mallinfo2().uordblks) / 1048576, 0, 'f', 1);
        }
        // The sentence of the pass before.
        if (passes > 0) std::memcpy(sent[size_t((passes - 1) % kept)].data(), state.serialLine, serialLineSize);
        // The altitude, and with it the sentence, changes with every pass.
        state.altitude = int32_t(passes % 20000);
        state.encoderAltitude = state.altitude;
        ++passes;
    });
    QTest::mouseClick(w->Button1, Qt::LeftButton);
    w->sentenceLog().flush();
    QCOMPARE(passes, total + 1);

    const auto wallRate = [&](const Tenth& t) {
        double seconds = 0;
        for (double rate : t.chunkRates) seconds += double(chunk) / rate;
        return double(tenth) / seconds;
    };
    QStringList series;
    for (const Tenth& t : tenths) {
        QCOMPARE(qint64(t.chunkRates.size()), tenth / chunk);
        series << QString("%1/%2/%3/%4")
                      .arg(*std::max_element(t.chunkRates.begin(), t.chunkRates.end()), 0, 'f', 0)
                      .arg(medianOf(t.chunkRates), 0, 'f', 0)
                      .arg(wallRate(t), 0, 'f', 0)
                      .arg(double(tenth) / t.cpuSeconds, 0, 'f', 0);
    }
    const double firstRate = wallRate(tenths.front()), lastRate = wallRate(tenths.back());
    const qint64 residentEnd = std::max(residentPeak, residentBytes());
    const auto mb = [](qint64 bytes) { return QString::number(double(bytes) / 1048576, 'f', 1); };
    const QString row =
        QString("soak %1 passes, serial on: last tenth %2 passes/s, first %3 (%4%); resident %5 MB "
                "after %6 passes, %7 MB after %8, at most %9 MB later: +%10 MB\n"
                "  each tenth, fastest chunk/median chunk/whole tenth/per processor second: %11")
            .arg(total)
            .arg(lastRate, 0, 'f', 0)
            .arg(firstRate, 0, 'f', 0)
            .arg(100 * lastRate / firstRate, 0, 'f', 1)
            .arg(mb(residentSettled))
            .arg(settled)
            .arg(mb(residentCycled))
            .arg(cycled)
            .arg(mb(residentEnd))
            .arg(double(residentEnd - residentSettled) / 1048576, 0, 'f', 2)
            .arg(series.join(QLatin1String(", ")));
    table << row;
    qInfo().noquote() << row;

    // One line per pass, in order: the log holds the sentences of the last
    // 10,000 passes (the loop's last pass included), carriage returns off.
    std::memcpy(sent[size_t((passes - 1) % kept)].data(), state.serialLine, serialLineSize);
    QTextDocument* log = w->Memo1->document();
    QCOMPARE(log->blockCount(), kept);
    QTextBlock line = log->firstBlock();
    for (qint64 p = passes - kept; p < passes; ++p, line = line.next()) {
        QString want = QString::fromLatin1(sent[size_t(p % kept)].data());
        if (want.endsWith(QLatin1Char('\r'))) want.chop(1);
        QCOMPARE(line.text(), want);
    }
}

void LoopBench::cleanupTestCase()
{
    qInfo().noquote() << "\nframe loop under" << QGuiApplication::platformName() << "\n" +
                             table.join('\n');
}

QTEST_MAIN(LoopBench)
#include "loop_bench.moc"
