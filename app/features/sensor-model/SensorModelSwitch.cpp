/*
 * Ties one checkable menu action to the instrument's sensor model and to a remembered setting. The
 * constructor restores the stored choice first and connects the action afterwards; from then on a
 * toggle in the menu or an option from the command line ends in switchModel(), which sets the
 * instrument and stores the choice together. A separate connection to the frame loop gives the
 * altitude hint.
 */
#include "SensorModelSwitch.h"

#include "CommandLine.h"
#include "FeatureHost.h"

#include <QAction>
#include <QMenu>
#include <QStatusBar>

#include "FrameLoop.h"
#include "InstrumentPanel.h"
#include "RememberedChoice.h"

namespace {

const QString sensorModelKey = QStringLiteral("instrument/sensorModel");

} // namespace

SensorModelSwitch::SensorModelSwitch(FeatureHost& host) : instrument(host.instrumentPanel())
{
    QStatusBar& statusBar = host.statusArea();
    SensorModel1 = host.addAction(FeatureHost::Menu::instrument, QStringLiteral("Sensor &Model"));
    SensorModel1->setObjectName(QStringLiteral("SensorModel1"));
    SensorModel1->setCheckable(true);
    SensorModel1->setToolTip(QStringLiteral("Compute the sensor's pressure, pressure altitude and "
                                            "temperature from the sliders; the sentences then carry "
                                            "the pressure altitude"));

    const RememberedChoice remembered(sensorModelKey);
    const auto stored = remembered.onOff();
    if (stored.rejected)
        statusBar.showMessage(
            remembered.ignored(QStringLiteral("sensor-model choice"), QStringLiteral("the model is off")));
    const bool on = stored.valueOr(false);
    // Checked before toggled is connected, so restoring the choice does not write it back to the
    // settings; the instrument is therefore set by hand on the next line.
    SensorModel1->setChecked(on);
    instrument.setSensorModel(on);
    connect(SensorModel1, &QAction::toggled, this, &SensorModelSwitch::switchModel);

    // Without the model nothing feeds the encoder's altitude, so every
    // sentence says 0 whatever the slider shows: the first sentence of a run
    // with the model off says why, once.
    connect(&host.frameLoop(), &FrameLoop::sentenceBuilt, this, [this, &statusBar] {
        // hinted belongs to this object and is never cleared, so switching the model on and off
        // again does not bring the hint back.
        if (hinted || instrument.sensorModel()) return;
        hinted = true;
        statusBar.showMessage(sensorModelHint());
    });
}

QString SensorModelSwitch::sensorModelHint()
{
    return QStringLiteral("The sentences carry altitude 0: without Instrument > Sensor Model nothing "
                          "feeds the encoder's altitude.");
}

void SensorModelSwitch::applyOption(std::optional<bool> on)
{
    // No value means neither option was given, and the remembered choice stands.
    if (!on) return;
    // setChecked() emits toggled only on a change, so the direct call below is what stores an
    // unchanged choice. After a change switchModel() runs twice with the same value, which alters
    // nothing.
    SensorModel1->setChecked(*on);
    switchModel(*on); // remembered even when it was already so
}

void SensorModelSwitch::switchModel(bool on)
{
    instrument.setSensorModel(on);
    RememberedChoice(sensorModelKey).remember(on);
}

void SensorModelSwitch::applyOptions(const SimOptions& options)
{
    applyOption(options.sensorModel);
}

void SensorModelSwitch::addOptions(OptionTable& table)
{
    OptionRow on = OptionTable::flag(QStringLiteral("sensor-model"),
                                     QStringLiteral("Switch the sensor model on (remembered)."),
                                     [](SimOptions& options) { options.sensorModel = true; });
    // Both flags write the same optional, so the two together would contradict each other.
    on.excludes = QStringLiteral("no-sensor-model");
    table.add(on);
    table.add(OptionTable::flag(QStringLiteral("no-sensor-model"),
                                QStringLiteral("Switch the sensor model off (remembered)."),
                                [](SimOptions& options) { options.sensorModel = false; }));
}
