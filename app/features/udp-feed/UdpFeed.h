// Instrument > UDP Feed...: the altitude and the vertical speed from
// datagrams "ALTITUDE_FT,VSI_FPM" (see feeds/datagram.h) that a flight
// simulator or any program sends, on 127.0.0.1 unless the user names another
// address. The choice is remembered; --udp PORT and --udp-bind ADDR set it
// for one run.
//
// Before every pass of the frame loop, and whenever datagrams arrive while
// the loop is stopped, the datagrams waiting on the socket are read and the
// newest valid one sets both sliders. Invalid ones are counted in a permanent
// label of the status bar; a datagram longer than maxDatagramBytes, far
// more than any reading needs, is one of them.
//
// The instrument takes the newest values at once; the slider controls show
// them at once too unless they were moved less than sliderRefreshMs ago,
// when they follow at the end of that time.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <optional>

#include "Feature.h"
#include "feeds/datagram.h"

class FeatureHost;
class OptionTable;
class FrameLoop;
class InstrumentPanel;
class QAction;
class QLabel;
class QMenu;
class QSocketNotifier;
class QStatusBar;
class QUdpSocket;
class QWidget;

struct SimOptions;

class UdpFeed : public Feature {
    Q_OBJECT

public:
    explicit UdpFeed(FeatureHost& host);

    static void addOptions(OptionTable& table);
    ~UdpFeed() override;

    // --udp PORT [--udp-bind ADDR] for this run; without them, the
    // remembered choice.
    void applyOptions(const SimOptions& options) override;

    // Listens on address and port (0: a free port the system picks) instead
    // of wherever the feed listened before. When that cannot be done the
    // feed is off and the reason is returned, and shown.
    std::optional<QString> listen(const QHostAddress& address, quint16 port);
    void close();

    bool isListening() const { return socket != nullptr; }
    QHostAddress address() const;
    quint16 port() const;
    uint64_t validCount() const { return datagrams.validCount(); }
    uint64_t invalidCount() const { return datagrams.invalidCount(); }

    static constexpr quint16 defaultPort = 5555;
    // Datagrams read before one pass at most. A sender that floods the port
    // could otherwise keep the loop reading and never let it run a pass;
    // what is left waits for the next pass. The socket's queue holds a few
    // hundred short datagrams by default, so this empties it in one go.
    static constexpr int maxDatagramsPerRead = 512;
    // Read with one system call: one by one they cost three times as much
    // (2.6 against 0.75 us each here), a quarter of the loop's time under a
    // flood of 100,000 a second.
    static constexpr int datagramsPerCall = 64;
    static constexpr int maxDatagramBytes = 512;
    // At most 25 slider moves a second. A flight simulator sending ten
    // lines a second has every one shown at once; in a flood, repainting
    // both sliders and their labels even a hundred times a second took a
    // fifth of the loop's own processor time.
    static constexpr int sliderRefreshMs = 40;

    QAction* UdpFeed1 = nullptr;
    QLabel* UdpStatus = nullptr; // permanent, shown while the feed listens

public slots:
    // Reads what has arrived; the newest valid datagram sets the sliders.
    void readDatagrams();

signals:
    // A datagram set the sliders.
    void valuesReceived();

private:
    void openDialog();
    void showOnSliders();
    void showStatus();
    void complain(const QString& message);

    InstrumentPanel& instrument;
    FrameLoop& frameLoop;
    QStatusBar& statusBar;
    QWidget& window;
    std::unique_ptr<QUdpSocket> socket;
    feeds::DatagramFeed datagrams;
    std::unique_ptr<QSocketNotifier> arrivals; // while the loop is stopped
    QByteArray batch;                           // datagramsPerCall x (maxDatagramBytes + 1)
    feeds::SliderValues newest{};
    bool slidersBehind = false; // newest is not yet on the slider controls
    QTimer sliderTimer;
    QTimer statusTimer;
    QString shownStatus;
};
