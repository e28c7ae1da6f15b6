// "Instrument > Keep Settings": the instrument's non-volatile memory, as a
// file. Off, the default, the instrument has none and every power-on loads
// the defaults. On, it is the instrument panel's settings store: power-on restores the settings and the calibration kept
// there, and the instrument saves them where it always does, when its menus
// are left. The choice is remembered between runs; the settings themselves
// live only in the file, never in the window's remembered choices.
//
// The file holds the instrument's binary record (magic, version, fields,
// CRC-32), the security code in it as the 16-bit number the instrument
// keeps. It is readable by its owner only and is replaced whole or not at
// all. A missing file gives the defaults silently (the first use); a file
// that is not an intact record gives the defaults and a word in the status
// bar, and the defaults then replace it.
#pragma once

#include <QByteArray>
#include <QString>

#include "Feature.h"
#include "frontpanel/front_panel.h"

class QAction;
class QMenu;
class QStatusBar;
class FeatureHost;
class FrameLoop;
class InstrumentPanel;

class InstrumentMemory : public Feature, private frontpanel::PanelSettingsStore {
    Q_OBJECT

public:
    explicit InstrumentMemory(FeatureHost& host);
    ~InstrumentMemory() override;

    // What the last power-on found in the file.
    enum class Found {
        Nothing,    // no power-on with Keep Settings on yet
        Restored,   // an intact record, now the instrument's settings
        Missing,    // no file: the defaults
        Unreadable, // a file, but no intact record: the defaults
    };
    Found lastFound() const { return found; }

    // <application data folder>/instrument-memory.bin
    static QString storePath();
    static QString unreadableText();

    static const QString settingsKey;

    QAction* KeepSettings1 = nullptr;

private:
    void install(bool on);
    bool load(frontpanel::SettingsRecord& record) override;
    void unreadable() override;
    void save(const frontpanel::SettingsRecord& record) override;

    InstrumentPanel& instrument;
    QStatusBar& statusBar;
    FrameLoop& loop;
    Found found = Found::Nothing;
    QByteArray inFile; // the record the file holds, as last read or written
};
