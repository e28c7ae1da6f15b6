// tq20-sim: the desktop simulator of the Sarn TQ-20 altimeter.
#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <utility>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include "CommandLine.h"
#include "PCMain.h"
#include "SessionRecorder.h"

namespace {

const char* const windowCaption = "Sarn TQ-20 Simulator";

// The application's standard error box for anything that escapes the window.
void showException(const QString& what)
{
    QMessageBox::critical(nullptr, QGuiApplication::applicationDisplayName(), what);
}

// SIGTERM and SIGINT end the program as closing its window does: the loop
// stops at its next pass and the recordings are written whole. A handler may
// do next to nothing, so it writes one byte that the event loop reads.
int signalPipe[2] = {-1, -1};

void onEndSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

void closeOnEndSignals(QWidget& window)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(signalPipe[0], &byte, 1);
        window.close();
    });
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT}) {
        struct sigaction previous {};
        // A signal the program was started with ignored stays ignored.
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

QtMessageHandler qtHandler = nullptr;
bool applicationUp = false;

// Qt ends with abort() when its platform cannot reach a display; before the
// application object exists the only fatal message is that one, so it is
// answered with a plain message and status 1 instead of a core dump.
void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtFatalMsg && !applicationUp) {
        // Qt's own text suggests reinstalling, which never helps here.
        const QByteArray display = qgetenv("DISPLAY");
        const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
        const QByteArray where = !display.isEmpty()   ? "DISPLAY=" + display
                                 : !wayland.isEmpty() ? "WAYLAND_DISPLAY=" + wayland
                                                      : QByteArray("DISPLAY is not set");
        std::fprintf(stderr,
                     "tq20-sim: cannot open a display (%s)\n"
                     "tq20-sim: the window needs a graphical session; for headless use run tq20-run "
                     "(see tq20-run --help).\n",
                     where.constData());
        std::_Exit(1);
    }
    // The platform plugin's own complaints on the way to that message add
    // nothing to it.
    if (!applicationUp && context.category != nullptr &&
        QLatin1String(context.category).startsWith(QLatin1String("qt.qpa")))
        return;
    if (qtHandler != nullptr) qtHandler(type, context, text);
}

} // namespace

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    OptionTable table;
    TfrmMain::addOptions(table);
    SimOptions options;
    QString message;
    switch (parseCommandLine(args, table, options, message)) {
    case CommandLineOutcome::ExitOk:
        std::fputs(qPrintable(message), stdout);
        return 0;
    case CommandLineOutcome::ExitError:
        std::fputs(qPrintable(message), stderr);
        return 2;
    case CommandLineOutcome::Run:
        break;
    }

    qtHandler = qInstallMessageHandler(messageHandler);
    QApplication application(argc, argv);
    applicationUp = true;
    QCoreApplication::setOrganizationName(QStringLiteral("Sarn"));
    QCoreApplication::setApplicationName(QStringLiteral("tq20-sim"));
    // Qt appends the display name to every window title unless the title
    // already ends with it; the same name titles the message boxes.
    QGuiApplication::setApplicationDisplayName(QString::fromLatin1(windowCaption));
    QGuiApplication::setDesktopFileName(QStringLiteral("com.sarn.tq20sim"));
    // An option that cannot be applied (a port that does not open, a file
    // that does not read) is a bad option like any other: status 2 and the
    // reason, before the window is built, since building it may already wait
    // on a message box that nobody is there to close.
    if (const QString complaint = checkOptions(table, options); !complaint.isEmpty()) {
        std::fputs(qPrintable(complaint), stderr);
        return 2;
    }
    try {
        TfrmMain frmMain;
        // Should the file --record was checked for fail to open all the same
        // (its folder went away meanwhile), it still ends the program. The
        // recording starts first, as applyOptions would start it.
        if (const QString record = std::exchange(options.recordPath, QString()); !record.isEmpty()) {
            if (const std::optional<QString> why = frmMain.sessionRecorder().start(record)) {
                std::fputs(qPrintable(QStringLiteral("tq20-sim: --record: %1\nTry 'tq20-sim --help' for the options.\n")
                                          .arg(*why)),
                           stderr);
                return 2;
            }
        }
        frmMain.applyOptions(options);
        closeOnEndSignals(frmMain);
        frmMain.show();
        QApplication::exec();
    } catch (const std::exception& e) {
        showException(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        showException(QStringLiteral("Unknown error."));
    }
    return 0;
}
