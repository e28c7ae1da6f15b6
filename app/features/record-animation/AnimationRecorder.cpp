/*
 * Turns the panel's frames into an animated GIF in memory and hands the finished bytes to the
 * atomic file writer. A non-null gif is what marks a recording as running; the two menu actions
 * and the status label are switched along with it. The dialog or another caller goes through
 * start(), which checks the path before it makes the encoder; each InstrumentPanel::ticked then
 * adds a picture through takePicture(), and stop() or the destructor finishes and writes. Failures
 * in start(), takePicture() and stop() are shown and returned through refuse(), while the
 * destructor shows nothing.
 */
#include "AnimationRecorder.h"
#include "RememberedChoice.h"

#include <QAction>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QVBoxLayout>

#include <exception>
#include <vector>

#include "FeatureHost.h"
#include "FeedWarning.h"
#include "InstrumentPanel.h"
#include "animation/gif_animation.h"
#include "imagefiles/image_io.h"

// start() and the dialog's spin box check against the recorder's own limits, so a change in the
// encoder's range must stop the build here rather than surface as an exception while recording.
static_assert(AnimationRecorder::scaleMin == animation::GifAnimation::minScale &&
              AnimationRecorder::scaleMax == animation::GifAnimation::maxScale);

namespace {

// These keys name the stored settings: renaming one makes the choice stored under the old name go
// unread.
const QString animationScaleKey = QStringLiteral("animation/scale");
const QString animationFolderKey = QStringLiteral("animation/lastFolder");

// A tick of the 100 ms timer in the GIF's hundredths of a second.
constexpr int tickCentiseconds = 10;

// Both sides grow by the scale, so scale 2 gives four times the pixels of scale 1. The dialog and
// the status label's tooltip share this text.
QString animationSizeText(int scale)
{
    return QStringLiteral("%1 x %2 pixels").arg(lcdWidth * scale).arg(lcdHeight * scale);
}

} // namespace

AnimationRecorder::AnimationRecorder(FeatureHost& featureHost) : host(featureHost)
{
    QMenu& file = host.menu(FeatureHost::Menu::file);
    // The end of the menu is taken once, before anything is added. Inserting each entry before
    // that same anchor leaves them in the order of the calls: Record, Stop, separator.
    QAction* const before = host.menuEnd(FeatureHost::Menu::file);
    RecordAnimation1 = new QAction(QStringLiteral("Record A&nimation..."), &file);
    RecordAnimation1->setObjectName(QStringLiteral("RecordAnimation1"));
    RecordAnimation1->setToolTip(QStringLiteral("Record what the LCD shows as an animated GIF, a picture every 100 ms"));
    StopAnimation1 = new QAction(QStringLiteral("S&top Animation"), &file);
    StopAnimation1->setObjectName(QStringLiteral("StopAnimation1"));
    StopAnimation1->setEnabled(false);
    file.insertAction(before, RecordAnimation1);
    file.insertAction(before, StopAnimation1);
    file.insertSeparator(before);
    connect(RecordAnimation1, &QAction::triggered, this, &AnimationRecorder::openDialog);
    connect(StopAnimation1, &QAction::triggered, this, [this] { stop(); });

    AnimationStatus = new QLabel(QStringLiteral("GIF"), &host.statusArea());
    AnimationStatus->setObjectName(QStringLiteral("AnimationStatus"));
    host.statusArea().addPermanentWidget(AnimationStatus);
    AnimationStatus->hide();

    // Connected for the recorder's whole life; takePicture() itself returns at once when nothing
    // is being recorded, so start() and stop() need not connect or disconnect.
    connect(&host.instrumentPanel(), &InstrumentPanel::ticked, this, &AnimationRecorder::takePicture);
}

// A window closed while recording keeps what was recorded.
AnimationRecorder::~AnimationRecorder()
{
    // Destroying the recorder while gif is set still reads the frame from the host when no tick
    // has come yet, so the host and its panel must outlive this object. An exception must not
    // leave a destructor, hence the catch around the encoding.
    if (!gif) return;
    std::vector<uint8_t> bytes;
    try {
        if (gif->pictureCount() == 0) gif->addFrame(host.instrumentPanel().panel().frame(), tickCentiseconds);
        bytes = gif->finish();
    } catch (const std::exception&) {
        return; // nothing half-made is written
    }
    imageio::writeFileAtomically(QFile::encodeName(target).toStdString(), bytes.data(), bytes.size());
}

int AnimationRecorder::rememberedScale()
{
    // A stored scale that is missing or does not pass as a whole number from 1 to 8 gives way to
    // defaultScale, so the result can go straight to start().
    return RememberedChoice(animationScaleKey).wholeNumber(scaleMin, scaleMax).valueOr(defaultScale);
}

int AnimationRecorder::pictureCount() const
{
    return gif ? int(gif->pictureCount()) : 0;
}

// Hands the reason back after showing it, so a caller can show and return a failure in one
// statement. takePicture() has no caller to tell and drops the result.
std::optional<QString> AnimationRecorder::refuse(const QString& why)
{
    showFeedWarning(host.dialogParent(), host.statusArea(), why);
    return why;
}

std::optional<QString> AnimationRecorder::start(const QString& path, int scale)
{
    // Trimming serves this test only: a path of nothing but spaces is refused, while spaces at the
    // ends of a real name are kept.
    if (path.trimmed().isEmpty()) return refuse(QStringLiteral("Choose a file for the animation."));
    if (scale < scaleMin || scale > scaleMax)
        return refuse(QStringLiteral("Cannot record %1: the scale must be %2 to %3, not %4.")
                          .arg(path)
                          .arg(scaleMin)
                          .arg(scaleMax)
                          .arg(scale));
    // What the file will be is checked now rather than at Stop, when the
    // recording would be lost. Only regular files are written: a FIFO or a
    // device would hold the window until someone reads it.
    const QFileInfo info(path);
    // absolutePath() gives a bare name such as "menu.gif" the current directory as its folder, so
    // the folder tests below work for relative paths too.
    const QFileInfo folder(info.absolutePath());
    QString why;
    // The first test that matches supplies the reason. An existing directory given as the path is
    // therefore "not a regular file", whatever the state of its parent folder; a file that does
    // not exist yet only needs a writable folder.
    if (info.exists() && !info.isFile())
        why = QStringLiteral("not a regular file");
    else if (!folder.isDir())
        why = QStringLiteral("no such folder %1").arg(folder.filePath());
    else if (!folder.isWritable())
        why = QStringLiteral("the folder %1 cannot be written to").arg(folder.filePath());
    else if (info.exists() && !info.isWritable())
        why = QStringLiteral("the file cannot be written to");
    if (!why.isEmpty()) return refuse(QStringLiteral("Cannot record %1: %2.").arg(path, why));

    // Reached only when the new path and scale have passed, so a refused start leaves a running
    // recording going. If writing the old animation fails, stop() has already shown why, and the
    // new one starts all the same.
    if (gif) stop();
    gif = std::make_unique<animation::GifAnimation>(scale);
    // Made absolute now, so that a change of the current directory during the recording does not
    // move the file.
    target = info.absoluteFilePath();
    RecordAnimation1->setEnabled(false);
    StopAnimation1->setEnabled(true);
    // The arg() call with three texts fills all places in one pass, so a file name that itself
    // contains "%2" is shown as it is.
    AnimationStatus->setToolTip(QStringLiteral("Recording %1 at %2 (%3); File > Stop Animation writes it")
                                    .arg(info.fileName(), QStringLiteral("%1x").arg(scale), animationSizeText(scale)));
    AnimationStatus->show();
    host.statusArea().showMessage(QStringLiteral("Recording the animation %1").arg(info.fileName()));
    return std::nullopt;
}

void AnimationRecorder::takePicture()
{
    if (!gif) return;
    try {
        // Each picture is given 10 hundredths of a second, one timer tick, which makes the GIF
        // play at the pace of the ticks: 50 ticks become 5 seconds.
        gif->addFrame(host.instrumentPanel().panel().frame(), tickCentiseconds);
    } catch (const std::exception& e) {
        // One failed picture ends the recording. The encoder is dropped before the message is
        // shown, so later ticks find nothing to do, and the controls go back to the state stop()
        // leaves. Nothing has been written to the target by then.
        gif.reset();
        RecordAnimation1->setEnabled(true);
        StopAnimation1->setEnabled(false);
        AnimationStatus->hide();
        refuse(QStringLiteral("The animation %1 was not written: %2.").arg(QFileInfo(target).fileName(),
                                                                          QString::fromLocal8Bit(e.what())));
    }
}

std::optional<QString> AnimationRecorder::stop()
{
    if (!gif) return std::nullopt;
    // Moving the encoder out clears gif at once, so isRecording() is false whichever return
    // follows, and the encoder is freed with this local even when encoding or writing fails.
    const std::unique_ptr<animation::GifAnimation> finished = std::move(gif);
    RecordAnimation1->setEnabled(true);
    StopAnimation1->setEnabled(false);
    AnimationStatus->hide();
    const QString name = QFileInfo(target).fileName();
    std::vector<uint8_t> bytes;
    size_t pictures = 0;
    try {
        // Stopped before the first tick: the frame as it stands, as tq20-run
        // does at `gif off`.
        if (finished->pictureCount() == 0)
            finished->addFrame(host.instrumentPanel().panel().frame(), tickCentiseconds);
        pictures = finished->pictureCount();
        bytes = finished->finish();
    } catch (const std::exception& e) {
        return refuse(QStringLiteral("The animation %1 was not written: %2.").arg(name, QString::fromLocal8Bit(e.what())));
    }
    // encodeName() turns the path into the bytes the platform uses for file names. The writer
    // reports success as an empty string and a failure as its reason.
    const std::string failure =
        imageio::writeFileAtomically(QFile::encodeName(target).toStdString(), bytes.data(), bytes.size());
    if (!failure.empty())
        return refuse(QStringLiteral("The animation %1 was not written: %2.").arg(target, QString::fromStdString(failure)));
    // The size is rounded up to whole units of 1024 bytes: 1024 bytes show as 1 kB and 1025 as 2
    // kB, so a small file is not shown as 0.
    host.statusArea().showMessage(QStringLiteral("Wrote the animation %1 (%2 pictures, %3 kB)")
                                      .arg(name)
                                      .arg(pictures)
                                      .arg((bytes.size() + 1023) / 1024));
    return std::nullopt;
}

// The recording starts when the dialog is accepted; the instrument keeps
// running while the file and scale are chosen.
void AnimationRecorder::openDialog()
{
    auto* dialog = new QDialog(&host.dialogParent());
    dialog->setObjectName(QStringLiteral("RecordAnimationDialog"));
    dialog->setWindowTitle(QStringLiteral("Record Animation"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);

    // The proposed name carries the time to the second, so recordings proposed at different
    // seconds do not offer to overwrite each other. The folder is the one last recorded to, or the
    // home directory.
    const QString folder = RememberedChoice(animationFolderKey).text(QDir::homePath());
    const QString name =
        QStringLiteral("tq20-%1.gif").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    auto* path = new QLineEdit(QDir(folder).filePath(name), dialog);
    path->setObjectName(QStringLiteral("AnimationPath"));
    path->setMinimumWidth(path->fontMetrics().averageCharWidth() * 40);
    auto* browse = new QPushButton(QStringLiteral("&Browse..."), dialog);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(path);
    pathRow->addWidget(browse);

    auto* scale = new QSpinBox(dialog);
    scale->setObjectName(QStringLiteral("AnimationScale"));
    scale->setRange(scaleMin, scaleMax);
    scale->setSuffix(QStringLiteral("x"));
    scale->setValue(rememberedScale());
    auto* size = new QLabel(animationSizeText(scale->value()), dialog);
    auto* scaleRow = new QHBoxLayout;
    scaleRow->addWidget(scale);
    scaleRow->addWidget(size, 1);
    // The label is the context object, so the connection ends with it and the captured pointer is
    // not used after the dialog is gone.
    connect(scale, &QSpinBox::valueChanged, size, [size](int value) { size->setText(animationSizeText(value)); });

    // A row that is a layout gets no buddy of its own, and without one the
    // label would show its "&".
    auto* pathLabel = new QLabel(QStringLiteral("&File (GIF):"), dialog);
    pathLabel->setBuddy(path);
    auto* scaleLabel = new QLabel(QStringLiteral("&Scale:"), dialog);
    scaleLabel->setBuddy(scale);
    auto* form = new QFormLayout;
    form->addRow(pathLabel, pathRow);
    form->addRow(scaleLabel, scaleRow);
    auto* note = new QLabel(QStringLiteral("A picture of the LCD every 100 ms until File > Stop Animation; "
                                           "the file is written then. Each LCD pixel becomes a square of "
                                           "scale x scale pixels in its colour."),
                            dialog);
    note->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Record"));
    auto* layout = new QVBoxLayout(dialog);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(buttons);

    connect(browse, &QPushButton::clicked, dialog, [dialog, path] {
        auto* chooser = new QFileDialog(dialog, QStringLiteral("Animation"), path->text(),
                                        QStringLiteral("GIF animations (*.gif);;All files (*)"));
        chooser->setAttribute(Qt::WA_DeleteOnClose);
        chooser->setAcceptMode(QFileDialog::AcceptSave);
        // Added to a name chosen without a suffix: "menu" becomes "menu.gif". A name typed
        // straight into the line edit does not pass through here and is used as typed.
        chooser->setDefaultSuffix(QStringLiteral("gif"));
        connect(chooser, &QFileDialog::fileSelected, path, &QLineEdit::setText);
        chooser->open();
    });
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // A file that cannot be written keeps the dialog open for another choice.
    connect(buttons, &QDialogButtonBox::accepted, dialog, [this, dialog, path, scale] {
        // start() returns a reason on failure and nothing on success, so a true result here means
        // refused; the user has already been told why. Scale and folder are remembered after this
        // test, which keeps a refused folder from being proposed next time.
        if (start(path->text(), scale->value())) return;
        RememberedChoice(animationScaleKey).remember(scale->value());
        RememberedChoice(animationFolderKey).remember(QFileInfo(path->text()).absolutePath());
        dialog->accept();
    });
    // open() returns at once, unlike exec(), so the dialog lives on the heap and deletes itself
    // when closed.
    dialog->open();
}
