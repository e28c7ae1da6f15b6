/*
 * Gives the panel's frame of colour indices out as a picture in two ways. copy() turns the current
 * frame into an image and puts it on the clipboard at once. openDialog() takes its own copy of the
 * frame, lets the user choose file and scale, and passes all three to save(), which checks them
 * before it writes the PNG. The scale is shared through the remembered choices: a successful save
 * from the dialog stores it, and the next copy or dialog starts from it.
 */
#include "LcdImage.h"

#include <QAction>
#include <QClipboard>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>

#include <algorithm>
#include <cstring>
#include <memory>

#include "ChoiceDialog.h"
#include "FeatureHost.h"
#include "FeedWarning.h"
#include "InstrumentPanel.h"
#include "RememberedChoice.h"
#include "frontpanel/front_panel.h"
#include "imagefiles/image_io.h"

namespace {

const QString scaleKey = QStringLiteral("lcdImage/scale");
const QString lcdImageFolderKey = QStringLiteral("lcdImage/lastFolder");

// An 8-bit index can hold 0 to 255, so a table of this size has a colour for every byte a frame
// may contain.
constexpr int paletteSize = 256;
// QRgb keeps alpha in its top byte. Setting it here keeps the table opaque whatever frameColour
// leaves there.
constexpr QRgb opaque = 0xFF000000u;

// The scale the Save dialog stored, if it is one the dialog offers.
RememberedChoice::Reading<int> storedScale()
{
    return RememberedChoice(scaleKey).wholeNumber(LcdImage::scaleMin, LcdImage::scaleMax);
}

QString sizeText(int scale)
{
    return QStringLiteral("%1 x %2 pixels").arg(lcdWidth * scale).arg(lcdHeight * scale);
}

} // namespace

LcdImage::LcdImage(FeatureHost& host)
    : instrument(host.instrumentPanel()), statusBar(host.statusArea()), window(host.dialogParent())
{
    SaveLcdImage1 = host.addAction(FeatureHost::Menu::file, QStringLiteral("Save LCD &Image..."));
    SaveLcdImage1->setObjectName(QStringLiteral("SaveLcdImage1"));
    SaveLcdImage1->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    SaveLcdImage1->setToolTip(QStringLiteral("Save the LCD's frame as a PNG in the instrument's colours"));
    host.addSeparator(FeatureHost::Menu::file);
    connect(SaveLcdImage1, &QAction::triggered, this, &LcdImage::openDialog);

    // Ctrl+C stays the log's copy of its selected text.
    CopyLcd1 = host.addAction(FeatureHost::Menu::edit, QStringLiteral("&Copy LCD"));
    CopyLcd1->setObjectName(QStringLiteral("CopyLcd1"));
    CopyLcd1->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    CopyLcd1->setToolTip(QStringLiteral("Put the LCD's frame on the clipboard as a picture"));
    connect(CopyLcd1, &QAction::triggered, this, &LcdImage::copy);
}

QImage LcdImage::frameImage(const ColourIndex* frame, int scale)
{
    // An out-of-range scale is limited here, 0 to 1 and 20 to 8, whereas save() refuses it.
    scale = std::clamp(scale, scaleMin, scaleMax);
    // One byte per pixel in this format, which is why the memset and memcpy below can count pixels
    // as bytes. The new image is not initialised, so the loops have to fill each pixel.
    QImage image(lcdWidth * scale, lcdHeight * scale, QImage::Format_Indexed8);
    QList<QRgb> table(paletteSize);
    for (int i = 0; i < paletteSize; ++i) table[i] = opaque | frontpanel::frameColour(ColourIndex(i));
    image.setColorTable(table);
    // Each frame row is widened into the first of its image rows, which the
    // others then copy.
    for (int y = 0; y < lcdHeight; ++y) {
        const ColourIndex* const row = frame + y * lcdWidth;
        // Rows are reached through scanLine because QImage may pad each one to a 4-byte boundary.
        // The pointer stays good during the copying below, as nothing else shares the image and so
        // no call detaches it.
        uchar* const first = image.scanLine(y * scale);
        // At scale 3 the pixel at x = 2 fills bytes 6, 7 and 8 of the row.
        for (int x = 0; x < lcdWidth; ++x) std::memset(first + x * scale, row[x], size_t(scale));
        // Starts at 1 because row 0 of the block is the source: at scale 3, y = 2 fills image row
        // 6 and copies it to 7 and 8. At scale 1 nothing is copied.
        for (int copy = 1; copy < scale; ++copy)
            std::memcpy(image.scanLine(y * scale + copy), first, size_t(lcdWidth * scale));
    }
    return image;
}

int LcdImage::rememberedScale()
{
    return storedScale().valueOr(defaultScale);
}

// The result is the reason for a failure, so an empty optional means success, and a caller that
// tests it like a bool gets true when the save failed.
std::optional<QString> LcdImage::save(const QString& path, int scale, const ColourIndex* frame)
{
    if (frame == nullptr) frame = instrument.panel().frame();
    // Every failure leaves through here, so the text shown to the user and the text returned are
    // the same. With an empty path the reason passed in is not used.
    auto refuse = [this, &path](const QString& why) {
        const QString message = path.isEmpty()
                                    ? QStringLiteral("Choose a file for the LCD image.")
                                    : QStringLiteral("Cannot save the LCD image to %1: %2.").arg(path, why);
        showFeedWarning(window, statusBar, message);
        return message;
    };
    if (path.isEmpty()) return refuse(QString());
    if (scale < scaleMin || scale > scaleMax)
        return refuse(QStringLiteral("the scale must be %1 to %2, not %3").arg(scaleMin).arg(scaleMax).arg(scale));
    // Replacing a pipe or a device by a picture would surprise whoever
    // made it.
    const QFileInfo target(path);
    // Tested before the next check, which would also catch a folder but give a vaguer reason.
    if (target.isDir()) return refuse(QStringLiteral("it is a folder"));
    if (target.exists() && !target.isFile()) return refuse(QStringLiteral("it is not a regular file"));

    // The imagefiles writer writes beside the target and renames it over: the
    // file is whole or the old one stays. It is the page's writer byte for
    // byte, and compare reads it back as a reference.
    const std::string failure =
        imageio::writeIndexedPng(QFile::encodeName(path).toStdString(), frame, lcdWidth, lcdHeight, scale);
    // The writer reports success as an empty string.
    if (!failure.empty()) return refuse(QString::fromStdString(failure));
    statusBar.showMessage(
        QStringLiteral("Saved the LCD image to %1 (%2)").arg(target.fileName(), sizeText(scale)));
    return std::nullopt;
}

void LcdImage::copy()
{
    const int scale = rememberedScale();
    // The conversion replaces indices by the colours themselves, so a program that pastes the
    // picture needs no palette.
    QGuiApplication::clipboard()->setImage(frameImage(instrument.panel().frame(), scale).convertToFormat(QImage::Format_RGB32));
    statusBar.showMessage(QStringLiteral("Copied the LCD image (%1) to the clipboard").arg(sizeText(scale)));
}

// The frame is taken when the dialog opens, the one on the panel then; the
// instrument keeps running while the file and scale are chosen.
void LcdImage::openDialog()
{
    const ColourIndex* const shown = instrument.panel().frame();
    // The callbacks below run after this function has returned, so the copy is held by a shared
    // pointer that they keep alive.
    auto frame = std::make_shared<std::vector<ColourIndex>>(shown, shown + frameBytes);

    auto* dialog = new ChoiceDialog(window, QStringLiteral("SaveLcdImageDialog"), QDialogButtonBox::Save);
    dialog->setWindowTitle(QStringLiteral("Save LCD Image"));

    const QString folder = RememberedChoice(lcdImageFolderKey).text(QDir::homePath());
    const QString name =
        QStringLiteral("lcd-%1.png").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    // A file picked in the chooser has had its replacement confirmed there.
    auto confirmed = std::make_shared<QString>();
    QLineEdit* const path = dialog->addPath(
        QStringLiteral("LcdImagePath"), QStringLiteral("&File (PNG):"), QDir(folder).filePath(name),
        [confirmed](QWidget* parent, const QString& current) {
            auto* chooser = new QFileDialog(parent, QStringLiteral("LCD Image"), current,
                                            QStringLiteral("PNG images (*.png);;All files (*)"));
            chooser->setAcceptMode(QFileDialog::AcceptSave);
            chooser->setDefaultSuffix(QStringLiteral("png"));
            // Only a name accepted in the chooser is noted; cancelling it leaves the earlier one
            // in place.
            connect(chooser, &QFileDialog::fileSelected, chooser,
                    [confirmed](const QString& chosen) { *confirmed = chosen; });
            return chooser;
        });

    auto* scale = new QSpinBox(dialog);
    scale->setObjectName(QStringLiteral("LcdImageScale"));
    scale->setRange(scaleMin, scaleMax);
    scale->setSuffix(QStringLiteral("x"));
    // Only the dialog reports a stored scale it cannot use; copy() falls back to the default
    // without a word.
    if (storedScale().rejected)
        statusBar.showMessage(RememberedChoice(scaleKey).ignored(QStringLiteral("LCD image scale"),
                                                                 QStringLiteral("%1x is chosen").arg(defaultScale)));
    scale->setValue(rememberedScale());
    // Built after setValue, because the connection below reports later changes only.
    auto* size = new QLabel(sizeText(scale->value()), dialog);
    auto* scaleRow = new QHBoxLayout;
    scaleRow->addWidget(scale);
    scaleRow->addWidget(size, 1);
    connect(scale, &QSpinBox::valueChanged, size, [size](int value) { size->setText(sizeText(value)); });
    dialog->addRow(QStringLiteral("&Scale:"), scaleRow, scale);
    dialog->setNote(QStringLiteral("The frame on the LCD when this dialog opened. Each LCD pixel "
                                   "becomes a square of scale x scale pixels in its colour."));

    // A file that cannot be written keeps the dialog open for another choice.
    auto saveNow = [this, dialog, path, scale, frame] {
        // A returned reason means the save failed and has already been shown, so only the return
        // is left to do.
        if (save(path->text(), scale->value(), frame->data())) return;
        // Remembered only after the file is written, so a refused attempt changes neither choice.
        // The folder is stored as an absolute path, which keeps its meaning when the next run
        // starts in another directory.
        RememberedChoice(scaleKey).remember(scale->value());
        RememberedChoice(lcdImageFolderKey).remember(QFileInfo(path->text()).absolutePath());
        dialog->accept();
    };
    dialog->onOk([dialog, path, confirmed, saveNow] {
        const QFileInfo target(path->text());
        // A missing file needs no question, and an empty path, folder or device goes on to save(),
        // which refuses it with its reason. The confirmation holds only for the exact text picked:
        // once the path is edited to name another existing file, the question comes back.
        if (!target.isFile() || path->text() == *confirmed) {
            saveNow();
            return false; // saveNow closes the dialog once the file is written
        }
        auto* ask = new QMessageBox(QMessageBox::Question, QStringLiteral("Save LCD Image"),
                                    QStringLiteral("%1 already exists. Replace it?").arg(target.fileName()),
                                    QMessageBox::Yes | QMessageBox::No, dialog);
        ask->setObjectName(QStringLiteral("LcdImageReplace"));
        ask->setAttribute(Qt::WA_DeleteOnClose);
        // open() returns at once, so the answer arrives here after the handler has returned. No
        // leaves the dialog open with its path and scale as they were.
        connect(ask, &QMessageBox::buttonClicked, dialog, [ask, saveNow](QAbstractButton* button) {
            if (ask->standardButton(button) == QMessageBox::Yes) saveNow();
        });
        ask->open();
        return false;
    });
    dialog->open();
}
