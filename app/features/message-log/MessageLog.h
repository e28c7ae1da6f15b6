// "View > Messages...": the status bar's recent messages, each with the time
// it was shown, for the one that went before it was read (a message goes
// after ten seconds, or at once when the next one comes).
#pragma once

#include <QDateTime>
#include <QList>
#include <QPointer>

#include "Feature.h"

class FeatureHost;
class QAction;
class QDialog;
class QPlainTextEdit;
class QStatusBar;
class QWidget;

class MessageLog : public Feature {
    Q_OBJECT

public:
    explicit MessageLog(FeatureHost& host);

    // The messages kept, oldest first, as the dialog lists them.
    QStringList lines() const;
    // The dialog, created on first use.
    QDialog& dialog();

    static constexpr int kept = 200;

    QAction* Messages1 = nullptr;

private:
    void add(const QString& text);

    struct Entry {
        QDateTime shown;
        QString text;
    };
    QList<Entry> entries;
    QString loggedStanding; // the standing message last logged, while it stands
    QStatusBar& bar;
    QWidget& window;
    QPointer<QDialog> logDialog;
    QPlainTextEdit* view = nullptr;
};
