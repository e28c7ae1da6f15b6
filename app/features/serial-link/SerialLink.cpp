#include "SerialLink.h"

#include <QMetaObject>

#include <poll.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "CommandLine.h"
#include "FrameLoop.h"
#include "InstrumentPanel.h"
#include "frontpanel/front_panel.h"
#include "linkend/endpoints.h"

namespace {

constexpr double millisecondsPerSecond = 1000.0;
// How often a pseudo-terminal or TCP server is looked after between sentences.
constexpr int servingMs = 20;

} // namespace

SerialLink::SerialLink(FrameLoop& frameLoop, const InstrumentPanel& panel, QObject* parent)
    : QObject(parent), loop(frameLoop), instrument(panel)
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
    // Every pass ends with passEnded, the loop's and a played script's alike.
    connect(&loop, &FrameLoop::passEnded, this, [this] { ++passesEnded; });
    connect(&serving, &QTimer::timeout, this, [this] {
        if (!endpoint) return;
        std::vector<pollfd> fds;
        endpoint->watch(fds);
        if (::poll(fds.data(), fds.size(), 0) > 0) endpoint->serviced(fds);
    });
}

SerialLink::~SerialLink()
{
    // No signal may reach a half-destroyed link.
    port.disconnect(this);
    port.close();
}

int SerialLink::protocolBaud() const
{
    return instrument.panel().protocolBaud();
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
    currentBaud = baud != 0 ? baud : protocolBaud();
    rate = std::isfinite(sentenceRate) ? std::clamp(sentenceRate, sentenceRateMin, sentenceRateMax)
                                       : defaultSentenceRate;

    std::string name = path.toStdString(), rest;
    if (linkend::isPtyName(name, rest) || linkend::isTcpName(name, rest)) {
        if (!openEndpoint(path, why)) return false;
        startSending(path);
        serving.start(servingMs);
        emit changed();
        return true;
    }

    if (!openPort(port, path, currentBaud, chosenFraming, why)) return false;
    startSending(path);
    emit changed();
    return true;
}

// A port or an endpoint just opened: its counts start at 0 and the pacing
// takes the newest sentence from the next pass on.
void SerialLink::startSending(const QString& path)
{
    ++openings;
    portPath = path;
    sent = 0;
    skipped = 0;
    faulted = false;
    newestSize = 0;
    newestPassEnd = 0;
    sentenceHook = connect(&loop, &FrameLoop::sentenceBuilt, this, &SerialLink::keepSentence);
    pacing.start(qRound(millisecondsPerSecond / rate));
}

bool SerialLink::openPort(QSerialPort& port, const QString& path, int baud, linkout::Framing framing, QString& why)
{
    // QSerialPort opens the path as a terminal and refuses anything else
    // (regular files, FIFOs, directories, /dev/null) before it writes a byte.
    port.setPortName(path);
    port.setBaudRate(baud);
    port.setDataBits(framing.dataBits == 7 ? QSerialPort::Data7 : QSerialPort::Data8);
    port.setParity(framing.parity == 'E'   ? QSerialPort::EvenParity
                   : framing.parity == 'O' ? QSerialPort::OddParity
                                           : QSerialPort::NoParity);
    port.setStopBits(framing.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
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

bool SerialLink::openEndpoint(const QString& path, QString& why)
{
    std::string failure, rest;
    const std::string name = path.toStdString();
    if (linkend::isPtyName(name, rest)) {
        endpoint = linkend::openPty(rest, chosenFraming, currentBaud, failure);
    } else if (linkend::isTcpName(name, rest)) {
        std::string host;
        int tcpPort = 0;
        if (linkend::parseHostPort(rest, host, tcpPort, failure)) endpoint = linkend::openTcp(host, tcpPort, failure);
    }
    if (!endpoint) {
        why = QStringLiteral("Cannot open %1: %2.").arg(path, QString::fromStdString(failure));
        return false;
    }
    return true;
}

QString SerialLink::receiverPath() const
{
    return endpoint ? QString::fromStdString(endpoint->where()) : portPath;
}

QString SerialLink::openFailure(const QString& path, int baud)
{
    // The endpoints the link makes are there once it makes them.
    std::string rest;
    if (linkend::isPtyName(path.toStdString(), rest) || linkend::isTcpName(path.toStdString(), rest)) return {};
    QSerialPort port;
    QString why;
    if (openPort(port, path, baud, linkout::defaultFraming, why)) port.close();
    return why;
}

void SerialLink::close()
{
    pacing.stop();
    serving.stop();
    disconnect(sentenceHook);
    if (endpoint) {
        // The pseudo-terminal and its link, or the server and its clients, go.
        endpoint.reset();
        emit changed();
        return;
    }
    if (!port.isOpen()) return;
    // What Qt has not yet handed to the device goes with the port; a
    // receiver sees at most one sentence cut short, and only at this end.
    port.close();
    port.clearError();
    emit changed();
}

void SerialLink::keepSentence(QByteArrayView sentence)
{
    newestSize = std::min<qsizetype>(sentence.size(), qsizetype(sizeof newest));
    std::memcpy(newest, sentence.data(), size_t(newestSize));
    newestPassEnd = passesEnded + 1; // the count once this pass has ended
}

void SerialLink::sendDue()
{
    if (!isOpen() || faulted) return;
    // The passes of a script played in the window count as the loop's own:
    // the player runs them while the loop waits.
    const bool instrumentRuns = loop.isRunning() || (faultsOf != nullptr && faultsOf->running());
    if (!instrumentRuns || newestPassEnd != passesEnded || newestSize == 0) return;
    if (port.isOpen() && port.bytesToWrite() > 0) {
        ++skipped;
        return;
    }
    if (!followProtocol()) return;
    if (faultsOf == nullptr) {
        write(QByteArrayView(newest, newestSize));
        return;
    }
    const linkout::Sent s = faultsOf->send(output, std::string_view(newest, size_t(newestSize)));
    if (!s.sent) return;
    if (s.delayMs <= 0) {
        write(QByteArrayView(s.bytes.data(), qsizetype(s.bytes.size())));
        return;
    }
    // Late by the delay, but the next sentence stays on the period's timer.
    const uint64_t opening = openings;
    QTimer::singleShot(int(s.delayMs), Qt::PreciseTimer, this, [this, bytes = QByteArray::fromStdString(s.bytes), opening] {
        if (opening != openings || !isOpen() || faulted) return;
        if (port.isOpen() && port.bytesToWrite() > 0) {
            ++skipped;
            return;
        }
        write(bytes);
    });
}

void SerialLink::write(QByteArrayView bytes)
{
    if (endpoint) {
        // An endpoint skips a sentence its receiver has not taken room for.
        const uint64_t before = endpoint->skipped();
        const std::string failure = endpoint->send(std::string_view(bytes.data(), size_t(bytes.size())));
        if (!failure.empty()) {
            closeAfterFault(QStringLiteral("Serial output %1 closed: %2.").arg(portPath, QString::fromStdString(failure)));
            return;
        }
        if (endpoint->skipped() != before) ++skipped;
        else ++sent;
        emit changed();
        return;
    }
    if (port.write(bytes.data(), bytes.size()) != bytes.size()) {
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
    const int wanted = protocolBaud();
    if (wanted == currentBaud) return true;
    if (endpoint) {
        if (const std::string failure = endpoint->setBaud(wanted); !failure.empty()) {
            closeAfterFault(QStringLiteral("Serial output %1 closed: %2.").arg(portPath, QString::fromStdString(failure)));
            return false;
        }
        currentBaud = wanted;
        emit changed();
        return true;
    }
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
