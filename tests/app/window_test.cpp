// The simulator window: its controls, how they reach the instrument, the
// frame loop with its ways of ending, the Communications log and the LCD
// panel's pixels on the screen.
#include <QCheckBox>
#include <QFontInfo>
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
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTextBlock>
#include <QProcess>
#include <QSpontaneKeyEvent>
#include <QWheelEvent>

#include "ClickArea.h"
#include "FacePicture.h"
#include "LcdWindow.h"
#include "PowerStatus.h"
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
    void testCaptionsFit_data();
    void testCaptionsFit();
    void testControlSettings();
    void testFocus();
    void testFacePicture();

    void testKeyAreas_data();
    void testKeyAreas();
    void testKeyboardKeys_data();
    void testKeyboardKeys();
    void testKeysTypedOnTheKeyboard();
    void testTypingInLogLeavesItUnchanged();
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
    const int zoom = testZoom();
    QCOMPARE(w->centralWidget()->size(), QSize(503, 329) * zoom);
    QCOMPARE(w->centralWidget()->y(), w->menuBar()->height());
    QCOMPARE(w->size(), QSize(503 * zoom, 329 * zoom + w->menuBar()->height()));
    QCOMPARE(w->minimumSize(), w->maximumSize()); // not resizable

    const Qt::WindowFlags flags = w->windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));

    const QPoint centre = w->screen()->availableGeometry().center();
    QVERIFY2((w->frameGeometry().center() - centre).manhattanLength() <= 2,
             "the window opens in the centre of the screen");

    QStringList menus;
    for (const QAction* menu : w->menuBar()->actions()) menus << menu->text();
    QCOMPARE(menus, QStringList({"&File", "&Edit", "&View", "&Instrument", "&Help"}));
    QCOMPARE(w->File1->actions().last()->text(), QStringLiteral("&Exit"));
    QVERIFY(w->PopupMenu1);
    QVERIFY(w->PopupMenu1->actions().isEmpty());
}

void WindowTest::testControlLayout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("box"); // in the client area, Memo1 in its group box, at zoom 1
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

// Zoomed, every box is that many times larger.
void WindowTest::testControlLayout()
{
    QFETCH(QString, name);
    QFETCH(QRect, box);
    const int zoom = testZoom();
    auto* control = w->findChild<QWidget*>(name);
    QVERIFY2(control, qPrintable(name));
    if (box.isEmpty())
        QCOMPARE(control->pos(), box.topLeft() * zoom);
    else
        QCOMPARE(control->geometry(), QRect(box.topLeft() * zoom, box.size() * zoom));
}

void WindowTest::testCaptionsFit_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text"); // the caption, or the widest text the control shows
    QTest::newRow("On") << "Button1" << "&On";
    QTest::newRow("Off") << "Button2" << "&Off";
    QTest::newRow("+") << "Button3" << "+";
    QTest::newRow("-") << "Button4" << "-";
    QTest::newRow("Color Table") << "Button5" << "Color Table";
    QTest::newRow("Altitude Sensor") << "CheckBox1" << "Altitude Sensor";
    QTest::newRow("Communications") << "GroupBox1" << " Communications: ";
    QTest::newRow("Altitude:") << "Label55" << "Altitude:";
    QTest::newRow("altitude 65535") << "Label57" << "65535";
    QTest::newRow("VSI:") << "Label3" << "VSI:";
    QTest::newRow("VSI -6000") << "Label3" << "-6000";
    QTest::newRow("power on") << "PowerState" << PowerStatus::onText();
    QTest::newRow("power off") << "PowerState" << PowerStatus::offText();
}

// Each caption measured in its control's font against the room the control's
// style leaves it: a button's contents, a check box's beside its indicator,
// a group box's title within the box and above the log inside it, a
// label's up to the control to its right.
void WindowTest::testCaptionsFit()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    auto* control = w->findChild<QWidget*>(name);
    QVERIFY2(control, qPrintable(name));
    QStyle* const style = control->style();
    const QSize needed = QFontMetrics(control->font()).size(Qt::TextShowMnemonic, text);
    QRect room;
    if (auto* button = qobject_cast<QPushButton*>(control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = text;
        room = style->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    } else if (auto* box = qobject_cast<QCheckBox*>(control)) {
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = text;
        room = style->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
        QVERIFY(room.left() >= style->pixelMetric(QStyle::PM_IndicatorWidth, &option, box));
    } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = text;
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        option.textAlignment = group->alignment();
        const QRect title =
            style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
        // From where the style puts the title to the box's right edge, and
        // down to the log inside the box.
        room = QRect(title.topLeft(), QPoint(group->rect().right(), w->Memo1->y() - 1));
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        // The numbers come from the sliders, the power words from the loop.
        if (label == w->Label57)
            w->ScrollBar29->setValue(text.toInt());
        else if (label == w->Label3 && text != w->Label3->text())
            w->ScrollBar2->setValue(text.toInt());
        else
            label->setText(text);
        QCoreApplication::processEvents(); // the status bar lays out its labels later
        QCOMPARE(label->text(), text);
        const QWidget* const right = label == w->Label55   ? static_cast<QWidget*>(w->Label57)
                                     : label == w->Label57 ? static_cast<QWidget*>(w->ScrollBar29)
                                     : label == w->Label3  ? static_cast<QWidget*>(w->ScrollBar2)
                                                           : nullptr;
        room = label->contentsRect();
        if (right) room.setRight(std::min(room.right(), right->x() - label->x() - 1));
        if (!label->isWindow()) room = room.intersected(label->parentWidget()->rect().translated(-label->pos()));
    }
    QVERIFY2(room.width() >= needed.width() && room.height() >= needed.height(),
             qPrintable(QString("\"%1\" needs %2 x %3 pixels in %4 at %5 px, has %6 x %7")
                            .arg(text)
                            .arg(needed.width())
                            .arg(needed.height())
                            .arg(QFontInfo(control->font()).family())
                            .arg(control->font().pixelSize())
                            .arg(room.width())
                            .arg(room.height())));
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
    QVERIFY(w->Memo1->isReadOnly());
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

// The buttons, the sliders and the sensor box are worked with the mouse and
// never take the focus, which would keep keys from the instrument (see the
// key-routing tests); Tab reaches only the log, to copy from it.
void WindowTest::testFocus()
{
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    for (int i = 0; i < 3; ++i) {
        QWidget* const focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : w.get(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->Memo1));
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

    // As shown: scaled once to the device pixels the picture covers, at any
    // zoom, so a display of two device pixels per pixel shows the picture's
    // own detail rather than a 241 x 249 picture enlarged.
    const qreal ratio = w->Image1->devicePixelRatioF();
    const QPixmap pixmap = w->Image1->pixmap();
    QCOMPARE(pixmap.devicePixelRatio(), ratio);
    QCOMPARE(pixmap.size(), w->Image1->size() * ratio);
    QCOMPARE(w->Image1->size(), QSize(241, 249) * testZoom());
    const QImage shown = pixmap.toImage();

    // The screen shows those pixels one for one: the band of the picture
    // above the panel, grabbed in device pixels. (At a ratio like 1.5 the
    // band's edges fall inside device pixels.)
    if (ratio == std::floor(ratio)) {
        const QRect band(0, 0, w->Image1->width(), w->Panel1->y());
        const QPoint at = w->Image1->mapToGlobal(band.topLeft()) - w->screen()->geometry().topLeft();
        const QImage screen = w->screen()
                                  ->grabWindow(0, at.x(), at.y(), band.width(), band.height())
                                  .toImage()
                                  .convertToFormat(QImage::Format_RGB32);
        QCOMPARE(screen.size(), band.size() * ratio);
        const QImage expected = shown.copy(QRect(QPoint(0, 0), screen.size())).convertToFormat(QImage::Format_RGB32);
        int differing = 0;
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x)
                differing += (screen.pixel(x, y) & 0xFFFFFF) != (expected.pixel(x, y) & 0xFFFFFF);
        QCOMPARE(differing, 0);
    }

    // The glass under the panel is black, the key caps and the knob under
    // their click areas are lighter than the face around them. Points in
    // the window's pixels; offsets from the controls at zoom 1.
    const int zoom = testZoom();
    const auto lightness = [&](QPoint p) {
        return QColor(shown.pixel((QPointF(p) * ratio).toPoint())).lightness();
    };
    QVERIFY(lightness(w->Panel1->geometry().center()) < 20);
    for (QWidget* key : {static_cast<QWidget*>(w->Image2), static_cast<QWidget*>(w->Image3)}) {
        const QPoint c = key->geometry().center();
        QVERIFY2(lightness(c + QPoint(0, -6) * zoom) > 70, qPrintable(key->objectName()));
        QVERIFY2(lightness(c - QPoint(0, 24) * zoom) < 40, "face above the key is dark");
    }
    const QPoint knob = w->Image8->geometry().center();
    QVERIFY(lightness(knob) > 50);
    QVERIFY(lightness(knob + QPoint(-8, -15) * zoom) > 120); // the lit side of the knurled rim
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

// Even with a button focused, the PC keys reach the instrument through the
// same one-slot delivery and do not act on the button.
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
}

// The log is read-only: typing there puts nothing among the sentences, and
// the instrument's keys act as they do anywhere else in the window.
void WindowTest::testTypingInLogLeavesItUnchanged()
{
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    w->Memo1->setFocus();
    QTest::keyClicks(w->Memo1, QStringLiteral("a+=-"));
    QTest::keyClick(w->Memo1, Qt::Key_Return);
    QCOMPARE(int(state.keyEvent), int(KeyUp)); // the first key; the slot holds one
    QVERIFY(w->Memo1->toPlainText().isEmpty());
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

QString pixelMismatch(const QString& where, QRgb got, QRgb want)
{
    return QString("%1 is %2, expected %3")
        .arg(where)
        .arg(got, 6, 16, QChar('0'))
        .arg(want, 6, 16, QChar('0'));
}

// The device pixels a side that one panel pixel covers, zoom times the
// grab's device pixel ratio; 0 when that is not whole.
int wholeScale(const QImage& panel, int zoom)
{
    const double scale = zoom * panel.devicePixelRatio();
    const int whole = int(std::lround(scale));
    return std::abs(scale - whole) < 1e-6 ? whole : 0;
}

// With a whole number d of device pixels a panel pixel: every panel pixel
// (163 x 129, x, y as in `expected`) checked over all its d x d device
// pixels.
bool panelMatchesWhole(const QImage& panel, int d, const std::function<QRgb(int, int)>& expected,
                       QString& failure)
{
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
                        failure = pixelMismatch(QString("panel pixel (%1, %2)").arg(x).arg(y), got, want);
                        return false;
                    }
                }
    return true;
}

// The frame's image of pixels k device pixels a side with its top-left
// corner at `at`, and black around it; the grab's outermost device pixels
// are left out, since at a fractional ratio they may belong to the face.
bool imageMatches(const QImage& panel, QPoint at, int k, const std::function<QRgb(int, int)>& expected,
                  QString& failure)
{
    const QRect image(at, QSize(160, 128) * k);
    for (int y = 1; y < panel.height() - 1; ++y)
        for (int x = 1; x < panel.width() - 1; ++x) {
            const QPoint device(x, y);
            const QPoint frame = image.contains(device)
                                     ? QPoint((x - at.x()) / k, (y - at.y()) / k)
                                     : QPoint(-1, -1);
            const QRgb want = frame.x() < 0 ? 0 : expected(frame.x(), frame.y() + 1) & 0xFFFFFF;
            const QRgb got = panel.pixel(device) & 0xFFFFFF;
            if (got != want) {
                failure = pixelMismatch(
                    QString("device pixel (%1, %2) of the panel, image at (%3, %4)")
                        .arg(x).arg(y).arg(at.x()).arg(at.y()),
                    got, want);
                return false;
            }
        }
    return true;
}

// Compares the panel as grabbed (device pixels) with `expected`, a colour
// for each panel pixel: x 0..162, y 0..128, the frame's pixel (x, y) being
// panel pixel (x, y + 1). At a whole number of device pixels a panel pixel
// (zoom times the ratio) the panel shows exactly that. Otherwise every frame
// pixel is a square of k device pixels, k the whole part of zoom times
// ratio, and the image lies centred in the panel's frame area (all but the
// top row and the three right columns); the grab's edges may be a device
// pixel off the panel's. Reports the first mismatch.
bool panelMatches(const QImage& panel, int zoom, const std::function<QRgb(int, int)>& expected,
                  QString& failure)
{
    if (const int d = wholeScale(panel, zoom)) return panelMatchesWhole(panel, d, expected, failure);
    const double scale = zoom * panel.devicePixelRatio();
    const int k = int(std::floor(scale));
    const QPoint centred(int(std::floor(160 * (scale - k) / 2)),
                         int(std::floor(scale + 128 * (scale - k) / 2)));
    QString first;
    for (const QPoint off : {QPoint(0, 0), QPoint(-1, 0), QPoint(1, 0), QPoint(0, -1), QPoint(0, 1),
                             QPoint(-1, -1), QPoint(1, 1), QPoint(-1, 1), QPoint(1, -1)}) {
        if (imageMatches(panel, centred + off, k, expected, failure)) return true;
        if (first.isEmpty()) first = failure;
    }
    failure = first;
    return false;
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
    QVERIFY2(panelMatches(blank, w->zoom(), [](int, int) { return 0u; }, failure), qPrintable(failure));

    const QImage panel = presentThroughLoop(*w, [&] {
        for (const Dot& d : dots) putPixel(int16_t(d.x), int16_t(d.y), d.colour);
    });
    const auto expected = [&](int x, int y) -> QRgb {
        for (const Dot& d : dots)
            if (d.x == x && d.y + 1 == y) return palette[d.colour];
        return 0;
    };
    QVERIFY2(panelMatches(panel, w->zoom(), expected, failure), qPrintable(failure));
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
    QVERIFY2(panelMatches(panel, w->zoom(),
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
    QVERIFY2(panelMatches(panel, w->zoom(), [](int, int) { return 0u; }, failure), qPrintable(failure));
}

void WindowTest::testPanelReleasesItsResources_data()
{
    QTest::addColumn<bool>("surfaceFirst");
    QTest::newRow("window closed") << false;
    QTest::newRow("surface destroyed") << true;
}

// The frame's texture is deleted with the panel's context, whether the
// window goes or only the panel's native surface. A second context in the
// same share group keeps the objects' names alive after the panel's context
// has gone, so any the panel left behind are still there to be found.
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
    // The frame's texture, at any zoom and device pixel ratio.
    QCOMPARE(before.size(), 1);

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
