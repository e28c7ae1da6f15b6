#include "ExactValues.h"

#include <algorithm>

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "FeatureHost.h"
#include "frontpanel/keys.h"
#include "InputRouter.h"
#include "feeds/slider_values.h"
#include "frontpanel/typed_value.h"
#include "InstrumentPanel.h"

namespace {

QString altitudeCaption(const InstrumentPanel& instrument)
{
    return instrument.panel().altitudeUnit() == feeds::altitudeUnitMetres ? QStringLiteral("&Altitude (m):")
                                                           : QStringLiteral("&Altitude (ft):");
}

} // namespace

// A field that keeps every digit typed, in range or not. A QSpinBox turns
// away a key that would leave its range, so 99999 became 9999 and -7000 became
// -700 and OK applied that; a field shows the number as typed, and the dialog
// refuses it whole, with the range, where it can still be seen and mended.
// Only a sign and digits get in.
class TypedNumberBox : public QLineEdit {
public:
    explicit TypedNumberBox(QWidget* parent) : QLineEdit(parent)
    {
        static const QRegularExpression number(QStringLiteral("\\s*[+-]?[0-9]*\\s*"));
        setValidator(new QRegularExpressionValidator(number, this));
    }

    void showValue(int value) { setText(QString::number(value)); }
};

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
    for (const frontpanel::AltitudeStepKey& step : frontpanel::altitudeStepKeys) {
        const QKeyCombination keys(step.shift ? Qt::ShiftModifier : Qt::NoModifier,
                                   Qt::Key(InputRouter::qtKey(step.key)));
        auto* shortcut = new QShortcut(QKeySequence(keys), &window);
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
    instrument.report(frontpanel::Input::typedValue);
    emit valuesSet();
}

void ExactValues::stepAltitude(int units)
{
    instrument.feedAltitude(instrument.altitude() + units);
    instrument.report(frontpanel::Input::altitudeStep);
    emit valuesSet();
}

QDialog& ExactValues::dialog()
{
    if (valuesDialog != nullptr) return *valuesDialog;
    valuesDialog = new QDialog(&window);
    valuesDialog->setObjectName(QStringLiteral("SetValuesDialog"));
    valuesDialog->setWindowTitle(QStringLiteral("Set Altitude and VSI"));

    altitudeBox = new TypedNumberBox(valuesDialog);
    altitudeBox->setObjectName(QStringLiteral("AltitudeValue"));
    vsiBox = new TypedNumberBox(valuesDialog);
    vsiBox->setObjectName(QStringLiteral("VsiValue"));

    auto* form = new QFormLayout;
    altitudeLabel = new QLabel(altitudeCaption(instrument), valuesDialog);
    altitudeLabel->setBuddy(altitudeBox);
    form->addRow(altitudeLabel, altitudeBox);
    form->addRow(QStringLiteral("&Vertical speed (ft/min):"), vsiBox);
    auto* buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Apply | QDialogButtonBox::Cancel, valuesDialog);
    refusal = new QLabel(valuesDialog);
    refusal->setObjectName(QStringLiteral("ValuesRefusal"));
    refusal->setWordWrap(true);
    refusal->setStyleSheet(QStringLiteral("color: #b00020"));
    refusal->hide();
    auto* layout = new QVBoxLayout(valuesDialog);
    layout->addLayout(form);
    layout->addWidget(refusal);
    layout->addWidget(buttons);

    connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, &ExactValues::applyDialog);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (applyDialog()) valuesDialog->accept();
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
    altitudeBox->showValue(instrument.altitude());
    vsiBox->showValue(instrument.vsi());
    refusal->hide();
    d.show();
    d.raise();
    d.activateWindow();
    altitudeBox->setFocus();
    altitudeBox->selectAll();
}

// Both values or neither: a refused one leaves the sliders as they were and
// the dialog open on the reason.
bool ExactValues::applyDialog()
{
    const frontpanel::TypedValue altitude = frontpanel::readTypedValue(
        "Altitude", altitudeBox->text().toStdString(), frontpanel::altitudeRange, instrument.altitude());
    const frontpanel::TypedValue vsi = frontpanel::readTypedValue(
        "Vertical speed", vsiBox->text().toStdString(), frontpanel::vsiRange, instrument.vsi());
    QStringList refused;
    for (const frontpanel::TypedValue* value : {&altitude, &vsi})
        if (!value->value) refused << QString::fromStdString(value->refusal);
    if (!refused.isEmpty()) {
        refusal->setText(refused.join(QLatin1Char('\n')));
        refusal->show();
        return false;
    }
    refusal->hide();
    setValues(*altitude.value, *vsi.value);
    altitudeBox->showValue(*altitude.value);
    vsiBox->showValue(*vsi.value);
    return true;
}
