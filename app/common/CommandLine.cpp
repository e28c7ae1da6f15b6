/*
 * Turns the argument list into SimOptions by way of a table of rows, each carrying its own
 * function to read and store a value. parseCommandLine registers the rows with a
 * QCommandLineParser, then walks them in help order, storing values and noting each name in
 * options.given. checkOptions relies on that list later to run the checks of just the options that
 * were given. Reading stops at the first complaint, so options may be partly filled when the
 * outcome is ExitError.
 */
#include "CommandLine.h"

#include <QCommandLineParser>

#include <algorithm>
#include <cmath>
#include <map>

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

QString outOfRange(const QString& name, const QString& range, const QString& value)
{
    return QStringLiteral("--%1 must be %2: %3").arg(name, range, value);
}

// The options in the order the help has always listed them.
// The serial link's later options stand beside its first ones.
const char* const helpOrder[] = {"sensor-model", "no-sensor-model", "serial-port", "baud", "sentence-rate",
                                 "serial-framing", "serial-pty", "serial-tcp", "fault", "fault-seed", "monitor",
                                 "replay", "replay-speed", "udp", "udp-bind", "fps", "zoom", "record", "play", "on"};

// The rank used for sorting: "baud" gives 3, and a name missing from the list gives the list's
// length, 20, which puts it after every listed one.
size_t helpPosition(const OptionRow& row)
{
    for (size_t i = 0; i < std::size(helpOrder); ++i)
        if (row.name == QLatin1String(helpOrder[i])) return i;
    return std::size(helpOrder);
}

} // namespace

std::vector<OptionRow> OptionTable::rows() const
{
    std::vector<OptionRow> ordered = table;
    // The sort must be stable: unlisted options all share one rank, and only stability keeps them
    // in the order they were added. It works on a copy, so the table itself stays in insertion
    // order.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const OptionRow& a, const OptionRow& b) { return helpPosition(a) < helpPosition(b); });
    return ordered;
}

OptionRow OptionTable::flag(const QString& name, const QString& help, std::function<void(SimOptions&)> store)
{
    // The empty argument name marks a switch, for the parser and for parseCommandLine alike. The
    // three empty members at the end are excludes, needs and check, which the caller may fill in
    // before adding the row.
    return {name, QString(), help, [store](const QString&, SimOptions& options) {
                store(options);
                return QString();
            }, {}, {}, {}};
}

OptionRow OptionTable::path(const QString& name, const QString& help,
                            std::function<void(SimOptions&, const QString&)> store)
{
    return {name, QStringLiteral("PATH"), help, [name, store](const QString& value, SimOptions& options) {
                if (value.isEmpty()) return QStringLiteral("--%1 needs a path").arg(name);
                store(options, value);
                return QString();
            }, {}, {}, {}};
}

OptionRow OptionTable::text(const QString& name, const QString& argument, const QString& help,
                            std::function<void(SimOptions&, const QString&)> store)
{
    // Takes any value, even an empty one, unlike path.
    return {name, argument, help, [store](const QString& value, SimOptions& options) {
                store(options, value);
                return QString();
            }, {}, {}, {}};
}

OptionRow OptionTable::wholeNumber(const QString& name, const QString& argument, const QString& help, int min,
                                   int max, const QString& range, std::function<void(SimOptions&, int)> store)
{
    // The captures are copies because the function is called long after this one has returned.
    // With min 1 and max 3, "3" is stored, while "4" and "2x" both return the range complaint and
    // leave the options untouched.
    return {name, argument, help, [=](const QString& value, SimOptions& options) {
                int v = 0;
                if (!readInt(value, v) || v < min || v > max) return outOfRange(name, range, value);
                store(options, v);
                return QString();
            }, {}, {}, {}};
}

OptionRow OptionTable::number(const QString& name, const QString& argument, const QString& help,
                              std::function<bool(double)> inRange, const QString& range,
                              std::function<void(SimOptions&, double)> store)
{
    return {name, argument, help, [=](const QString& value, SimOptions& options) {
                double v = 0;
                // inRange is asked only about a number that could be read, so it never sees an
                // infinity or NaN.
                if (!readNumber(value, v) || !inRange(v)) return outOfRange(name, range, value);
                store(options, v);
                return QString();
            }, {}, {}, {}};
}

CommandLineOutcome parseCommandLine(const QStringList& args, const OptionTable& table, SimOptions& options,
                                    QString& message)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Desktop simulator of the Sarn TQ-20 altimeter with vertical-speed indication "
                       "and serial altitude-encoder output."));
    // Makes "-platform" mean the long option of that name; by default a single dash would be read
    // as a run of one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("Show the version and exit."));
    parser.addOptions({help, version});
    const std::vector<OptionRow> rows = table.rows();
    // Kept so that a missing companion option can be named together with its argument in the
    // complaint below.
    std::map<QString, QString> argumentOf;
    for (const OptionRow& row : rows) {
        parser.addOption(QCommandLineOption(row.name, row.help, row.argument));
        argumentOf[row.name] = row.argument;
    }

    // QApplication's own options, hidden from the help.
    for (const char* name : qtOptionsWithValue) {
        // The value name tells the parser that the next word belongs to the option. Without it,
        // "offscreen" in "-platform offscreen" would count as a positional argument and be
        // refused.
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

    // parse() only reports errors, whereas process() would print and exit by itself. An unknown
    // option is caught here, so it fails even beside --help.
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

    for (const OptionRow& row : rows) {
        if (!parser.isSet(row.name)) continue;
        // It is enough for one row of a pair to name the other, since the test runs for every
        // option given.
        if (!row.excludes.isEmpty() && parser.isSet(row.excludes))
            return fail(QStringLiteral("--%1 and --%2 exclude each other").arg(row.name, row.excludes));
        // An option given more than once is taken in order: the last wins,
        // or a row that collects (--fault) keeps them all.
        const QStringList values = row.argument.isEmpty() ? QStringList{QString()} : parser.values(row.name);
        for (const QString& value : values)
            if (const QString complaint = row.take(value, options); !complaint.isEmpty()) return fail(complaint);
        // With a needed option whose argument is PATH, the complaint ends in "needs --NAME PATH".
        // The test comes after take, so a bad value is reported before a missing companion.
        if (!row.needs.isEmpty() && !parser.isSet(row.needs))
            return fail(QStringLiteral("--%1 needs --%2 %3").arg(row.name, row.needs, argumentOf[row.needs]));
        // Added once per option, however many values it had, and only after all its tests have
        // passed.
        options.given << row.name;
    }
    return CommandLineOutcome::Run;
}

QString checkOptions(const OptionTable& table, const SimOptions& options)
{
    for (const OptionRow& row : table.rows()) {
        // Rows without a check, and options not given, are passed over.
        if (!row.check || !options.given.contains(row.name)) continue;
        const QString why = row.check(options);
        if (why.isEmpty()) continue;
        QString message;
        // A reason of two lines becomes two prefixed lines, so each can be understood alone; blank
        // lines are dropped.
        for (const QString& line : why.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            message += QStringLiteral("tq20-sim: --%1: %2\n").arg(row.name, line);
        return message + QStringLiteral("Try 'tq20-sim --help' for the options.\n");
    }
    return {};
}
