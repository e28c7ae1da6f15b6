/*
 * Connects the serial link to the menu, the port dialog, the status bar, the remembered settings
 * and the command line. Stored values are loaded into the chosen port, baud and rate at
 * construction, then options may replace them; the framing is kept in the link itself. The dialog
 * and the command line both open a port through connectPort(), so the framing has to be set on the
 * link before that call. The link's signals lead back to showLink() and linkFailed(), which update
 * the status bar and the dialog, if it has been made.
 */
#include "SerialControls.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QStringList>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "CommandLine.h"
#include "FeatureHost.h"
#include "InstrumentPanel.h"
#include "RememberedChoice.h"
#include "SerialLink.h"
#include "SerialPortDialog.h"

namespace {

const QString portKey = QStringLiteral("serial/port");
const QString baudKey = QStringLiteral("serial/baud");
const QString rateKey = QStringLiteral("serial/sentenceRate");
const QString framingKey = QStringLiteral("serial/framing");
// The option's name, also its key in SimOptions::byName; addOptions() and applyOptions() must use
// the same one. framingKey is the separate name in the settings.
const QString framingOption = QStringLiteral("serial-framing");

QString framingName(linkout::Framing f) { return QString::fromStdString(linkout::framingText(f)); }

// "8 data bits, no parity, 1 stop bit".
QString framingWords(linkout::Framing f)
{
    // 7E2 reads "7 data bits, even parity, 2 stop bits". A parity letter other than E or O reads
    // as no parity.
    return QStringLiteral("%1 data bits, %2, %3 stop bit%4")
        .arg(f.dataBits)
        .arg(f.parity == 'E' ? QStringLiteral("even parity")
             : f.parity == 'O' ? QStringLiteral("odd parity")
                               : QStringLiteral("no parity"))
        .arg(f.stopBits)
        .arg(f.stopBits == 1 ? QString() : QStringLiteral("s"));
}
constexpr const char* devicePrefix = "/dev/";
// How long news that needs no action stays in the status bar; faults stay
// until the next message.
constexpr int noticeMs = 5000;

} // namespace

// link is a reference to what ownLink holds, so ownLink must be declared before link in the class:
// members are initialised in the order of declaration, not in the order written here.
SerialControls::SerialControls(FeatureHost& host)
    : ownLink(std::make_unique<SerialLink>(host.frameLoop(), host.instrumentPanel())), link(*ownLink), statusBar(host.statusArea()),
      window(host.dialogParent()), chosenRate(SerialLink::defaultSentenceRate)
{
    SerialPort1 = host.addAction(FeatureHost::Menu::instrument, QStringLiteral("&Serial Port..."));
    SerialPort1->setObjectName(QStringLiteral("SerialPort1"));
    connect(SerialPort1, &QAction::triggered, this, &SerialControls::showDialog);

    SerialStatus = new QLabel(&statusBar);
    SerialStatus->setObjectName(QStringLiteral("SerialStatus"));
    statusBar.addPermanentWidget(SerialStatus);
    SerialStatus->hide();

    link.followFaults(&host.instrumentPanel().panel());
    connect(&link, &SerialLink::changed, this, &SerialControls::showLink);
    connect(&link, &SerialLink::failed, this, &SerialControls::linkFailed);
    loadRemembered();
}

SerialControls::~SerialControls() = default;

// A remembered value that a newer or an edited settings file holds in a form
// this program does not take is left out and said so; the rest stands.
void SerialControls::loadRemembered()
{
    const RememberedChoice port(portKey), baud(baudKey), rate(rateKey), framing(framingKey);
    QStringList ignored;
    chosenPort = port.text();
    const auto storedBaud = baud.wholeNumber(baudMin, baudMax);
    // An absent or rejected value leaves the member as it was, and only a rejected one is
    // reported. The rate below is handled the same way.
    chosenBaud = storedBaud.valueOr(chosenBaud);
    if (storedBaud.rejected) ignored << QStringLiteral("baud rate \"%1\"").arg(baud.text());
    const auto storedRate = rate.number(sentenceRateMin, sentenceRateMax);
    chosenRate = storedRate.valueOr(chosenRate);
    if (storedRate.rejected) ignored << QStringLiteral("sentence rate \"%1\"").arg(rate.text());
    // Only a stored framing is parsed, so a first run does not report one as ignored. A good one
    // goes straight to the link, which has no chosen counterpart here.
    if (framing.isStored()) {
        std::string why;
        if (const auto f = linkout::parseFraming(framing.text().toStdString(), why)) link.setFraming(*f);
        else ignored << QStringLiteral("framing \"%1\"").arg(framing.text());
    }
    // With a bad baud rate and a bad framing the message reads: Ignored the remembered serial baud
    // rate "abc" and framing "9N1".
    if (!ignored.isEmpty())
        statusBar.showMessage(QStringLiteral("Ignored the remembered serial %1.")
                                  .arg(ignored.join(QStringLiteral(" and "))));
}

// The port is remembered only once it opened: a mistyped path or an adapter
// that was not plugged in must not be offered again next time in place of
// the port that worked.
void SerialControls::remember(bool portOpened)
{
    if (portOpened) RememberedChoice(portKey).remember(chosenPort);
    // A baud of 0 stands for the rate that follows the protocol. It is stored as no entry at all,
    // so that loadRemembered() does not have to accept 0 as a rate between baudMin and baudMax.
    if (chosenBaud != 0)
        RememberedChoice(baudKey).remember(chosenBaud);
    else
        RememberedChoice(baudKey).forget();
    RememberedChoice(rateKey).remember(chosenRate);
    RememberedChoice(framingKey).remember(framingName(link.framing()));
}

void SerialControls::applyOptions(const SimOptions& options)
{
    // Options that were not given leave the remembered values in place, so --baud alone still uses
    // the remembered rate and framing.
    if (options.baud) chosenBaud = *options.baud;
    if (options.sentenceRate) chosenRate = *options.sentenceRate;
    const auto framing = options.byName.find(framingOption);
    if (framing != options.byName.end()) {
        std::string why;
        // A text that does not parse keeps the framing the link has. The option's own check in
        // addOptions() has tested the same text with the same parser.
        link.setFraming(linkout::parseFraming(framing->second.toStdString(), why).value_or(link.framing()));
    }
    // Without a port on the command line none is opened, not even the remembered one. Other serial
    // options are still stored for the next run, and a run with no serial option at all writes no
    // settings.
    if (options.serialPort.isEmpty()) {
        if (options.baud || options.sentenceRate || framing != options.byName.end()) remember(false);
        return;
    }
    connectPort(options.serialPort, chosenBaud, chosenRate);
}

bool SerialControls::connectPort(const QString& path, int baud, double sentenceRate)
{
    // Taken over before the port is tried, so after a failure the dialog offers what was
    // attempted. Baud, rate and framing are stored even then; the port is not.
    chosenPort = path;
    chosenBaud = baud;
    chosenRate = sentenceRate;
    QString why;
    const bool opened = link.open(path, baud, sentenceRate, why);
    remember(opened);
    if (!opened) {
        statusBar.showMessage(why);
        if (portDialog) portDialog->showLink(false, why);
        return false;
    }
    if (link.receiverPath() != path) {
        // A pseudo-terminal or server the link made: where to point the
        // receiver, here and for a script that started the window.
        statusBar.showMessage(QStringLiteral("Serial output on %1.").arg(link.receiverPath()));
        std::fprintf(stderr, "tq20-sim: serial output on %s\n", qPrintable(link.receiverPath()));
        return true;
    }
    statusBar.showMessage(QStringLiteral("Connected to %1.").arg(path), noticeMs);
    return true;
}

void SerialControls::disconnectPort()
{
    // Keeps a disconnect request without an open port from announcing a disconnection. The message
    // below reads path() after close(), so close() has to leave the path in place.
    if (!link.isOpen()) return;
    link.close();
    statusBar.showMessage(QStringLiteral("Disconnected from %1.").arg(link.path()), noticeMs);
}

void SerialControls::showDialog()
{
    // Made at the first use and kept for later ones, so the two connections are made once. Other
    // methods test portDialog because it stays null until then.
    if (!portDialog) {
        portDialog = new SerialPortDialog(&window);
        connect(portDialog, &SerialPortDialog::connectRequested, this, [this] {
            // connectPort() takes no framing, so it must be on the link before the port opens.
            link.setFraming(portDialog->framing());
            connectPort(portDialog->port(), portDialog->baud(), portDialog->sentenceRate());
        });
        connect(portDialog, &SerialPortDialog::disconnectRequested, this, &SerialControls::disconnectPort);
    }
    portDialog->listPorts();
    portDialog->setProtocolBaud(link.protocolBaud());
    portDialog->setFraming(link.framing());
    // An open link shows what it really uses, a closed one what was last chosen. When the baud
    // follows the protocol, 0 is passed instead of the current number: handing over 9600 would
    // turn it into a fixed rate at the next Connect.
    if (link.isOpen())
        portDialog->setChoices(link.path(), link.baudFollowsProtocol() ? 0 : link.baudRate(),
                               link.sentenceRate());
    else
        portDialog->setChoices(chosenPort, chosenBaud, chosenRate);
    showLink();
    portDialog->show();
    portDialog->raise();
    portDialog->activateWindow();
}

void SerialControls::showLink()
{
    QString text;
    if (link.isOpen()) {
        // Device names are shown as Qt names ports, without "/dev/"; the
        // status bar has little room.
        QString name = link.receiverPath();
        // "/dev/ttyUSB0" loses its first five characters and becomes "ttyUSB0"; a name without the
        // prefix is shown whole. The tooltip keeps the full path.
        if (name.startsWith(QLatin1String(devicePrefix))) name.remove(0, int(std::strlen(devicePrefix)));
        // Gives for example "ttyUSB0 9600 8N1, 12 sent". The dialog shows the same text behind
        // "Connected: ".
        text = QStringLiteral("%1 %2 %3, %4 sent")
                   .arg(name)
                   .arg(link.baudRate())
                   .arg(framingName(link.framing()))
                   .arg(link.sentCount());
        SerialStatus->setText(text);
        SerialStatus->setToolTip(
            QStringLiteral("Serial port %1 at %2 baud%3, %4; "
                           "%5 sentences a second; %6 sent, %7 skipped while the port was busy")
                .arg(link.receiverPath())
                .arg(link.baudRate())
                .arg(link.baudFollowsProtocol() ? QStringLiteral(" (by protocol)") : QString())
                .arg(framingWords(link.framing()))
                .arg(link.sentenceRate())
                .arg(link.sentCount())
                .arg(link.skippedCount()));
    }
    // A closed link only hides the label; its old text stays unseen until an open link rewrites it
    // above.
    SerialStatus->setVisible(link.isOpen());
    if (portDialog) portDialog->showLink(link.isOpen(), link.isOpen() ? QStringLiteral("Connected: ") + text : QString());
}

void SerialControls::linkFailed(const QString& message)
{
    // Shown without a time limit, unlike the notices of connecting and disconnecting, so a fault
    // stays readable until another message replaces it.
    statusBar.showMessage(message);
    if (portDialog) portDialog->showLink(false, message);
}

void SerialControls::addOptions(OptionTable& table)
{
    // --serial-port, --serial-pty and --serial-tcp all fill options.serialPort, so applyOptions()
    // has a single path to open and does not need to know which option supplied it.
    OptionRow port = OptionTable::path(QStringLiteral("serial-port"),
                                       QStringLiteral("Send the sentences to the serial port PATH."),
                                       [](SimOptions& options, const QString& path) { options.serialPort = path; });
    // The protocol, and with it the rate that follows it, is known only once
    // the instrument has started; any rate tells whether the path is a port.
    port.check = [](const SimOptions& options) {
        return SerialLink::openFailure(options.serialPort,
                                       options.baud.value_or(frontpanel::defaultProtocolBaud()));
    };
    table.add(port);
    table.add(OptionTable::flag(QStringLiteral("serial-pty"),
                                QStringLiteral("Send the sentences to a new pseudo-terminal, its path on standard "
                                               "error and in the status bar (the dialog's \"pty:LINK\" adds a "
                                               "link to it)."),
                                [](SimOptions& options) { options.serialPort = QStringLiteral("pty"); }));
    table.add(OptionTable::text(QStringLiteral("serial-tcp"), QStringLiteral("[HOST:]PORT"),
                                QStringLiteral("Serve the sentences to every TCP client on PORT (127.0.0.1 unless "
                                               "HOST)."),
                                [](SimOptions& options, const QString& address) {
                                    // --serial-tcp 5000 becomes "tcp:5000", the form in which the
                                    // link receives it as a path.
                                    options.serialPort = QStringLiteral("tcp:") + address;
                                }));
    table.add(OptionTable::wholeNumber(
        QStringLiteral("baud"), QStringLiteral("N"), QStringLiteral("Baud rate of the serial port (default: by protocol)."),
        baudMin, baudMax, QStringLiteral("a whole number from %1 to %2").arg(baudMin).arg(baudMax),
        [](SimOptions& options, int baud) { options.baud = baud; }));
    // Both ends are allowed. The limits stand as plain text in the help and the error message but
    // as constants in the test, so a change of sentenceRateMin or sentenceRateMax needs the texts
    // changed too.
    table.add(OptionTable::number(
        QStringLiteral("sentence-rate"), QStringLiteral("HZ"),
        QStringLiteral("Sentences a second on the serial port, 1 to 10 (default 1)."),
        [](double rate) { return rate >= sentenceRateMin && rate <= sentenceRateMax; }, QStringLiteral("1 to 10"),
        [](SimOptions& options, double rate) { options.sentenceRate = rate; }));
    // The row's function returns an empty text to accept the value and the error message to refuse
    // it. An accepted value is kept as text in byName and parsed again by applyOptions().
    table.add(OptionRow{framingOption, QStringLiteral("8N1"),
                        QStringLiteral("Framing of the serial port: data bits 7|8, parity N|E|O, stop bits 1|2 "
                                       "(remembered; default 8N1)."),
                        [](const QString& value, SimOptions& options) {
                            std::string why;
                            // The parser's own reason is left unused, as the message already lists
                            // the accepted forms along with the value given.
                            if (!linkout::parseFraming(value.toStdString(), why))
                                return QStringLiteral("--serial-framing must be data bits 7 or 8, parity N, E or O, "
                                                      "stop bits 1 or 2 (8N1, 7E1 ...): %1")
                                    .arg(value);
                            options.byName[framingOption] = value;
                            return QString();
                        },
                        QString(), QString(), {}});
}
