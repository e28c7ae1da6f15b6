// Instrument > Serial Port...: the port (one Qt lists, or a typed path such
// as one end of a pseudo-terminal pair), the baud rate, the sentences a
// second, Connect and Disconnect. The dialog is not modal, so the frame loop
// runs on while it is open; it only gathers the choices and asks.
#pragma once

#include <QDialog>

#include "frontpanel/link_output.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;

class SerialPortDialog : public QDialog {
    Q_OBJECT

public:
    explicit SerialPortDialog(QWidget* parent = nullptr);

    // baud 0 follows the protocol.
    void setChoices(const QString& port, int baud, double sentenceRate);
    QString port() const;
    int baud() const;
    double sentenceRate() const;
    void setFraming(linkout::Framing framing);
    linkout::Framing framing() const;

    // The state of the link as one line, and which of the two buttons apply.
    void showLink(bool connected, const QString& text);

    // The baud rate "By protocol" stands for with the instrument's protocol
    // as it is now; 0: not known.
    void setProtocolBaud(int baud);
    static QString protocolBaudText(int protocolBaud);

    // Lists the serial ports present now; a typed path stays.
    void listPorts();

    QComboBox* PortCombo = nullptr;
    QPushButton* RefreshButton = nullptr;
    QComboBox* BaudCombo = nullptr;
    QDoubleSpinBox* RateSpin = nullptr;
    QComboBox* FramingCombo = nullptr;
    QLabel* LinkText = nullptr;
    QPushButton* ConnectButton = nullptr;
    QPushButton* DisconnectButton = nullptr;

signals:
    void connectRequested();
    void disconnectRequested();

private:
    int baudIndex(int baud);
};
