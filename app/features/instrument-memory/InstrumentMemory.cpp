#include "InstrumentMemory.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStatusBar>

#include "FeatureHost.h"
#include "FrameLoop.h"
#include "InstrumentPanel.h"
#include "RememberedChoice.h"

namespace {

const QString storeFileName = QStringLiteral("instrument-memory.bin");

constexpr QFileDevice::Permissions ownerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions ownerOnlyFolder = ownerOnlyFile | QFileDevice::ExeOwner;

// The record goes to a temporary file beside the store, which replaces the
// store only once it is complete; a failure at any step leaves the old store.
bool writeRecord(const QString& path, const QByteArray& record, QString& failure)
{
    if (path.isEmpty()) {
        failure = QStringLiteral("there is no folder for application data");
        return false;
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(folder)) {
        if (!QDir().mkpath(folder)) {
            failure = QStringLiteral("cannot create the folder %1").arg(folder);
            return false;
        }
        QFile::setPermissions(folder, ownerOnlyFolder);
    }
    QSaveFile file(path);
    // Before the record goes in: a new file is created as open as the umask
    // allows, and an old one may have been opened up since it was written.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(ownerOnlyFile) ||
        file.write(record) != record.size() || !file.commit()) {
        failure = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace

const QString InstrumentMemory::settingsKey = QStringLiteral("instrument/keepSettings");

InstrumentMemory::InstrumentMemory(FeatureHost& host)
    : instrument(host.instrumentPanel()), statusBar(host.statusArea()), loop(host.frameLoop())
{
    KeepSettings1 = host.addAction(FeatureHost::Menu::instrument, QStringLiteral("&Keep Settings"));
    KeepSettings1->setObjectName(QStringLiteral("KeepSettings1"));
    KeepSettings1->setCheckable(true);
    KeepSettings1->setToolTip(QStringLiteral("Keep the menu settings and the calibration over Off and On "
                                             "and between runs, as the instrument's memory would"));
    // Apart from what follows it, the switches of the feeds and the links.
    host.addSeparator(FeatureHost::Menu::instrument);

    const RememberedChoice remembered(settingsKey);
    const auto stored = remembered.onOff();
    if (stored.rejected)
        statusBar.showMessage(
            remembered.ignored(QStringLiteral("Keep Settings choice"), QStringLiteral("settings are not kept")));
    const bool on = stored.valueOr(false);
    KeepSettings1->setChecked(on);
    install(on);
    connect(KeepSettings1, &QAction::toggled, this, [this](bool keepThem) {
        RememberedChoice(settingsKey).remember(keepThem);
        install(keepThem);
    });
}

InstrumentMemory::~InstrumentMemory()
{
    install(false);
}

QString InstrumentMemory::storePath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + storeFileName;
}

QString InstrumentMemory::unreadableText()
{
    return QStringLiteral("Stored settings were unreadable; the defaults are loaded.");
}

// Switched on while the instrument runs, the settings it has now are the
// ones kept; switched on while it is off, the next power-on reads the file.
// Switched off, the file stays for the next time.
void InstrumentMemory::install(bool on)
{
    if (on) {
        inFile.clear();
        instrument.setSettingsStore(this);
        if (loop.isRunning()) instrument.panel().saveSettings();
    } else {
        instrument.setSettingsStore(nullptr);
    }
}

// Only a regular file is read, and no more of it than a record and one byte
// to tell a longer file; the panel judges whether it is an intact record.
bool InstrumentMemory::load(frontpanel::SettingsRecord& record)
{
    inFile.clear();
    const QString path = storePath();
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        found = Found::Missing;
        return false;
    }
    QByteArray read;
    if (info.isFile()) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) read = file.read(qint64(frontpanel::settingsRecordBytes()) + 1);
    }
    record.assign(read.begin(), read.end());
    inFile = read;
    found = Found::Restored;
    return true;
}

void InstrumentMemory::unreadable()
{
    inFile.clear();
    found = Found::Unreadable;
    statusBar.showMessage(unreadableText());
}

// The instrument saves whenever its menus are left, changed or not; the file
// is written only when the record would differ from what it holds.
void InstrumentMemory::save(const frontpanel::SettingsRecord& settings)
{
    const QByteArray record(reinterpret_cast<const char*>(settings.data()), qsizetype(settings.size()));
    if (record == inFile) return;
    QString failure;
    if (!writeRecord(storePath(), record, failure)) {
        inFile.clear();
        statusBar.showMessage(QStringLiteral("Could not keep the settings: %1.").arg(failure));
        return;
    }
    inFile = record;
}
