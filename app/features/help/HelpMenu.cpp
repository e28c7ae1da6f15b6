/*
 * Fills the Help menu and shows its texts in message boxes that leave the window usable. The text
 * functions only build strings; showKeys() and showAbout() pass them to showBox(), which creates a
 * box or brings the open one forward. A box is deleted when closed, and its QPointer, keysBox or
 * aboutBox, then turns null, which is how the next call knows to build a new one.
 */
#include "HelpMenu.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QKeySequence>
#include <QMessageBox>
#include <QShortcut>

#include "FeatureHost.h"
#include "frontpanel/keys.h"
#include "InputRouter.h"
#include "tq20_config.h"

HelpMenu::HelpMenu(FeatureHost& host) : window(host.dialogParent())
{
    using Menu = FeatureHost::Menu;
    // No shortcut: F1, the usual one for help, is the instrument's left
    // soft key.
    Keys1 = host.addAction(Menu::help, QStringLiteral("&Keys"));
    Keys1->setObjectName(QStringLiteral("Keys1"));
    connect(Keys1, &QAction::triggered, this, &HelpMenu::showKeys);
    host.addSeparator(Menu::help);
    About1 = host.addAction(Menu::help, QStringLiteral("&About"));
    About1->setObjectName(QStringLiteral("About1"));
    // On macOS Qt uses this role to move the entry to the application menu, whatever its text.
    About1->setMenuRole(QAction::AboutRole);
    connect(About1, &QAction::triggered, this, &HelpMenu::showAbout);
    AboutQt1 = host.addAction(Menu::help, QStringLiteral("About &Qt"));
    AboutQt1->setObjectName(QStringLiteral("AboutQt1"));
    AboutQt1->setMenuRole(QAction::AboutQtRole);
    connect(AboutQt1, &QAction::triggered, qApp, &QApplication::aboutQt);
}

QString HelpMenu::keysText()
{
    QString text = QStringLiteral(
        "<p>The keys act whatever control has the focus, except a text field "
        "being typed into. As on the instrument, one key is taken per frame; a "
        "second press before the next frame is dropped.</p>"
        "<table cellspacing='0' cellpadding='3' border='1'>"
        "<tr><th>instrument key</th><th>mouse</th><th>keyboard</th></tr>");
    // One row for each entry of keySpecs, so a key added there appears here by itself. The texts
    // are escaped because the box reads them as HTML, where a "<" could start a tag.
    for (const frontpanel::KeySpec& use : frontpanel::keySpecs)
        text += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td></tr>")
                    .arg(QString::fromLatin1(use.help).toHtmlEscaped(),
                         QString::fromLatin1(use.mouse).toHtmlEscaped(),
                         QString::fromStdString(frontpanel::pcKeysText(use.code)).toHtmlEscaped());
    text += QStringLiteral(
        "</table>"
        "<p>On and Off take a click: no key powers the instrument on or off. The "
        "sliders and the Altitude Sensor box are worked with the mouse; the arrow "
        "keys always turn the rotary control.</p>");
    return text;
}

QString HelpMenu::shortcutsText(const QWidget& window)
{
    // A menu entry's shortcut is described by the entry; a shortcut of its
    // own by its What's This text.
    QList<std::pair<QKeySequence, QString>> rows;
    // The search covers children at any depth, but only those owned by the window. An entry "Set
    // &Altitude and VSI..." is listed as "Set Altitude and VSI", without the mnemonic mark and the
    // dots.
    for (const QAction* action : window.findChildren<QAction*>())
        if (!action->shortcut().isEmpty())
            rows.append({action->shortcut(),
                         action->text().remove(QLatin1Char('&')).remove(QStringLiteral("..."))});
    // A shortcut without What's This text would get a row with an empty description. The altitude
    // step keys set theirs, such as "Altitude slider +100".
    for (const QShortcut* shortcut : window.findChildren<QShortcut*>())
        if (!shortcut->key().isEmpty()) rows.append({shortcut->key(), shortcut->whatsThis()});
    // No rows give an empty text, so no heading stands above an empty table.
    if (rows.isEmpty()) return {};
    QString text = QStringLiteral("<p>The window's own keys:</p>"
                                  "<table cellspacing='0' cellpadding='3' border='1'>"
                                  "<tr><th>keyboard</th><th>what it does</th></tr>");
    for (const auto& [keys, what] : rows)
        text += QStringLiteral("<tr><td>%1</td><td>%2</td></tr>")
                    .arg(keys.toString(QKeySequence::NativeText).toHtmlEscaped(), what.toHtmlEscaped());
    return text + QStringLiteral("</table>");
}

QString HelpMenu::aboutText()
{
    return QStringLiteral(
               "<h3>Sarn TQ-20 Simulator</h3>"
               "<p>Version %1</p>"
               "<p>A desktop simulator of the Sarn TQ-20 panel altimeter with vertical-speed "
               "indication and serial altitude-encoder output.</p>"
               "<p>Copyright &copy; The TQ-20 simulator developers. All rights reserved: this "
               "program is proprietary software, and no licence to copy, change or pass it on "
               "has been granted beyond what the law allows.</p>"
               "<p>The instrument's display fonts are generated from Liberation Sans Bold "
               "(fonts-liberation2) and are distributed under the SIL Open Font License 1.1; "
               "its full text is under Show Details. The window's captions use the "
               "Liberation Sans font installed on this system, under the same licence.</p>"
               "<p>This program uses Qt %2 under the GNU Lesser General Public License "
               "version 3; see Help &gt; About Qt.</p>")
        .arg(QStringLiteral(TQ20_VERSION), QString::fromLatin1(qVersion()));
}

QString HelpMenu::fontLicence()
{
    QFile file(QStringLiteral(":/FONTS-LICENSE.txt"));
    // The text is a Qt resource built into the program. A failure to open it returns a sentence
    // and not an empty string, so the Show Details button that aboutText() mentions still appears.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QStringLiteral("The licence text is missing from this build.");
    return QString::fromUtf8(file.readAll());
}

QMessageBox* HelpMenu::showKeys()
{
    QMessageBox* box = showBox(keysBox, QStringLiteral("KeysBox"), QStringLiteral("Keys"), keysText());
    // Set on each call, also for a box already open, so shortcuts added since then are listed; the
    // main text is fixed when the box is made.
    box->setInformativeText(shortcutsText(window));
    return box;
}

QMessageBox* HelpMenu::showAbout()
{
    // Asked before showBox(), which fills the pointer; afterwards a new box and an open one look
    // the same.
    const bool opening = aboutBox.isNull();
    QMessageBox* box = showBox(aboutBox, QStringLiteral("AboutBox"),
                               QStringLiteral("About Sarn TQ-20 Simulator"), aboutText());
    if (opening) box->setDetailedText(fontLicence());
    return box;
}

QMessageBox* HelpMenu::showBox(QPointer<QMessageBox>& box, const QString& name, const QString& title,
                               const QString& text)
{
    // For a box still open, the name, title and text passed in are not used.
    if (box.isNull()) {
        box = new QMessageBox(QMessageBox::NoIcon, title, text, QMessageBox::Close, &window);
        box->setObjectName(name);
        box->setTextFormat(Qt::RichText);
        box->setWindowModality(Qt::NonModal);
        box->setAttribute(Qt::WA_DeleteOnClose);
    }
    box->show();
    box->raise();
    box->activateWindow();
    return box;
}
