#include "SerialPortDialog.h"

#include <algorithm>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QVBoxLayout>

#include "CommandLine.h"

namespace {

// The rates serial receivers are set to; any other from the command line is
// added to the list.
constexpr int standardBauds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

} // namespace

SerialPortDialog::SerialPortDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SerialPortDialog"));
    setWindowTitle(QStringLiteral("Serial Port"));

    PortCombo = new QComboBox(this);
    PortCombo->setObjectName(QStringLiteral("PortCombo"));
    PortCombo->setEditable(true);
    PortCombo->setInsertPolicy(QComboBox::NoInsert);
    const QString placeholder = QStringLiteral("/dev/ttyUSB0, pty, pty:LINK or tcp:PORT");
    PortCombo->lineEdit()->setPlaceholderText(placeholder);
    // Wide enough for the whole placeholder, and for a typical device path.
    PortCombo->setMinimumContentsLength(std::max(24, int(placeholder.size()) + 2));
    RefreshButton = new QPushButton(QStringLiteral("&Refresh"), this);
    RefreshButton->setObjectName(QStringLiteral("RefreshButton"));
    RefreshButton->setAutoDefault(false);
    connect(RefreshButton, &QPushButton::clicked, this, &SerialPortDialog::listPorts);
    auto* portRow = new QHBoxLayout;
    portRow->addWidget(PortCombo, 1);
    portRow->addWidget(RefreshButton);

    BaudCombo = new QComboBox(this);
    BaudCombo->setObjectName(QStringLiteral("BaudCombo"));
    BaudCombo->addItem(protocolBaudText(0), 0);
    for (int baud : standardBauds) BaudCombo->addItem(QString::number(baud), baud);
    BaudCombo->setToolTip(QStringLiteral("By protocol: GARMIN AT and MAGELLAN 1200, NORTHSTAR 2400, "
                                         "TRIMBLE, ZEK and MICROAIR 9600; 8 data bits, no parity, "
                                         "1 stop bit"));

    RateSpin = new QDoubleSpinBox(this);
    RateSpin->setObjectName(QStringLiteral("RateSpin"));
    RateSpin->setRange(sentenceRateMin, sentenceRateMax);
    RateSpin->setDecimals(1);
    RateSpin->setSingleStep(1.0);
    RateSpin->setSuffix(QStringLiteral(" a second"));

    // Receivers' manuals ask for 8N1 mostly, some for 7E1, 8E1 or 7O1.
    FramingCombo = new QComboBox(this);
    FramingCombo->setObjectName(QStringLiteral("FramingCombo"));
    for (const char* parity : {"N", "E", "O"})
        for (const char* bits : {"8", "7"})
            for (const char* stop : {"1", "2"})
                FramingCombo->addItem(QString::fromLatin1(bits) + QLatin1String(parity) + QLatin1String(stop));
    FramingCombo->setToolTip(QStringLiteral("Data bits, parity (None, Even, Odd) and stop bits"));

    auto* form = new QFormLayout;
    // A row whose field is a layout gets no buddy of its own.
    auto* portLabel = new QLabel(QStringLiteral("&Port:"), this);
    portLabel->setBuddy(PortCombo);
    form->addRow(portLabel, portRow);
    form->addRow(QStringLiteral("&Baud rate:"), BaudCombo);
    form->addRow(QStringLiteral("&Framing:"), FramingCombo);
    form->addRow(QStringLiteral("&Sentences:"), RateSpin);

    LinkText = new QLabel(this);
    LinkText->setObjectName(QStringLiteral("LinkText"));
    LinkText->setWordWrap(true);
    LinkText->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    ConnectButton = buttons->addButton(QStringLiteral("&Connect"), QDialogButtonBox::ActionRole);
    ConnectButton->setObjectName(QStringLiteral("ConnectButton"));
    DisconnectButton = buttons->addButton(QStringLiteral("&Disconnect"), QDialogButtonBox::ActionRole);
    DisconnectButton->setObjectName(QStringLiteral("DisconnectButton"));
    connect(ConnectButton, &QPushButton::clicked, this, &SerialPortDialog::connectRequested);
    connect(DisconnectButton, &QPushButton::clicked, this, &SerialPortDialog::disconnectRequested);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::hide);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(LinkText);
    layout->addWidget(buttons);

    listPorts();
    showLink(false, QString());
}

void SerialPortDialog::listPorts()
{
    const QString typed = PortCombo->currentText();
    PortCombo->clear();
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        PortCombo->addItem(info.systemLocation());
        QStringList about;
        for (const QString& s : {info.description(), info.manufacturer(), info.serialNumber()})
            if (!s.isEmpty()) about << s;
        PortCombo->setItemData(PortCombo->count() - 1, about.join(QStringLiteral(", ")), Qt::ToolTipRole);
    }
    // Endpoints the link makes for a receiver program, without socat.
    PortCombo->addItem(QStringLiteral("pty"));
    PortCombo->setItemData(PortCombo->count() - 1,
                           QStringLiteral("A new pseudo-terminal; its path shows in the status bar. pty:LINK "
                                          "also makes LINK a symbolic link to it"),
                           Qt::ToolTipRole);
    PortCombo->addItem(QStringLiteral("tcp:4001"));
    PortCombo->setItemData(PortCombo->count() - 1,
                           QStringLiteral("A TCP server on 127.0.0.1:4001 (tcp:HOST:PORT for another address) "
                                          "sending the raw stream to every client, as pyserial's socket:// reads it"),
                           Qt::ToolTipRole);
    PortCombo->setEditText(typed);
}

QString SerialPortDialog::protocolBaudText(int protocolBaud)
{
    return protocolBaud > 0 ? QStringLiteral("By protocol (%1 baud)").arg(protocolBaud) : QStringLiteral("By protocol");
}

void SerialPortDialog::setProtocolBaud(int baud)
{
    BaudCombo->setItemText(BaudCombo->findData(0), protocolBaudText(baud));
}

int SerialPortDialog::baudIndex(int baud)
{
    int index = BaudCombo->findData(baud);
    if (index < 0) {
        BaudCombo->addItem(QString::number(baud), baud);
        index = BaudCombo->count() - 1;
    }
    return index;
}

void SerialPortDialog::setChoices(const QString& portPath, int baud, double sentenceRate)
{
    PortCombo->setEditText(portPath);
    BaudCombo->setCurrentIndex(baudIndex(baud));
    RateSpin->setValue(sentenceRate);
}

QString SerialPortDialog::port() const
{
    return PortCombo->currentText().trimmed();
}

int SerialPortDialog::baud() const
{
    return BaudCombo->currentData().toInt();
}

double SerialPortDialog::sentenceRate() const
{
    return RateSpin->value();
}

void SerialPortDialog::setFraming(linkout::Framing framing)
{
    FramingCombo->setCurrentIndex(
        std::max(0, FramingCombo->findText(QString::fromStdString(linkout::framingText(framing)))));
}

linkout::Framing SerialPortDialog::framing() const
{
    std::string why;
    return linkout::parseFraming(FramingCombo->currentText().toStdString(), why).value_or(linkout::defaultFraming);
}

void SerialPortDialog::showLink(bool connected, const QString& text)
{
    LinkText->setText(text.isEmpty() ? QStringLiteral("Not connected.") : text);
    DisconnectButton->setEnabled(connected);
}
