// The window's link checker: Instrument > Link Monitor... and --monitor PATH,
// which opens it at start reading PATH. What it shows is the link library's
// (link/): the same records and summary as tq20-link.
#pragma once

#include "Feature.h"

class FeatureHost;
class LinkMonitorWindow;
class OptionTable;
class QAction;
class QWidget;
struct SimOptions;

class LinkMonitor : public Feature {
public:
    explicit LinkMonitor(FeatureHost& host);
    static void addOptions(OptionTable& table);
    void applyOptions(const SimOptions& options) override;

    // Shows the monitor (made on first use) and returns it.
    LinkMonitorWindow& showWindow();

    QAction* LinkMonitor1 = nullptr;

private:
    void placeBesideParent();

    QWidget& parent;
    LinkMonitorWindow* window = nullptr;
};
