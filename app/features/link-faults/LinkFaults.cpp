/*
 * Chooses the faults the panel puts into its serial link, from three sources: the remembered
 * choice, the command line and a dialog. Each source parses its text with linkout and ends in
 * setFaults(), which replaces the panel's whole set and seed, remembers both and updates the
 * status label. The panel holds the set in force; the dialog and the label are filled from it. The
 * constructor restores the remembered faults, so options applied afterwards build on them or
 * override them.
 */
#include "LinkFaults.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include "CommandLine.h"
#include "FeatureHost.h"
#include "InstrumentPanel.h"
#include "RememberedChoice.h"
#include "frontpanel/front_panel.h"

namespace {

const QString faultsKey = QStringLiteral("link/faults");
const QString seedKey = QStringLiteral("link/faultSeed");
// The two option names are also the keys in SimOptions::byName, under which addOptions stores the
// values and applyOptions finds them.
const QString faultOption = QStringLiteral("fault");
const QString seedOption = QStringLiteral("fault-seed");

// What each kind does, and the rate it starts with when ticked.
struct KindRow {
    // The & marks the key that ticks the box with Alt. The letters differ between the rows and
    // from those of Seed and Apply, so a new label needs one that is still free.
    const char* label;
    const char* rate;
    const char* help;
};
// Rows are matched to kinds by position, as FaultKind(i), so they must stay in the order of that
// enumeration; a swapped row would put its label and rate on another kind. The rates use each
// kind's own form: every:5 is every fifth sentence, 3/20 is 3 seconds in every 20, and 200 is
// milliseconds.
constexpr KindRow kindRows[linkout::faultKindCount] = {
    {"&checksum", "every:5", "a wrong checksum (the last hex digit changed); a changed altitude digit without one"},
    {"&drop", "every:5", "the sentence not sent"},
    {"&truncate", "every:5", "the sentence cut after a random byte"},
    {"&noise", "every:5", "a random byte before the sentence"},
    {"t&erminator", "every:5", "the closing CR or ETX left out"},
    {"c&rlf", "every:5", "CR LF instead of CR"},
    {"&freeze", "3/20", "the altitude stops changing for S seconds in every M"},
    {"&outage", "3/20", "nothing sent for S seconds in every M"},
    {"de&lay", "200", "each sentence up to MS milliseconds late, on the serial port only"},
};

QString text(const std::string& s) { return QString::fromStdString(s); }

} // namespace

LinkFaultsDialog::LinkFaultsDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LinkFaultsDialog"));
    setWindowTitle(QStringLiteral("Link Faults"));
    auto* grid = new QGridLayout;
    // The hint takes row 0 across both columns, so kind i goes into row i + 1 and the seed into
    // the row after the last kind.
    grid->addWidget(new QLabel(QStringLiteral("Rates: every:N (the Nth sentence) or p:P (a probability); "
                                              "times S/M in seconds; delay in ms."),
                               this),
                    0, 0, 1, 2);
    for (size_t i = 0; i < linkout::faultKindCount; ++i) {
        const auto kind = linkout::FaultKind(i);
        KindBoxes[i] = new QCheckBox(QString::fromLatin1(kindRows[i].label), this);
        // Named after linkout's name for the kind and not the label, so a label can be reworded
        // without changing the object name.
        KindBoxes[i]->setObjectName(QStringLiteral("Fault_%1").arg(QLatin1String(linkout::faultKindName(kind))));
        KindBoxes[i]->setToolTip(QString::fromLatin1(kindRows[i].help));
        RateEdits[i] = new QLineEdit(QString::fromLatin1(kindRows[i].rate), this);
        RateEdits[i]->setObjectName(QStringLiteral("Rate_%1").arg(QLatin1String(linkout::faultKindName(kind))));
        RateEdits[i]->setToolTip(QString::fromLatin1(kindRows[i].help));
        grid->addWidget(KindBoxes[i], int(i) + 1, 0);
        grid->addWidget(RateEdits[i], int(i) + 1, 1);
    }
    auto* seedLabel = new QLabel(QStringLiteral("&Seed:"), this);
    SeedEdit = new QLineEdit(QStringLiteral("1"), this);
    SeedEdit->setObjectName(QStringLiteral("SeedEdit"));
    SeedEdit->setToolTip(QStringLiteral("The same seed gives the same faults here, in tq20-run and in Python"));
    seedLabel->setBuddy(SeedEdit);
    grid->addWidget(seedLabel, int(linkout::faultKindCount) + 1, 0);
    grid->addWidget(SeedEdit, int(linkout::faultKindCount) + 1, 1);

    ProblemText = new QLabel(this);
    ProblemText->setObjectName(QStringLiteral("ProblemText"));
    ProblemText->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // A button with the Apply role makes the box emit neither accepted nor rejected, so the dialog
    // stays open and can show the outcome. It applies nothing itself: the signal leaves that to
    // LinkFaults.
    ApplyButton = buttons->addButton(QStringLiteral("&Apply"), QDialogButtonBox::ApplyRole);
    ApplyButton->setObjectName(QStringLiteral("ApplyButton"));
    connect(ApplyButton, &QPushButton::clicked, this, &LinkFaultsDialog::applyRequested);
    // Hidden and not destroyed, since showDialog() uses the same dialog again.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::hide);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(ProblemText);
    layout->addWidget(buttons);
}

// Refills the dialog from the set given, so ticks and a seed that were changed but never applied
// are lost.
void LinkFaultsDialog::show(const linkout::FaultSet& faults)
{
    for (size_t i = 0; i < linkout::faultKindCount; ++i) {
        const std::optional<linkout::Fault>& f = faults.get(linkout::FaultKind(i));
        KindBoxes[i]->setChecked(f.has_value());
        // A kind that is not in the set keeps the text in its field, the starting rate or the last
        // one typed, ready for when it is ticked.
        if (f) RateEdits[i]->setText(text(linkout::rateText(*f)));
    }
    SeedEdit->setText(QString::number(faults.seed()));
    ProblemText->clear();
    // Qualified because this class's own show() hides the inherited one. The two calls after it
    // bring forward a dialog that is already open behind another window.
    QDialog::show();
    raise();
    activateWindow();
}

// Stops at the first entry that does not parse and gives its reason in why. By then faults and
// seed may be partly filled, so the caller may use them only when the result is true. With nothing
// ticked it succeeds with an empty list, which is how all faults are switched off.
bool LinkFaultsDialog::read(std::vector<linkout::Fault>& faults, uint64_t& seed, QString& why) const
{
    faults.clear();
    std::string reason;
    const std::optional<uint64_t> s = linkout::parseSeed(SeedEdit->text().trimmed().toStdString(), reason);
    if (!s) {
        why = text(reason);
        return false;
    }
    seed = *s;
    for (size_t i = 0; i < linkout::faultKindCount; ++i) {
        // The rate of an unticked kind is not parsed, so a mistake left there does not block
        // Apply.
        if (!KindBoxes[i]->isChecked()) continue;
        const std::optional<linkout::Fault> f = linkout::parseFault(
            linkout::faultKindName(linkout::FaultKind(i)), RateEdits[i]->text().trimmed().toStdString(), reason);
        if (!f) {
            why = text(reason);
            return false;
        }
        faults.push_back(*f);
    }
    return true;
}

void LinkFaultsDialog::showProblem(const QString& why) { ProblemText->setText(why); }

LinkFaults::LinkFaults(FeatureHost& featureHost) : host(featureHost)
{
    LinkFaults1 = host.addAction(FeatureHost::Menu::instrument, QStringLiteral("Link &Faults..."));
    LinkFaults1->setObjectName(QStringLiteral("LinkFaults1"));
    connect(LinkFaults1, &QAction::triggered, this, &LinkFaults::showDialog);

    FaultStatus = new QLabel(&host.statusArea());
    FaultStatus->setObjectName(QStringLiteral("FaultStatus"));
    // A permanent widget is not covered by the temporary messages that showMessage puts in the
    // status bar.
    host.statusArea().addPermanentWidget(FaultStatus);
    FaultStatus->hide();
    // Comes last because setFaults() ends by writing to the label made above. The label is hidden
    // first, as nothing updates it when no choice is stored.
    loadRemembered();
}

LinkFaults::~LinkFaults() = default;

void LinkFaults::loadRemembered()
{
    const RememberedChoice faults(faultsKey), seed(seedKey);
    // With neither key stored the panel is left as it is and nothing is written to the remembered
    // choices.
    if (!faults.isStored() && !seed.isStored()) return;
    std::string why;
    const auto list = linkout::parseFaultList(faults.text().toStdString(), why);
    // A missing seed counts as 1, but a stored one has to parse.
    const auto s = seed.isStored() ? linkout::parseSeed(seed.text().toStdString(), why) : std::optional<uint64_t>(1);
    // One bad half rejects both, since the same faults come back only from the list and the seed
    // together. The message names the seed if the list was good, otherwise the list.
    if (!list || !s) {
        host.statusArea().showMessage(
            (list ? seed : faults).ignored(QStringLiteral("link faults"), QStringLiteral("the link sends none")));
        return;
    }
    setFaults(*list, *s);
}

void LinkFaults::setFaults(const std::vector<linkout::Fault>& faults, uint64_t seed)
{
    frontpanel::FrontPanel& panel = host.instrumentPanel().panel();
    // The new list replaces the old one. Without this, a kind that is missing from the list would
    // stay active from before.
    panel.clearFaults();
    panel.setFaultSeed(seed);
    for (const linkout::Fault& f : faults) panel.setFault(f);
    // Taken back from the panel and not from the argument, so what is remembered is the set the
    // panel really holds.
    RememberedChoice(faultsKey).remember(text(panel.faults().text()));
    RememberedChoice(seedKey).remember(QString::number(seed));
    showStatus();
}

void LinkFaults::showDialog()
{
    // Built on first use and then kept. The connection is made in here too; made on each opening,
    // it would run the handler several times for one Apply.
    if (!faultsDialog) {
        faultsDialog = new LinkFaultsDialog(&host.dialogParent());
        connect(faultsDialog, &LinkFaultsDialog::applyRequested, this, [this] {
            std::vector<linkout::Fault> faults;
            uint64_t seed = 1;
            QString why;
            // On a mistake the panel keeps the faults it had, and the dialog shows the reason.
            if (!faultsDialog->read(faults, seed, why)) {
                faultsDialog->showProblem(why);
                return;
            }
            setFaults(faults, seed);
            faultsDialog->showProblem(faults.empty() ? QStringLiteral("No faults: the link sends every sentence as built.")
                                                     : QStringLiteral("Applied."));
        });
    }
    faultsDialog->show(host.instrumentPanel().panel().faults());
}

void LinkFaults::showStatus()
{
    const linkout::FaultSet faults = host.instrumentPanel().panel().faults();
    FaultStatus->setText(QStringLiteral("Faults: %1").arg(text(faults.text())));
    FaultStatus->setToolTip(QStringLiteral("The serial link and the Communications log send with these faults "
                                           "(seed %1); Instrument > Link Faults... changes them")
                                .arg(faults.seed()));
    FaultStatus->setVisible(!faults.empty());
}

void LinkFaults::addOptions(OptionTable& table)
{
    table.add(OptionRow{faultOption, QStringLiteral("KIND:RATE"),
                        QStringLiteral("A fault on the serial link (repeatable; remembered): checksum, drop, "
                                       "truncate, noise, terminator, crlf at every:N or p:P; freeze:S/M, "
                                       "outage:S/M; delay:MS."),
                        [](const QString& value, SimOptions& options) {
                            // Parsed here only to check it, before anything is stored, so a
                            // refused value leaves no entry behind. The text returned is the error
                            // message, and an empty one means the value was accepted.
                            std::string why;
                            if (!linkout::parseFault(value.toStdString(), why))
                                return QStringLiteral("--fault: %1").arg(text(why));
                            QString& all = options.byName[faultOption];
                            // Repeated options are joined by spaces into one list for
                            // parseFaultList: checksum:every:5 and then drop:p:0.1 become
                            // "checksum:every:5 drop:p:0.1".
                            all += (all.isEmpty() ? QString() : QStringLiteral(" ")) + value;
                            return QString();
                        },
                        QString(), QString(), {}});
    table.add(OptionRow{seedOption, QStringLiteral("N"),
                        QStringLiteral("The seed of the faults' random draws (default 1; remembered)."),
                        [](const QString& value, SimOptions& options) {
                            std::string why;
                            if (!linkout::parseSeed(value.toStdString(), why))
                                return QStringLiteral("--fault-seed: %1").arg(text(why));
                            // Unlike the faults, a repeated seed replaces the one before it.
                            options.byName[seedOption] = value;
                            return QString();
                        },
                        QString(), QString(), {}});
}

void LinkFaults::applyOptions(const SimOptions& options)
{
    const auto faults = options.byName.find(faultOption);
    const auto seed = options.byName.find(seedOption);
    // Without either option the remembered faults stay in force.
    if (faults == options.byName.end() && seed == options.byName.end()) return;
    std::string why;
    // Supplies whichever half was not given: --fault-seed 7 alone keeps the present faults and
    // changes their seed, and --fault alone keeps the present seed.
    const linkout::FaultSet now = host.instrumentPanel().panel().faults();
    // Faults from the command line replace the present list and are not added to it. The fallback
    // in value_or applies only if the joined text does not parse, though each part was checked
    // when it was read.
    const std::vector<linkout::Fault> list =
        faults != options.byName.end() ? linkout::parseFaultList(faults->second.toStdString(), why).value_or(now.faults())
                                       : now.faults();
    const uint64_t s = seed != options.byName.end()
                           ? linkout::parseSeed(seed->second.toStdString(), why).value_or(now.seed())
                           : now.seed();
    // Goes through the same path as Apply, so the options are remembered for later runs too.
    setFaults(list, s);
}
