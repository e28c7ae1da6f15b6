/*
 * Blocks the caller of run() and alternates one instrument frame with Qt event processing, so a
 * sensor change handled there reaches the next framePass.
 */
#include "FrameLoop.h"

#include <QCoreApplication>
#include <QScopeGuard>

#include <cstring>

#include "LcdPanel.h"
#include "instrument/frame_pass.h"
#include "instrument/state.h"
#include "lcd/lcd.h"

FrameLoop::FrameLoop(LcdPanel& lcd) : panel(lcd) {}

void FrameLoop::setSensorChecked(bool checked)
{
    sensorChecked = checked;
}

void FrameLoop::run()
{
    if (running) return;
    running = true;
    const auto done = qScopeGuard([this] { running = false; });
    emit started();
    // Tested only between passes, so a pass during which powerOff gets set still presents its
    // frame.
    while (powerOff == 0) {
        emit passStarting();
        if (framePass(sensorChecked))
            emit sentenceBuilt(QByteArrayView(state.serialLine,
                                              qsizetype(std::strlen(state.serialLine))));
        emit screenDrawn();
        panel.present(frameBuffer);
        ++passes;
        emit passEnded();
        // Every handler of the window, the timer included, runs here,
        // between two frames.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    // The guard has not run yet: a directly connected slot calling run() here returns at once.
    emit stopped();
}
