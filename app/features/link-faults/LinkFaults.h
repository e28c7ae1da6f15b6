// Instrument > Link Faults...: the faults the serial link sends with, so a
// receiver meets what real links do (wrong checksums, lost and cut
// sentences, noise, a missing or doubled terminator, a frozen altitude, an
// outage, late sentences). The faults are the front panel's; this is their
// dialog, their word in the status bar, the command line's --fault and
// --fault-seed, and the choice remembered between runs. None at start.
#pragma once

#include <QDialog>
#include <QString>

#include <array>

#include "Feature.h"
#include "frontpanel/link_output.h"

class FeatureHost;
class OptionTable;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class LinkFaultsDialog : public QDialog {
    Q_OBJECT

public:
    explicit LinkFaultsDialog(QWidget* parent = nullptr);

    void show(const linkout::FaultSet& faults);
    // The faults as ticked and typed, or why not: the first row that does
    // not read, by its kind.
    bool read(std::vector<linkout::Fault>& faults, uint64_t& seed, QString& why) const;
    void showProblem(const QString& why);

    std::array<QCheckBox*, linkout::faultKindCount> KindBoxes{};
    std::array<QLineEdit*, linkout::faultKindCount> RateEdits{};
    QLineEdit* SeedEdit = nullptr;
    QLabel* ProblemText = nullptr;
    QPushButton* ApplyButton = nullptr;

signals:
    void applyRequested();
};

class LinkFaults : public Feature {
    Q_OBJECT

public:
    explicit LinkFaults(FeatureHost& host);
    ~LinkFaults() override;

    static void addOptions(OptionTable& table);
    void applyOptions(const SimOptions& options) override;

    // Replaces the panel's faults and remembers them.
    void setFaults(const std::vector<linkout::Fault>& faults, uint64_t seed);
    void showDialog();
    LinkFaultsDialog* dialog() const { return faultsDialog; }

    QAction* LinkFaults1 = nullptr;
    QLabel* FaultStatus = nullptr; // permanent, shown while a fault is on

private:
    void loadRemembered();
    void showStatus();

    FeatureHost& host;
    LinkFaultsDialog* faultsDialog = nullptr;
};
