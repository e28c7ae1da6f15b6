// The window's side of the serial link: the "Serial Port..." action of the
// Instrument menu and its dialog, the connection in the status bar, the
// choices remembered between runs (port, baud rate when the user chose one,
// sentences a second) and the command line's --serial-port, --baud and
// --sentence-rate.
#pragma once

#include <QString>

#include <memory>

#include "Feature.h"

class FeatureHost;
class OptionTable;
class QAction;
class QLabel;
class QMenu;
class QStatusBar;
class QWidget;
class SerialLink;
class SerialPortDialog;
struct SimOptions;

class SerialControls : public Feature {
    Q_OBJECT

public:
    // Makes the link to the port, fed by the frame loop's sentences.
    explicit SerialControls(FeatureHost& host);

    static void addOptions(OptionTable& table);
    ~SerialControls() override;

    // Command-line choices are remembered like the dialog's; a port given
    // there is connected at once.
    void applyOptions(const SimOptions& options) override;

    // Connects with these choices and remembers them; a failure is shown in
    // the status bar and the dialog. baud 0 follows the protocol.
    bool connectPort(const QString& path, int baud, double sentenceRate);
    void disconnectPort();

    // Opens the dialog with the remembered choices (created on first use).
    void showDialog();
    SerialPortDialog* dialog() const { return portDialog; }
    SerialLink& serialLink() { return link; }

    QAction* SerialPort1 = nullptr;
    QLabel* SerialStatus = nullptr; // permanent, shown while connected

private:
    void loadRemembered();
    void remember(bool portOpened);
    void showLink();
    void linkFailed(const QString& message);

    std::unique_ptr<SerialLink> ownLink;
    SerialLink& link;
    QStatusBar& statusBar;
    QWidget& window;
    SerialPortDialog* portDialog = nullptr;

    QString chosenPort;
    int chosenBaud = 0;
    double chosenRate;
};
