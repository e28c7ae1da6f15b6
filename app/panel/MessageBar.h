// The window's status bar. Qt's bar cuts a message that is longer than the
// room left of the permanent fields at a letter, and the last words are lost
// under the power word; this one ends it with "..." instead, the whole text
// in the bar's tooltip (StatusMessages keeps it there).
//
// A message may also stand: a failure whose cause is still there (a script
// paused at the check that did not hold) is shown again whenever a passing
// message has gone, until the cause ends (endStanding), so that the reason
// the player waits cannot time out while it waits.
#pragma once

#include <QStatusBar>

class MessageBar : public QStatusBar {
    Q_OBJECT

public:
    explicit MessageBar(QWidget* parent = nullptr);

    // Shows TEXT now and whenever the bar would otherwise be empty, until
    // endStanding() or another standing message. On a plain QStatusBar (a
    // test's) they are showMessage and nothing.
    static void showStanding(QStatusBar& bar, const QString& text);
    static void endStanding(QStatusBar& bar);

    const QString& standing() const { return standingText; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect messageRect() const;

    QString standingText;
};
