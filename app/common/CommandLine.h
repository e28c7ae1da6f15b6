// The simulator's command line. Parsed before the application object exists,
// so --help, --version and a bad option answer without a display.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

struct SimOptions {
    std::optional<bool> sensorModel;     // --sensor-model / --no-sensor-model; else remembered
    QString serialPort;                  // --serial-port PATH: connect at start
    std::optional<int> baud;             // --baud N; else by protocol
    std::optional<double> sentenceRate;  // --sentence-rate HZ, 1..10 sentences a second
    QString replayPath;                  // --replay PATH: replay a flight log from the start
    double replaySpeed = 1.0;            // --replay-speed X
    std::optional<int> udpPort;          // --udp PORT
    QString udpBind;                     // --udp-bind ADDR; else 127.0.0.1
    std::optional<int> fps;              // --fps N, 0 = unlimited; else remembered
    std::optional<int> zoom;             // --zoom 1|2|3; else remembered
    QString recordPath;                  // --record PATH: record the session from the start
    QString playPath;                    // --play PATH: play a tq20-run script in the window
};

enum class CommandLineOutcome {
    Run,       // start the window with the options
    ExitOk,    // --help or --version answered; message holds the text
    ExitError, // a bad option; message holds the complaint
};

// args are the program's arguments including argv[0]. Qt's own options
// (-platform, -display, -style ...) are left for QApplication.
CommandLineOutcome parseCommandLine(const QStringList& args, SimOptions& options, QString& message);

// Limits of the options, shared with the window's dialogs.
inline constexpr int baudMin = 50;
inline constexpr int baudMax = 4000000;
inline constexpr double sentenceRateMin = 1.0;
inline constexpr double sentenceRateMax = 10.0;
inline constexpr int fpsMax = 1000;
inline constexpr int zoomMax = 3;
