/*
 * Shows the text in the status bar at once and defers the message box to the event loop.
 */
#include "FeedWarning.h"

#include <QApplication>
#include <QMessageBox>
#include <QStatusBar>
#include <QTimer>

void showFeedWarning(QWidget& window, QStatusBar& statusBar, const QString& text)
{
    statusBar.showMessage(text);
    // With window as the timer's context, the call is dropped if the window is destroyed first.
    QTimer::singleShot(0, &window, [&window, text] {
        QWidget* dialog = QApplication::activeModalWidget();
        auto* box = new QMessageBox(QMessageBox::Warning, QGuiApplication::applicationDisplayName(),
                                    text, QMessageBox::Ok, dialog != nullptr ? dialog : &window);
        box->setObjectName(QStringLiteral("FeedWarning"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
}
