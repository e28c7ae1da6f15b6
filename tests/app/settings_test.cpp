// The window's choices that change how the instrument runs: View > Frame
// Rate (the paced loop) and Instrument > Keep Settings (the instrument's
// memory in a file); how a remembered choice is read back, and how a
// feature's command-line rows are taken.
//
// The remembered choices and the store go to folders of this process's own
// (isolateSettings), never to the user's, and both are emptied before every
// test.
#include <QActionGroup>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStatusBar>

#include <string>

#include "CommandLine.h"
#include "FrameRateMenu.h"
#include "InstrumentMemory.h"
#include "RememberedChoice.h"
#include "app_test_support.h"
#include "instrument/persistence.h"
#include "screens/screens.h"

using namespace apptest;

namespace {

// ---- Keys --------------------------------------------------------------------------------

// Presses as a user makes them, one a pass, on the window's key controls:
//   1 = F1, 2 = F2, P = push button, U = "+", D = "-"; blanks only group them.
void click(TfrmMain& w, char key)
{
    switch (key) {
    case '1': w.Image2Click(); break;
    case '2': w.Image3Click(); break;
    case 'P': w.Image8Click(); break;
    case 'U': w.Button3Click(); break;
    case 'D': w.Button4Click(); break;
    default: QFAIL(qPrintable(QStringLiteral("bad key '%1'").arg(key)));
    }
}

// A code dialled on a fresh entry (every digit 0): each digit the short way
// round, then a push; the last push enters the code.
std::string codeKeys(int code)
{
    std::string keys;
    for (int digit : {code / 1000 % 10, code / 100 % 10, code / 10 % 10, code % 10})
        keys += (digit <= 5 ? std::string(size_t(digit), 'U') : std::string(size_t(10 - digit), 'D')) + "P";
    return keys;
}

// Powers on, presses the keys one a pass, runs one pass more so the last one
// is handled, then Off. Returns the passes run.
int powerOnAndPress(TfrmMain& w, const std::string& keys)
{
    std::string presses;
    for (char c : keys)
        if (c != ' ') presses += c;
    return runLoop(w, [&](int pass) {
        if (pass <= int(presses.size()))
            click(w, presses[size_t(pass - 1)]);
        else
            powerOff = 1;
    });
}

// ---- The instrument's settings -------------------------------------------------------------------

constexpr int newCode = 4711;
constexpr int16_t calibration = 3;

// Settings changed from the defaults through the menus, each saved where the
// instrument saves: the face and the altitude calibration in ALTITUDE SETUP
// (saved when it is left), the lock and a new code in SECURITY SETUP (saved
// when the menus are left).
std::string changeSettingsKeys(int currentCode)
{
    return "PP PUP UUUU PUUUP 1"                    // ALTITUDE SETUP: STYLE to CLASSIC, CAL +3
           " UUP UP PUP UP " +                      // MISC SETUP, SECURITY SETUP: lock on, CHANGE CODE
           codeKeys(currentCode) + " " + codeKeys(newCode) + " " + codeKeys(newCode) +
           " 1 1 1 1";                              // the result, back to MISC, main menu, main screen
}

bool hasChangedSettings()
{
    return state.displayStyle == StyleClassic && state.altCal == calibration && state.securityOn == 1 &&
           state.securityCode == newCode;
}

bool hasDefaultSettings(int factoryCode)
{
    return state.displayStyle == StyleTape && state.altCal == 0 && state.vsiCal == 100 &&
           state.securityOn == 0 && state.securityCode == factoryCode;
}

QString describeSettings()
{
    return QStringLiteral("style %1, CAL %2, VSI CAL %3, lock %4, code %5")
        .arg(int(state.displayStyle))
        .arg(state.altCal)
        .arg(state.vsiCal)
        .arg(state.securityOn)
        .arg(state.securityCode);
}

// A record with every field away from the defaults.
QByteArray changedRecord()
{
    const StoredSettings settings{40, 1, 4321, StyleClassic, AltitudeMetres, PressureInches, 1, ProtocolZek,
                                  Resolution25, 995000, 0, 12345, 0, VsiMetresPerSecond, VsiScaleX4, -120, 60};
    uint8_t bytes[storedSettingsBytes];
    encodeSettings(settings, bytes);
    return QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(sizeof bytes));
}

bool storeHoldsDefaults(int factoryCode)
{
    QFile file(InstrumentMemory::storePath());
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray record = file.readAll();
    StoredSettings settings{};
    return decodeSettings(reinterpret_cast<const uint8_t*>(record.constData()), size_t(record.size()), settings) &&
           settings[settingIndex("displayStyle")] == StyleTape && settings[settingIndex("altCal")] == 0 &&
           settings[settingIndex("securityCode")] == factoryCode;
}

void writeStore(const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(InstrumentMemory::storePath()).absolutePath());
    QFile file(InstrumentMemory::storePath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class SettingsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void testFrameRateMenu();
    void testFrameRateRemembered_data();
    void testFrameRateRemembered();
    void testPacedLoopRate();
    void testStopDuringTheWait_data();
    void testStopDuringTheWait();

    void testSettingsOverOffOnAndRestart_data();
    void testSettingsOverOffOnAndRestart();
    void testKeptFromTheMomentSwitchedOn();
    void testMissingStore();
    void testDamagedStore_data();
    void testDamagedStore();
    void testStoreCannotBeWritten();

    void testRememberedReadings_data();
    void testRememberedReadings();
    void testFeatureOptionRows_data();
    void testFeatureOptionRows();

private:
    void setKeepSettings(bool on);

    std::unique_ptr<TfrmMain> w;
    int factoryCode = 0;
};

void SettingsTest::initTestCase()
{
    isolateSettings();
    // The factory code, as power-on loads it with the defaults.
    frontpanel::FrontPanel instrument;
    instrument.powerOn();
    factoryCode = instrument.withInstrument([] { return int(state.securityCode); });
}

void SettingsTest::init()
{
    QSettings().clear();
    QDir(QFileInfo(InstrumentMemory::storePath()).absolutePath()).removeRecursively();
    w = openWindow();
    QVERIFY(w);
}

void SettingsTest::cleanup()
{
    w.reset();
    QDir(QFileInfo(InstrumentMemory::storePath()).absolutePath()).removeRecursively();
}

void SettingsTest::setKeepSettings(bool on)
{
    if (w->instrumentMemory().KeepSettings1->isChecked() != on) w->instrumentMemory().KeepSettings1->trigger();
    QCOMPARE(w->instrumentMemory().KeepSettings1->isChecked(), on);
}

// ---- Frame rate ------------------------------------------------------------------------------

// Unlimited is the default; each choice sets the loop's rate at once, is the
// only one checked and is remembered.
void SettingsTest::testFrameRateMenu()
{
    const QList<QAction*> choices = w->frameRateMenu().actions();
    QCOMPARE(choices.size(), 4);
    QVERIFY(choices[0]->isChecked());
    QCOMPARE(w->frameLoop().passesPerSecond(), 0);
    const int rates[] = {0, 100, 50, 25};
    for (int i : {2, 3, 1, 0}) {
        choices[i]->trigger();
        QCOMPARE(w->frameLoop().passesPerSecond(), rates[i]);
        for (int k = 0; k < choices.size(); ++k) QCOMPARE(choices[k]->isChecked(), k == i);
        QCOMPARE(QSettings().value(FrameRateMenu::settingsKey).toInt(), rates[i]);
    }
}

void SettingsTest::testFrameRateRemembered_data()
{
    QTest::addColumn<QString>("stored"); // empty: nothing stored
    QTest::addColumn<int>("option");     // --fps, -1 when not given
    QTest::addColumn<int>("rate");
    QTest::addColumn<bool>("complaint");
    QTest::newRow("nothing remembered") << "" << -1 << 0 << false;
    QTest::newRow("50 remembered") << "50" << -1 << 50 << false;
    QTest::newRow("25 remembered, --fps 0") << "25" << 0 << 0 << false;
    QTest::newRow("--fps 100") << "" << 100 << 100 << false;
    QTest::newRow("--fps 60, a rate of its own") << "" << 60 << 60 << false;
    QTest::newRow("60 remembered") << "60" << -1 << 60 << false;
    QTest::newRow("too fast remembered") << "5000" << -1 << 0 << true;
    QTest::newRow("negative remembered") << "-25" << -1 << 0 << true;
    QTest::newRow("words remembered, --fps 50") << "fast" << 50 << 50 << true;
}

// The rate the window opens at, the menu showing it (a rate the menu lacks
// gets a choice of its own), and a bad remembered value: unlimited and a
// message, never a failure.
void SettingsTest::testFrameRateRemembered()
{
    QFETCH(QString, stored);
    QFETCH(int, option);
    QFETCH(int, rate);
    QFETCH(bool, complaint);
    w.reset();
    QSettings().clear();
    if (!stored.isEmpty()) QSettings().setValue(FrameRateMenu::settingsKey, stored);
    w = openWindow();
    QVERIFY(w);
    QCOMPARE(w->StatusBar1->currentMessage().contains(QLatin1String("frame rate")), complaint);
    SimOptions options;
    if (option >= 0) options.fps = option;
    w->applyOptions(options);
    QCOMPARE(w->frameLoop().passesPerSecond(), rate);
    QAction* const checked = w->frameRateMenu().actions().first()->actionGroup()->checkedAction();
    QVERIFY(checked != nullptr);
    QCOMPARE(checked->data().toInt(), rate);
    QCOMPARE(checked->text().contains(QString::number(rate)), rate != 0);
    if (option >= 0) QCOMPARE(QSettings().value(FrameRateMenu::settingsKey).toInt(), option);
}

// At --fps 25 about 50 passes in two seconds, while the 100 ms timer goes on
// ticking about 20 times. The bounds are wide: the machine may be busy, and
// the point is a loop that neither spins nor stalls.
void SettingsTest::testPacedLoopRate()
{
    SimOptions options;
    options.fps = 25;
    w->applyOptions(options);
    int ticks = 0;
    connect(w->Timer1, &QTimer::timeout, this, [&] { ++ticks; });
    QElapsedTimer clock;
    const int passes = runLoop(*w, [&](int pass) {
        if (pass == 1) clock.start();
        if (clock.elapsed() >= 2000) powerOff = 1;
    });
    QVERIFY2(passes >= 30 && passes <= 70, qPrintable(QStringLiteral("%1 passes").arg(passes)));
    QVERIFY2(ticks >= 10 && ticks <= 30, qPrintable(QStringLiteral("%1 ticks").arg(ticks)));
}

void SettingsTest::testStopDuringTheWait_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Off") << "Off";
    QTest::newRow("close") << "close";
    QTest::newRow("Exit") << "Exit";
}

// At one pass a second the loop waits almost a second after its first pass.
// Off, closing the window or File > Exit during that wait ends the loop at
// once, with no further pass, not when the next pass would be due; close and
// Exit also end the application's message loop, as they do unpaced.
void SettingsTest::testStopDuringTheWait()
{
    QFETCH(QString, how);
    w->frameRateMenu().applyOption(1);
    QElapsedTimer sinceStop;
    qint64 stoppedAfter = -1;
    connect(&w->frameLoop(), &FrameLoop::passEnded, this, [&] {
        QTimer::singleShot(100, w.get(), [&] {
            sinceStop.start();
            if (how == QLatin1String("Off"))
                QTest::mouseClick(w->Button2, Qt::LeftButton);
            else if (how == QLatin1String("close"))
                w->close();
            else
                w->Exit1->trigger();
        });
    });
    connect(&w->frameLoop(), &FrameLoop::stopped, this, [&] {
        stoppedAfter = sinceStop.elapsed();
        if (how == QLatin1String("Off")) QCoreApplication::exit(0);
    });
    bool hung = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, this, [&] {
        hung = true;
        powerOff = 1;
        QCoreApplication::exit(1);
    });
    watchdog.start(10000);
    QTimer::singleShot(0, w.get(), [&] { QTest::mouseClick(w->Button1, Qt::LeftButton); });
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!hung);
    QCOMPARE(w->frameLoop().passCount(), uint64_t(1));
    QVERIFY(!w->frameLoop().isRunning());
    // The next pass was due 900 ms after the stop.
    QVERIFY2(stoppedAfter >= 0 && stoppedAfter < 500, qPrintable(QStringLiteral("%1 ms").arg(stoppedAfter)));
}

// ---- Keep Settings ---------------------------------------------------------------------------

void SettingsTest::testSettingsOverOffOnAndRestart_data()
{
    QTest::addColumn<bool>("keep");
    QTest::newRow("kept") << true;
    QTest::newRow("not kept") << false;
}

// Settings changed through the keys survive Off and On, and a new window
// (a restart: the record back at its program-start zeros), when Keep
// Settings is on; otherwise every power-on loads the defaults and no file is
// written. The file is the owner's only and holds the code as the
// instrument's 16-bit number, never as text; the window's remembered choices
// hold no settings at all.
void SettingsTest::testSettingsOverOffOnAndRestart()
{
    QFETCH(bool, keep);
    QVERIFY(!w->instrumentMemory().KeepSettings1->isChecked()); // off by default
    setKeepSettings(keep);
    powerOnAndPress(*w, changeSettingsKeys(factoryCode));
    QVERIFY2(hasChangedSettings(), qPrintable(describeSettings()));

    const auto expectSettings = [&](const char* when) {
        const bool ok = keep ? hasChangedSettings() : hasDefaultSettings(factoryCode);
        QVERIFY2(ok, qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(when), describeSettings())));
    };
    powerOnAndPress(*w, "");
    expectSettings("after Off and On");

    w.reset();
    w = openWindow(); // resets the record, as a new process starts with it
    QVERIFY(w);
    QCOMPARE(w->instrumentMemory().KeepSettings1->isChecked(), keep);
    powerOnAndPress(*w, "");
    expectSettings("after a restart");
    QVERIFY(w->StatusBar1->currentMessage().isEmpty());

    const QString path = InstrumentMemory::storePath();
    QCOMPARE(QFile::exists(path), keep);
    if (!keep) return;
    QCOMPARE(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    QCOMPARE(stored.size(), qsizetype(storedSettingsBytes));
    for (int code : {newCode, factoryCode}) {
        const QByteArray digits = QByteArray::number(code);
        QVERIFY2(!stored.contains(digits), digits.constData());
    }
    w.reset();
    QSettings settings;
    settings.sync();
    QFile choices(settings.fileName());
    QVERIFY(choices.open(QIODevice::ReadOnly));
    const QByteArray remembered = choices.readAll();
    QVERIFY(remembered.contains("keepSettings=true"));
    QVERIFY(!remembered.contains(QByteArray::number(newCode)));
}

// Switched on while the instrument runs, the settings of that moment are
// kept, though no menu was left since.
void SettingsTest::testKeptFromTheMomentSwitchedOn()
{
    const std::string classic = "PP PUP 1 1"; // STYLE to CLASSIC, back to the main screen
    runLoop(*w, [&](int pass) {
        if (pass <= int(classic.size())) {
            if (classic[size_t(pass - 1)] != ' ') click(*w, classic[size_t(pass - 1)]);
        } else if (pass == int(classic.size()) + 1) {
            QVERIFY(!QFile::exists(InstrumentMemory::storePath()));
            duringEvents([this] { setKeepSettings(true); });
        } else {
            powerOff = 1;
        }
    });
    QCOMPARE(int(state.displayStyle), int(StyleClassic));
    state.displayStyle = StyleTape;
    powerOnAndPress(*w, "");
    QCOMPARE(int(state.displayStyle), int(StyleClassic));
    QCOMPARE(w->instrumentMemory().lastFound(), InstrumentMemory::Found::Restored);
}

// The first use: the defaults, saved at once, and no message.
void SettingsTest::testMissingStore()
{
    setKeepSettings(true);
    powerOnAndPress(*w, "");
    QVERIFY2(hasDefaultSettings(factoryCode), qPrintable(describeSettings()));
    QCOMPARE(w->instrumentMemory().lastFound(), InstrumentMemory::Found::Missing);
    QVERIFY(w->StatusBar1->currentMessage().isEmpty());
    QVERIFY(storeHoldsDefaults(factoryCode));
}

void SettingsTest::testDamagedStore_data()
{
    const QByteArray good = changedRecord();
    QByteArray wrongCheck = good;
    wrongCheck[wrongCheck.size() - 1] = char(wrongCheck.back() ^ 0x01);
    QByteArray flippedField = good;
    flippedField[8] = char(flippedField[8] ^ 0x40);
    QByteArray garbage;
    for (int i = 0; i < int(storedSettingsBytes); ++i) garbage += char(i * 37 + 11);
    QByteArray olderMagic = good;
    olderMagic[0] = 'X';

    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("garbage") << garbage;
    QTest::newRow("truncated") << good.left(good.size() - 1);
    QTest::newRow("one byte too many") << good + '\0';
    QTest::newRow("a megabyte") << QByteArray(1 << 20, 'T');
    QTest::newRow("wrong check value") << wrongCheck;
    QTest::newRow("a field changed") << flippedField;
    QTest::newRow("another format") << olderMagic;
}

// Anything but an intact record gives the defaults and a word in the status
// bar, and the defaults replace it.
void SettingsTest::testDamagedStore()
{
    QFETCH(QByteArray, bytes);
    writeStore(changedRecord());
    setKeepSettings(true);
    powerOnAndPress(*w, "");
    QCOMPARE(int(state.displayStyle), int(StyleClassic)); // the intact record is read

    writeStore(bytes);
    powerOnAndPress(*w, "");
    QVERIFY2(hasDefaultSettings(factoryCode), qPrintable(describeSettings()));
    QCOMPARE(w->instrumentMemory().lastFound(), InstrumentMemory::Found::Unreadable);
    QCOMPARE(w->StatusBar1->currentMessage(), InstrumentMemory::unreadableText());
    QVERIFY(storeHoldsDefaults(factoryCode));
}

// A folder where the file should be can be neither read nor replaced: the
// defaults, a message saying the settings cannot be kept, and the instrument
// runs on.
void SettingsTest::testStoreCannotBeWritten()
{
    QVERIFY(QDir().mkpath(InstrumentMemory::storePath()));
    setKeepSettings(true);
    const int passes = powerOnAndPress(*w, "PP 1 1"); // leaving the menus saves again
    QCOMPARE(passes, 5);
    QVERIFY2(hasDefaultSettings(factoryCode), qPrintable(describeSettings()));
    QCOMPARE(w->instrumentMemory().lastFound(), InstrumentMemory::Found::Unreadable);
    QVERIFY2(w->StatusBar1->currentMessage().startsWith(QLatin1String("Could not keep the settings")),
             qPrintable(w->StatusBar1->currentMessage()));
    QVERIFY(state.currentScreen == mainScreen);
}

// ---- Remembered choices and option rows ---------------------------------------------------

void SettingsTest::testRememberedReadings_data()
{
    QTest::addColumn<QString>("stored"); // "-": nothing stored
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected"); // the value read, "-" for none, "rejected"

    const struct {
        const char* name;
        const char* stored;
        const char* kind;
        const char* expected;
    } rows[] = {
        {"whole absent", "-", "whole", "-"},
        {"whole lowest", "1", "whole", "1"},
        {"whole highest, spaced", " 3 ", "whole", "3"},
        {"whole below", "0", "whole", "rejected"},
        {"whole above", "4", "whole", "rejected"},
        {"whole fraction", "2.5", "whole", "rejected"},
        {"whole word", "two", "whole", "rejected"},
        {"whole empty", "", "whole", "rejected"},
        {"number inside", "2.5", "number", "2.5"},
        {"number top", "10", "number", "10"},
        {"number above", "10.01", "number", "rejected"},
        {"number infinite", "inf", "number", "rejected"},
        {"number not", "nan", "number", "rejected"},
        {"switch true", "true", "onOff", "true"},
        {"switch False spaced", " False ", "onOff", "false"},
        {"switch yes", "yes", "onOff", "rejected"},
        {"switch 1", "1", "onOff", "rejected"},
        {"switch absent", "-", "onOff", "-"},
    };
    for (const auto& r : rows)
        QTest::newRow(r.name) << QString::fromLatin1(r.stored) << QString::fromLatin1(r.kind)
                              << QString::fromLatin1(r.expected);
}

// What a settings file may hold, read as each kind: a value of the kind is
// taken, anything else is rejected (not taken as absent), and the complaint
// quotes the text as stored.
void SettingsTest::testRememberedReadings()
{
    QFETCH(QString, stored);
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    const RememberedChoice choice(QStringLiteral("test/choice"));
    choice.forget();
    if (stored != QLatin1String("-")) choice.remember(stored);

    QString read = QStringLiteral("-");
    bool rejected = false;
    if (kind == QLatin1String("whole")) {
        const auto r = choice.wholeNumber(1, 3);
        if (r.value) read = QString::number(*r.value);
        rejected = r.rejected;
    } else if (kind == QLatin1String("number")) {
        const auto r = choice.number(1, 10);
        if (r.value) read = QString::number(*r.value);
        rejected = r.rejected;
    } else {
        const auto r = choice.onOff();
        if (r.value) read = *r.value ? QStringLiteral("true") : QStringLiteral("false");
        rejected = r.rejected;
    }
    if (expected == QLatin1String("rejected")) {
        QVERIFY2(rejected, qPrintable(read));
        QCOMPARE(read, QStringLiteral("-"));
        QCOMPARE(choice.ignored(QStringLiteral("thing"), QStringLiteral("none is used")),
                 QStringLiteral("Ignored the remembered thing \"%1\"; none is used.").arg(stored));
    } else {
        QVERIFY(!rejected);
        QCOMPARE(read, expected);
    }
    choice.forget();
}

void SettingsTest::testFeatureOptionRows_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("complaint"); // empty: the command line is taken
    QTest::addColumn<QString>("lamp");      // the new row's value, "-" when not given

    QTest::newRow("none") << QStringList{} << QString() << QStringLiteral("-");
    QTest::newRow("given") << QStringList{"--lamp", "7"} << QString() << QStringLiteral("7");
    QTest::newRow("with its partner") << QStringList{"--lamp", "2", "--zoom", "2"} << QString() << QStringLiteral("2");
    QTest::newRow("out of range") << QStringList{"--lamp", "9"} << QStringLiteral("--lamp must be 1 to 8: 9")
                                  << QStringLiteral("-");
    QTest::newRow("excluded") << QStringList{"--lamp", "2", "--fps", "5"}
                              << QStringLiteral("--lamp and --fps exclude each other") << QStringLiteral("-");
    QTest::newRow("needs") << QStringList{"--lamp-colour", "red"} << QStringLiteral("--lamp-colour needs --lamp N")
                           << QStringLiteral("-");
    QTest::newRow("a window option first") << QStringList{"--zoom", "5", "--lamp", "9"}
                                           << QStringLiteral("--zoom must be 1, 2 or 3: 5") << QStringLiteral("-");
}

// A feature's own rows next to the window's: listed after the options the
// help has always had, checked with the same complaints, and their values
// kept by name.
void SettingsTest::testFeatureOptionRows()
{
    QFETCH(QStringList, args);
    QFETCH(QString, complaint);
    QFETCH(QString, lamp);

    OptionTable table;
    OptionRow row = OptionTable::wholeNumber(QStringLiteral("lamp"), QStringLiteral("N"), QStringLiteral("Lamp level."),
                                             1, 8, QStringLiteral("1 to 8"), [](SimOptions& options, int level) {
                                                 options.byName[QStringLiteral("lamp")] = QString::number(level);
                                             });
    row.excludes = QStringLiteral("fps");
    table.add(row);
    OptionRow colour = OptionTable::text(QStringLiteral("lamp-colour"), QStringLiteral("NAME"),
                                         QStringLiteral("Lamp colour."), [](SimOptions&, const QString&) {});
    colour.needs = QStringLiteral("lamp");
    table.add(colour);
    TfrmMain::addOptions(table);

    const std::vector<OptionRow> rows = table.rows();
    QCOMPARE(rows.back().name, QStringLiteral("lamp-colour"));
    QCOMPARE(rows[rows.size() - 2].name, QStringLiteral("lamp"));
    QCOMPARE(rows.front().name, QStringLiteral("sensor-model"));

    SimOptions options;
    QString message;
    const CommandLineOutcome outcome =
        parseCommandLine(QStringList{QStringLiteral("tq20-sim")} + args, table, options, message);
    if (complaint.isEmpty()) {
        QCOMPARE(int(outcome), int(CommandLineOutcome::Run));
    } else {
        QCOMPARE(int(outcome), int(CommandLineOutcome::ExitError));
        QCOMPARE(message.section(QLatin1Char('\n'), 0, 0), QStringLiteral("tq20-sim: ") + complaint);
    }
    const auto kept = options.byName.find(QStringLiteral("lamp"));
    QCOMPARE(kept == options.byName.end() ? QStringLiteral("-") : kept->second, complaint.isEmpty() ? lamp : QStringLiteral("-"));
}

QTEST_MAIN(SettingsTest)
#include "settings_test.moc"
