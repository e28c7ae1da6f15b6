/*
 * Paints the status bar's message shortened to the room it has, and remembers which text is
 * standing. An empty bar is left to Qt's own painting; otherwise the background, the frames of the
 * visible fields and the elided text are drawn here. The standing calls accept a plain QStatusBar,
 * which simply has no text to remember.
 */
#include "MessageBar.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

MessageBar::MessageBar(QWidget* parent) : QStatusBar(parent) {}

void MessageBar::showStanding(QStatusBar& bar, const QString& text)
{
    // Recorded before showMessage, which emits messageChanged at once, so a slot on that signal
    // already reads the new text.
    if (auto* messages = qobject_cast<MessageBar*>(&bar)) messages->standingText = text;
    bar.showMessage(text);
}

void MessageBar::endStanding(QStatusBar& bar)
{
    auto* messages = qobject_cast<MessageBar*>(&bar);
    if (messages == nullptr || messages->standingText.isEmpty()) return;
    // A passing message on show at this moment stays; only the standing text itself is taken down.
    if (bar.currentMessage() == messages->standingText) bar.clearMessage();
    messages->standingText.clear();
}

// Left of the first permanent field, as Qt places the message: while one is
// shown, the bar hides its other fields, so the visible ones are permanent.
QRect MessageBar::messageRect() const
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int left = 6;
    int right = width() - 12;
    for (const QWidget* field : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // A child that is a window has its geometry in screen coordinates, not the bar's.
        if (!field->isVisible() || field->isWindow()) continue;
        if (rtl)
            left = std::max(left, field->geometry().right() + 2);
        else
            right = std::min(right, field->x() - 2);
    }
    // In a left-to-right bar 400 wide with a field at x = 300, right falls from 388 to 298,
    // leaving 292.
    return QRect(left, 0, std::max(0, right - left), height());
}

void MessageBar::paintEvent(QPaintEvent* event)
{
    const QString message = currentMessage();
    if (message.isEmpty()) {
        QStatusBar::paintEvent(event);
        return;
    }
    // What QStatusBar draws, but the message elided.
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_PanelStatusBar, &option, &painter, this);
    for (QWidget* field : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!field->isVisible() || field->isWindow()) continue;
        QStyleOption frame;
        frame.initFrom(field);
        frame.rect = field->geometry().adjusted(-1, -1, 1, 1);
        frame.palette = palette();
        style()->drawPrimitive(QStyle::PE_FrameStatusBarItem, &frame, &painter, field);
    }
    const QRect room = messageRect();
    painter.setPen(palette().windowText().color());
    painter.drawText(room, Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine,
                     fontMetrics().elidedText(message, Qt::ElideRight, room.width()));
}
