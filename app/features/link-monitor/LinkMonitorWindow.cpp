/*
 * Reads one link at a time, from a serial device or a TCP connection, and shows what its bytes
 * decode to. openPort makes a new Analysis and Decoder from the dialog's choices, then the port or
 * socket, whose readyRead feeds the decoder; the decoder hands its records to onRecord. A record
 * counts in the analysis at once, but its log line waits in pendingLines until refresh writes it.
 * closePort serves the button, a reopening and a link that ends by itself, and it keeps the
 * analysis so that the summary can still be read.
 */
#include "LinkMonitorWindow.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QTcpSocket>
#include <QVBoxLayout>

#include "link/report.h"

namespace {

// The rates receivers are set to, the default that of most protocols.
constexpr int monitorBauds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
constexpr int monitorDefaultBaud = 9600;

// Data bits, parity, stop bits; 8N1 is what every protocol uses.
const char* const monitorFramings[] = {"8N1", "8E1", "8O1", "8N2", "7E1", "7O1", "7N1", "7E2", "7O2", "7N2",
                                       "8E2", "8O2"};

constexpr receiver::Protocol monitorProtocols[] = {
    receiver::Protocol::garminAt, receiver::Protocol::magellan, receiver::Protocol::northstar,
    receiver::Protocol::trimble,  receiver::Protocol::zek,      receiver::Protocol::microair};

// The host part is greedy and the port is the last group of digits, so "tcp:::1:4000" gives host
// "::1" and port 4000. Five digits let through 0 and 99999, which openPort refuses by range; text
// that does not match at all is taken as a serial port's name.
const QRegularExpression monitorTcp(QStringLiteral("^tcp:(.+):(\\d{1,5})$"));

// The text is escaped because received bytes may hold "<" or "&", which would otherwise be read as
// markup. Both values go into one arg() call, so a "%1" within the text is left as it is.
QString htmlLine(const receiver::Record& r)
{
    const QString text = QString::fromStdString(receiver::logLine(r)).toHtmlEscaped();
    // The columns are blanks, which HTML would fold; errors stand out, and
    // garbage is there but quiet.
    const char* colour = r.kind == receiver::Kind::error     ? "#c00000"
                         : r.kind == receiver::Kind::garbage ? "#808080"
                                                              : "#000000";
    return QStringLiteral("<span style=\"white-space:pre; color:%1\">%2</span>").arg(QLatin1String(colour), text);
}

} // namespace

LinkMonitorWindow::LinkMonitorWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LinkMonitorDialog"));
    setWindowTitle(QStringLiteral("Link Monitor"));

    PortCombo = new QComboBox(this);
    PortCombo->setObjectName(QStringLiteral("MonitorPortCombo"));
    PortCombo->setEditable(true);
    // Enter in the field must not add the typed text as an item: the list holds only what
    // listPorts found.
    PortCombo->setInsertPolicy(QComboBox::NoInsert);
    const QString placeholder = QStringLiteral("/dev/ttyUSB0, a pseudo-terminal or tcp:HOST:PORT");
    PortCombo->lineEdit()->setPlaceholderText(placeholder);
    PortCombo->setMinimumContentsLength(int(placeholder.size()) + 2);
    RefreshButton = new QPushButton(QStringLiteral("&Refresh"), this);
    RefreshButton->setObjectName(QStringLiteral("MonitorRefreshButton"));
    // Buttons in a QDialog are auto-default, so Enter in the port field could otherwise press
    // Refresh.
    RefreshButton->setAutoDefault(false);
    connect(RefreshButton, &QPushButton::clicked, this, &LinkMonitorWindow::listPorts);
    auto* portRow = new QHBoxLayout;
    portRow->addWidget(PortCombo, 1);
    portRow->addWidget(RefreshButton);

    BaudCombo = new QComboBox(this);
    BaudCombo->setObjectName(QStringLiteral("MonitorBaudCombo"));
    for (const int baud : monitorBauds) BaudCombo->addItem(QString::number(baud), baud);
    BaudCombo->setCurrentIndex(BaudCombo->findData(monitorDefaultBaud));
    FramingCombo = new QComboBox(this);
    FramingCombo->setObjectName(QStringLiteral("MonitorFramingCombo"));
    for (const char* framing : monitorFramings) FramingCombo->addItem(QString::fromLatin1(framing));
    ProtocolCombo = new QComboBox(this);
    ProtocolCombo->setObjectName(QStringLiteral("MonitorProtocolCombo"));
    // Protocol::none stands for no fixed choice. The enum value travels as the item's data, and
    // openPort casts it back, so the order of the entries is free to change.
    ProtocolCombo->addItem(QStringLiteral("Any (found from the sentences)"), int(receiver::Protocol::none));
    for (const receiver::Protocol p : monitorProtocols)
        ProtocolCombo->addItem(QString::fromLatin1(receiver::protocolName(p)), int(p));
    ProtocolCombo->setToolTip(QStringLiteral("A chosen protocol is checked: every other format is an error"));

    auto* form = new QFormLayout;
    auto* portLabel = new QLabel(QStringLiteral("&Port:"), this);
    portLabel->setBuddy(PortCombo);
    form->addRow(portLabel, portRow);
    auto* settingsRow = new QHBoxLayout;
    settingsRow->addWidget(BaudCombo);
    auto* framingLabel = new QLabel(QStringLiteral("&Framing:"), this);
    framingLabel->setBuddy(FramingCombo);
    settingsRow->addWidget(framingLabel);
    settingsRow->addWidget(FramingCombo);
    auto* protocolLabel = new QLabel(QStringLiteral("Pro&tocol:"), this);
    protocolLabel->setBuddy(ProtocolCombo);
    settingsRow->addWidget(protocolLabel);
    settingsRow->addWidget(ProtocolCombo, 1);
    auto* baudLabel = new QLabel(QStringLiteral("&Baud rate:"), this);
    baudLabel->setBuddy(BaudCombo);
    form->addRow(baudLabel, settingsRow);

    RecordLog = new QPlainTextEdit(this);
    RecordLog->setObjectName(QStringLiteral("MonitorRecordLog"));
    RecordLog->setReadOnly(true);
    RecordLog->setMaximumBlockCount(lineLimit);
    RecordLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    RecordLog->setFont(mono);
    RecordLog->setMinimumSize(720, 280);

    LinkStatus = new QLabel(this);
    LinkStatus->setObjectName(QStringLiteral("MonitorLinkStatus"));
    LinkStatus->setWordWrap(true);
    LinkStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    OpenButton = buttons->addButton(QStringLiteral("&Open"), QDialogButtonBox::ActionRole);
    OpenButton->setObjectName(QStringLiteral("MonitorOpenButton"));
    CloseButton = buttons->addButton(QStringLiteral("Clo&se Port"), QDialogButtonBox::ActionRole);
    CloseButton->setObjectName(QStringLiteral("MonitorCloseButton"));
    connect(OpenButton, &QPushButton::clicked, this, [this] { openPort(); });
    connect(CloseButton, &QPushButton::clicked, this, &LinkMonitorWindow::closePort);
    // Close only hides the window. An open port goes on being read and logged, and showing the
    // window again finds it running; Close Port is what ends the reading.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::hide);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(RecordLog, 1);
    layout->addWidget(LinkStatus);
    layout->addWidget(buttons);

    refreshTimer.setInterval(refreshMs);
    connect(&refreshTimer, &QTimer::timeout, this, &LinkMonitorWindow::refresh);
    // statusText() and summary() use the analysis without a null check, so one must exist before
    // the first port is opened.
    analysis = std::make_unique<receiver::Analysis>();
    listPorts();
    LinkStatus->setText(QStringLiteral("Not open: choose a port and Open."));
    showButtons();
}

LinkMonitorWindow::~LinkMonitorWindow() = default;

void LinkMonitorWindow::listPorts()
{
    // clear() empties the edit field too, and the first item added to an empty list becomes the
    // current one and fills the field. The saved text is therefore put back last; at construction
    // it is empty, which leaves the placeholder showing.
    const QString typed = PortCombo->currentText();
    PortCombo->clear();
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        PortCombo->addItem(info.systemLocation());
        QStringList about;
        for (const QString& s : {info.description(), info.manufacturer(), info.serialNumber()})
            if (!s.isEmpty()) about << s;
        PortCombo->setItemData(PortCombo->count() - 1, about.join(QStringLiteral(", ")), Qt::ToolTipRole);
    }
    PortCombo->setEditText(typed);
}

bool LinkMonitorWindow::openPort(const QString& port)
{
    PortCombo->setEditText(port);
    return openPort();
}

// A TCP socket counts as open from the moment it is made, even while still connecting, so Close
// Port is enabled and can give up an attempt that hangs.
bool LinkMonitorWindow::isOpen() const { return (serial && serial->isOpen()) || tcp; }

bool LinkMonitorWindow::openPort()
{
    // Closing comes before anything is replaced, so that a record from stopping the old decoder
    // goes to the old analysis and the last refresh belongs to the old port. It also leaves the
    // buttons in their closed state for the early returns below.
    closePort();
    const QString port = PortCombo->currentText().trimmed();
    if (port.isEmpty()) {
        LinkStatus->setText(QStringLiteral("Choose or type a port first."));
        return false;
    }
    const int baud = BaudCombo->currentData().toInt();
    const auto protocol = receiver::Protocol(ProtocolCombo->currentData().toInt());
    receiver::Expectations expect;
    // With no protocol chosen the expectation stays unset, while the decoder below is still given
    // Protocol::none.
    if (protocol != receiver::Protocol::none) expect.protocol = protocol;
    analysis = std::make_unique<receiver::Analysis>(expect);
    decoder = std::make_unique<receiver::Decoder>([this](const receiver::Record& r) { onRecord(r); });
    decoder->setProtocol(protocol);
    decoder->setBaud(baud);
    RecordLog->clear();
    pendingLines.clear();
    endMessage.clear();
    openedPort = port;

    if (const QRegularExpressionMatch m = monitorTcp.match(port); m.hasMatch()) {
        const int tcpPort = m.captured(2).toInt();
        // Checked before the narrowing to quint16 below, which would turn 70000 into 4464.
        if (tcpPort < 1 || tcpPort > 65535) {
            LinkStatus->setText(QStringLiteral("%1: the port number must be 1 to 65535.").arg(port));
            return false;
        }
        tcp = new QTcpSocket(this);
        connect(tcp, &QTcpSocket::readyRead, this, [this] { feed(tcp->readAll()); });
        connect(tcp, &QTcpSocket::disconnected, this, [this] { ended(QStringLiteral("the other end closed")); });
        // A close by the other end raises this error and then disconnected, which has its own
        // wording, so it is passed over here. Other errors, such as a refused connection, end the
        // session with the socket's text.
        connect(tcp, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
            if (e != QAbstractSocket::RemoteHostClosedError) ended(tcp->errorString());
        });
        tcp->connectToHost(m.captured(1), quint16(tcpPort));
    } else {
        serial = new QSerialPort(this);
        serial->setPortName(port);
        serial->setBaudRate(baud);
        // The combo is not editable, so the text has three characters: data bits, parity, stop
        // bits. "7E2" gives Data7, EvenParity and TwoStop. A TCP link ignores the framing.
        const QString framing = FramingCombo->currentText();
        serial->setDataBits(framing[0] == u'7' ? QSerialPort::Data7 : QSerialPort::Data8);
        serial->setParity(framing[1] == u'E'   ? QSerialPort::EvenParity
                          : framing[1] == u'O' ? QSerialPort::OddParity
                                               : QSerialPort::NoParity);
        serial->setStopBits(framing[2] == u'2' ? QSerialPort::TwoStop : QSerialPort::OneStop);
        serial->setFlowControl(QSerialPort::NoFlowControl);
        if (!serial->open(QIODevice::ReadOnly)) {
            LinkStatus->setText(QStringLiteral("Cannot open %1: %2").arg(port, serial->errorString()));
            serial->deleteLater();
            serial = nullptr;
            showButtons();
            return false;
        }
        // Connected only after open() succeeded, so a failed open is told once, by the branch
        // above, and does not also come through ended().
        connect(serial, &QSerialPort::readyRead, this, [this] { feed(serial->readAll()); });
        connect(serial, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
            // A hang-up reads as the error of the last system call, which
            // names no cause a user could act on.
            if (e == QSerialPort::ResourceError || e == QSerialPort::ReadError)
                ended(QStringLiteral("hung up: the device was unplugged or its other end closed"));
        });
    }
    // Bytes are delivered from the event loop, so the clock is running before the first feed()
    // reads it.
    sinceOpen.start();
    refreshTimer.start();
    refresh();
    showButtons();
    return true;
}

void LinkMonitorWindow::closePort()
{
    // Stopped while the analysis and pendingLines are still in use, so that a record the decoder
    // may deliver on stopping gets into the final refresh.
    if (decoder) decoder->stop();
    if (serial) {
        // Signals are cut before closing, or the close itself could call back into ended() and
        // from there into this method again. deleteLater is needed because ended() may have been
        // called from a signal of this very object.
        serial->disconnect(this);
        serial->close();
        serial->deleteLater();
        serial = nullptr;
    }
    if (tcp) {
        tcp->disconnect(this);
        tcp->abort();
        tcp->deleteLater();
        tcp = nullptr;
    }
    // A running timer means a port had been opened. Only then is there a last batch to write;
    // otherwise a refresh would overwrite a standing text such as the reason an open failed. The
    // port pointers are already null, so the status drops the port's name.
    if (refreshTimer.isActive()) {
        refreshTimer.stop();
        refresh();
    }
    showButtons();
}

// The message is set before closePort, whose last refresh puts it in the status line. It stays
// there until the next openPort clears it.
void LinkMonitorWindow::ended(const QString& why)
{
    endMessage = QStringLiteral("%1 %2").arg(openedPort, why);
    closePort();
}

// The decoder gets each chunk with its arrival time in milliseconds since the port opened,
// fractions kept: 1500000 ns becomes 1.5. Bytes that arrive together share one time.
void LinkMonitorWindow::feed(const QByteArray& bytes)
{
    if (!decoder) return;
    decoder->feed(std::string_view(bytes.constData(), size_t(bytes.size())), double(sinceOpen.nsecsElapsed()) / 1e6);
}

// The analysis sees every record, even those whose line is dropped below, so the summary's counts
// do not depend on what the log can hold.
void LinkMonitorWindow::onRecord(const receiver::Record& record)
{
    analysis->add(record);
    pendingLines << htmlLine(record);
    // More than the log keeps would only be thrown away after the layout.
    if (pendingLines.size() > lineLimit) pendingLines.removeFirst();
}

// Writing in batches spares the log a layout for each record when many arrive within one interval.
void LinkMonitorWindow::refresh()
{
    for (const QString& line : std::as_const(pendingLines)) RecordLog->appendHtml(line);
    pendingLines.clear();
    LinkStatus->setText(statusText());
}

QString LinkMonitorWindow::statusText() const
{
    const receiver::Summary s = analysis->summary();
    QString text = isOpen() ? openedPort + QStringLiteral(": ") : QString();
    text += QString::fromStdString(receiver::statusLine(s));
    text += QStringLiteral("  garbage %1 bytes  gaps %2").arg(s.garbageBytes).arg(s.gaps);
    if (s.protocolChanges > 0) text += QStringLiteral("  protocol changed %1x").arg(s.protocolChanges);
    QStringList checks;
    for (const receiver::Check& c : analysis->checks())
        checks << QStringLiteral("%1 %2").arg(QString::fromStdString(c.check), c.held ? QStringLiteral("held") : QStringLiteral("FAILED: ") + QString::fromStdString(c.message));
    text += QStringLiteral("\nchecks: ") + checks.join(QStringLiteral("; "));
    if (!endMessage.isEmpty()) text += QStringLiteral("\n") + endMessage;
    return text;
}

void LinkMonitorWindow::showButtons()
{
    OpenButton->setEnabled(!isOpen());
    CloseButton->setEnabled(isOpen());
}
