// The instrument's serial output on a real serial port or a pseudo-terminal,
// so that a receiver can be connected. The frame loop builds a sentence in
// every pass; the link keeps the newest and writes it once per period, as an
// encoder sends it, in the framing chosen (8 data bits, no parity, 1 stop bit
// unless another is), through the link's faults when any are on. It never makes the
// loop wait: Qt writes in the background, and a port still busy with the
// previous sentence skips the new one whole, so no sentence is ever cut or
// interleaved. A fault closes the port and is reported; the loop goes on.
#pragma once

#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>

#include "frontpanel/front_panel.h"
#include "frontpanel/link_output.h"

namespace frontpanel {
class FrontPanel;
}
namespace linkend {
class Endpoint;
}

class FrameLoop;
class InstrumentPanel;

class SerialLink : public QObject {
    Q_OBJECT

public:
    // Receivers expect about one sentence a second.
    static constexpr double defaultSentenceRate = 1.0;

    SerialLink(FrameLoop& loop, const InstrumentPanel& instrument, QObject* parent = nullptr);
    ~SerialLink() override;

    // The baud rate receivers of the sentence format the instrument is set
    // to expect by default, from the instrument's table of protocols.
    int protocolBaud() const;

    // Opens path as a serial device. baud 0 follows the protocol chosen in
    // the instrument's menus; sentenceRate is clipped to 1..10 a second. An
    // open port is closed first. On failure the reason is in why and the
    // link stays closed.
    bool open(const QString& path, int baud, double sentenceRate, QString& why);
    void close();
    // Why open(path, baud, ...) would fail, found by opening the port and
    // closing it again at once; empty when it opens. Nothing is written.
    static QString openFailure(const QString& path, int baud);

    // The framing of the next open(); 8N1 unless set.
    void setFraming(linkout::Framing framing) { chosenFraming = framing; }
    linkout::Framing framing() const { return chosenFraming; }
    // The panel whose faults act on what the port sends (its own count, one
    // a period); none: the sentences as built.
    void followFaults(const frontpanel::FrontPanel* panel) { faultsOf = panel; }

    // path may also name an endpoint the link makes: "pty" (a new
    // pseudo-terminal), "pty:LINK" (and a symbolic link to it), or
    // "tcp:[HOST:]PORT" (a TCP server, 127.0.0.1 unless HOST).
    bool isOpen() const { return port.isOpen() || endpoint != nullptr; }
    QString path() const { return portPath; }
    // The rate in use, and whether it follows the protocol.
    int baudRate() const { return currentBaud; }
    bool baudFollowsProtocol() const { return userBaud == 0; }
    double sentenceRate() const { return rate; }
    // Sentences written, and those skipped because the port had not finished
    // the one before, since the port was opened.
    uint64_t sentCount() const { return sent; }
    uint64_t skippedCount() const { return skipped; }
    // Bytes handed to the port and not yet to the device.
    qint64 bytesPending() const { return port.isOpen() ? port.bytesToWrite() : 0; }
    // Where a receiver finds the link: the port's path, a pseudo-terminal's
    // device, or tcp:HOST:PORT.
    QString receiverPath() const;

signals:
    // Opened, closed, a sentence written or the baud rate changed.
    void changed();
    // The port closed itself after a fault; message says why.
    void failed(const QString& message);

private:
    // Sets port up for path and opens it; on failure the reason is in why.
    static bool openPort(QSerialPort& port, const QString& path, int baud, linkout::Framing framing, QString& why);
    void keepSentence(QByteArrayView sentence);
    void sendDue();
    void portError(QSerialPort::SerialPortError error);
    void closeAfterFault(const QString& message);
    bool hungUp() const;
    bool followProtocol();

    FrameLoop& loop;
    const InstrumentPanel& instrument;
    QSerialPort port;
    QTimer pacing;
    QString portPath;
    int userBaud = 0; // 0: by protocol
    int currentBaud = 0;
    double rate = defaultSentenceRate;
    uint64_t sent = 0;
    uint64_t skipped = 0;
    bool faulted = false;
    uint64_t openings = 0;
    linkout::Framing chosenFraming;
    const frontpanel::FrontPanel* faultsOf = nullptr;
    linkout::Output output{true};
    void write(QByteArrayView bytes);
    QMetaObject::Connection sentenceHook;
    std::unique_ptr<linkend::Endpoint> endpoint; // a pseudo-terminal or TCP server the link made
    QTimer serving;                              // accepts clients, drains what receivers send
    bool openEndpoint(const QString& path, QString& why);
    void startSending(const QString& path);

    // The newest sentence and the pass count after the pass that built it:
    // it is due only while the last pass built it, which holds exactly while
    // the loop runs with the serial output on.
    char newest[frontpanel::sentenceCapacity] = {};
    qsizetype newestSize = 0;
    uint64_t newestPassEnd = 0;
    uint64_t passesEnded = 0; // passes that ended since the link was made
};
