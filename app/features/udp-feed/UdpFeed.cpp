#include "UdpFeed.h"

#include <QAction>
#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSocketNotifier>
#include <QSpinBox>
#include <QStatusBar>
#include <QUdpSocket>

#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "ChoiceDialog.h"
#include "CommandLine.h"
#include "FeatureHost.h"
#include "FeedWarning.h"
#include "FrameLoop.h"
#include "InstrumentPanel.h"
#include "RememberedChoice.h"

namespace {

const QString udpEnabledKey = QStringLiteral("udp/enabled");
const QString udpPortKey = QStringLiteral("udp/port");
const QString udpAddressKey = QStringLiteral("udp/address");

// One byte beyond the longest datagram taken shows that a longer one was
// cut off.
constexpr int slotBytes = UdpFeed::maxDatagramBytes + 1;
constexpr int statusRefreshMs = 250;

QHostAddress localOnly()
{
    return QHostAddress(QHostAddress::LocalHost);
}

struct Remembered {
    bool enabled = false;
    quint16 port = UdpFeed::defaultPort;
    QHostAddress address = localOnly();
    QString problem; // what was ignored, empty when every value was usable
};

// Settings files hold text; each value is checked, and one that does not
// read leaves the feed off.
Remembered readRemembered()
{
    const RememberedChoice enabled(udpEnabledKey), port(udpPortKey), address(udpAddressKey);
    Remembered r;
    const auto on = enabled.onOff();
    if (on.rejected) {
        r.problem = QStringLiteral("the switch \"%1\"").arg(enabled.text().trimmed().toLower());
        return r;
    }
    const auto storedPort = port.wholeNumber(1, 65535);
    if (storedPort.rejected) {
        r.problem = QStringLiteral("the port \"%1\"").arg(port.text());
        return r;
    }
    if (storedPort.value) r.port = quint16(*storedPort.value);
    if (address.isStored() && !r.address.setAddress(address.text())) {
        r.problem = QStringLiteral("the address \"%1\"").arg(address.text());
        r.address = localOnly();
        return r;
    }
    r.enabled = on.valueOr(false);
    return r;
}

void remember(bool enabled, quint16 port, const QHostAddress& address)
{
    RememberedChoice(udpEnabledKey).remember(enabled);
    RememberedChoice(udpPortKey).remember(port);
    RememberedChoice(udpAddressKey).remember(address.toString());
}

QString endpointText(const QHostAddress& address, quint16 port)
{
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QLatin1Char('[') + address.toString() + QLatin1Char(']')
                             : address.toString();
    return host + QLatin1Char(':') + QString::number(port);
}

QString notAnAddress(const QString& text)
{
    return QStringLiteral("%1 is not an IP address (such as 127.0.0.1 or 0.0.0.0)").arg(text);
}

// The address the options name, this machine only without --udp-bind;
// nullopt when --udp-bind is no address.
std::optional<QHostAddress> optionAddress(const SimOptions& options)
{
    QHostAddress address = localOnly();
    if (!options.udpBind.isEmpty() && !address.setAddress(options.udpBind)) return std::nullopt;
    return address;
}

// Binds socket to address and port; the reason it cannot, empty when bound.
// Not shared: a second simulator on the same port is told so, instead of
// quietly taking the datagrams away from the first.
QString bindFeedSocket(QUdpSocket& socket, const QHostAddress& address, quint16 port)
{
    if (socket.bind(address, port, QAbstractSocket::DontShareAddress)) return {};
    return QStringLiteral("The UDP feed cannot listen on %1: %2.").arg(endpointText(address, port), socket.errorString());
}

} // namespace

UdpFeed::UdpFeed(FeatureHost& host)
    : instrument(host.instrumentPanel()), frameLoop(host.frameLoop()), statusBar(host.statusArea()),
      window(host.dialogParent()), batch(UdpFeed::datagramsPerCall * slotBytes, Qt::Uninitialized)
{
    FrameLoop& loop = frameLoop;
    UdpFeed1 = host.addAction(FeatureHost::Menu::instrument, QStringLiteral("&UDP Feed..."));
    UdpFeed1->setObjectName(QStringLiteral("UdpFeed1"));
    UdpFeed1->setToolTip(QStringLiteral("Take the altitude and the vertical speed from a flight "
                                        "simulator or another program over UDP"));
    connect(UdpFeed1, &QAction::triggered, this, &UdpFeed::openDialog);

    UdpStatus = new QLabel(&statusBar);
    UdpStatus->setObjectName(QStringLiteral("UdpStatus"));
    statusBar.addPermanentWidget(UdpStatus);
    UdpStatus->hide();

    // Everything that arrived is read at the top of each pass, before the
    // instrument reads its inputs; while the loop is stopped, a notifier on
    // the socket brings them in as they come (see listen).
    connect(&loop, &FrameLoop::passStarting, this, &UdpFeed::readDatagrams);
    sliderTimer.setSingleShot(true);
    sliderTimer.setInterval(sliderRefreshMs);
    // When the refresh time is over the sliders catch up, unless something
    // else has set the instrument's inputs meanwhile (a hand on a slider, a
    // typed value, a replay), which the late move would undo.
    connect(&sliderTimer, &QTimer::timeout, this, [this] {
        if (slidersBehind && instrument.altitude() == newest.altitude && instrument.vsi() == newest.vsiFpm)
            showOnSliders();
        slidersBehind = false;
    });
    // The counts change with every datagram; the label follows a few times a
    // second rather than repainting on every pass of a flood.
    statusTimer.setInterval(statusRefreshMs);
    connect(&statusTimer, &QTimer::timeout, this, &UdpFeed::showStatus);
}

UdpFeed::~UdpFeed() = default;

void UdpFeed::applyOptions(const SimOptions& options)
{
    if (options.udpPort) {
        const std::optional<QHostAddress> address = optionAddress(options);
        if (!address) {
            complain(QStringLiteral("--udp-bind %1; the UDP feed is off.").arg(notAnAddress(options.udpBind)));
            return;
        }
        listen(*address, quint16(*options.udpPort));
        return;
    }
    const Remembered r = readRemembered();
    if (!r.problem.isEmpty())
        statusBar.showMessage(
            QStringLiteral("Ignored the remembered UDP feed settings (%1); the feed is off.").arg(r.problem));
    if (r.enabled) listen(r.address, r.port);
}

std::optional<QString> UdpFeed::listen(const QHostAddress& address, quint16 port)
{
    close();
    auto candidate = std::make_unique<QUdpSocket>();
    if (const QString why = bindFeedSocket(*candidate, address, port); !why.isEmpty()) {
        const QString message = why + QStringLiteral(" The feed is off.");
        complain(message);
        return message;
    }
    socket = std::move(candidate);
    datagrams = feeds::DatagramFeed{};
    // While the loop runs, the top of its next pass reads; reading here too
    // would only cost a second pass over the socket. The socket's own
    // signal would stay silent: it waits for reads of its own kind.
    arrivals = std::make_unique<QSocketNotifier>(socket->socketDescriptor(), QSocketNotifier::Read);
    connect(arrivals.get(), &QSocketNotifier::activated, this, [this] {
        if (!frameLoop.isRunning()) readDatagrams();
    });
    statusTimer.start();
    showStatus();
    UdpStatus->show();
    statusBar.showMessage(QStringLiteral("UDP feed listening on %1").arg(endpointText(this->address(), this->port())));
    return std::nullopt;
}

void UdpFeed::close()
{
    if (!socket) return;
    arrivals.reset();
    socket.reset();
    statusTimer.stop();
    UdpStatus->hide();
    shownStatus.clear();
}

QHostAddress UdpFeed::address() const
{
    return socket ? socket->localAddress() : QHostAddress();
}

quint16 UdpFeed::port() const
{
    return socket ? socket->localPort() : 0;
}

// Batches of datagrams with recvmmsg (Linux) on the socket Qt bound.
void UdpFeed::readDatagrams()
{
    if (!socket) return;
    std::array<iovec, datagramsPerCall> parts{};
    std::array<mmsghdr, datagramsPerCall> headers{};
    for (int read = 0; read < maxDatagramsPerRead;) {
        const int want = std::min(datagramsPerCall, maxDatagramsPerRead - read);
        for (int i = 0; i < want; ++i) {
            parts[size_t(i)] = iovec{batch.data() + qsizetype(i) * slotBytes, size_t(slotBytes)};
            headers[size_t(i)] = mmsghdr{};
            headers[size_t(i)].msg_hdr.msg_iov = &parts[size_t(i)];
            headers[size_t(i)].msg_hdr.msg_iovlen = 1;
        }
        // Nothing waiting, or a failure, ends the reading alike.
        const int got = recvmmsg(int(socket->socketDescriptor()), headers.data(), unsigned(want),
                                 MSG_DONTWAIT, nullptr);
        if (got <= 0) break;
        for (int i = 0; i < got; ++i) {
            const mmsghdr& h = headers[size_t(i)];
            // Too long to be a reading: invalid, counted as an empty one is.
            const bool cut = (h.msg_hdr.msg_flags & MSG_TRUNC) != 0 || h.msg_len > unsigned(maxDatagramBytes);
            datagrams.receive(cut ? std::string_view()
                                  : std::string_view(static_cast<const char*>(parts[size_t(i)].iov_base),
                                                     h.msg_len));
        }
        read += got;
        if (got < want) break;
    }
    const std::optional<feeds::Datagram> datagram = datagrams.takeNewest();
    if (!datagram) return;
    newest = feeds::sliderValuesOf(*datagram, instrument.panel().altitudeUnit());
    instrument.feedSliders(newest, false);
    if (sliderTimer.isActive())
        slidersBehind = true;
    else
        showOnSliders();
    instrument.report(frontpanel::Input::datagram);
    emit valuesReceived();
}

void UdpFeed::showOnSliders()
{
    slidersBehind = false;
    instrument.showSliders();
    sliderTimer.start();
}

// Short, for a status bar shared with other features: the port alone while
// the feed takes this computer's datagrams only, the address too when it
// listens farther.
void UdpFeed::showStatus()
{
    if (!socket) return;
    const QHostAddress at = address();
    // Every datagram counted once, the invalid ones among them: "7 in, 7
    // invalid" read as if all seven were invalid.
    const auto total = datagrams.validCount() + datagrams.invalidCount();
    QString text = QStringLiteral("UDP %1: %2 %3")
                       .arg(at.isLoopback() ? QString::number(port()) : endpointText(at, port()))
                       .arg(total)
                       .arg(total == 1 ? QStringLiteral("datagram") : QStringLiteral("datagrams"));
    if (datagrams.invalidCount() > 0) text += QStringLiteral(", %1 invalid").arg(datagrams.invalidCount());
    if (text == shownStatus) return;
    shownStatus = text;
    UdpStatus->setText(text);
    UdpStatus->setToolTip(QStringLiteral("Listening on %1; %2 datagrams taken, %3 invalid ones ignored")
                              .arg(endpointText(at, port()))
                              .arg(datagrams.validCount())
                              .arg(datagrams.invalidCount()));
}

void UdpFeed::complain(const QString& message)
{
    showFeedWarning(window, statusBar, message);
}

// The dialog does not wait either: the instrument runs on while it is open.
void UdpFeed::openDialog()
{
    auto* dialog = new ChoiceDialog(window, QStringLiteral("UdpFeedDialog"));
    dialog->setWindowTitle(QStringLiteral("UDP Feed"));

    const Remembered r = readRemembered();
    auto* enabled = new QCheckBox(QStringLiteral("&Listen for datagrams ALTITUDE_FT,VSI_FPM"), dialog);
    enabled->setObjectName(QStringLiteral("UdpEnabled"));
    enabled->setChecked(isListening());
    auto* portBox = new QSpinBox(dialog);
    portBox->setObjectName(QStringLiteral("UdpPort"));
    portBox->setRange(1, 65535);
    portBox->setValue(isListening() ? port() : r.port);
    auto* addressEdit = new QLineEdit(isListening() ? address().toString() : r.address.toString(), dialog);
    addressEdit->setObjectName(QStringLiteral("UdpAddress"));

    dialog->form().addRow(enabled);
    dialog->form().addRow(QStringLiteral("&Port:"), portBox);
    dialog->form().addRow(QStringLiteral("&Address:"), addressEdit);
    dialog->setNote(QStringLiteral("127.0.0.1 takes datagrams from this computer only; 0.0.0.0 "
                                   "from every network this computer is on."));

    // A choice that cannot be used keeps the dialog open to correct it.
    dialog->onOk([this, enabled, portBox, addressEdit] {
        QHostAddress address;
        if (!address.setAddress(addressEdit->text().trimmed())) {
            complain(QStringLiteral("\"%1\" is not an IP address (such as 127.0.0.1 or 0.0.0.0).")
                         .arg(addressEdit->text()));
            return false;
        }
        const quint16 port = quint16(portBox->value());
        if (enabled->isChecked()) {
            if (listen(address, port)) return false;
        } else {
            close();
            statusBar.showMessage(QStringLiteral("UDP feed off"));
        }
        remember(enabled->isChecked(), port, address);
        return true;
    });
    dialog->open();
}

void UdpFeed::addOptions(OptionTable& table)
{
    OptionRow udp = OptionTable::wholeNumber(QStringLiteral("udp"), QStringLiteral("PORT"),
                                             QStringLiteral("Take ALTITUDE_FT,VSI_FPM datagrams on UDP PORT."), 1,
                                             65535, QStringLiteral("a port from 1 to 65535"),
                                             [](SimOptions& options, int port) { options.udpPort = port; });
    // The port is bound and let go again: UDP keeps nothing of a closed
    // socket, so the feed binds it anew as the window starts. A bad
    // --udp-bind is that option's own complaint.
    udp.check = [](const SimOptions& options) {
        const std::optional<QHostAddress> address = optionAddress(options);
        if (!address || !options.udpPort) return QString();
        QUdpSocket socket;
        return bindFeedSocket(socket, *address, quint16(*options.udpPort));
    };
    table.add(udp);
    OptionRow bind = OptionTable::text(
        QStringLiteral("udp-bind"), QStringLiteral("ADDR"),
        QStringLiteral("Address the UDP feed listens on (default 127.0.0.1, this machine only)."),
        [](SimOptions& options, const QString& address) { options.udpBind = address; });
    bind.needs = QStringLiteral("udp");
    bind.check = [](const SimOptions& options) {
        return optionAddress(options) ? QString() : notAnAddress(options.udpBind);
    };
    table.add(bind);
}
