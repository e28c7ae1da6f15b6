/*
 * Keeps a bounded history of what the status bar has shown and lists it in a dialog. The bar's
 * messageChanged signal feeds add, which filters out repeats and stamps the rest with the time.
 * entries is the record itself; the dialog's text is only a copy, filled from lines() when opened
 * and extended by add afterwards.
 */
#include "MessageLog.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QVBoxLayout>

#include "FeatureHost.h"
#include "MessageBar.h"

MessageLog::MessageLog(FeatureHost& host) : bar(host.statusArea()), window(host.dialogParent())
{
    Messages1 = host.addAction(FeatureHost::Menu::view, QStringLiteral("&Messages..."));
    Messages1->setObjectName(QStringLiteral("Messages1"));
    Messages1->setToolTip(QStringLiteral("The status bar's recent messages, with their times"));
    connect(Messages1, &QAction::triggered, this, [this] {
        QDialog& d = dialog();
        d.show();
        d.raise();
        d.activateWindow();
    });
    connect(&bar, &QStatusBar::messageChanged, this, &MessageLog::add);
}

// A message shown again (a standing one coming back, the same failure twice
// in a row) is one entry: the log tells what was said, not how often the bar
// showed it.
void MessageLog::add(const QString& text)
{
    // QStatusBar also signals when a message is removed, with an empty text, which is nothing to
    // log.
    if (text.isEmpty() || (!entries.isEmpty() && entries.back().text == text)) return;
    const auto* messages = qobject_cast<const MessageBar*>(&bar);
    const bool standing = messages != nullptr && text == messages->standing();
    // Standing message A, then a passing B, then A back again logs A and B only; the comparison
    // with the last entry alone would log A twice.
    if (standing && text == loggedStanding) return;
    if (standing)
        loggedStanding = text;
    else if (messages == nullptr || messages->standing() != loggedStanding)
        loggedStanding.clear();
    entries.push_back({QDateTime::currentDateTime(), text});
    if (entries.size() > kept) entries.pop_front();
    if (view != nullptr) view->appendPlainText(lines().back());
}

QStringList MessageLog::lines() const
{
    QStringList out;
    for (const Entry& e : entries) out << e.shown.toString(QStringLiteral("HH:mm:ss  ")) + e.text;
    return out;
}

QDialog& MessageLog::dialog()
{
    if (logDialog) {
        view->setPlainText(lines().join(QLatin1Char('\n')));
        return *logDialog;
    }
    logDialog = new QDialog(&window);
    logDialog->setObjectName(QStringLiteral("MessagesDialog"));
    logDialog->setWindowTitle(QStringLiteral("Messages"));
    view = new QPlainTextEdit(logDialog);
    view->setObjectName(QStringLiteral("MessagesLog"));
    view->setReadOnly(true);
    view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    view->setMaximumBlockCount(kept);
    view->setPlainText(lines().join(QLatin1Char('\n')));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, logDialog);
    connect(buttons, &QDialogButtonBox::rejected, logDialog, &QDialog::close);
    auto* layout = new QVBoxLayout(logDialog);
    layout->addWidget(view);
    layout->addWidget(buttons);
    logDialog->resize(520, 260);
    return *logDialog;
}
