#include "SentenceLog.h"

#include "frontpanel/front_panel.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cstring>

namespace {

// The Unicode block "Control Pictures" holds a symbol for each C0 control
// character at U+2400 plus its code: U+2402 STX, U+2403 ETX, U+240D CR.
constexpr char16_t controlPictures = 0x2400;
constexpr char firstPrintable = 0x20;

// Appends a sentence as the log shows it. A sentence's own carriage return
// ends its line: the memo takes a bare carriage return as a paragraph break,
// which would add an empty line after every sentence. Without symbols the
// other control characters (STX and ETX of the MICROAIR sentence) stay in the
// text as they are, which most fonts draw as empty boxes.
void appendShown(QString& out, QByteArrayView sentence, bool symbols)
{
    if (!symbols) {
        if (sentence.endsWith("\r\n")) sentence.chop(2);
        else if (sentence.endsWith('\r')) sentence.chop(1);
        // A line break inside (a faulted sentence) would split the line,
        // and the log keeps a sentence a line.
        for (char c : sentence)
            out += c == '\r' || c == '\n' ? QChar(char16_t(controlPictures + c)) : QChar(QLatin1Char(c));
        return;
    }
    for (char c : sentence) {
        const auto code = static_cast<unsigned char>(c);
        out += code < firstPrintable ? QChar(char16_t(controlPictures + code)) : QChar(QLatin1Char(c));
    }
}

void appendShown(QString& out, QByteArrayView bytes, bool sent, uint16_t faults, bool symbols)
{
    if (!sent) {
        out += QStringLiteral("(not sent: %1)").arg(QString::fromStdString(linkout::faultNames(faults)));
        return;
    }
    appendShown(out, bytes, symbols);
    if (faults != 0) out += QStringLiteral("   [%1]").arg(QString::fromStdString(linkout::faultNames(faults)));
}

} // namespace

SentenceLog::SentenceLog(QPlainTextEdit& view) : memo(view), ring(new Sentence[lineLimit])
{
    // Typing would put text among the sentences.
    memo.setReadOnly(true);

    LogPause = new QAction(QStringLiteral("&Pause"), &memo);
    LogPause->setObjectName(QStringLiteral("LogPause"));
    LogPause->setCheckable(true);
    LogClear = new QAction(QStringLiteral("C&lear"), &memo);
    LogClear->setObjectName(QStringLiteral("LogClear"));
    connect(LogClear, &QAction::triggered, this, &SentenceLog::clear);
    LogSaveAs = new QAction(QStringLiteral("Save &As..."), &memo);
    LogSaveAs->setObjectName(QStringLiteral("LogSaveAs"));
    connect(LogSaveAs, &QAction::triggered, this, &SentenceLog::askSavePath);
    LogShowControl = new QAction(QStringLiteral("Show &Control Characters"), &memo);
    LogShowControl->setObjectName(QStringLiteral("LogShowControl"));
    LogShowControl->setCheckable(true);
    connect(LogShowControl, &QAction::toggled, this, &SentenceLog::setSymbols);

    memo.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&memo, &QWidget::customContextMenuRequested, this, &SentenceLog::showContextMenu);
}

SentenceLog::~SentenceLog() = default;

QString SentenceLog::shownLine(QByteArrayView sentence, bool symbols)
{
    QString line;
    appendShown(line, sentence, symbols);
    return line;
}

// The memo's own Copy and Select All, then the log's actions. The menu pops
// up without a nested event loop, so the frame loop runs on under it.
QString SentenceLog::shownLine(QByteArrayView sent, bool wasSent, uint16_t faults, bool symbols)
{
    QString line;
    appendShown(line, sent, wasSent, faults, symbols);
    return line;
}

void SentenceLog::showContextMenu(const QPoint& at)
{
    QMenu* menu = memo.createStandardContextMenu(at);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addSeparator();
    menu->addActions({LogPause, LogClear, LogSaveAs});
    menu->addSeparator();
    menu->addAction(LogShowControl);
    menu->popup(memo.viewport()->mapToGlobal(at));
}

void SentenceLog::append(QByteArrayView sentence)
{
    if (LogPause->isChecked()) return;
    Sentence& kept = ring[(ringStart + ringCount) % lineLimit];
    linkout::Sent sent;
    if (faultsOf != nullptr) {
        sent = faultsOf->send(output, std::string_view(sentence.data(), size_t(sentence.size())));
        sentence = QByteArrayView(sent.bytes.data(), qsizetype(sent.bytes.size()));
    }
    kept.size = uint8_t(std::min<qsizetype>(sentence.size(), qsizetype(sizeof kept.bytes)));
    kept.sent = sent.sent;
    kept.faults = sent.kinds;
    std::memcpy(kept.bytes, sentence.data(), kept.size);
    if (ringCount < lineLimit)
        ++ringCount;
    else
        ringStart = (ringStart + 1) % lineLimit;

    if (pendingLines > 0) pending += QLatin1Char('\n');
    appendShown(pending, sentence, kept.sent, kept.faults, symbols);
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

void SentenceLog::clear()
{
    pending.resize(0);
    pendingLines = 0;
    ringStart = 0;
    ringCount = 0;
    memo.clear();
}

// The lines on show are written anew from the sentences as sent.
void SentenceLog::setSymbols(bool on)
{
    symbols = on;
    pending.resize(0);
    pendingLines = 0;
    QString text;
    for (int i = 0; i < ringCount; ++i) {
        const Sentence& s = ring[(ringStart + i) % lineLimit];
        if (i > 0) text += QLatin1Char('\n');
        appendShown(text, QByteArrayView(s.bytes, s.size), s.sent, s.faults, symbols);
    }
    memo.setPlainText(text);
    memo.verticalScrollBar()->setValue(memo.verticalScrollBar()->maximum());
}

void SentenceLog::askSavePath()
{
    // In the home folder, as the window's other file dialogs start.
    auto* dialog = new QFileDialog(&memo, QStringLiteral("Save the Log"), QDir::homePath(),
                                   QStringLiteral("Text files (*.txt);;All files (*)"));
    dialog->setObjectName(QStringLiteral("LogSaveDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("txt"));
    dialog->selectFile(QStringLiteral("tq20-log.txt"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) {
        const QString failure = saveTo(path);
        emit message(failure.isEmpty() ? QStringLiteral("Log saved to %1.").arg(path) : failure);
    });
    // Window-modal without a nested event loop: the frame loop runs on.
    dialog->open();
}

QString SentenceLog::saveTo(const QString& path)
{
    flush();
    QString text = memo.toPlainText();
    if (!text.isEmpty()) text += QLatin1Char('\n');
    QSaveFile file(path);
    const auto failed = [&] {
        return QStringLiteral("Could not save the log to %1: %2.").arg(path, file.errorString());
    };
    if (!file.open(QIODevice::WriteOnly)) return failed();
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return failed();
    }
    if (!file.commit()) return failed();
    return QString();
}
