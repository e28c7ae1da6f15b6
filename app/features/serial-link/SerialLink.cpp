#include "SerialLink.h"

#include <QMetaObject>

#include <poll.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "CommandLine.h"
#include "FrameLoop.h"
#include "instrument/protocols.h"

namespace {

constexpr double millisecondsPerSecond = 1000.0;

} // namespace

SerialLink::SerialLink(FrameLoop& frameLoop, QObject* parent) : QObject(parent), loop(frameLoop)
{
    // Timers are dispatched in the loop's message processing between two
    // passes, so the sentence written is always a whole pass's.
    pacing.setTimerType(Qt::PreciseTimer);
    connect(&pacing, &QTimer::timeout, this, &SerialLink::sendDue);
    connect(&port, &QSerialPort::errorOccurred, this, &SerialLink::portError);
    // The port is opened for reading as well, only so that a hang-up is
    // reported at once rather than at the next write; what a receiver sends
    // is of no use and must not pile up.
    connect(&port, &QSerialPort::readyRead, this, [this] { port.readAll(); });
}

SerialLink::~SerialLink()
{
    // No signal may reach a half-destroyed link.
    port.disconnect(this);
    port.close();
}

int SerialLink::protocolBaud(Protocol protocol)
{
    return protocolSpec(protocol).baud;
}

bool SerialLink::open(const QString& path, int baud, double sentenceRate, QString& why)
{
    close();
    if (path.isEmpty()) {
        why = QStringLiteral("No serial port given.");
        return false;
    }
    if (baud != 0 && (baud < baudMin || baud > baudMax)) {
        why = QStringLiteral("Baud rate %1 is outside %2 to %3.").arg(baud).arg(baudMin).arg(baudMax);
        return false;
    }
    userBaud = baud;
    currentBaud = baud != 0 ? baud : protocolBaud(state.protocol);
    rate = std::isfinite(sentenceRate) ? std::clamp(sentenceRate, sentenceRateMin, sentenceRateMax)
                                       : defaultSentenceRate;

    if (!openPort(port, path, currentBaud, why)) return false;

    ++openings;
    portPath = path;
    sent = 0;
    skipped = 0;
    faulted = false;
    newestSize = 0;
    newestPassEnd = 0;
    sentenceHook = connect(&loop, &FrameLoop::sentenceBuilt, this, &SerialLink::keepSentence);
    pacing.start(qRound(millisecondsPerSecond / rate));
    emit changed();
    return true;
}

bool SerialLink::openPort(QSerialPort& port, const QString& path, int baud, QString& why)
{
    // QSerialPort opens the path as a terminal and refuses anything else
    // (regular files, FIFOs, directories, /dev/null) before it writes a byte.
    port.setPortName(path);
    port.setBaudRate(baud);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
    if (!port.open(QIODevice::ReadWrite)) {
        const QString reason = port.errorString();
        switch (port.error()) {
        case QSerialPort::DeviceNotFoundError:
            why = QStringLiteral("Cannot open %1: no such device.").arg(path);
            break;
        case QSerialPort::PermissionError:
            why = QStringLiteral("Cannot open %1: permission denied or in use by another program "
                                 "(serial adapters need the dialout group).")
                      .arg(path);
            break;
        case QSerialPort::OpenError:
            why = QStringLiteral("Cannot open %1: it is already open.").arg(path);
            break;
        case QSerialPort::UnsupportedOperationError:
            why = QStringLiteral("Cannot open %1: not a serial device (%2).").arg(path, reason);
            break;
        default:
            why = QStringLiteral("Cannot open %1: %2.").arg(path, reason);
            break;
        }
        port.clearError();
        return false;
    }
    return true;
}

QString SerialLink::openFailure(const QString& path, int baud)
{
    QSerialPort port;
    QString why;
    if (openPort(port, path, baud, why)) port.close();
    return why;
}

void SerialLink::close()
{
    pacing.stop();
    disconnect(sentenceHook);
    if (!port.isOpen()) return;
    // What Qt has not yet handed to the device goes with the port; a
    // receiver sees at most one sentence cut short, and only at this end.
    port.close();
    port.clearError();
    emit changed();
}

void SerialLink::keepSentence(QByteArrayView sentence)
{
    newestSize = std::min<qsizetype>(sentence.size(), serialLineSize);
    std::memcpy(newest, sentence.data(), size_t(newestSize));
    newestPassEnd = loop.passCount() + 1; // the count once this pass has ended
}

void SerialLink::sendDue()
{
    if (!port.isOpen() || faulted) return;
    if (!loop.isRunning() || newestPassEnd != loop.passCount() || newestSize == 0) return;
    if (port.bytesToWrite() > 0) {
        ++skipped;
        return;
    }
    if (!followProtocol()) return;
    if (port.write(newest, newestSize) != newestSize) {
        closeAfterFault(QStringLiteral("Serial port %1 closed: write error (%2).")
                            .arg(portPath, port.errorString()));
        return;
    }
    ++sent;
    emit changed();
}

// Called only when nothing is waiting to be written, so no sentence is sent
// partly at the old rate.
bool SerialLink::followProtocol()
{
    if (userBaud != 0) return true;
    const int wanted = protocolBaud(state.protocol);
    if (wanted == currentBaud) return true;
    if (!port.setBaudRate(wanted)) {
        closeAfterFault(QStringLiteral("Serial port %1 closed: cannot set %2 baud (%3).")
                            .arg(portPath)
                            .arg(wanted)
                            .arg(port.errorString()));
        return false;
    }
    currentBaud = wanted;
    emit changed();
    return true;
}

// Qt reports a hang-up as a resource or a read error, and its text then
// often names whatever the last failed call left behind; the device itself
// says whether it has hung up.
bool SerialLink::hungUp() const
{
    pollfd device{static_cast<int>(port.handle()), POLLOUT, 0};
    return ::poll(&device, 1, 0) > 0 && (device.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void SerialLink::portError(QSerialPort::SerialPortError error)
{
    if (error == QSerialPort::NoError || !port.isOpen() || faulted) return;
    if (error == QSerialPort::ResourceError || hungUp()) {
        closeAfterFault(
            QStringLiteral("Serial port %1 closed: the device went away or the other end hung up.")
                .arg(portPath));
        return;
    }
    const QString what = error == QSerialPort::WriteError  ? QStringLiteral("write error")
                         : error == QSerialPort::ReadError ? QStringLiteral("read error")
                                                           : QStringLiteral("error");
    closeAfterFault(QStringLiteral("Serial port %1 closed: %2 (%3).").arg(portPath, what, port.errorString()));
}

// The port reports a hang-up from inside its own notifier, and goes on
// reporting it at every chance until closed; it is closed once that
// notifier has returned, and nothing is written in between.
void SerialLink::closeAfterFault(const QString& message)
{
    if (faulted) return;
    faulted = true;
    pacing.stop();
    // A port opened again before then is not this one.
    const uint64_t opening = openings;
    QMetaObject::invokeMethod(
        this,
        [this, message, opening] {
            if (opening != openings) return;
            close();
            emit failed(message);
        },
        Qt::QueuedConnection);
}
