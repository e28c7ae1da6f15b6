// The instrument's frame loop: after power-on it runs pass after pass, each
// one the core's frame pass, the panel's presentation and the window's
// message processing, until something sets the stop flag. What else happens
// in a pass hangs on its signals: the log and any other receiver of the
// serial sentences, and the tests' hooks.
//
// Unpaced, as the instrument's code runs, the next pass follows the message
// processing at once, which keeps a processor core busy on a still screen.
// Paced, the loop sleeps in the window's event loop between passes, so the
// window, the 100 ms timer and every other handler carry on while it waits,
// and a pass starts on a fixed schedule of so many a second.
#pragma once

#include <QByteArrayView>
#include <QElapsedTimer>
#include <QObject>

#include <cstdint>

class InstrumentPanel;
class LcdPanel;
class QEventLoop;

class FrameLoop : public QObject {
    Q_OBJECT

public:
    FrameLoop(InstrumentPanel& instrument, LcdPanel& panel);

    // Runs passes until the instrument's stop flag is set. Called while the loop runs (from its
    // own message processing) it returns at once: the running loop goes on,
    // so repeated calls cannot stack loop inside loop.
    void run();

    bool isRunning() const { return running; }
    uint64_t passCount() const { return passes; }

    // 0 runs the passes without pause; 1 to maxPassesPerSecond paces them.
    // Takes effect at once, also while the loop runs or waits.
    void setPassesPerSecond(int rate);
    int passesPerSecond() const { return rate; }
    static constexpr int maxPassesPerSecond = 1000;

signals:
    void started();
    // At the top of every pass, before the instrument sees its inputs.
    void passStarting();
    // The sentence the pass built, carriage return included, while the
    // serial output is on; it reflects the previous pass's state. The view
    // is valid during the emission only.
    void sentenceBuilt(QByteArrayView sentence);
    // The screen has drawn the frame; it has not been presented yet.
    void screenDrawn();
    // The frame is on the panel; the window's messages come next.
    void passEnded();
    void stopped();

private:
    void waitForNextPass();
    void restartSchedule();

    InstrumentPanel& instrument;
    LcdPanel& panel;
    bool running = false;
    uint64_t passes = 0;

    int rate = 0;
    qint64 periodNs = 0;
    // The paced schedule: the next pass is due at nextPassNs on this clock.
    QElapsedTimer schedule;
    qint64 nextPassNs = 0;
    QEventLoop* waiting = nullptr; // the wait between two passes, while it runs
};
