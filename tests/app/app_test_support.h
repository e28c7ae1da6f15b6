// Helpers for driving the simulator window in tests: a fresh window on a
// fresh instrument, the frame loop with a hook at the top of every pass, and
// the LCD panel read back from the screen.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include "FrameLoop.h"
#include "InstrumentPanel.h"
#include "PCMain.h"
#include "instrument/frame_pass.h"
#include "instrument/state.h"

namespace apptest {

// The window's remembered choices and its kept settings go to folders of
// this test process's own, never to the user's, and tests run side by side
// do not see each other's. QStandardPaths' test mode is no substitute: every
// test process shares its ~/.qttest. Call before anything reads or writes
// QSettings; openWindow does.
inline void isolateSettings()
{
    static QTemporaryDir folder;
    const QByteArray config = QFile::encodeName(folder.filePath(QStringLiteral("config")));
    if (qgetenv("XDG_CONFIG_HOME") == config) return;
    QStandardPaths::setTestModeEnabled(false);
    qputenv("XDG_CONFIG_HOME", config);
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder.filePath(QStringLiteral("data"))));
}

// The zoom the window tests run at: TQ20_TEST_ZOOM, or 1 (the remembered
// zoom, which isolateSettings leaves at 1) when unset.
inline int testZoom()
{
    bool ok = false;
    const int zoom = qEnvironmentVariableIntValue("TQ20_TEST_ZOOM", &ok);
    return ok ? zoom : 1;
}

// The window whose instrument the tests read and write directly (state,
// frameBuffer, powerOff): the one openWindow opened last.
inline QPointer<TfrmMain>& windowOnThisThread()
{
    static QPointer<TfrmMain> window;
    return window;
}

// A shown, exposed window over an instrument in its program-start state, at
// the tests' zoom; glFault makes its OpenGL set-up fail at that step. Its
// instrument is bound to the test's thread until the window closes or the
// next openWindow, so the core's record the tests use is this window's.
inline std::unique_ptr<TfrmMain> openWindow(LcdPanel::Fault glFault = LcdPanel::Fault::None)
{
    isolateSettings();
    if (TfrmMain* previous = windowOnThisThread()) previous->instrumentPanel().panel().unbindFromThisThread();
    auto w = std::make_unique<TfrmMain>(nullptr, glFault);
    w->instrumentPanel().panel().bindToThisThread();
    windowOnThisThread() = w.get();
    if (qEnvironmentVariableIsSet("TQ20_TEST_ZOOM")) w->setZoom(testZoom());
    w->show();
    w->activateWindow();
    if (!QTest::qWaitForWindowExposed(w.get())) return nullptr;
    return w;
}

// Runs "On" and its frame loop; atPass(n) runs at the top of pass n (1 is the
// first pass after power-on) and may click, check or stop the loop. A failed
// check, or a loop that overruns maxPasses or thirty seconds, stops the loop.
// The time is a guard against a loop that never ends, not a measure: ten
// thousand passes took more than ten seconds while the other test programs
// ran beside this one.
// Returns the number of passes that ran.
inline int runLoop(TfrmMain& w, const std::function<void(int)>& atPass, int maxPasses = 100000)
{
    int pass = 0;
    QElapsedTimer clock;
    clock.start();
    const QMetaObject::Connection hook = QObject::connect(&w.frameLoop(), &FrameLoop::passStarting, [&] {
        ++pass;
        if (pass > maxPasses || clock.elapsed() > 30000) {
            QTest::qFail("the frame loop did not stop", __FILE__, __LINE__);
            powerOff = 1;
            return;
        }
        atPass(pass);
        if (QTest::currentTestFailed()) powerOff = 1;
    });
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    QObject::disconnect(hook);
    return pass > maxPasses ? maxPasses : pass;
}

// Runs fn inside the message processing that ends the current pass, where
// clicks and other window events of a running instrument are handled.
inline void duringEvents(std::function<void()> fn)
{
    QTimer::singleShot(0, qApp, std::move(fn));
}

// The panel as the screen shows it, in device pixels.
inline QImage grabPanel(TfrmMain& w)
{
    QCoreApplication::processEvents();
    QScreen* screen = w.screen();
    const QPoint at = w.Panel1->mapToGlobal(QPoint(0, 0)) - screen->geometry().topLeft();
    const QPixmap shot =
        screen->grabWindow(0, at.x(), at.y(), w.Panel1->width(), w.Panel1->height());
    QImage image = shot.toImage().convertToFormat(QImage::Format_RGB32);
    image.setDevicePixelRatio(shot.devicePixelRatio());
    return image;
}

// Collects the texts of message boxes as they open and closes them, so that
// code that shows one can run unattended.
class MessageBoxCatcher {
public:
    MessageBoxCatcher()
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts << box->text();
                box->accept();
            }
        });
        timer.start();
    }
    QStringList texts;

private:
    QTimer timer;
};

} // namespace apptest
