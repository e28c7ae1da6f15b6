/*
 * Adds the menu action and the command line option that both lead to showWindow, which makes one
 * LinkMonitorWindow on first use and brings that same window forward afterwards. The option's
 * callback only stores the path in SimOptions::byName; applyOptions later looks it up under the
 * same key and opens the port. Without the option no window is made.
 */
#include "LinkMonitor.h"

#include <algorithm>

#include <QAction>
#include <QScreen>
#include <QWidget>

#include "CommandLine.h"
#include "FeatureHost.h"
#include "LinkMonitorWindow.h"

namespace {

const QString monitorOption = QStringLiteral("monitor");
constexpr int monitorGap = 8; // pixels between the instrument and the monitor

} // namespace

LinkMonitor::LinkMonitor(FeatureHost& host) : parent(host.dialogParent())
{
    LinkMonitor1 = host.addAction(FeatureHost::Menu::instrument, QStringLiteral("Link &Monitor..."));
    LinkMonitor1->setObjectName(QStringLiteral("LinkMonitor1"));
    connect(LinkMonitor1, &QAction::triggered, this, [this] { showWindow(); });
}

LinkMonitorWindow& LinkMonitor::showWindow()
{
    const bool first = !window;
    if (first) window = new LinkMonitorWindow(&parent);
    window->show();
    // Placed only after show(), since frameGeometry() has no window frame to count before that,
    // and only the first time, so a window the user has moved stays put.
    if (first) placeBesideParent();
    window->raise();
    window->activateWindow();
    return *window;
}

// Beside the instrument rather than over it, where the screen has room: the
// monitor is watched while the instrument is worked.
void LinkMonitor::placeBesideParent()
{
    const QScreen* screen = parent.screen();
    if (!screen) return;
    const QRect room = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    QPoint at = parent.frameGeometry().topRight() + QPoint(monitorGap, 0);
    // With room.right() at 1919 and the instrument's frame ending at 1500, x starts at 1508; a
    // monitor 740 wide would reach 2248, so x becomes 1179 and it overlaps the instrument.
    if (at.x() + frame.width() > room.right()) at.setX(room.right() - frame.width());
    if (at.y() + frame.height() > room.bottom()) at.setY(room.bottom() - frame.height());
    // The left and top edges are applied last, so they win when the monitor is larger than the
    // screen.
    window->move(std::max(at.x(), room.left()), std::max(at.y(), room.top()));
}

void LinkMonitor::addOptions(OptionTable& table)
{
    table.add(OptionTable::path(
        monitorOption,
        QStringLiteral("Open Instrument > Link Monitor reading PATH (a serial device, a pseudo-terminal or "
                       "tcp:HOST:PORT)."),
        [](SimOptions& options, const QString& path) { options.byName[monitorOption] = path; }));
}

void LinkMonitor::applyOptions(const SimOptions& options)
{
    const auto given = options.byName.find(monitorOption);
    if (given == options.byName.end()) return;
    showWindow().openPort(given->second);
}
