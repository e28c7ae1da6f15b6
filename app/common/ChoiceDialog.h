// The window's "path + options + OK" dialogs (replay, LCD image, UDP feed):
// rows of choices, a note under them, and OK (or Save) and Cancel. The
// dialog opens beside the window without holding the instrument and deletes
// itself when closed. OK runs the feature's accept, which closes the dialog
// only when it returns true: a choice that cannot be used keeps the dialog
// open for another.
#pragma once

#include <QDialog>
#include <QDialogButtonBox>

#include <functional>

class QFileDialog;
class QFormLayout;
class QLayout;
class QLineEdit;

class ChoiceDialog : public QDialog {
public:
    ChoiceDialog(QWidget& parent, const QString& objectName,
                 QDialogButtonBox::StandardButton okButton = QDialogButtonBox::Ok);

    // A path with a Browse... button beside it. makeChooser makes the file
    // chooser from the path as it stands; the file chosen there becomes the
    // path. label's mnemonic goes to the path.
    using ChooserMaker = std::function<QFileDialog*(QWidget* parent, const QString& path)>;
    QLineEdit* addPath(const QString& objectName, const QString& label, const QString& path,
                       ChooserMaker makeChooser);
    // A row of the form; label's mnemonic goes to buddy.
    void addRow(const QString& label, QLayout* row, QWidget* buddy);
    QFormLayout& form() { return *rows; }

    void setNote(const QString& text);
    void onOk(std::function<bool()> accept);

private:
    QFormLayout* rows = nullptr;
    QDialogButtonBox* buttons = nullptr;
};
