// The instrument's serial output on a real serial port or a pseudo-terminal,
// so that a receiver can be connected. The frame loop builds a sentence in
// every pass; the link keeps the newest and writes it once per period, as an
// encoder sends it, 8 data bits, no parity, 1 stop bit. It never makes the
// loop wait: Qt writes in the background, and a port still busy with the
// previous sentence skips the new one whole, so no sentence is ever cut or
// interleaved. A fault closes the port and is reported; the loop goes on.
#pragma once

#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>

#include <cstdint>

#include "instrument/state.h"

class FrameLoop;

class SerialLink : public QObject {
    Q_OBJECT

public:
    // Receivers expect about one sentence a second.
    static constexpr double defaultSentenceRate = 1.0;

    explicit SerialLink(FrameLoop& loop, QObject* parent = nullptr);
    ~SerialLink() override;

    // The baud rate receivers of each sentence format expect by default, from
    // the instrument's table of protocols.
    static int protocolBaud(Protocol protocol);

    // Opens path as a serial device. baud 0 follows the protocol chosen in
    // the instrument's menus; sentenceRate is clipped to 1..10 a second. An
    // open port is closed first. On failure the reason is in why and the
    // link stays closed.
    bool open(const QString& path, int baud, double sentenceRate, QString& why);
    void close();
    // Why open(path, baud, ...) would fail, found by opening the port and
    // closing it again at once; empty when it opens. Nothing is written.
    static QString openFailure(const QString& path, int baud);

    bool isOpen() const { return port.isOpen(); }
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

signals:
    // Opened, closed, a sentence written or the baud rate changed.
    void changed();
    // The port closed itself after a fault; message says why.
    void failed(const QString& message);

private:
    // Sets port up for path and opens it; on failure the reason is in why.
    static bool openPort(QSerialPort& port, const QString& path, int baud, QString& why);
    void keepSentence(QByteArrayView sentence);
    void sendDue();
    void portError(QSerialPort::SerialPortError error);
    void closeAfterFault(const QString& message);
    bool hungUp() const;
    bool followProtocol();

    FrameLoop& loop;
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
    QMetaObject::Connection sentenceHook;

    // The newest sentence and the pass count after the pass that built it:
    // it is due only while the last pass built it, which holds exactly while
    // the loop runs with the serial output on.
    char newest[serialLineSize] = {};
    qsizetype newestSize = 0;
    uint64_t newestPassEnd = 0;
};
