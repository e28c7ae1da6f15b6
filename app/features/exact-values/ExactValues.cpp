#include "ExactValues.h"

#include <algorithm>

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QVBoxLayout>

#include "FeatureHost.h"
#include "feeds/slider_values.h"
#include "InstrumentPanel.h"

namespace {

struct StepKey {
    QKeyCombination keys;
    int units;
};

constexpr StepKey stepKeys[] = {
    {QKeyCombination(Qt::Key_PageUp), ExactValues::smallStep},
    {QKeyCombination(Qt::Key_PageDown), -ExactValues::smallStep},
    {QKeyCombination(Qt::ShiftModifier, Qt::Key_PageUp), ExactValues::largeStep},
    {QKeyCombination(Qt::ShiftModifier, Qt::Key_PageDown), -ExactValues::largeStep},
};

QString altitudeCaption(const InstrumentPanel& instrument)
{
    return instrument.panel().altitudeUnit() == feeds::altitudeUnitMetres ? QStringLiteral("&Altitude (m):")
                                                           : QStringLiteral("&Altitude (ft):");
}

} // namespace

ExactValues::ExactValues(FeatureHost& host)
    : instrument(host.instrumentPanel()), window(host.dialogParent())
{
    SetValues1 = host.addAction(FeatureHost::Menu::instrument, QStringLiteral("Set &Altitude and VSI..."));
    SetValues1->setObjectName(QStringLiteral("SetValues1"));
    SetValues1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    SetValues1->setToolTip(QStringLiteral("Type exact values for the altitude and vertical-speed sliders"));
    connect(SetValues1, &QAction::triggered, this, &ExactValues::openDialog);

    // Window shortcuts, as the instrument's keys are: a focused slider or
    // button does not take Page Up and Page Down first.
    for (const StepKey& step : stepKeys) {
        auto* shortcut = new QShortcut(QKeySequence(step.keys), &window);
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setAutoRepeat(true);
        const int units = step.units;
        shortcut->setWhatsThis(QStringLiteral("Altitude slider %1%2").arg(units > 0 ? "+" : "").arg(units));
        connect(shortcut, &QShortcut::activated, this, [this, units] { stepAltitude(units); });
    }
}

void ExactValues::setValues(int altitude, int vsiFpm)
{
    instrument.feedSliders({altitude, int16_t(std::clamp(vsiFpm, frontpanel::vsiRange.min, frontpanel::vsiRange.max))});
    instrument.stopReplay();
    emit valuesSet();
}

void ExactValues::stepAltitude(int units)
{
    instrument.feedAltitude(instrument.altitude() + units);
    instrument.stopReplay();
    emit valuesSet();
}

QDialog& ExactValues::dialog()
{
    if (valuesDialog != nullptr) return *valuesDialog;
    valuesDialog = new QDialog(&window);
    valuesDialog->setObjectName(QStringLiteral("SetValuesDialog"));
    valuesDialog->setWindowTitle(QStringLiteral("Set Altitude and VSI"));

    altitudeBox = new QSpinBox(valuesDialog);
    altitudeBox->setObjectName(QStringLiteral("AltitudeValue"));
    altitudeBox->setRange(frontpanel::altitudeRange.min, frontpanel::altitudeRange.max);
    altitudeBox->setSingleStep(smallStep);
    vsiBox = new QSpinBox(valuesDialog);
    vsiBox->setObjectName(QStringLiteral("VsiValue"));
    vsiBox->setRange(frontpanel::vsiRange.min, frontpanel::vsiRange.max);
    vsiBox->setSingleStep(smallStep);

    auto* form = new QFormLayout;
    altitudeLabel = new QLabel(altitudeCaption(instrument), valuesDialog);
    altitudeLabel->setBuddy(altitudeBox);
    form->addRow(altitudeLabel, altitudeBox);
    form->addRow(QStringLiteral("&Vertical speed (ft/min):"), vsiBox);
    auto* buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Apply | QDialogButtonBox::Cancel, valuesDialog);
    auto* layout = new QVBoxLayout(valuesDialog);
    layout->addLayout(form);
    layout->addWidget(buttons);

    connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, &ExactValues::applyDialog);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        applyDialog();
        valuesDialog->accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, valuesDialog, &QDialog::reject);
    return *valuesDialog;
}

// Opens with the sliders' present values, the whole altitude selected so
// that typing replaces it.
void ExactValues::openDialog()
{
    QDialog& d = dialog();
    altitudeLabel->setText(altitudeCaption(instrument));
    altitudeBox->setValue(instrument.altitude());
    vsiBox->setValue(instrument.vsi());
    d.show();
    d.raise();
    d.activateWindow();
    altitudeBox->setFocus();
    altitudeBox->selectAll();
}

void ExactValues::applyDialog()
{
    // A value still being typed counts as it stands.
    altitudeBox->interpretText();
    vsiBox->interpretText();
    setValues(altitudeBox->value(), vsiBox->value());
}
