#include "StatusMessages.h"

#include <QLabel>
#include <QStatusBar>

#include "MessageBar.h"

StatusMessages::StatusMessages(QStatusBar& statusBar) : bar(statusBar)
{
    expiry.setSingleShot(true);
    expiry.setInterval(timeoutMs);
    // A standing message (see MessageBar) comes back when a passing one has
    // gone, and does not go itself.
    connect(&expiry, &QTimer::timeout, &bar, [this] {
        const auto* messages = qobject_cast<const MessageBar*>(&bar);
        if (messages != nullptr && !messages->standing().isEmpty())
            bar.showMessage(messages->standing());
        else
            bar.clearMessage();
    });
    connect(&bar, &QStatusBar::messageChanged, this, &StatusMessages::shown);
}

void StatusMessages::shown(const QString& text)
{
    bar.setToolTip(text);
    // A new message starts its own time; clearing one ends the wait, and so
    // does showing the standing one.
    const auto* messages = qobject_cast<const MessageBar*>(&bar);
    if (text.isEmpty() || (messages != nullptr && text == messages->standing()))
        expiry.stop();
    else
        expiry.start();
}

void StatusMessages::letFieldsShareTheBar()
{
    for (QLabel* field : bar.findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) field->setMinimumWidth(1);
}
