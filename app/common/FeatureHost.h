// What a feature of the window is built from: the menus by their role, the
// status bar, the instrument panel (the one way to the instrument), the
// frame loop and the LCD, and the window for dialogs. A feature talks to the
// rest of the window only through these and through signals; it never
// reaches into another feature's widgets.
#pragma once

class FrameLoop;
class InstrumentPanel;
class QAction;
class QMenu;
class QStatusBar;
class QWidget;

class FeatureHost {
public:
    enum class Menu { file, edit, view, instrument, help };

    virtual QMenu& menu(Menu role) = 0;
    // Where a feature's entries go in a menu: above the menu's closing
    // entries (File's Exit), below the features listed before it.
    virtual QAction* menuEnd(Menu role) = 0;
    virtual QStatusBar& statusArea() = 0;
    virtual InstrumentPanel& instrumentPanel() = 0;
    virtual FrameLoop& frameLoop() = 0;
    // Shows the instrument's frame as it stands, for passes the frame loop
    // did not run.
    virtual void presentFrame() = 0;
    // The parent of the feature's dialogs and messages.
    virtual QWidget& dialogParent() = 0;

protected:
    ~FeatureHost() = default;
};
