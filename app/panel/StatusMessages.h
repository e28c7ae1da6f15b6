// The status bar's message field: every message goes after a while, the
// errors too, so that a message from long ago does not read as news; and the
// whole text stays at hand in the field's tooltip when a long one is cut at
// the permanent fields to its right. A message shown with a timeout of its
// own keeps that one when it is shorter.
#pragma once

#include <QObject>
#include <QTimer>

class QStatusBar;

class StatusMessages : public QObject {
    Q_OBJECT

public:
    explicit StatusMessages(QStatusBar& statusBar);

    // Time enough to read two lines of text, and to look up from the panel.
    static constexpr int timeoutMs = 10000;
    // For a test that cannot wait that long.
    void setTimeout(int ms) { expiry.setInterval(ms); }

    // Lets the permanent fields (power, link, feed, recordings, script) give
    // up room when they are all shown at once: a label asks for its whole
    // text, and fields that together ask for more than the bar has would
    // run past its edge.
    void letFieldsShareTheBar();

private:
    void shown(const QString& text);

    QStatusBar& bar;
    QTimer expiry;
};
