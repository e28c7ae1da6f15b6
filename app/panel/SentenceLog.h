// The Communications log: the serial sentences, one line each, shown in the
// form's memo. The frame loop produces thousands a second, so they are
// collected and written in batches, and only the newest lines are kept.
// The memo is read-only; its context menu pauses, clears and saves the log
// and shows the sentences' control characters as visible symbols.
#pragma once

#include <QByteArrayView>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <memory>

#include "frontpanel/front_panel.h"
#include "frontpanel/link_output.h"

namespace frontpanel {
class FrontPanel;
}

class QAction;
class QPlainTextEdit;

class SentenceLog : public QObject {
    Q_OBJECT

public:
    // Appending line by line costs the memo a layout pass per line; a batch
    // every 50 ms still looks live.
    static constexpr qint64 flushIntervalMs = 50;
    // At thousands of passes a second an unbounded log would eat all memory
    // within minutes.
    static constexpr int lineLimit = 10000;

    explicit SentenceLog(QPlainTextEdit& memo);
    ~SentenceLog() override;

    // The context menu's actions, owned by the memo.
    QAction* LogPause = nullptr;        // checkable: new sentences are dropped
    QAction* LogClear = nullptr;
    QAction* LogSaveAs = nullptr;
    QAction* LogShowControl = nullptr;  // checkable: STX, ETX and CR as symbols

    // Writes the lines as shown, each ended by a line feed, in UTF-8; the
    // file is replaced only once it is complete. Empty on success, else why.
    QString saveTo(const QString& path);

    // A sentence as the log shows it: its closing carriage return ends the
    // line; with symbols every control character is drawn as its picture
    // (U+2400 + code), the carriage return included.
    static QString shownLine(QByteArrayView sentence, bool symbols);
    // A line as the log shows it once the link's faults acted: the bytes as
    // sent, and after them what was done to them; a sentence not sent as
    // "(not sent: drop)".
    static QString shownLine(QByteArrayView sent, bool wasSent, uint16_t faults, bool symbols);

    // The log shows what the link sends: the sentences through the panel's
    // faults, one a pass, each faulted line marked. Without a panel, the
    // sentences as built.
    void followFaults(const frontpanel::FrontPanel* panel) { faultsOf = panel; }

signals:
    // The outcome of Save As, for the status bar.
    void message(const QString& text);

public slots:
    // Queues one sentence as the log's new last line.
    void append(QByteArrayView sentence);
    // Starts a new batch interval, as when the loop starts.
    void restartInterval();
    // Writes the queued lines once the batch interval has passed.
    void flushIfDue();
    // Writes the queued lines now.
    void flush();

private:
    void showContextMenu(const QPoint& at);
    void askSavePath();
    void clear();
    void setSymbols(bool on);

    QPlainTextEdit& memo;
    bool symbols = false;
    // The sentences the memo shows, as sent, oldest first from ringStart:
    // switching the symbols on or off shows them anew, carriage returns
    // included, which the memo's lines no longer hold.
    struct Sentence {
        uint8_t size;
        bool sent;
        uint16_t faults; // linkout::Sent::kinds
        char bytes[frontpanel::sentenceCapacity];
    };
    std::unique_ptr<Sentence[]> ring;
    int ringStart = 0;
    int ringCount = 0;
    // Lines not yet in the memo, newline-separated, in one buffer that keeps
    // its storage from batch to batch.
    QString pending;
    int pendingLines = 0;
    QElapsedTimer sinceFlush;
    const frontpanel::FrontPanel* faultsOf = nullptr;
    linkout::Output output;
};
