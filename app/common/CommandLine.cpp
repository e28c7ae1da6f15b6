#include "CommandLine.h"

#include <QCommandLineParser>

#include <cmath>

#include "tq20_config.h"

namespace {

// Options QApplication takes for itself; they pass through untouched.
const char* const qtOptionsWithValue[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                          "display", "style", "stylesheet", "qwindowgeometry",
                                          "qwindowtitle", "qwindowicon", "session"};
const char* const qtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

QString usageText(const QCommandLineParser& parser)
{
    // Without an application object Qt cannot know the program's name.
    QString text = parser.helpText().replace(QStringLiteral("<executable_name>"),
                                             QStringLiteral("tq20-sim"));
    text += QStringLiteral(
        "\nThe instrument's keys: F1, F2, Enter (push), Up/Right/+ and Down/Left/- (rotary);\n"
        "see Help > Keys. For scripted, headless use (no display needed) run tq20-run.\n");
    return text;
}

bool readNumber(const QString& text, double& value)
{
    bool ok = false;
    value = text.toDouble(&ok);
    return ok && std::isfinite(value);
}

bool readInt(const QString& text, int& value)
{
    bool ok = false;
    value = text.toInt(&ok, 10);
    return ok;
}

} // namespace

CommandLineOutcome parseCommandLine(const QStringList& args, SimOptions& options, QString& message)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Desktop simulator of the Sarn TQ-20 altimeter with vertical-speed indication "
                       "and serial altitude-encoder output."));
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("Show the version and exit."));
    const QCommandLineOption sensorModel(QStringLiteral("sensor-model"),
                                         QStringLiteral("Switch the sensor model on (remembered)."));
    const QCommandLineOption noSensorModel(QStringLiteral("no-sensor-model"),
                                           QStringLiteral("Switch the sensor model off (remembered)."));
    const QCommandLineOption serialPort(QStringLiteral("serial-port"),
                                        QStringLiteral("Send the sentences to the serial port PATH."),
                                        QStringLiteral("PATH"));
    const QCommandLineOption baud(QStringLiteral("baud"),
                                  QStringLiteral("Baud rate of the serial port (default: by protocol)."),
                                  QStringLiteral("N"));
    const QCommandLineOption sentenceRate(
        QStringLiteral("sentence-rate"),
        QStringLiteral("Sentences a second on the serial port, 1 to 10 (default 1)."), QStringLiteral("HZ"));
    const QCommandLineOption replay(QStringLiteral("replay"),
                                    QStringLiteral("Replay the IGC flight log PATH from the start."),
                                    QStringLiteral("PATH"));
    const QCommandLineOption replaySpeed(QStringLiteral("replay-speed"),
                                         QStringLiteral("Speed of the replay, a positive factor (default 1)."),
                                         QStringLiteral("X"));
    const QCommandLineOption udp(QStringLiteral("udp"),
                                 QStringLiteral("Take ALTITUDE_FT,VSI_FPM datagrams on UDP PORT."),
                                 QStringLiteral("PORT"));
    const QCommandLineOption udpBind(
        QStringLiteral("udp-bind"),
        QStringLiteral("Address the UDP feed listens on (default 127.0.0.1, this machine only)."),
        QStringLiteral("ADDR"));
    const QCommandLineOption fps(QStringLiteral("fps"),
                                 QStringLiteral("Passes a second, 1 to 1000, or 0 for unlimited (remembered)."),
                                 QStringLiteral("N"));
    const QCommandLineOption zoom(QStringLiteral("zoom"),
                                  QStringLiteral("Window zoom 1, 2 or 3 (remembered)."), QStringLiteral("N"));
    const QCommandLineOption record(QStringLiteral("record"),
                                    QStringLiteral("Record the session as a tq20-run script to PATH."),
                                    QStringLiteral("PATH"));
    const QCommandLineOption play(QStringLiteral("play"),
                                  QStringLiteral("Play the tq20-run script at PATH in the window, a tick each 100 ms."),
                                  QStringLiteral("PATH"));
    parser.addOptions({help, version, sensorModel, noSensorModel, serialPort, baud, sentenceRate, replay,
                       replaySpeed, udp, udpBind, fps, zoom, record, play});

    // QApplication's own options, hidden from the help.
    for (const char* name : qtOptionsWithValue) {
        QCommandLineOption o(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        o.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(o);
    }
    for (const char* name : qtFlags) {
        QCommandLineOption o(QString::fromLatin1(name));
        o.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(o);
    }

    const QString program = QStringLiteral("tq20-sim");
    auto fail = [&](const QString& why) {
        message = program + QStringLiteral(": ") + why +
                  QStringLiteral("\nTry 'tq20-sim --help' for the options.\n");
        return CommandLineOutcome::ExitError;
    };

    if (!parser.parse(args)) return fail(parser.errorText());
    if (parser.isSet(help)) {
        message = usageText(parser);
        return CommandLineOutcome::ExitOk;
    }
    if (parser.isSet(version)) {
        message = program + QStringLiteral(" ") + QStringLiteral(TQ20_VERSION) + QLatin1Char('\n');
        return CommandLineOutcome::ExitOk;
    }
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("unexpected argument: ") + parser.positionalArguments().first());

    if (parser.isSet(sensorModel) && parser.isSet(noSensorModel))
        return fail(QStringLiteral("--sensor-model and --no-sensor-model exclude each other"));
    if (parser.isSet(sensorModel)) options.sensorModel = true;
    if (parser.isSet(noSensorModel)) options.sensorModel = false;

    options.serialPort = parser.value(serialPort);
    if (parser.isSet(serialPort) && options.serialPort.isEmpty())
        return fail(QStringLiteral("--serial-port needs a path"));
    if (parser.isSet(baud)) {
        int v = 0;
        if (!readInt(parser.value(baud), v) || v < baudMin || v > baudMax)
            return fail(QStringLiteral("--baud must be a whole number from %1 to %2: %3")
                            .arg(baudMin)
                            .arg(baudMax)
                            .arg(parser.value(baud)));
        options.baud = v;
    }
    if (parser.isSet(sentenceRate)) {
        double v = 0;
        if (!readNumber(parser.value(sentenceRate), v) || v < sentenceRateMin || v > sentenceRateMax)
            return fail(QStringLiteral("--sentence-rate must be 1 to 10: ") + parser.value(sentenceRate));
        options.sentenceRate = v;
    }

    options.replayPath = parser.value(replay);
    if (parser.isSet(replay) && options.replayPath.isEmpty())
        return fail(QStringLiteral("--replay needs a path"));
    if (parser.isSet(replaySpeed)) {
        double v = 0;
        if (!readNumber(parser.value(replaySpeed), v) || v <= 0)
            return fail(QStringLiteral("--replay-speed must be a positive number: ") +
                        parser.value(replaySpeed));
        options.replaySpeed = v;
    }

    if (parser.isSet(udp)) {
        int v = 0;
        if (!readInt(parser.value(udp), v) || v < 1 || v > 65535)
            return fail(QStringLiteral("--udp must be a port from 1 to 65535: ") + parser.value(udp));
        options.udpPort = v;
    }
    options.udpBind = parser.value(udpBind);
    if (parser.isSet(udpBind) && !parser.isSet(udp))
        return fail(QStringLiteral("--udp-bind needs --udp PORT"));

    if (parser.isSet(fps)) {
        int v = 0;
        if (!readInt(parser.value(fps), v) || v < 0 || v > fpsMax)
            return fail(QStringLiteral("--fps must be 0 (unlimited) or 1 to %1: %2")
                            .arg(fpsMax)
                            .arg(parser.value(fps)));
        options.fps = v;
    }
    if (parser.isSet(zoom)) {
        int v = 0;
        if (!readInt(parser.value(zoom), v) || v < 1 || v > zoomMax)
            return fail(QStringLiteral("--zoom must be 1, 2 or 3: ") + parser.value(zoom));
        options.zoom = v;
    }

    options.recordPath = parser.value(record);
    if (parser.isSet(record) && options.recordPath.isEmpty())
        return fail(QStringLiteral("--record needs a path"));
    options.playPath = parser.value(play);
    if (parser.isSet(play) && options.playPath.isEmpty())
        return fail(QStringLiteral("--play needs a path"));
    return CommandLineOutcome::Run;
}
