// One feature of the window (a folder under features/): built from a
// FeatureHost alone, it owns its menu entries, dialogs, status-bar field and
// remembered choices. The main window keeps the features in one list; the
// list's order is the order of their entries in each menu.
#pragma once

#include <QObject>

class OptionTable;
struct SimOptions;

class Feature : public QObject {
public:
    // When a feature's command-line options take effect, against the other
    // features' (within a stage, in the feature list's order).
    enum class OptionStage {
        first,  // before the rest, so that it sees what they switch
        normal,
        last,   // after the rest, from the state they leave
    };

    // Adds the feature's rows to the command line's table; a feature
    // without options has none. Called before the window exists.
    static void addOptions(OptionTable& table) { (void)table; }

    // The command line's values this feature takes (see OptionTable for
    // where they come from); options not given leave the remembered choices.
    virtual void applyOptions(const SimOptions& options) { (void)options; }
    virtual OptionStage optionStage() const { return OptionStage::normal; }
};
