// tq20-sim: the desktop simulator of the Sarn TQ-20 altimeter.
#include <QApplication>
#include <QMessageBox>

#include <exception>

#include "PCMain.h"

namespace {

// The application's standard error box for anything that escapes the window.
void showException(const QString& what)
{
    QMessageBox::critical(nullptr, QGuiApplication::applicationDisplayName(), what);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Halvex"));
    try {
        TfrmMain frmMain;
        frmMain.show();
        QApplication::exec();
    } catch (const std::exception& e) {
        showException(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        showException(QStringLiteral("Unknown error."));
    }
    return 0;
}
