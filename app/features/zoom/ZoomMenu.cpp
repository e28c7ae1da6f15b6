/*
 * Keeps the window's zoom, the check mark in an exclusive menu and the remembered setting in step.
 * Menu clicks and the command line both end in choose(), which asks the host for a zoom and goes
 * on with the value the host returns. The constructor restores the stored zoom through the host
 * directly, without writing it back.
 */
#include "ZoomMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QStatusBar>

#include "CommandLine.h"
#include "FeatureHost.h"
#include "RememberedChoice.h"

const QString ZoomMenu::settingsKey = QStringLiteral("view/zoom");

ZoomMenu::ZoomMenu(FeatureHost& windowHost) : host(windowHost)
{
    QStatusBar& statusBar = host.statusArea();
    QMenu* const menu = host.addMenu(FeatureHost::Menu::view, QStringLiteral("&Zoom"));
    menu->setObjectName(QStringLiteral("Zoom1"));
    group = new QActionGroup(this);
    group->setExclusive(true);
    for (int zoom = 1; zoom <= zoomMax; ++zoom) {
        QAction* const choice = menu->addAction(QStringLiteral("&%1x").arg(zoom));
        choice->setObjectName(QStringLiteral("Zoom%1x").arg(zoom));
        choice->setCheckable(true);
        // Ctrl with a digit: never an instrument key, which takes no Ctrl.
        choice->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + zoom)));
        group->addAction(choice);
        choices << choice;
        // triggered comes from the user's action, not from setChecked(), so moving the check mark
        // in code does not call choose() again.
        connect(choice, &QAction::triggered, this, [this, zoom] { choose(zoom); });
    }

    const RememberedChoice remembered(settingsKey);
    const auto stored = remembered.wholeNumber(1, zoomMax);
    if (stored.rejected)
        statusBar.showMessage(remembered.ignored(QStringLiteral("zoom"), QStringLiteral("the window shows at 1x")));
    current = host.zoomWindow(stored.valueOr(1));
    // The host's answer must lie in 1 to zoomMax, as it picks the entry: 2 gives choices[1].
    choices[current - 1]->setChecked(true);
}

void ZoomMenu::applyOption(std::optional<int> zoom)
{
    if (zoom && *zoom >= 1 && *zoom <= zoomMax) choose(*zoom);
}

void ZoomMenu::choose(int zoom)
{
    // What the window took is what is remembered: a zoom that does not fit
    // would only shrink again, with its message, at every start.
    current = host.zoomWindow(zoom);
    // If 3 was clicked and the host returned 2, the check mark moves back from 3x to 2x.
    choices[current - 1]->setChecked(true);
    RememberedChoice(settingsKey).remember(current);
}

void ZoomMenu::applyOptions(const SimOptions& options)
{
    applyOption(options.zoom);
}

void ZoomMenu::addOptions(OptionTable& table)
{
    // The parser only stores the number; applyOptions() puts it into effect later.
    table.add(OptionTable::wholeNumber(QStringLiteral("zoom"), QStringLiteral("N"),
                                       QStringLiteral("Window zoom 1, 2 or 3 (remembered)."), 1, zoomMax,
                                       QStringLiteral("1, 2 or 3"), [](SimOptions& options, int zoom) { options.zoom = zoom; }));
}
