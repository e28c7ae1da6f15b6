#include "FrameLoop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>

#include "InstrumentPanel.h"
#include "LcdPanel.h"

namespace {

constexpr qint64 nsPerSecond = 1'000'000'000;
constexpr qint64 nsPerMs = 1'000'000;

} // namespace

FrameLoop::FrameLoop(InstrumentPanel& instrumentPanel, LcdPanel& lcd) : instrument(instrumentPanel), panel(lcd)
{
    connect(&instrument, &InstrumentPanel::sentenceBuilt, this, &FrameLoop::sentenceBuilt);
    connect(&instrument, &InstrumentPanel::passDrawn, this, &FrameLoop::screenDrawn);
}

void FrameLoop::setPassesPerSecond(int passesPerSecond)
{
    rate = std::clamp(passesPerSecond, 0, maxPassesPerSecond);
    periodNs = rate == 0 ? 0 : nsPerSecond / rate;
    // A new rate starts a new schedule from now: the pass under way or the
    // next one is its first. A wait on the old schedule ends early.
    restartSchedule();
    if (waiting != nullptr) waiting->quit();
}

void FrameLoop::restartSchedule()
{
    schedule.start();
    nextPassNs = 0;
}

void FrameLoop::run()
{
    if (running) return;
    running = true;
    const auto done = qScopeGuard([this] { running = false; });
    restartSchedule();
    emit started();
    while (!instrument.stopRequested()) {
        emit passStarting();
        instrument.pass(); // sentenceBuilt and screenDrawn come from here
        panel.present(instrument.panel().frame());
        ++passes;
        emit passEnded();
        // Every handler of the window, the timer included, runs here,
        // between two frames.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (periodNs != 0 && !instrument.stopRequested()) waitForNextPass();
    }
    emit stopped();
}

// Passes are due at whole periods after the schedule's start, so the rate
// holds on average whatever each wait's rounding to the timer's milliseconds.
// A pass that starts late is followed at once by the next, as long as the
// loop is less than a period behind; further behind (a pass slower than the
// period, a window being dragged) the schedule starts again from now rather
// than make up the missed passes in a burst.
//
// The wait is an event loop of its own: the window's handlers and the timer
// run in it as they would in the unpaced loop's message processing. Before
// it goes to sleep, the event dispatcher announces it; that is where a
// handler's Off (or Exit, or the window's close) is noticed, so the loop
// ends at once instead of at the end of the period.
void FrameLoop::waitForNextPass()
{
    nextPassNs += periodNs;
    const qint64 now = schedule.nsecsElapsed();
    if (now >= nextPassNs) {
        if (now - nextPassNs >= periodNs) nextPassNs = now;
        return;
    }

    QEventLoop wait;
    waiting = &wait;
    const auto left = qScopeGuard([this] { waiting = nullptr; });
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &wait,
            [this, &wait] {
                if (instrument.stopRequested()) wait.quit();
            });
    // Rounded up: a pass never starts before it is due. At most a second.
    const int sleepMs = int((nextPassNs - now + nsPerMs - 1) / nsPerMs);
    QTimer::singleShot(sleepMs, Qt::PreciseTimer, &wait, &QEventLoop::quit);
    wait.exec();
}
