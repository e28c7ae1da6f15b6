// The program as users run it: started as a process on the test display,
// operated through the X server (real clicks and key presses from xdotool, a
// window-manager close request), and ended in every state it can be in. It
// must always end by itself, with exit status 0.
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

namespace {

constexpr int clientHeight = 329; // the client area below the menu bar

// Windows of the program come and go while the tree is searched; a request
// about one that just went away fails harmlessly instead of ending the test.
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

Display* openDisplay()
{
    XSetErrorHandler(ignoreXError);
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (Display* d = XOpenDisplay(nullptr)) return d;
        QThread::msleep(100);
    }
    return nullptr;
}

struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};

// Finds a mapped window at or below `w` whose name contains `needle`.
Window findWindow(Display* display, Window w, const QByteArray& needle)
{
    char* name = nullptr;
    if (XFetchName(display, w, &name) && name) {
        const bool match = QByteArray(name).contains(needle);
        XFree(name);
        XWindowAttributes a{};
        if (match && XGetWindowAttributes(display, w, &a) && a.map_state == IsViewable) return w;
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, w, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) found = findWindow(display, children[i], needle);
    if (children) XFree(children);
    return found;
}

class Simulator {
public:
    Simulator() : display(openDisplay()) {}

    // Starts the program and waits for its window; on failure says why.
    bool start(QString& why)
    {
        if (!display) {
            why = QStringLiteral("no X display");
            return false;
        }
        process.setProgram(QStringLiteral(TQ20_SIM));
        // Remembered choices of its own, none of the user's (a remembered
        // zoom would move every control).
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), settings.path());
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start();
        if (!process.waitForStarted(5000)) {
            why = process.errorString();
            return false;
        }
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 20000) {
            window = findWindow(display.get(), DefaultRootWindow(display.get()),
                                QByteArrayLiteral("Sarn TQ-20 Simulator"));
            XWindowAttributes a{};
            if (window && XGetWindowAttributes(display.get(), window, &a)) {
                Window child = 0;
                XTranslateCoordinates(display.get(), window, DefaultRootWindow(display.get()), 0,
                                      0, &origin.rx(), &origin.ry(), &child);
                size = QSize(a.width, a.height);
                QThread::msleep(300); // let it settle into its message loop
                return true;
            }
            if (process.state() == QProcess::NotRunning) {
                why = QString("ended with status %1 before its window showed").arg(process.exitCode());
                return false;
            }
            QThread::msleep(50);
        }
        why = QStringLiteral("no window after 20 s");
        return false;
    }

    // A point of the client area, in screen coordinates.
    QPoint client(int x, int y) const { return origin + QPoint(x, size.height() - clientHeight + y); }

    static bool xdotool(const QStringList& args)
    {
        const bool ok = QProcess::execute(QStringLiteral("xdotool"), args) == 0;
        QThread::msleep(150);
        return ok;
    }

    bool click(QPoint at)
    {
        return xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click",
                        "1"});
    }

    bool clickOn() { return click(client(32 + 37, 272 + 12)); }
    bool clickOff() { return click(client(136 + 37, 272 + 12)); }

    // File > Exit: open the menu with the mouse, pick the item by its mnemonic.
    bool fileExit()
    {
        return click(origin + QPoint(12, (size.height() - clientHeight) / 2)) &&
               xdotool({"key", "e"});
    }

    // What a window manager sends when the close box is clicked.
    void requestClose()
    {
        Display* d = display.get();
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = window;
        e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, window, False, NoEventMask, &e);
        XFlush(d);
    }

    // What `kill` and a service manager send.
    void terminate() { process.terminate(); }

    QString title()
    {
        Display* d = display.get();
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(d, window, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(d, "UTF8_STRING", False), &type, &format, &count, &after,
                           &data);
        const QString text = data ? QString::fromUtf8(reinterpret_cast<char*>(data), int(count))
                                  : QString();
        if (data) XFree(data);
        return text;
    }

    // Number of lit pixels on the LCD panel as the screen shows it.
    int litPanelPixels()
    {
        const QPoint at = client(40, 57);
        XImage* image = XGetImage(display.get(), DefaultRootWindow(display.get()), at.x(), at.y(),
                                  163, 129, AllPlanes, ZPixmap);
        if (!image) return -1;
        int lit = 0;
        for (int y = 0; y < 129; ++y)
            for (int x = 0; x < 163; ++x)
                if ((XGetPixel(image, x, y) & 0xFFFFFF) != 0) ++lit;
        XDestroyImage(image);
        return lit;
    }

    // Waits for the program to end by itself; true for a normal exit with 0.
    bool endsWithStatusZero(QString& why)
    {
        if (!process.waitForFinished(10000)) {
            why = QStringLiteral("still running 10 s later");
            process.kill();
            process.waitForFinished(2000);
            return false;
        }
        if (process.exitStatus() != QProcess::NormalExit) {
            why = QStringLiteral("crashed");
            return false;
        }
        why = QString("exit status %1").arg(process.exitCode());
        return process.exitCode() == 0;
    }

    ~Simulator()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(2000);
        }
    }

private:
    std::unique_ptr<Display, DisplayCloser> display;
    QTemporaryDir settings;
    QProcess process;
    Window window = 0;
    QPoint origin;
    QSize size;
};

} // namespace

class ProcessTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void testTitles();
    void testEnding_data();
    void testEnding();
    void testBadRecordPath_data();
    void testBadRecordPath();
};

void ProcessTest::initTestCase()
{
    if (QProcess::execute(QStringLiteral("xdotool"), {"version"}) != 0)
        QSKIP("xdotool is not available");
}

// The title bar shows the caption and nothing after it: the toolkit appends
// the application's display name to titles that do not already end with it.
void ProcessTest::testTitles()
{
    Simulator sim;
    QString why;
    QVERIFY2(sim.start(why), qPrintable(why));
    QCOMPARE(sim.title(), QStringLiteral("Sarn TQ-20 Simulator"));
    sim.requestClose();
    QVERIFY2(sim.endsWithStatusZero(why), qPrintable(why));
}

void ProcessTest::testEnding_data()
{
    QTest::addColumn<QString>("steps"); // o = On, f = Off, c = close, x = File > Exit, t = SIGTERM
    QTest::newRow("close while off") << "c";
    QTest::newRow("Exit while off") << "x";
    QTest::newRow("close while running") << "oc";
    QTest::newRow("Exit while running") << "ox";
    QTest::newRow("On twice, then close") << "ooc";
    QTest::newRow("On twice, then Exit") << "oox";
    QTest::newRow("Off, then close") << "ofc";
    QTest::newRow("Off, On again, then Exit") << "ofox";
    QTest::newRow("SIGTERM while off") << "t";
    QTest::newRow("SIGTERM while running") << "ot";
}

void ProcessTest::testEnding()
{
    QFETCH(QString, steps);
    Simulator sim;
    QString why;
    QVERIFY2(sim.start(why), qPrintable(why));
    QCOMPARE(sim.litPanelPixels(), 0); // off: a black panel
    for (QChar step : steps) {
        switch (step.toLatin1()) {
        case 'o':
            QVERIFY(sim.clickOn());
            // The main screen comes up: the running loop presents frames.
            QTRY_VERIFY(sim.litPanelPixels() > 500);
            break;
        case 'f':
            QVERIFY(sim.clickOff());
            QTest::qWait(200);
            QVERIFY(sim.litPanelPixels() > 500); // the last frame stays
            break;
        case 'c':
            sim.requestClose();
            break;
        case 'x':
            QVERIFY(sim.fileExit());
            break;
        case 't':
            sim.terminate();
            break;
        }
    }
    QVERIFY2(sim.endsWithStatusZero(why), qPrintable(why));
}

void ProcessTest::testBadRecordPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("why");
    QTest::newRow("missing folder") << "/nonexistent-folder/session.tq20" << "No such file or directory";
    QTest::newRow("a folder") << "/tmp" << "it is a folder";
    QTest::newRow("a device") << "/dev/null" << "it is not a regular file";
}

// A file --record cannot write to ends the program before its window, with
// status 2 and the reason, as every other bad option does.
void ProcessTest::testBadRecordPath()
{
    QFETCH(QString, path);
    QFETCH(QString, why);
    QTemporaryDir settings;
    QProcess sim;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), settings.path());
    sim.setProcessEnvironment(env);
    sim.start(QStringLiteral(TQ20_SIM), {QStringLiteral("--record"), path});
    QVERIFY(sim.waitForFinished(20000));
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), 2);
    const QString err = QString::fromLocal8Bit(sim.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("tq20-sim: --record: Cannot record to %1: %2.").arg(path, why)), qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("Try 'tq20-sim --help'")), qPrintable(err));
}

QTEST_GUILESS_MAIN(ProcessTest)
#include "process_test.moc"
