// The window as a user works it: where the PC keys go whatever has the
// focus, View > Zoom and its remembered choice, the power word in the status
// bar, and the Help menu's key table and About box, with the README's key
// table held to the same keys.
#include <QActionGroup>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QIcon>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>

#include "AnimationRecorder.h"
#include "CommandLine.h"
#include "FlightReplay.h"
#include "SentenceLog.h"
#include "StatusMessages.h"
#include "SerialControls.h"
#include "SerialLink.h"
#include "SerialPortDialog.h"
#include "instrument/state.h"
#include "HelpMenu.h"
#include "InputRouter.h"
#include "frontpanel/keys.h"
#include "PowerStatus.h"
#include "ZoomMenu.h"
#include "app_test_support.h"
#include "screens/screens.h"
#include "tq20_config.h"

using namespace apptest;

class WindowUseTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void testDialogCaptionsShowNoAmpersand_data();
    void testDialogCaptionsShowNoAmpersand();
    void testSerialPortDialogSaysWhatItMeans();
    void testLogSaveStartsAtHome();
    void testKeysBoxListsWindowShortcuts();
    void testAboutStatesOwnLicence();
    void testWindowIcon();
    void testStatusMessagesExpire();
    void testStatusFieldsNeverOverlap();

    void testKeyRouting_data();
    void testKeyRouting();
    void testKeysOfTheTables();

    void testPowerStatus();

    void testZoomMenu();
    void testZoomRemembered_data();
    void testZoomRemembered();

    void testHelpBoxes();

private:
    std::unique_ptr<TfrmMain> w;
};

void WindowUseTest::initTestCase()
{
    isolateSettings();
}

void WindowUseTest::init()
{
    QSettings().clear();
    w = openWindow();
    QVERIFY(w);
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
}

void WindowUseTest::cleanup()
{
    w.reset();
}

// ---- Keys ----------------------------------------------------------------------------

namespace {

// Presses a key as the window system would: to the focused control, or to
// the window when nothing has the focus.
void press(TfrmMain& w, int key, Qt::KeyboardModifiers modifiers)
{
    QWidget* const focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : &w, Qt::Key(key), modifiers);
}

} // namespace

void WindowUseTest::testKeyRouting_data()
{
    QTest::addColumn<QString>("clicked"); // the control clicked first; "On" runs the instrument
    QTest::addColumn<int>("pcKey");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("key"); // what the instrument gets
    const int none = Qt::NoModifier;
    QTest::newRow("after On, Enter") << "On" << int(Qt::Key_Return) << none << int(KeyPush);
    QTest::newRow("after On, Space") << "On" << int(Qt::Key_Space) << none << int(KeyNone);
    QTest::newRow("after On, Alt+O") << "On" << int(Qt::Key_O) << int(Qt::AltModifier) << int(KeyNone);
    QTest::newRow("after On, Up") << "On" << int(Qt::Key_Up) << none << int(KeyUp);
    QTest::newRow("Alt+O while off") << "" << int(Qt::Key_O) << int(Qt::AltModifier) << int(KeyNone);
    QTest::newRow("after a slider, Right") << "ScrollBar29" << int(Qt::Key_Right) << none << int(KeyUp);
    QTest::newRow("after a slider, Left") << "ScrollBar2" << int(Qt::Key_Left) << none << int(KeyDown);
    QTest::newRow("after the sensor box, Space") << "CheckBox1" << int(Qt::Key_Space) << none << int(KeyNone);
    QTest::newRow("after the sensor box, Down") << "CheckBox1" << int(Qt::Key_Down) << none << int(KeyDown);
    QTest::newRow("after the log, Enter") << "Memo1" << int(Qt::Key_Return) << none << int(KeyPush);
    QTest::newRow("after the log, Up") << "Memo1" << int(Qt::Key_Up) << none << int(KeyUp);
    QTest::newRow("after +, Space") << "Button3" << int(Qt::Key_Space) << none << int(KeyNone);
    QTest::newRow("after the face, F2") << "Image1" << int(Qt::Key_F2) << none << int(KeyF2);
    QTest::newRow("keypad +") << "" << int(Qt::Key_Plus) << int(Qt::KeypadModifier) << int(KeyUp);
    QTest::newRow("shifted +") << "" << int(Qt::Key_Plus) << int(Qt::ShiftModifier) << int(KeyUp);
    QTest::newRow("Ctrl+Up") << "" << int(Qt::Key_Up) << int(Qt::ControlModifier) << int(KeyNone);
    // A text field of the window, as a feature might add: typed into, it
    // keeps every key.
    QTest::newRow("typing into a field, Up") << "field" << int(Qt::Key_Up) << none << int(KeyNone);
    QTest::newRow("typing into a field, Enter") << "field" << int(Qt::Key_Return) << none << int(KeyNone);
    QTest::newRow("typing into a field, -") << "field" << int(Qt::Key_Minus) << none << int(KeyNone);
}

// Whatever was clicked last, the instrument's keys reach it and act on
// nothing else: no slider moves, no box toggles, On is not pressed again.
void WindowUseTest::testKeyRouting()
{
    QFETCH(QString, clicked);
    QFETCH(int, pcKey);
    QFETCH(int, modifiers);
    QFETCH(int, key);
    QSignalSpy onClicks(w->Button1, &QPushButton::clicked);
    QSignalSpy offClicks(w->Button2, &QPushButton::clicked);
    QSignalSpy started(&w->frameLoop(), &FrameLoop::started);

    if (clicked == QLatin1String("On")) {
        int got = -1;
        runLoop(*w, [&](int pass) {
            if (pass == 2)
                duringEvents([&] {
                    state.keyEvent = KeyNone;
                    press(*w, pcKey, Qt::KeyboardModifiers(modifiers));
                    got = state.keyEvent;
                });
            if (pass == 4) powerOff = 1;
        });
        QCOMPARE(got, key);
        QCOMPARE(onClicks.count(), 1); // runLoop's own click
        QCOMPARE(started.count(), 1);
        QCOMPARE(offClicks.count(), 0);
        return;
    }

    QLineEdit* field = nullptr;
    if (clicked == QLatin1String("field")) {
        field = new QLineEdit(w->centralWidget());
        field->setGeometry(256, 40, 80, 20);
        field->show();
        QTest::mouseClick(field, Qt::LeftButton);
        QTest::keyClicks(field, QStringLiteral("12"));
    } else if (!clicked.isEmpty()) {
        auto* control = w->findChild<QWidget*>(clicked);
        QVERIFY(control);
        QTest::mouseClick(control, Qt::LeftButton);
    }
    state.keyEvent = KeyNone;
    const int altitude = w->ScrollBar29->value(), vsi = w->ScrollBar2->value();
    const bool sensor = w->CheckBox1->isChecked();
    press(*w, pcKey, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(int(state.keyEvent), key);
    QCOMPARE(w->ScrollBar29->value(), altitude);
    QCOMPARE(w->ScrollBar2->value(), vsi);
    QCOMPARE(w->CheckBox1->isChecked(), sensor);
    QCOMPARE(onClicks.count() + offClicks.count(), 0);
    QVERIFY(!w->frameLoop().isRunning());
    if (field && pcKey == Qt::Key_Minus) QCOMPARE(field->text(), QStringLiteral("12-"));
}

namespace {

// The PC keys a keyboard cell names; "Enter" is either Enter key.
QList<int> keysNamed(const QString& cell)
{
    QList<int> keys;
    for (const QString& name : cell.split(QStringLiteral(", "))) {
        if (name == QLatin1String("Enter")) {
            keys << Qt::Key_Return << Qt::Key_Enter;
            continue;
        }
        const QKeySequence sequence = QKeySequence::fromString(name, QKeySequence::PortableText);
        keys << (sequence.isEmpty() ? 0 : sequence[0].key());
    }
    return keys;
}

// The rows of the README's key table, cells trimmed.
QList<QStringList> readmeKeyRows()
{
    QFile file(QStringLiteral(TQ20_SOURCE_DIR "/README.md"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    QList<QStringList> rows;
    bool inTable = false;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("| instrument key |"))) {
            inTable = true;
            continue;
        }
        if (!inTable) continue;
        if (!line.startsWith(QLatin1Char('|'))) break;
        if (line.startsWith(QLatin1String("|---"))) continue;
        QStringList cells = line.split(QLatin1Char('|'));
        cells = cells.mid(1, cells.size() - 2);
        for (QString& cell : cells) cell = cell.trimmed();
        rows << cells;
    }
    return rows;
}

} // namespace

// Every key Help > Keys names reaches the instrument as that key, and the
// README lists the same keys.
void WindowUseTest::testKeysOfTheTables()
{
    QList<QStringList> tableRows;
    for (const frontpanel::KeySpec& use : frontpanel::keySpecs) {
        const std::string keyboard = frontpanel::pcKeysText(use.code);
        for (int pcKey : keysNamed(QString::fromStdString(keyboard))) {
            QVERIFY2(pcKey != 0, keyboard.c_str());
            state.keyEvent = KeyNone;
            press(*w, pcKey, Qt::NoModifier);
            QVERIFY2(state.keyEvent == use.code, qPrintable(QString("%1 in \"%2\"")
                                                                .arg(QKeySequence(pcKey).toString())
                                                                .arg(keyboard.c_str())));
        }
        const QString shown = HelpMenu::keysText();
        for (const char* cell : {use.help, use.mouse, keyboard.c_str()})
            QVERIFY2(shown.contains(QString::fromLatin1(cell).toHtmlEscaped()), cell);
        tableRows << QStringList{QString::fromLatin1(use.help), QString::fromLatin1(use.mouse),
                                 QString::fromStdString(keyboard)};
    }
    QCOMPARE(readmeKeyRows(), tableRows);

    // The caps' tooltips name the PC keys that press them.
    const std::pair<const char*, uint8_t> caps[] = {
        {"Image2", KeyF1}, {"Image3", KeyF2}, {"Image8", KeyPush}, {"Button3", KeyUp}, {"Button4", KeyDown}};
    for (const auto& [name, key] : caps) {
        const auto* cap = w->findChild<QWidget*>(QString::fromLatin1(name));
        QVERIFY2(cap != nullptr, name);
        const QString keys = QString::fromStdString(frontpanel::pcKeysText(key, " or "));
        QVERIFY2(cap->toolTip().contains(QStringLiteral("(keyboard: ") + keys), qPrintable(cap->toolTip()));
    }

    // The window's adapter names every key of the keyboard table both ways,
    // the altitude's step keys too.
    QStringList names;
    for (const frontpanel::PcKey& k : frontpanel::pcKeys) names << QString::fromLatin1(k.key);
    for (const frontpanel::AltitudeStepKey& k : frontpanel::altitudeStepKeys) names << QString::fromLatin1(k.key);
    for (const QString& name : names) {
        const int qtKey = InputRouter::qtKey(name.toStdString());
        QVERIFY2(qtKey != 0, qPrintable(name));
        const QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier);
        QCOMPARE(QString::fromStdString(InputRouter::pcKeyName(press)), name);
    }
}

// ---- Status bar -------------------------------------------------------------------------

void WindowUseTest::testPowerStatus()
{
    auto* label = w->findChild<QLabel*>(QStringLiteral("PowerState"));
    QVERIFY(label);
    QVERIFY(label->isVisible());
    QCOMPARE(label->text(), PowerStatus::offText());
    QStringList seen;
    runLoop(*w, [&](int pass) {
        seen << label->text();
        if (pass == 2) duringEvents([this] { QTest::mouseClick(w->Button2, Qt::LeftButton); });
    });
    QCOMPARE(seen, QStringList({PowerStatus::onText(), PowerStatus::onText()}));
    QCOMPARE(label->text(), PowerStatus::offText());
    QVERIFY(label->isEnabled() == false); // greyed while off
}

// ---- Zoom ----------------------------------------------------------------------------------

// Each choice enlarges the window at once and is remembered; the choices
// are exclusive; the window stays on the screen as far as it fits.
void WindowUseTest::testZoomMenu()
{
    const QList<QAction*> choices = w->zoomMenu().actions();
    QCOMPARE(choices.size(), 3);
    const QRect available = w->screen()->availableGeometry();
    // The window's size at a zoom: the form grows, the menu bar and the
    // frame do not.
    const QSize fixedPart = w->frameGeometry().size() - w->centralWidget()->size();
    const auto fits = [&](int zoom) {
        const QSize needed = QSize(503, 329) * zoom + fixedPart;
        return needed.width() <= available.width() && needed.height() <= available.height();
    };
    for (int asked : {2, 3, 1}) {
        int zoom = asked;
        while (zoom > 1 && !fits(zoom)) --zoom;
        w->StatusBar1->clearMessage();
        choices[asked - 1]->trigger();
        QCOMPARE(w->zoom(), zoom);
        QCOMPARE(w->StatusBar1->currentMessage().contains(QStringLiteral("does not fit")), zoom < asked);
        QCOMPARE(w->centralWidget()->size(), QSize(503, 329) * zoom);
        QCOMPARE(w->Panel1->size(), QSize(163, 129) * zoom);
        QCOMPARE(w->lcdPanel().zoom(), zoom);
        for (int i = 0; i < choices.size(); ++i) QCOMPARE(choices[i]->isChecked(), i == zoom - 1);
        QCOMPARE(QSettings().value(ZoomMenu::settingsKey).toInt(), zoom);
        QTRY_VERIFY(available.contains(w->frameGeometry()));
    }
    // The tests' 1024 x 768 screen takes 2x but not 3x (1509 pixels wide).
    if (available.width() < 3 * 503) QVERIFY(!fits(3));
}

void WindowUseTest::testZoomRemembered_data()
{
    QTest::addColumn<QString>("stored"); // empty: nothing stored
    QTest::addColumn<int>("option");     // --zoom, 0 when not given
    QTest::addColumn<int>("zoom");
    QTest::addColumn<bool>("complaint");
    QTest::newRow("nothing remembered") << "" << 0 << 1 << false;
    QTest::newRow("2 remembered") << "2" << 0 << 2 << false;
    QTest::newRow("3 remembered, --zoom 1") << "3" << 1 << 1 << false;
    QTest::newRow("--zoom 2") << "" << 2 << 2 << false;
    QTest::newRow("7 remembered") << "7" << 0 << 1 << true;
    QTest::newRow("words remembered") << "big" << 0 << 1 << true;
    QTest::newRow("0 remembered, --zoom 3") << "0" << 3 << 3 << true;
}

// What the window opens at, and what a bad remembered value gives: zoom 1
// and a message, never a failure.
void WindowUseTest::testZoomRemembered()
{
    QFETCH(QString, stored);
    QFETCH(int, option);
    QFETCH(int, zoom);
    QFETCH(bool, complaint);
    w.reset();
    QSettings().clear();
    if (!stored.isEmpty()) QSettings().setValue(ZoomMenu::settingsKey, stored);
    w = openWindow();
    QVERIFY(w);
    QCOMPARE(w->StatusBar1->currentMessage().contains(QLatin1String("zoom")), complaint);
    SimOptions options;
    if (option) options.zoom = option;
    w->applyOptions(options);
    // A zoom larger than the screen takes is taken as the largest it does.
    const QRect available = w->screen()->availableGeometry();
    const QSize fixedPart = w->frameGeometry().size() - w->centralWidget()->size();
    while (zoom > 1 && (503 * zoom + fixedPart.width() > available.width() ||
                        329 * zoom + fixedPart.height() > available.height()))
        --zoom;
    QCOMPARE(w->zoom(), zoom);
    QCOMPARE(w->centralWidget()->size(), QSize(503, 329) * zoom);
    if (option) QCOMPARE(QSettings().value(ZoomMenu::settingsKey).toInt(), zoom); // what was taken
}

// ---- Help ----------------------------------------------------------------------------------

// The boxes open beside the window: the instrument keeps running while they
// are open. About names the version and the fonts' and Qt's licences.
void WindowUseTest::testHelpBoxes()
{
    QPointer<QMessageBox> keys, about;
    int passesWithBoxes = 0;
    runLoop(*w, [&](int pass) {
        if (pass == 2)
            duringEvents([&] {
                auto* help = w->findChild<QAction*>(QStringLiteral("Keys1"));
                help->trigger();
                w->findChild<QAction*>(QStringLiteral("About1"))->trigger();
                keys = w->findChild<QMessageBox*>(QStringLiteral("KeysBox"));
                about = w->findChild<QMessageBox*>(QStringLiteral("AboutBox"));
            });
        if (pass > 2 && keys && about && keys->isVisible() && about->isVisible()) ++passesWithBoxes;
        if (pass == 6) powerOff = 1;
    });
    QCOMPARE(passesWithBoxes, 4);
    QVERIFY(keys && about);
    QCOMPARE(keys->text(), HelpMenu::keysText());
    QVERIFY(about->text().contains(QStringLiteral("Version " TQ20_VERSION)));
    QVERIFY(about->text().contains(QLatin1String("SIL Open Font License 1.1")));
    QVERIFY(about->text().contains(QLatin1String("GNU Lesser General Public License")));
    QFile licence(QStringLiteral(TQ20_SOURCE_DIR "/text/FONTS-LICENSE.txt"));
    QVERIFY(licence.open(QIODevice::ReadOnly | QIODevice::Text));
    QCOMPARE(about->detailedText(), QString::fromUtf8(licence.readAll()));

    // A second Keys opens no second box.
    w->findChild<QAction*>(QStringLiteral("Keys1"))->trigger();
    QCOMPARE(w->findChildren<QMessageBox*>(QStringLiteral("KeysBox")).size(), 1);
    keys->close();
    about->close();
    QTRY_VERIFY(!keys && !about); // deleted on close
}

// ---- What a new user tripped over ----------------------------------------------------------

void WindowUseTest::testDialogCaptionsShowNoAmpersand_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("dialog");
    QTest::newRow("Replay") << "ReplayFlightLog1" << "ReplayDialog";
    QTest::newRow("Serial Port") << "SerialPort1" << "SerialPortDialog";
    QTest::newRow("Record Animation") << "RecordAnimation1" << "RecordAnimationDialog";
    QTest::newRow("Save LCD Image") << "SaveLcdImage1" << "SaveLcdImageDialog";
}

// A caption with an access key underlines its letter; without a buddy to
// take the focus the "&" would be shown as it is.
void WindowUseTest::testDialogCaptionsShowNoAmpersand()
{
    QFETCH(QString, action);
    QFETCH(QString, dialog);
    auto* opener = w->findChild<QAction*>(action);
    QVERIFY(opener);
    opener->trigger();
    QDialog* box = nullptr;
    QTRY_VERIFY((box = w->findChild<QDialog*>(dialog)) != nullptr);
    int captions = 0;
    for (const QLabel* label : box->findChildren<QLabel*>()) {
        if (!label->isVisible() || !label->text().contains(QLatin1Char('&'))) continue;
        if (label->textFormat() == Qt::RichText || label->text().contains(QLatin1String("&&"))) continue;
        QVERIFY2(label->buddy() != nullptr, qPrintable(QStringLiteral("\"%1\" shows its &").arg(label->text())));
        ++captions;
    }
    QVERIFY(captions >= 1);
    box->close();
}

// The port's placeholder fits its field whole, and "By protocol" names the
// baud rate the instrument's protocol asks for now.
void WindowUseTest::testSerialPortDialogSaysWhatItMeans()
{
    w->serialControls().SerialPort1->trigger();
    auto* dialog = w->findChild<SerialPortDialog*>();
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    const QLineEdit* port = dialog->PortCombo->lineEdit();
    const int needed = port->fontMetrics().horizontalAdvance(port->placeholderText());
    QVERIFY2(port->width() > needed, qPrintable(QStringLiteral("%1 px for %2 px").arg(port->width()).arg(needed)));
    const int baud = protocolSpec(state.protocol).baud;
    QVERIFY(baud > 0);
    QCOMPARE(dialog->BaudCombo->itemText(dialog->BaudCombo->findData(0)),
             QStringLiteral("By protocol (%1 baud)").arg(baud));
    dialog->close();
}

void WindowUseTest::testLogSaveStartsAtHome()
{
    w->sentenceLog().LogSaveAs->trigger();
    QFileDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = w->findChild<QFileDialog*>(QStringLiteral("LogSaveDialog"))) != nullptr);
    QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(QDir::homePath()).canonicalPath());
    dialog->reject();
}

// Help > Keys names every key of the window besides the instrument's:
// Ctrl+L, Page Up and Down with and without Shift.
void WindowUseTest::testKeysBoxListsWindowShortcuts()
{
    QMessageBox* box = w->helpMenu().showKeys();
    const QString shown = box->informativeText();
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_L), QKeySequence(Qt::Key_PageUp),
                                    QKeySequence(Qt::Key_PageDown), QKeySequence(Qt::SHIFT | Qt::Key_PageUp),
                                    QKeySequence(Qt::SHIFT | Qt::Key_PageDown)}) {
        const QString name = keys.toString(QKeySequence::NativeText).toHtmlEscaped();
        QVERIFY2(shown.contains(QStringLiteral("<td>%1</td>").arg(name)), qPrintable(name));
    }
    QVERIFY(shown.contains(QStringLiteral("Altitude slider +1000")));
    QVERIFY(shown.contains(QStringLiteral("Set Altitude and VSI")));
    box->close();
}

// The About box states the program's own licence, as the package's
// copyright file does.
void WindowUseTest::testAboutStatesOwnLicence()
{
    QFile copyright(QStringLiteral(TQ20_SOURCE_DIR "/packaging/copyright"));
    QVERIFY(copyright.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString text = QString::fromUtf8(copyright.readAll());
    QVERIFY(text.contains(QStringLiteral("License: LicenseRef-proprietary\n All rights reserved.")));
    const QString about = HelpMenu::aboutText();
    QVERIFY(about.contains(QStringLiteral("All rights reserved")));
    QVERIFY(about.contains(QStringLiteral("proprietary")));
}

// The window carries the desktop entry's icon, the packaged pictures.
void WindowUseTest::testWindowIcon()
{
    const QIcon icon = w->windowIcon();
    QVERIFY(!icon.isNull());
    for (int size : {48, 128, 256}) {
        const QImage packaged(QStringLiteral(TQ20_SOURCE_DIR "/packaging/icons/%1x%1/com.sarn.tq20sim.png").arg(size));
        QVERIFY(!packaged.isNull());
        QCOMPARE(icon.pixmap(QSize(size, size), 1.0).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 packaged.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
}

// Every message goes after a while, an error shown without a timeout too;
// a newer message starts its own time; the whole text is in the tooltip.
void WindowUseTest::testStatusMessagesExpire()
{
    QCOMPARE(StatusMessages::timeoutMs, 10000);
    w->statusMessages().setTimeout(300);
    QStatusBar& bar = *w->StatusBar1;
    bar.showMessage(QStringLiteral("Cannot record to /nowhere: no such folder."));
    QCOMPARE(bar.toolTip(), QStringLiteral("Cannot record to /nowhere: no such folder."));
    QTest::qWait(200);
    bar.showMessage(QStringLiteral("second"));
    QTest::qWait(200);
    QCOMPARE(bar.currentMessage(), QStringLiteral("second")); // 400 ms after the first, 200 after it
    QTRY_COMPARE(bar.currentMessage(), QString());
    w->statusMessages().setTimeout(StatusMessages::timeoutMs);
}

// The permanent fields, all shown at once with texts as long as they get,
// lie side by side inside the status bar at every zoom that fits the screen;
// short of room they share it, never laid over each other.
void WindowUseTest::testStatusFieldsNeverOverlap()
{
    const std::pair<const char*, const char*> fields[] = {
        {"PowerState", nullptr},
        {"SerialStatus", nullptr},
        {"ReplayStatus", "Replay 100%, 8x"},
        {"UdpStatus", "UDP 65535: 123456 datagrams, 123456 invalid"},
        {"RecordStatus", nullptr},
        {"AnimationStatus", nullptr},
        {"ScriptStatus", "Script line 12345"},
    };
    for (int zoom = 1; zoom <= zoomMax; ++zoom) {
        w->setZoom(zoom);
        if (w->zoom() != zoom) break; // larger ones do not fit this screen
        QList<QLabel*> shown;
        for (const auto& [name, text] : fields) {
            auto* label = w->StatusBar1->findChild<QLabel*>(QString::fromLatin1(name));
            QVERIFY2(label, name);
            if (text) label->setText(QString::fromLatin1(text));
            label->show();
            shown << label;
        }
        w->StatusBar1->showMessage(QStringLiteral("A message long enough to reach the fields to its right, "
                                                  "which it must not run into"));
        QCoreApplication::processEvents();
        const QRect bar = w->StatusBar1->rect();
        for (int i = 0; i < shown.size(); ++i) {
            const QRect a = shown[i]->geometry();
            QVERIFY2(bar.contains(a), qPrintable(QStringLiteral("%1 at %2x leaves the status bar")
                                                     .arg(shown[i]->objectName())
                                                     .arg(zoom)));
            QVERIFY2(a.width() > 0, qPrintable(QStringLiteral("%1 at %2x has no room").arg(shown[i]->objectName()).arg(zoom)));
            for (int j = i + 1; j < shown.size(); ++j)
                QVERIFY2(!a.intersects(shown[j]->geometry()),
                         qPrintable(QStringLiteral("%1 and %2 overlap at %3x")
                                        .arg(shown[i]->objectName(), shown[j]->objectName())
                                        .arg(zoom)));
        }
    }
}

QTEST_MAIN(WindowUseTest)
#include "window_use_test.moc"
