// "View > Zoom": the whole window at 1x, 2x or 3x, remembered between runs
// and given on the command line as --zoom N. The window does the enlarging;
// this unit keeps the choice.
#pragma once

#include <QList>
#include <QObject>

#include <functional>
#include <optional>

class QAction;
class QActionGroup;
class QMenu;
class QStatusBar;

class ZoomMenu : public QObject {
    Q_OBJECT

public:
    // zoomTo enlarges the window and returns the zoom it took (a smaller one
    // when the asked one does not fit the screen); it is called at once with
    // the remembered zoom, and again for every change.
    ZoomMenu(QMenu& view, QStatusBar& statusBar, std::function<int(int)> zoomTo);

    // The command line's zoom, when given, takes effect and is remembered.
    void applyOption(std::optional<int> zoom);

    int zoom() const { return current; }
    // The choices, 1x first.
    const QList<QAction*>& actions() const { return choices; }

    static const QString settingsKey;

private:
    void choose(int zoom);

    std::function<int(int)> zoomTo;
    QActionGroup* group = nullptr;
    QList<QAction*> choices;
    int current = 1;
};
