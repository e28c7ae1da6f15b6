// The Help menu: "Keys", the table of the instrument's keys and the PC keys
// and mouse actions that press them, and "About", the version and the
// licence notes of the fonts and of Qt. Both open beside the window without
// blocking it: the frame loop runs inside the window's message processing,
// and a modal box would hold the instrument still while it is open.
#pragma once

#include <QPointer>

#include "Feature.h"

class FeatureHost;
class QAction;
class QMenu;
class QMessageBox;
class QWidget;

class HelpMenu : public Feature {
    Q_OBJECT

public:
    explicit HelpMenu(FeatureHost& host);

    // The texts of the two boxes, rich text.
    static QString keysText();
    // The window's own shortcuts (menu entries, Page Up and Page Down), read
    // from window's actions and shortcuts as they are, rich text; the Keys
    // box shows it under the instrument's keys.
    static QString shortcutsText(const QWidget& window);
    static QString aboutText();
    // The full licence of the instrument's fonts, shown under the About
    // box's details.
    static QString fontLicence();

    // Opens the box, or raises it when it is already open.
    QMessageBox* showKeys();
    QMessageBox* showAbout();

    QAction* Keys1 = nullptr;
    QAction* About1 = nullptr;
    QAction* AboutQt1 = nullptr;

private:
    QMessageBox* showBox(QPointer<QMessageBox>& box, const QString& name, const QString& title,
                         const QString& text);

    QWidget& window;
    QPointer<QMessageBox> keysBox;
    QPointer<QMessageBox> aboutBox;
};
