// The simulator's command line. Parsed before the application object exists,
// so --help, --version and a bad option answer without a display.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <vector>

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
    QStringList given;                   // the names of the options given, in the table's order
    // The values of options that a feature keeps by the option's name
    // rather than in a field of its own; a switch given has an empty value.
    std::map<QString, QString> byName;
};

// One option of the command line: its name, its argument's name (empty for
// a switch), its help line, and take, which reads the given value (empty for
// a switch) into the options and returns the complaint, empty when the value
// is taken. excludes names an option that may not come with this one, needs
// one that must. check, when there is one, tells whether the option given can
// be applied (the port opens, the file reads) without changing anything, and
// returns the feature's reason when it cannot; empty when it can.
struct OptionRow {
    QString name;
    QString argument;
    QString help;
    std::function<QString(const QString& value, SimOptions& options)> take;
    QString excludes;
    QString needs;
    std::function<QString(const SimOptions& options)> check;
};

// The command line's options; each feature adds its rows (see the main
// window's feature list). Rows are checked and taken in the help's order.
class OptionTable {
public:
    void add(OptionRow row) { table.push_back(std::move(row)); }
    // In the order the help lists them: the options it has always listed, in
    // their order, then those added since, in the order they were added.
    std::vector<OptionRow> rows() const;

    // Rows of the usual kinds; a complaint reads "--NAME must be RANGE: VALUE"
    // or "--NAME needs a path".
    static OptionRow flag(const QString& name, const QString& help, std::function<void(SimOptions&)> store);
    static OptionRow path(const QString& name, const QString& help,
                          std::function<void(SimOptions&, const QString&)> store);
    static OptionRow text(const QString& name, const QString& argument, const QString& help,
                          std::function<void(SimOptions&, const QString&)> store);
    static OptionRow wholeNumber(const QString& name, const QString& argument, const QString& help, int min,
                                 int max, const QString& range, std::function<void(SimOptions&, int)> store);
    static OptionRow number(const QString& name, const QString& argument, const QString& help,
                            std::function<bool(double)> inRange, const QString& range,
                            std::function<void(SimOptions&, double)> store);

private:
    std::vector<OptionRow> table;
};

enum class CommandLineOutcome {
    Run,       // start the window with the options
    ExitOk,    // --help or --version answered; message holds the text
    ExitError, // a bad option; message holds the complaint
};

// args are the program's arguments including argv[0]; options are those of
// table plus --help and --version. Qt's own options (-platform, -display,
// -style ...) are left for QApplication.
CommandLineOutcome parseCommandLine(const QStringList& args, const OptionTable& table, SimOptions& options,
                                    QString& message);

// Runs the checks of the options given, in the table's order, once the
// application object exists and before the window is built: a startup option
// that cannot be applied ends the program as a bad one does, before anything
// can wait on the user. Returns the complaint of the first that fails, in
// parseCommandLine's form, each line of the reason as "tq20-sim: --NAME: ...";
// empty when every one can be applied.
QString checkOptions(const OptionTable& table, const SimOptions& options);

// Limits of the options, shared with the window's dialogs.
inline constexpr int baudMin = 50;
inline constexpr int baudMax = 4000000;
inline constexpr double sentenceRateMin = 1.0;
inline constexpr double sentenceRateMax = 10.0;
inline constexpr int fpsMax = 1000;
inline constexpr int zoomMax = 3;
