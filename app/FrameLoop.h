// The instrument's frame loop: after power-on it runs pass after pass, each
// one the core's frame pass, the panel's presentation and the window's
// message processing, until something sets the stop flag. What else happens
// in a pass hangs on its signals: the log and any other receiver of the
// serial sentences, and the tests' hooks.
#pragma once

#include <QByteArrayView>
#include <QObject>

#include <cstdint>

class LcdPanel;

class FrameLoop : public QObject {
    Q_OBJECT

public:
    explicit FrameLoop(LcdPanel& panel);

    // Runs passes until powerOff is set. Called while the loop runs (from its
    // own message processing) it returns at once: the running loop goes on,
    // so repeated calls cannot stack loop inside loop.
    void run();

    bool isRunning() const { return running; }
    uint64_t passCount() const { return passes; }

public slots:
    // The state of the sensor switch, copied into the instrument every pass.
    void setSensorChecked(bool checked);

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
    LcdPanel& panel;
    bool sensorChecked = true;
    bool running = false;
    uint64_t passes = 0;
};
