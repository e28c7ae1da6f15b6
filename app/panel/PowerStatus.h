// The status bar's word on the instrument's power: "On" while the frame loop
// runs or a script played in the window has powered the instrument on,
// otherwise "Off" with what to do about it. The panel keeps showing
// the last frame after Off, as the instrument's display does, so without
// this label a stopped instrument looks like one on a still screen.
#pragma once

#include <QObject>

class FrameLoop;
class InstrumentPanel;
class QLabel;
class QStatusBar;

class PowerStatus : public QObject {
    Q_OBJECT

public:
    PowerStatus(FrameLoop& loop, InstrumentPanel& instrument, QStatusBar& statusBar);

    static QString onText();
    static QString offText();

    QLabel* PowerState = nullptr; // permanent, leftmost of the permanent labels

private:
    void show(bool on);
};
