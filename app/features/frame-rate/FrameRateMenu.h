// "View > Frame Rate": how many passes a second the frame loop makes.
// Unlimited, the default, runs them without pause as the instrument's code
// does; 100, 50 and 25 a second let the loop sleep between passes. --fps N
// sets any rate from 1 to 1000 (0 for unlimited), shown as an extra choice
// when it is none of the menu's. The choice is remembered between runs.
#pragma once

#include <QList>

#include <optional>

#include "Feature.h"

class FeatureHost;
class OptionTable;
struct SimOptions;
class FrameLoop;
class QAction;
class QActionGroup;
class QMenu;
class QStatusBar;

class FrameRateMenu : public Feature {
    Q_OBJECT

public:
    // Sets the loop to the remembered rate (unlimited the first time).
    explicit FrameRateMenu(FeatureHost& host);

    static void addOptions(OptionTable& table);

    // The command line's rate, when given, takes effect and is remembered.
    void applyOption(std::optional<int> passesPerSecond);
    void applyOptions(const SimOptions& options) override;

    // Passes a second; 0 is unlimited.
    int rate() const;
    // The menu's choices: Unlimited first, then the fixed rates, then the
    // command line's own rate once there is one.
    const QList<QAction*>& actions() const { return choices; }

    static const QString settingsKey;

private:
    QAction* addChoice(int passesPerSecond);
    // choose remembers the rate; select only sets it.
    void choose(int passesPerSecond);
    void select(int passesPerSecond);

    FrameLoop& loop;
    QMenu* menu = nullptr;
    QActionGroup* group = nullptr;
    QList<QAction*> choices;
};
