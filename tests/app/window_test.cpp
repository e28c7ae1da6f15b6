// The simulator window: its controls, how they reach the instrument, the
// frame loop with its ways of ending, the Communications log and the LCD
// panel's pixels on the screen.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextBlock>
#include <QProcess>
#include <QSpontaneKeyEvent>
#include <QWheelEvent>

#include "ClickArea.h"
#include "FacePicture.h"
#include "LcdWindow.h"
#include "SentenceLog.h"
#include "app_test_support.h"
#include "lcd/lcd.h"
#include "screens/screens.h"

using namespace apptest;

class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void testWindowFrame();
    void testControlLayout_data();
    void testControlLayout();
    void testControlSettings();
    void testTabOrder();
    void testFacePicture();

    void testKeyAreas_data();
    void testKeyAreas();
    void testKeyboardKeys_data();
    void testKeyboardKeys();
    void testKeysTypedOnTheKeyboard();
    void testTypingInLogDeliversNoKey();
    void testFocusedSliderKeepsArrowKeys();
    void testWheelOverFace();
    void testWheelOverPanelReachesFace();
    void testSliders();
    void testTimer();

    void testSensorBoxReadEveryPass();
    void testTwoClicksBetweenPassesDeliverOne();
    void testClickWhileOffIsDiscarded();
    void testOffStopsLoop();
    void testOnWhileRunningRestartsInPlace();
    void testCloseDuringLoop();
    void testCloseAndExitEndTheApplication_data();
    void testCloseAndExitEndTheApplication();

    void testLogOneLinePerPass();
    void testLogSentencesKeepControlCharacters();
    void testLogKeepsLastTenThousandLines();

    void testPanelMapping();
    void testPanelPalette();
    void testPanelKeepsLastFrameWhenUncovered();

    void testOpenGlSetupFailures_data();
    void testOpenGlSetupFailures();
    void testPanelReleasesItsResources_data();
    void testPanelReleasesItsResources();

private:
    std::unique_ptr<TfrmMain> w;
};

void WindowTest::init()
{
    w = openWindow();
    QVERIFY(w);
    QVERIFY(w->lcdPanel().isReady());
}

void WindowTest::cleanup()
{
    w.reset();
}

// ---- Layout --------------------------------------------------------------------

void WindowTest::testWindowFrame()
{
    QCOMPARE(w->windowTitle(), QStringLiteral("Sarn TQ-20 Simulator"));
    QCOMPARE(w->centralWidget()->size(), QSize(503, 329));
    QCOMPARE(w->centralWidget()->y(), w->menuBar()->height());
    QCOMPARE(w->size(), QSize(503, 329 + w->menuBar()->height()));
    QCOMPARE(w->minimumSize(), w->maximumSize()); // not resizable

    const Qt::WindowFlags flags = w->windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));

    const QPoint centre = w->screen()->availableGeometry().center();
    QVERIFY2((w->frameGeometry().center() - centre).manhattanLength() <= 2,
             "the window opens in the centre of the screen");

    const QList<QAction*> menus = w->menuBar()->actions();
    QCOMPARE(menus.size(), 1);
    QCOMPARE(menus[0]->text(), QStringLiteral("&File"));
    const QList<QAction*> items = menus[0]->menu()->actions();
    QCOMPARE(items.size(), 1);
    QCOMPARE(items[0]->text(), QStringLiteral("&Exit"));
    QVERIFY(w->PopupMenu1);
    QVERIFY(w->PopupMenu1->actions().isEmpty());
}

void WindowTest::testControlLayout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("box"); // in the client area, Memo1 in its group box
    QTest::newRow("Image1") << "Image1" << QRect(0, 0, 241, 249);
    QTest::newRow("Image2") << "Image2" << QRect(52, 192, 33, 33);
    QTest::newRow("Image3") << "Image3" << QRect(154, 192, 33, 33);
    QTest::newRow("Image8") << "Image8" << QRect(100, 196, 41, 41);
    QTest::newRow("Panel1") << "Panel1" << QRect(40, 57, 163, 129);
    QTest::newRow("Button3") << "Button3" << QRect(64, 232, 33, 25);
    QTest::newRow("Button4") << "Button4" << QRect(144, 232, 33, 25);
    QTest::newRow("Button1") << "Button1" << QRect(32, 272, 75, 25);
    QTest::newRow("Button2") << "Button2" << QRect(136, 272, 75, 25);
    QTest::newRow("Button5") << "Button5" << QRect(152, 8, 75, 25);
    QTest::newRow("ScrollBar29") << "ScrollBar29" << QRect(352, 8, 137, 17);
    QTest::newRow("ScrollBar2") << "ScrollBar2" << QRect(352, 32, 137, 17);
    QTest::newRow("CheckBox1") << "CheckBox1" << QRect(256, 64, 97, 17);
    QTest::newRow("GroupBox1") << "GroupBox1" << QRect(248, 88, 249, 217);
    QTest::newRow("Memo1") << "Memo1" << QRect(2, 15, 245, 200);
    QTest::newRow("StatusBar1") << "StatusBar1" << QRect(0, 310, 503, 19);
    // Labels are sized to their text: only their places are fixed.
    QTest::newRow("Label55") << "Label55" << QRect(256, 8, 0, 0);
    QTest::newRow("Label57") << "Label57" << QRect(304, 8, 0, 0);
    QTest::newRow("Label3") << "Label3" << QRect(256, 32, 0, 0);
}

void WindowTest::testControlLayout()
{
    QFETCH(QString, name);
    QFETCH(QRect, box);
    auto* control = w->findChild<QWidget*>(name);
    QVERIFY2(control, qPrintable(name));
    if (box.isEmpty())
        QCOMPARE(control->pos(), box.topLeft());
    else
        QCOMPARE(control->geometry(), box);
}

void WindowTest::testControlSettings()
{
    QCOMPARE(w->Button1->text(), QStringLiteral("&On"));
    QCOMPARE(w->Button2->text(), QStringLiteral("&Off"));
    QCOMPARE(w->Button3->text(), QStringLiteral("+"));
    QCOMPARE(w->Button4->text(), QStringLiteral("-"));
    QCOMPARE(w->Button5->text(), QStringLiteral("Color Table"));
    QVERIFY(w->Button5->isHidden());
    for (QPushButton* b : {w->Button3, w->Button4}) {
        QCOMPARE(b->font().pixelSize(), 16);
        QVERIFY(b->font().bold());
    }
    QCOMPARE(w->Label55->text(), QStringLiteral("Altitude:"));
    QCOMPARE(w->Label57->text(), QStringLiteral("0"));
    QCOMPARE(w->Label3->text(), QStringLiteral("VSI:"));
    QCOMPARE(w->CheckBox1->text(), QStringLiteral("Altitude Sensor"));
    QVERIFY(w->CheckBox1->isChecked());
    QCOMPARE(w->GroupBox1->title(), QStringLiteral(" Communications: "));

    struct {
        QScrollBar* bar;
        int min, max;
    } const bars[] = {{w->ScrollBar29, 0, 65535}, {w->ScrollBar2, -6000, 6000}};
    for (const auto& b : bars) {
        QCOMPARE(b.bar->orientation(), Qt::Horizontal);
        QCOMPARE(b.bar->minimum(), b.min);
        QCOMPARE(b.bar->maximum(), b.max);
        QCOMPARE(b.bar->value(), 0);
        QCOMPARE(b.bar->singleStep(), 1);
        QCOMPARE(b.bar->pageStep(), 1);
    }

    QVERIFY(w->Memo1->toPlainText().isEmpty());
    QVERIFY(!w->Memo1->isReadOnly());
    QCOMPARE(w->Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(w->Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(w->Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // The log replaces its lines for as long as the program runs; an undo
    // history would keep every one of them.
    QVERIFY(!w->Memo1->isUndoRedoEnabled());
    QVERIFY(w->StatusBar1->currentMessage().isEmpty());

    QCOMPARE(w->Timer1->interval(), 100);
    QVERIFY(w->Timer1->isActive());
    QVERIFY(state.currentScreen == mainScreen);
}

// Tab walks the windowed controls in the layout's order; the panel takes no
// focus and the hidden button is skipped. "On" has the focus at the start.
void WindowTest::testTabOrder()
{
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->Button1));
    const QList<QWidget*> expected = {w->Button2,     w->Button3, w->Button4,    w->ScrollBar29,
                                      w->Memo1,       w->ScrollBar2, w->CheckBox1, w->Button1};
    for (QWidget* next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), next->objectName());
    }
}

// The built-in picture is a 620 x 620 baseline JPEG of three components, and
// the parts of the face lie under their controls.
void WindowTest::testFacePicture()
{
    QFile file(QStringLiteral(":/face.jpg"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray jpeg = file.readAll();
    // Baseline start-of-frame: FF C0, length, precision 8, height, width, 3 components.
    const int sof = int(jpeg.indexOf(QByteArray("\xFF\xC0", 2)));
    QVERIFY(sof > 0);
    QVERIFY(!jpeg.contains(QByteArray("\xFF\xC2", 2))); // not progressive
    const auto byte = [&](int i) { return uint8_t(jpeg[sof + i]); };
    QCOMPARE(byte(4), uint8_t(8));
    QCOMPARE(byte(5) << 8 | byte(6), 620);
    QCOMPARE(byte(7) << 8 | byte(8), 620);
    QCOMPARE(byte(9), uint8_t(3));

    const QImage face = decodeJpeg(jpeg);
    QCOMPARE(face.size(), QSize(620, 620));
    QVERIFY(decodeJpeg(QByteArray("not a picture")).isNull());
    QVERIFY(decodeJpeg(jpeg.left(jpeg.size() / 3)).isNull() ||
            decodeJpeg(jpeg.left(jpeg.size() / 3)).size() == QSize(620, 620));

    // As shown: the glass under the panel is black, the key caps and the
    // knob under their click areas are lighter than the face around them.
    const QImage shown = w->Image1->pixmap().toImage();
    QCOMPARE(shown.size(), QSize(241, 249));
    const auto lightness = [&](QPoint p) { return QColor(shown.pixel(p)).lightness(); };
    QVERIFY(lightness(w->Panel1->geometry().center()) < 20);
    for (QWidget* key : {static_cast<QWidget*>(w->Image2), static_cast<QWidget*>(w->Image3)}) {
        const QPoint c = key->geometry().center();
        QVERIFY2(lightness(c + QPoint(0, -6)) > 70, qPrintable(key->objectName()));
        QVERIFY2(lightness(c - QPoint(0, 24)) < 40, "face above the key is dark");
    }
    const QPoint knob = w->Image8->geometry().center();
    QVERIFY(lightness(knob) > 50);
    QVERIFY(lightness(knob + QPoint(-8, -15)) > 120); // the lit side of the knurled rim
}

// ---- Key delivery ---------------------------------------------------------------

void WindowTest::testKeyAreas_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key");
    QTest::newRow("F1 cap") << "Image2" << int(KeyF1);
    QTest::newRow("F2 cap") << "Image3" << int(KeyF2);
    QTest::newRow("centre button") << "Image8" << int(KeyPush);
    QTest::newRow("+") << "Button3" << int(KeyUp);
    QTest::newRow("-") << "Button4" << int(KeyDown);
}

// Each control stores its key only into the empty slot.
void WindowTest::testKeyAreas()
{
    QFETCH(QString, control);
    QFETCH(int, key);
    auto* widget = w->findChild<QWidget*>(control);
    QVERIFY(widget);
    QTest::mouseClick(widget, Qt::LeftButton);
    QCOMPARE(int(state.keyEvent), key);

    const uint8_t pending = key == KeyF1 ? KeyF2 : KeyF1;
    state.keyEvent = pending;
    QTest::mouseClick(widget, Qt::LeftButton);
    QCOMPARE(int(state.keyEvent), int(pending));

    // A press that slides off the area before the release is no click.
    state.keyEvent = KeyNone;
    QTest::mousePress(widget, Qt::LeftButton);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, QPoint(widget->width() + 5, 2));
    QCOMPARE(int(state.keyEvent), int(KeyNone));
}

void WindowTest::testKeyboardKeys_data()
{
    QTest::addColumn<int>("pcKey");
    QTest::addColumn<int>("key");
    QTest::newRow("F1") << int(Qt::Key_F1) << int(KeyF1);
    QTest::newRow("F2") << int(Qt::Key_F2) << int(KeyF2);
    QTest::newRow("Return") << int(Qt::Key_Return) << int(KeyPush);
    QTest::newRow("Enter") << int(Qt::Key_Enter) << int(KeyPush);
    QTest::newRow("Up") << int(Qt::Key_Up) << int(KeyUp);
    QTest::newRow("Right") << int(Qt::Key_Right) << int(KeyUp);
    QTest::newRow("+") << int(Qt::Key_Plus) << int(KeyUp);
    QTest::newRow("=") << int(Qt::Key_Equal) << int(KeyUp);
    QTest::newRow("Down") << int(Qt::Key_Down) << int(KeyDown);
    QTest::newRow("Left") << int(Qt::Key_Left) << int(KeyDown);
    QTest::newRow("-") << int(Qt::Key_Minus) << int(KeyDown);
}

// With a button focused, as when the window opens, the PC keys reach the
// instrument through the same one-slot delivery and do not act on the button.
void WindowTest::testKeyboardKeys()
{
    QFETCH(int, pcKey);
    QFETCH(int, key);
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    w->Button1->setFocus();
    QTest::keyClick(w->Button1, Qt::Key(pcKey));
    QCOMPARE(int(state.keyEvent), key);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->Button1));
    QVERIFY(!w->frameLoop().isRunning());

    state.keyEvent = KeyF1;
    QTest::keyClick(w->Button1, Qt::Key(pcKey));
    QCOMPARE(int(state.keyEvent), int(KeyF1));
}

// Real key presses through the X server, with the keyboard layout's shift
// and keypad variants: "+" is Shift and "=" on many layouts.
void WindowTest::testKeysTypedOnTheKeyboard()
{
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    const struct {
        const char* keysym;
        uint8_t key;
    } cases[] = {
        {"plus", KeyUp},    {"equal", KeyUp},    {"KP_Add", KeyUp},  {"Up", KeyUp},
        {"minus", KeyDown}, {"KP_Subtract", KeyDown}, {"Left", KeyDown},
        {"F1", KeyF1},      {"F2", KeyF2},       {"Return", KeyPush}, {"KP_Enter", KeyPush},
    };
    for (const auto& c : cases) {
        state.keyEvent = KeyNone;
        const int status = QProcess::execute(QStringLiteral("xdotool"),
                                             {"key", QString::fromLatin1(c.keysym)});
        if (status != 0) QSKIP("xdotool is not available");
        QTRY_COMPARE(int(state.keyEvent), int(c.key));
    }
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->Button1));
}

void WindowTest::testTypingInLogDeliversNoKey()
{
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    w->Memo1->setFocus();
    QTest::keyClicks(w->Memo1, QStringLiteral("+=-"));
    for (Qt::Key k : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Return})
        QTest::keyClick(w->Memo1, k);
    QCOMPARE(int(state.keyEvent), int(KeyNone));
    QCOMPARE(w->Memo1->toPlainText(), QStringLiteral("+=-\n"));
}

void WindowTest::testFocusedSliderKeepsArrowKeys()
{
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    w->ScrollBar29->setFocus();
    const struct {
        Qt::Key key;
        int value;
    } steps[] = {{Qt::Key_Right, 1}, {Qt::Key_Right, 2}, {Qt::Key_Up, 3}, {Qt::Key_Left, 2},
                 {Qt::Key_Down, 1}};
    for (const auto& s : steps) {
        QTest::keyClick(w->ScrollBar29, s.key);
        QCOMPARE(w->ScrollBar29->value(), s.value);
        QCOMPARE(state.altitude, s.value);
    }
    QCOMPARE(int(state.keyEvent), int(KeyNone));
    QTest::keyClick(w->ScrollBar29, Qt::Key_Plus); // not a slider key
    QCOMPARE(int(state.keyEvent), int(KeyUp));
}

// One notch of the wheel over the face is one detent; half notches add up;
// the wheel elsewhere is left to the control under it.
void WindowTest::testWheelOverFace()
{
    // As from the window system: only such wheel events travel up to the
    // parents of the widget under the pointer.
    const auto wheel = [](QWidget* target, QPoint at, int delta) {
        QWheelEvent e(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&e);
        qApp->notify(target, &e); // sendEvent would clear the spontaneous mark
    };
    struct Case {
        const char* target;
        QList<int> deltas;
        uint8_t key;
    } const cases[] = {
        {"Image1", {120}, KeyUp},
        {"Image1", {-120}, KeyDown},
        {"Image8", {120}, KeyUp}, // over a click area
        {"Button4", {-120}, KeyDown},
        {"Image1", {60}, KeyNone},
        {"Image1", {60, 60}, KeyUp},
        {"Image1", {-40, -40, -40}, KeyDown},
        {"Memo1", {120}, KeyNone},
        {"Label55", {120}, KeyNone},
    };
    for (const Case& c : cases) {
        w.reset();
        w = openWindow();
        QVERIFY(w);
        auto* target = w->findChild<QWidget*>(QString::fromLatin1(c.target));
        QVERIFY(target);
        for (int delta : c.deltas) wheel(target, target->rect().center(), delta);
        QCOMPARE(int(state.keyEvent), int(c.key));
    }
}

// The LCD's own native window lets the pointer through to the face under
// it: a real wheel notch over the panel turns the rotary control.
void WindowTest::testWheelOverPanelReachesFace()
{
    const QPoint over = w->Panel1->mapToGlobal(w->Panel1->rect().center());
    const QPoint beside = w->Memo1->mapToGlobal(w->Memo1->rect().center());
    const auto wheelAt = [](QPoint at, const char* button) {
        return QProcess::execute(QStringLiteral("xdotool"),
                                 {"mousemove", QString::number(at.x()), QString::number(at.y()),
                                  "click", button});
    };
    if (wheelAt(beside, "4") != 0) QSKIP("xdotool is not available");
    QTest::qWait(100);
    QCOMPARE(int(state.keyEvent), int(KeyNone));
    QCOMPARE(wheelAt(over, "5"), 0); // one notch towards the user
    QTRY_COMPARE(int(state.keyEvent), int(KeyDown));
}

void WindowTest::testSliders()
{
    struct Case {
        QScrollBar* bar;
        int position;
        QLabel* label;
        const char* text;
    } const cases[] = {
        {w->ScrollBar29, 1234, w->Label57, "1234"},
        {w->ScrollBar29, 65535, w->Label57, "65535"},
        {w->ScrollBar29, 0, w->Label57, "0"},
        {w->ScrollBar2, -1200, w->Label3, "-1200"},
        {w->ScrollBar2, 6000, w->Label3, "6000"},
        {w->ScrollBar2, -6000, w->Label3, "-6000"},
        {w->ScrollBar2, 0, w->Label3, "0"},
    };
    for (const Case& c : cases) {
        c.bar->setValue(c.position);
        QCOMPARE(c.label->text(), QString::fromLatin1(c.text));
        QVERIFY(c.label->width() >= c.label->sizeHint().width()); // sized to its text
        if (c.bar == w->ScrollBar29)
            QCOMPARE(state.altitude, int32_t(c.position));
        else
            QCOMPARE(int(state.vsiFpm), c.position);
    }
    // The number shows next to "Altitude:", and the VSI number in place of "VSI:".
    QCOMPARE(w->Label55->text(), QStringLiteral("Altitude:"));
    QCOMPARE(w->Label3->pos(), QPoint(256, 32));

    // A click on a slider's arrow moves it by one.
    w->ScrollBar29->setValue(100);
    QTest::mouseClick(w->ScrollBar29, Qt::LeftButton, {}, QPoint(w->ScrollBar29->width() - 4, 8));
    QCOMPARE(state.altitude, 101);
    QCOMPARE(w->Label57->text(), QStringLiteral("101"));

    // Power-on leaves the slider values alone.
    QTest::mouseClick(w->Button2, Qt::LeftButton);
    runLoop(*w, [](int pass) {
        QCOMPARE(state.altitude, 101);
        QCOMPARE(int(state.vsiFpm), 0);
        if (pass == 2) powerOff = 1;
    });
}

void WindowTest::testTimer()
{
    // The timer ticks from window creation, with the instrument off...
    QCOMPARE(int(blinkOn), 0);
    QTRY_COMPARE_WITH_TIMEOUT(int(blinkOn), 1, 5000); // after 11 ticks

    // ...and while the loop runs, between its passes.
    const int ticksBefore = slowTicks;
    QElapsedTimer clock;
    clock.start();
    runLoop(*w, [&](int) {
        if (slowTicks >= ticksBefore + 3 || clock.elapsed() > 5000) powerOff = 1;
    });
    QVERIFY(slowTicks >= ticksBefore + 3);
    QCOMPARE(int(countdown), 0);
}

// ---- The frame loop ---------------------------------------------------------------

void WindowTest::testSensorBoxReadEveryPass()
{
    runLoop(*w, [this](int pass) {
        switch (pass) {
        case 2:
            QCOMPARE(int(state.sensorOk), 1);
            duringEvents([this] { QTest::mouseClick(w->CheckBox1, Qt::LeftButton); });
            break;
        case 3:
            QCOMPARE(int(state.sensorOk), 1); // the click came after pass 2's copy
            break;
        case 4:
            QCOMPARE(int(state.sensorOk), 0);
            duringEvents([this] { QTest::mouseClick(w->CheckBox1, Qt::LeftButton); });
            break;
        case 6:
            QCOMPARE(int(state.sensorOk), 1);
            powerOff = 1;
            break;
        default:
            break;
        }
    });
}

// Two clicks handled between two passes: the first takes the slot, the
// second is dropped, not queued behind it.
void WindowTest::testTwoClicksBetweenPassesDeliverOne()
{
    runLoop(*w, [this](int pass) {
        if (pass == 2) {
            duringEvents([this] {
                QTest::mouseClick(w->Image2, Qt::LeftButton);
                QTest::mouseClick(w->Image3, Qt::LeftButton);
            });
        } else if (pass == 3) {
            QCOMPARE(int(state.keyEvent), int(KeyF1));
        } else if (pass == 4) {
            QCOMPARE(int(state.keyEvent), int(KeyNone)); // consumed, and no F2 behind it
        } else if (pass == 5) {
            powerOff = 1;
        }
    });
}

void WindowTest::testClickWhileOffIsDiscarded()
{
    QTest::mouseClick(w->Image8, Qt::LeftButton);
    QCOMPARE(int(state.keyEvent), int(KeyPush));
    runLoop(*w, [](int) {
        QCOMPARE(int(state.keyEvent), int(KeyNone));
        powerOff = 1;
    });
}

void WindowTest::testOffStopsLoop()
{
    const int passes = runLoop(*w, [this](int pass) {
        QVERIFY(w->frameLoop().isRunning());
        if (pass == 5) duringEvents([this] { QTest::mouseClick(w->Button2, Qt::LeftButton); });
    });
    QCOMPARE(passes, 5);
    QVERIFY(!w->frameLoop().isRunning());
    QCOMPARE(int(powerOff), 1);

    // A second "Off" changes nothing; "On" starts again from the defaults.
    QTest::mouseClick(w->Button2, Qt::LeftButton);
    QCOMPARE(int(powerOff), 1);
    state.serialOut = 1;
    state.stepSize = 500;
    state.currentScreen = infoScreen;
    runLoop(*w, [](int) {
        QCOMPARE(int(state.serialOut), 0);
        QCOMPARE(int(state.stepSize), 1);
        QVERIFY(state.currentScreen == mainScreen);
        powerOff = 1;
    });
}

// "On" while running powers on anew and the loop goes on; one "Off" ends it.
void WindowTest::testOnWhileRunningRestartsInPlace()
{
    int restartedAt = 0;
    const int passes = runLoop(*w, [&](int pass) {
        if (pass == 3) {
            state.serialOut = 1;
            state.stepSize = 50;
            state.currentScreen = infoScreen;
            duringEvents([this] {
                QTest::mouseClick(w->Image2, Qt::LeftButton);
                QTest::mouseClick(w->Button1, Qt::LeftButton);
                QTest::mouseClick(w->Button1, Qt::LeftButton);
            });
        } else if (pass == 4) {
            restartedAt = pass;
            QCOMPARE(int(state.serialOut), 0);
            QCOMPARE(int(state.stepSize), 1);
            QVERIFY(state.currentScreen == mainScreen);
            QCOMPARE(int(state.keyEvent), int(KeyNone));
            QCOMPARE(int(powerOff), 0);
            QVERIFY(w->frameLoop().isRunning());
        } else if (pass == 8) {
            duringEvents([this] { QTest::mouseClick(w->Button2, Qt::LeftButton); });
        }
    });
    QCOMPARE(restartedAt, 4);
    QCOMPARE(passes, 8);
    QVERIFY(!w->frameLoop().isRunning());
}

void WindowTest::testCloseDuringLoop()
{
    const int passes = runLoop(*w, [this](int pass) {
        if (pass == 3) duringEvents([this] { w->close(); });
    });
    QCOMPARE(passes, 3);
    QCOMPARE(int(powerOff), 1);
    QVERIFY(!w->isVisible());
}

void WindowTest::testCloseAndExitEndTheApplication_data()
{
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("viaExit");
    QTest::newRow("close while off") << false << false;
    QTest::newRow("close while running") << true << false;
    QTest::newRow("Exit while off") << false << true;
    QTest::newRow("Exit while running") << true << true;
}

// Inside the application's own message loop: closing the window or File >
// Exit ends that loop, after the frame loop has finished its pass.
void WindowTest::testCloseAndExitEndTheApplication()
{
    QFETCH(bool, running);
    QFETCH(bool, viaExit);
    int passesAfterEnd = -1;
    const auto end = [&] {
        if (viaExit)
            w->Exit1->trigger();
        else
            w->close();
        passesAfterEnd = 0;
    };
    connect(&w->frameLoop(), &FrameLoop::passStarting, [&] {
        if (passesAfterEnd >= 0) ++passesAfterEnd;
        if (w->frameLoop().passCount() == 2) duringEvents(end); // during the third pass's events
    });
    QTimer::singleShot(0, w.get(), [&] {
        if (running)
            QTest::mouseClick(w->Button1, Qt::LeftButton);
        else
            end();
    });
    bool hung = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, [&] {
        hung = true;
        powerOff = 1;
        QCoreApplication::exit(1);
    });
    watchdog.start(10000);
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!hung);
    QCOMPARE(int(powerOff), 1);
    QVERIFY(!w->frameLoop().isRunning());
    if (running) {
        QCOMPARE(w->frameLoop().passCount(), uint64_t(3));
        QCOMPARE(passesAfterEnd, 0);
    }
}

// ---- Communications log -------------------------------------------------------------

static QStringList logLines(TfrmMain& w)
{
    w.sentenceLog().flush();
    QStringList lines;
    for (QTextBlock b = w.Memo1->document()->begin(); b.isValid(); b = b.next())
        lines << b.text();
    if (lines.size() == 1 && lines[0].isEmpty()) lines.clear();
    return lines;
}

// With serial output on, exactly one line per pass, in order; with it off,
// none. The sentence is built before the screen runs, from the previous
// pass's state.
void WindowTest::testLogOneLinePerPass()
{
    runLoop(*w, [](int pass) {
        if (pass == 20) powerOff = 1;
    });
    QVERIFY(logLines(*w).isEmpty());

    runLoop(*w, [](int pass) {
        state.serialOut = pass <= 30 ? 1 : 0;
        state.protocol = ProtocolMicroair; // "\x02a=%05ld\x03"
        state.encoderAltitude = pass;
        if (pass == 40) powerOff = 1;
    });
    const QStringList lines = logLines(*w);
    QCOMPARE(lines.size(), 30);
    for (int i = 0; i < lines.size(); ++i)
        QCOMPARE(lines[i], QString::asprintf("\x02" "a=%05d\x03", i + 1));
}

// The carriage return that ends most sentences ends their line; the other
// control characters are kept.
void WindowTest::testLogSentencesKeepControlCharacters()
{
    struct Case {
        Protocol protocol;
        const char* line;
    } const cases[] = {
        // '#'+'A'+'L'+' '+'+'+'0'x5+'T'+'+'+'2'+'5' = 721 = 0x2D1
        {ProtocolGarminAt, "#AL +00000T+25D1"},
        {ProtocolNorthstar, "ALT 00000"},
        {ProtocolMicroair, "\x02" "a=00000\x03"},
    };
    for (const Case& c : cases) {
        w->Memo1->clear();
        runLoop(*w, [&](int pass) {
            state.serialOut = 1;
            state.protocol = c.protocol;
            if (pass == 2) powerOff = 1;
        });
        QCOMPARE(logLines(*w), QStringList({QString::fromLatin1(c.line), QString::fromLatin1(c.line)}));
    }
}

// A screen that draws nothing, to keep long runs of the loop short.
static void quietScreen()
{
    state.keyEvent = KeyNone;
}

void WindowTest::testLogKeepsLastTenThousandLines()
{
    constexpr int passes = 10005;
    runLoop(
        *w,
        [](int pass) {
            state.currentScreen = quietScreen;
            state.serialOut = 1;
            state.protocol = ProtocolMicroair;
            state.encoderAltitude = pass;
            if (pass == passes) powerOff = 1;
        },
        passes + 1);
    const QStringList lines = logLines(*w);
    QCOMPARE(lines.size(), 10000);
    QCOMPARE(lines.first(), QStringLiteral("\x02" "a=00006\x03"));
    QCOMPARE(lines.last(), QStringLiteral("\x02" "a=10005\x03"));
    // The log follows its newest line.
    const QScrollBar* bar = w->Memo1->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
}

// ---- The LCD panel on the screen -------------------------------------------------------

namespace {

// Runs the loop for a few passes, with `fill` drawing in place of each
// pass's screen, and returns the panel as the last swap left it.
QImage presentThroughLoop(TfrmMain& w, const std::function<void()>& fill)
{
    const QMetaObject::Connection hook =
        QObject::connect(&w.frameLoop(), &FrameLoop::screenDrawn, [&] {
            clearFrame();
            fill();
        });
    runLoop(w, [](int pass) {
        if (pass == 3) powerOff = 1;
    });
    QObject::disconnect(hook);
    return grabPanel(w);
}

// Compares every logical pixel of the panel with `expected` (x, y in panel
// pixels), each checked over all the device pixels it covers. Reports the
// first mismatch.
bool panelMatches(const QImage& panel, const std::function<QRgb(int, int)>& expected,
                  QString& failure)
{
    const int d = qRound(panel.devicePixelRatio());
    if (panel.width() != 163 * d || panel.height() != 129 * d) {
        failure = QString("panel grab %1 x %2").arg(panel.width()).arg(panel.height());
        return false;
    }
    for (int y = 0; y < 129; ++y)
        for (int x = 0; x < 163; ++x)
            for (int dy = 0; dy < d; ++dy)
                for (int dx = 0; dx < d; ++dx) {
                    const QRgb got = panel.pixel(x * d + dx, y * d + dy) & 0xFFFFFF;
                    const QRgb want = expected(x, y) & 0xFFFFFF;
                    if (got != want) {
                        failure = QString("panel pixel (%1, %2) is %3, expected %4")
                                      .arg(x)
                                      .arg(y)
                                      .arg(got, 6, 16, QChar('0'))
                                      .arg(want, 6, 16, QChar('0'));
                        return false;
                    }
                }
    return true;
}

} // namespace

// Frame-buffer pixel (x, y) shows at panel column x, row y + 1, nowhere
// else; unlit indices draw nothing.
void WindowTest::testPanelMapping()
{
    struct Dot {
        int x, y;
        ColourIndex colour;
    };
    const QList<Dot> dots = {
        {0, 0, 15},     {159, 127, 9}, {80, 64, 229}, {159, 0, 10}, {0, 127, 11},
        {1, 1, 250},    // an index whose palette entry is 0: not drawn
        {2, 2, 0},
    };
    QString failure;
    const QImage blank = presentThroughLoop(*w, [] {});
    QVERIFY2(panelMatches(blank, [](int, int) { return 0u; }, failure), qPrintable(failure));

    const QImage panel = presentThroughLoop(*w, [&] {
        for (const Dot& d : dots) putPixel(int16_t(d.x), int16_t(d.y), d.colour);
    });
    const auto expected = [&](int x, int y) -> QRgb {
        for (const Dot& d : dots)
            if (d.x == x && d.y + 1 == y) return palette[d.colour];
        return 0;
    };
    QVERIFY2(panelMatches(panel, expected, failure), qPrintable(failure));
}

// Every index of the palette, in every position: exact colours on rows
// 1..128 and columns 0..159, black on the top row and the right three columns.
void WindowTest::testPanelPalette()
{
    const auto index = [](int x, int y) { return ColourIndex((x + y * 7) % 256); };
    const QImage panel = presentThroughLoop(*w, [&] {
        for (int y = 0; y < lcdHeight; ++y)
            for (int x = 0; x < lcdWidth; ++x) frameBuffer[y * lcdWidth + x] = index(x, y);
    });
    QString failure;
    QVERIFY2(panelMatches(panel,
                          [&](int x, int y) -> QRgb {
                              if (y == 0 || x >= lcdWidth) return 0;
                              return palette[index(x, y - 1)];
                          },
                          failure),
             qPrintable(failure));
}

// The X server keeps no copy of a covered window: uncovering the panel of a
// stopped instrument must show its last frame again.
void WindowTest::testPanelKeepsLastFrameWhenUncovered()
{
    const QImage shown = presentThroughLoop(*w, [] { fillRect(10, 10, 150, 120, 14); });
    QWidget cover(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    cover.setAutoFillBackground(true);
    QPalette p = cover.palette();
    p.setColor(QPalette::Window, Qt::magenta);
    cover.setPalette(p);
    cover.setGeometry(QRect(w->Panel1->mapToGlobal(QPoint(-10, -10)), QSize(200, 160)));
    cover.show();
    QVERIFY(QTest::qWaitForWindowExposed(&cover));
    QTest::qWait(50);
    QVERIFY(grabPanel(*w) != shown);
    cover.hide();
    QTRY_COMPARE(grabPanel(*w), shown);
}

// ---- OpenGL set-up and tear-down ----------------------------------------------------------

void WindowTest::testOpenGlSetupFailures_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("hasContext");
    QTest::newRow("no context") << int(LcdPanel::Fault::CreateContext)
                                << QStringList{"Creating Rendering Context failed."} << false;
    QTest::newRow("not current") << int(LcdPanel::Fault::MakeCurrent)
                                 << QStringList{"MakeCurrent of rendering context failed."}
                                 << true;
}

// The message of the step that failed, and only that one, is shown and the
// program goes on: the instrument runs, the panel stays black.
void WindowTest::testOpenGlSetupFailures()
{
    QFETCH(int, fault);
    QFETCH(QStringList, messages);
    QFETCH(bool, hasContext);
    w.reset();
    MessageBoxCatcher catcher;
    w = openWindow(LcdPanel::Fault(fault));
    QVERIFY(w);
    QCOMPARE(catcher.texts, messages);
    QVERIFY(!w->lcdPanel().isReady());
    QCOMPARE(w->lcdPanel().context() != nullptr, hasContext);
    const QImage panel = presentThroughLoop(*w, [] { fillRect(0, 0, 159, 127, 15); });
    QCOMPARE(w->frameLoop().passCount(), uint64_t(3));
    QString failure;
    QVERIFY2(panelMatches(panel, [](int, int) { return 0u; }, failure), qPrintable(failure));
}

void WindowTest::testPanelReleasesItsResources_data()
{
    QTest::addColumn<bool>("surfaceFirst");
    QTest::newRow("window closed") << false;
    QTest::newRow("surface destroyed") << true;
}

// The texture and, on a scaling display, the off-screen target are deleted
// with the panel's context, whether the window goes or only the panel's
// native surface. A second context in the same share group keeps the
// objects' names alive after the panel's context has gone, so any the panel
// left behind are still there to be found.
void WindowTest::testPanelReleasesItsResources()
{
    QFETCH(bool, surfaceFirst);
    presentThroughLoop(*w, [] { fillRect(0, 0, 159, 127, 15); });

    QOffscreenSurface surface;
    surface.setFormat(w->lcdPanel().context()->format());
    surface.create();
    QOpenGLContext witness;
    witness.setFormat(w->lcdPanel().context()->format());
    witness.setShareContext(w->lcdPanel().context());
    QVERIFY(witness.create());
    if (!QOpenGLContext::areSharing(&witness, w->lcdPanel().context()))
        QSKIP("contexts cannot share objects here");

    // Object names are handed out from 1 up in a share group.
    constexpr GLuint namesLooked = 64;
    const auto liveNames = [&] {
        QStringList live;
        if (!witness.makeCurrent(&surface)) return QStringList{"no witness context"};
        QOpenGLFunctions* gl = witness.functions();
        for (GLuint n = 1; n <= namesLooked; ++n) {
            if (gl->glIsTexture(n)) live << QString("texture %1").arg(n);
            if (gl->glIsRenderbuffer(n)) live << QString("renderbuffer %1").arg(n);
        }
        witness.doneCurrent();
        return live;
    };
    const QStringList before = liveNames();
    const bool scaled = w->Panel1->devicePixelRatioF() > 1.0;
    // The frame's texture; at scale the target's colour texture and depth
    // buffer as well.
    QCOMPARE(before.size(), scaled ? 3 : 1);

    if (surfaceFirst) {
        LcdWindow* panelWindow = nullptr;
        for (QWindow* window : QGuiApplication::allWindows())
            if (auto* lcd = qobject_cast<LcdWindow*>(window)) panelWindow = lcd;
        QVERIFY(panelWindow);
        panelWindow->destroy();
        QVERIFY(!w->lcdPanel().isReady());
        QVERIFY(!w->lcdPanel().context());
    } else {
        w.reset();
    }
    QCOMPARE(liveNames(), QStringList());
}

QTEST_MAIN(WindowTest)
#include "window_test.moc"
