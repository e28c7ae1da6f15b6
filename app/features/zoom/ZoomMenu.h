// "View > Zoom": the whole window at 1x, 2x or 3x, remembered between runs
// and given on the command line as --zoom N. The window does the enlarging;
// this unit keeps the choice.
#pragma once

#include <QList>

#include <optional>

#include "Feature.h"

class FeatureHost;
class OptionTable;
struct SimOptions;
class QAction;
class QActionGroup;
class QMenu;
class QStatusBar;

class ZoomMenu : public Feature {
    Q_OBJECT

public:
    // The window takes the remembered zoom at once, and every change.
    explicit ZoomMenu(FeatureHost& host);

    static void addOptions(OptionTable& table);

    // The command line's zoom, when given, takes effect and is remembered.
    void applyOption(std::optional<int> zoom);
    void applyOptions(const SimOptions& options) override;

    int zoom() const { return current; }
    // The choices, 1x first.
    const QList<QAction*>& actions() const { return choices; }

    static const QString settingsKey;

private:
    void choose(int zoom);

    FeatureHost& host;
    QActionGroup* group = nullptr;
    QList<QAction*> choices;
    int current = 1;
};
