// The Communications log: the serial sentences, one line each, shown in the
// form's memo. The frame loop produces thousands a second, so they are
// collected and written in batches, and only the newest lines are kept.
#pragma once

#include <QByteArrayView>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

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
    QPlainTextEdit& memo;
    // Lines not yet in the memo, newline-separated, in one buffer that keeps
    // its storage from batch to batch.
    QString pending;
    int pendingLines = 0;
    QElapsedTimer sinceFlush;
};
