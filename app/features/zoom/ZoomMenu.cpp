#include "ZoomMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QSettings>
#include <QStatusBar>

#include "CommandLine.h"
#include "FeatureHost.h"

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
        connect(choice, &QAction::triggered, this, [this, zoom] { choose(zoom); });
    }

    // A settings file holds text; only a whole number in range is taken.
    QSettings settings;
    int remembered = 1;
    if (settings.contains(settingsKey)) {
        const QString stored = settings.value(settingsKey).toString();
        bool ok = false;
        const int value = stored.trimmed().toInt(&ok);
        if (ok && value >= 1 && value <= zoomMax)
            remembered = value;
        else
            statusBar.showMessage(
                QStringLiteral("Ignored the remembered zoom \"%1\"; the window shows at 1x.").arg(stored));
    }
    current = remembered;
    choices[current - 1]->setChecked(true);
    host.zoomWindow(current);
}

void ZoomMenu::applyOption(std::optional<int> zoom)
{
    if (zoom && *zoom >= 1 && *zoom <= zoomMax) choose(*zoom);
}

void ZoomMenu::choose(int zoom)
{
    current = zoom;
    choices[zoom - 1]->setChecked(true);
    QSettings().setValue(settingsKey, zoom);
    host.zoomWindow(zoom);
}

void ZoomMenu::applyOptions(const SimOptions& options)
{
    applyOption(options.zoom);
}

void ZoomMenu::addOptions(OptionTable& table)
{
    table.add(OptionTable::wholeNumber(QStringLiteral("zoom"), QStringLiteral("N"),
                                       QStringLiteral("Window zoom 1, 2 or 3 (remembered)."), 1, zoomMax,
                                       QStringLiteral("1, 2 or 3"), [](SimOptions& options, int zoom) { options.zoom = zoom; }));
}
