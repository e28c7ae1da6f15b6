// The main window as the features' host (FeatureHost), and its features
// found by their class, for the code that drives the window by name (the
// tests, as a form's published fields are).
#include "PCMain.h"

#include <QTimer>

#include <typeinfo>

#include "AnimationRecorder.h"
#include "CommandLine.h"
#include "ExactValues.h"
#include "FlightReplay.h"
#include "FrameRateMenu.h"
#include "HelpMenu.h"
#include "InstrumentMemory.h"
#include "LinkFaults.h"
#include "InstrumentPanel.h"
#include "LcdPanel.h"
#include "LcdImage.h"
#include "MessageLog.h"
#include "ScriptPlayer.h"
#include "SensorModelSwitch.h"
#include "SerialControls.h"
#include "SessionRecorder.h"
#include "UdpFeed.h"
#include "ZoomMenu.h"

// Every feature of the list is made with the window, so one asked for is
// there; a class missing from the list is a programming error.
template <class T>
T& TfrmMain::feature() const
{
    for (const std::unique_ptr<Feature>& f : features)
        if (auto* found = dynamic_cast<T*>(f.get())) return *found;
    throw std::bad_cast();
}

SerialLink& TfrmMain::serialLink() { return feature<SerialControls>().serialLink(); }
SerialControls& TfrmMain::serialControls() { return feature<SerialControls>(); }
LinkFaults& TfrmMain::linkFaults() { return feature<LinkFaults>(); }
SensorModelSwitch& TfrmMain::sensorModelSwitch() { return feature<SensorModelSwitch>(); }
FlightReplay& TfrmMain::flightReplay() { return feature<FlightReplay>(); }
AnimationRecorder& TfrmMain::animationRecorder() { return feature<AnimationRecorder>(); }
UdpFeed& TfrmMain::udpFeed() { return feature<UdpFeed>(); }
ExactValues& TfrmMain::exactValueEntry() { return feature<ExactValues>(); }
SessionRecorder& TfrmMain::sessionRecorder() { return feature<SessionRecorder>(); }
LcdImage& TfrmMain::lcdImage() { return feature<LcdImage>(); }
ZoomMenu& TfrmMain::zoomMenu() { return feature<ZoomMenu>(); }
FrameRateMenu& TfrmMain::frameRateMenu() { return feature<FrameRateMenu>(); }
InstrumentMemory& TfrmMain::instrumentMemory() { return feature<InstrumentMemory>(); }
HelpMenu& TfrmMain::helpMenu() { return feature<HelpMenu>(); }
ScriptPlayer& TfrmMain::scriptPlayer() { return feature<ScriptPlayer>(); }
MessageLog& TfrmMain::messageLog() { return feature<MessageLog>(); }

QMenu& TfrmMain::menu(Menu role)
{
    switch (role) {
    case Menu::file: return *File1;
    case Menu::edit: return *Edit1;
    case Menu::view: return *View1;
    case Menu::instrument: return *Instrument1;
    case Menu::help: return *Help1;
    }
    return *File1;
}

QAction* TfrmMain::menuEnd(Menu role)
{
    return role == Menu::file ? Exit1 : nullptr;
}

void TfrmMain::presentFrame()
{
    panel->present(instrument->panel().frame());
}

// Stage by stage (see Feature::OptionStage), each in the list's order.
// With --on, "On" first: its loop runs from the event loop, and the options
// are taken in its first message processing, on the running instrument.
void TfrmMain::applyOptions(const SimOptions& options)
{
    if (options.byName.contains(QStringLiteral("on"))) {
        SimOptions rest = options;
        rest.byName.erase(QStringLiteral("on"));
        QTimer::singleShot(0, this, [this, rest] {
            QTimer::singleShot(0, this, [this, rest] { applyOptions(rest); });
            Button1Click();
        });
        return;
    }
    for (Feature::OptionStage stage : {Feature::OptionStage::first, Feature::OptionStage::normal,
                                       Feature::OptionStage::last})
        for (const std::unique_ptr<Feature>& f : features)
            if (f->optionStage() == stage) f->applyOptions(options);
}
