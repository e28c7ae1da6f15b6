#include "SentenceLog.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

SentenceLog::SentenceLog(QPlainTextEdit& view) : memo(view) {}

// A sentence's own carriage return ends its line: the memo takes a bare
// carriage return as a paragraph break, which would add an empty line after
// every sentence. The other control characters (STX and ETX of the MICROAIR
// sentence) stay in the text.
void SentenceLog::append(QByteArrayView sentence)
{
    if (sentence.endsWith('\r')) sentence.chop(1);
    if (pendingLines > 0) pending += QLatin1Char('\n');
    pending += QLatin1String(sentence.data(), sentence.size());
    // Only ever more lines than the log keeps when no flush came for that
    // many passes. Sentences hold no line feed, so the first line of the
    // buffer is the oldest sentence.
    if (++pendingLines > lineLimit) {
        pending.remove(0, pending.indexOf(QLatin1Char('\n')) + 1);
        --pendingLines;
    }
}

void SentenceLog::restartInterval()
{
    sinceFlush.start();
}

void SentenceLog::flushIfDue()
{
    if (pendingLines > 0 && sinceFlush.elapsed() >= flushIntervalMs) flush();
}

void SentenceLog::flush()
{
    sinceFlush.restart();
    if (pendingLines == 0) return;
    memo.appendPlainText(pending);
    pending.resize(0); // the storage stays for the next batch
    pendingLines = 0;
    // The oldest lines go in one cut. The document's own block limit would
    // step its cursor over every line it drops, laying each one out just to
    // delete it; that churned the heap enough to keep the resident size
    // climbing for the first few hundred thousand passes.
    QTextDocument* log = memo.document();
    if (const int excess = log->blockCount() - lineLimit; excess > 0) {
        QTextCursor oldest(log);
        oldest.setPosition(log->findBlockByNumber(excess).position(), QTextCursor::KeepAnchor);
        oldest.removeSelectedText();
    }
}
