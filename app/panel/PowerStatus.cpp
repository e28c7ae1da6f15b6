#include "PowerStatus.h"

#include <QLabel>
#include <QStatusBar>

#include "FrameLoop.h"
#include "InstrumentPanel.h"

PowerStatus::PowerStatus(FrameLoop& loop, InstrumentPanel& instrument, QStatusBar& statusBar)
{
    PowerState = new QLabel(&statusBar);
    PowerState->setObjectName(QStringLiteral("PowerState"));
    statusBar.addPermanentWidget(PowerState);
    show(loop.isRunning());
    connect(&loop, &FrameLoop::started, this, [this] { show(true); });
    connect(&loop, &FrameLoop::stopped, this, [this] { show(false); });
    // A script played in the window drives the passes itself, with the
    // window's loop stopped; its on and off lines are the power.
    connect(&instrument, &InstrumentPanel::poweredOn, this, [this] { show(true); });
    connect(&instrument, &InstrumentPanel::poweredOff, this, [this] { show(false); });
}

QString PowerStatus::onText()
{
    return QStringLiteral("On");
}

QString PowerStatus::offText()
{
    return QStringLiteral("Off \u2014 press On to power up");
}

// Off also greys the word, so the state reads at a glance from the corner of
// the eye, not only by reading.
void PowerStatus::show(bool on)
{
    PowerState->setText(on ? onText() : offText());
    PowerState->setEnabled(on);
}
