// Instrument > Link Monitor...: a port opened for reading (one Qt lists, a
// typed path such as one end of a pseudo-terminal pair, or tcp:HOST:PORT),
// its bytes decoded as a receiver would, and the records in a log with the
// summary and the checks in a status line. Reading is Qt's asynchronous
// readyRead on the window's thread: decoding a chunk takes microseconds and
// nothing ever waits for the port, so the frame loop runs on.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>

#include "link/analysis.h"
#include "link/decoder.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSerialPort;
class QTcpSocket;

class LinkMonitorWindow : public QDialog {
public:
    explicit LinkMonitorWindow(QWidget* parent = nullptr);
    ~LinkMonitorWindow() override;

    // Opens port with the dialog's choices; a failure is shown in the status
    // line. Returns whether the port opened (a TCP connection: whether the
    // connection was started).
    bool openPort();
    // Sets the port field and opens it with the other choices as they are.
    bool openPort(const QString& port);
    void closePort();
    bool isOpen() const;

    // Lists the serial ports present now; a typed path stays.
    void listPorts();

    // The summary and the checks so far.
    receiver::Summary summary() const { return analysis->summary(); }

    QComboBox* PortCombo = nullptr;
    QPushButton* RefreshButton = nullptr;
    QComboBox* BaudCombo = nullptr;
    QComboBox* FramingCombo = nullptr;
    QComboBox* ProtocolCombo = nullptr;
    QPushButton* OpenButton = nullptr;
    QPushButton* CloseButton = nullptr;
    QPlainTextEdit* RecordLog = nullptr;
    QLabel* LinkStatus = nullptr;

    // At 19200 baud a stream of garbage makes a few hundred records a
    // second; the log keeps the newest.
    static constexpr int lineLimit = 10000;
    // The log and the status line are brought up to date this often.
    static constexpr int refreshMs = 100;

private:
    void feed(const QByteArray& bytes);
    void onRecord(const receiver::Record& record);
    void refresh();
    void ended(const QString& why);
    void showButtons();
    QString statusText() const;

    QSerialPort* serial = nullptr;
    QTcpSocket* tcp = nullptr;
    QString openedPort;
    std::unique_ptr<receiver::Decoder> decoder;
    std::unique_ptr<receiver::Analysis> analysis;
    QElapsedTimer sinceOpen;
    QStringList pendingLines; // HTML, written at the next refresh
    QString endMessage;       // why the port closed, if it did by itself
    QTimer refreshTimer;
};
