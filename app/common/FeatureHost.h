// What a feature of the window is built from: the menus by their role, the
// status bar, the instrument panel (the one way to the instrument), the
// frame loop and the LCD, the window's zoom, and the window for dialogs. A
// feature talks to the rest of the window only through these and through
// signals; it never reaches into another feature's widgets.
#pragma once

#include <QAction>
#include <QMenu>
#include <QString>

class FrameLoop;
class InstrumentPanel;
class QStatusBar;
class QWidget;

class FeatureHost {
public:
    enum class Menu { file, edit, view, instrument, help };

    virtual QMenu& menu(Menu role) = 0;
    // Where a feature's entries go in a menu: above the menu's closing
    // entries (File's Exit), below those of the features listed before it.
    virtual QAction* menuEnd(Menu role) = 0;
    virtual QStatusBar& statusArea() = 0;
    virtual InstrumentPanel& instrumentPanel() = 0;
    virtual FrameLoop& frameLoop() = 0;
    // Shows the instrument's frame as it stands, for passes the frame loop
    // did not run.
    virtual void presentFrame() = 0;
    // Enlarges the whole window zoom times (1 to zoomMax), or as many as fit
    // the screen; returns the zoom it took.
    virtual int zoomWindow(int zoom) = 0;
    // The parent of the feature's dialogs and messages.
    virtual QWidget& dialogParent() = 0;

    // A feature's entries, each put in its place in the menu (see menuEnd).
    QAction* addAction(Menu role, const QString& text)
    {
        auto* action = new QAction(text, &menu(role));
        menu(role).insertAction(menuEnd(role), action);
        return action;
    }
    QMenu* addMenu(Menu role, const QString& title)
    {
        auto* submenu = new QMenu(title, &menu(role));
        menu(role).insertMenu(menuEnd(role), submenu);
        return submenu;
    }
    void addSeparator(Menu role) { menu(role).insertSeparator(menuEnd(role)); }

protected:
    ~FeatureHost() = default;
};
