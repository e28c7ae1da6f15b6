/*
 * Stacks a form layout, which callers fill with rows, above a button box. Cancel is wired in the
 * constructor, but the confirming button does nothing until onOk connects it. The widgets are
 * children of the dialog, so pointers such as the one addPath returns die with it when it closes.
 */
#include "ChoiceDialog.h"

#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Wide enough for a path of a usual depth.
constexpr int pathWidthChars = 40;

} // namespace

ChoiceDialog::ChoiceDialog(QWidget& parent, const QString& objectName, QDialogButtonBox::StandardButton okButton)
    : QDialog(&parent)
{
    setObjectName(objectName);
    setAttribute(Qt::WA_DeleteOnClose);
    rows = new QFormLayout;
    buttons = new QDialogButtonBox(okButton | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(rows);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QLineEdit* ChoiceDialog::addPath(const QString& objectName, const QString& label, const QString& path,
                                 ChooserMaker makeChooser)
{
    auto* edit = new QLineEdit(path, this);
    edit->setObjectName(objectName);
    edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * pathWidthChars);
    auto* browse = new QPushButton(QStringLiteral("&Browse..."), this);
    auto* row = new QHBoxLayout;
    row->addWidget(edit);
    row->addWidget(browse);
    addRow(label, row, edit);
    // The edit is read at the click, so the chooser starts from whatever has been typed by then.
    // open() returns at once; the chosen file arrives later through fileSelected, and cancelling
    // leaves the path unchanged.
    connect(browse, &QPushButton::clicked, this, [this, edit, makeChooser] {
        QFileDialog* const chooser = makeChooser(this, edit->text());
        chooser->setAttribute(Qt::WA_DeleteOnClose);
        connect(chooser, &QFileDialog::fileSelected, edit, &QLineEdit::setText);
        chooser->open();
    });
    return edit;
}

// A row that is a layout gets no buddy of its own, and without one the
// label would show its "&".
void ChoiceDialog::addRow(const QString& label, QLayout* row, QWidget* buddy)
{
    auto* text = new QLabel(label, this);
    text->setBuddy(buddy);
    rows->addRow(text, row);
}

void ChoiceDialog::setNote(const QString& text)
{
    auto* note = new QLabel(text, this);
    note->setWordWrap(true);
    // Index 0 holds the rows and 1 the buttons, so the note lands between them.
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, note);
}

void ChoiceDialog::onOk(std::function<bool()> accept)
{
    // Each call adds a connection, so a second one would not replace the first.
    connect(buttons, &QDialogButtonBox::accepted, this, [this, accept] {
        if (accept()) QDialog::accept();
    });
}
