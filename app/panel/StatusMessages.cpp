#include "StatusMessages.h"

#include <QLabel>
#include <QStatusBar>

StatusMessages::StatusMessages(QStatusBar& statusBar) : bar(statusBar)
{
    expiry.setSingleShot(true);
    expiry.setInterval(timeoutMs);
    connect(&expiry, &QTimer::timeout, &bar, &QStatusBar::clearMessage);
    connect(&bar, &QStatusBar::messageChanged, this, &StatusMessages::shown);
}

void StatusMessages::shown(const QString& text)
{
    bar.setToolTip(text);
    // A new message starts its own time; clearing one ends the wait.
    if (text.isEmpty())
        expiry.stop();
    else
        expiry.start();
}

void StatusMessages::letFieldsShareTheBar()
{
    for (QLabel* field : bar.findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) field->setMinimumWidth(1);
}
