// The main window at a zoom: the layout's boxes, fonts and style, and the
// face picture drawn for the screen's pixels.
#include "PCMain.h"

#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <algorithm>

#include "CommandLine.h"
#include "FormStyle.h"

// ---- Zoom ----------------------------------------------------------------------

void TfrmMain::place(QWidget* control, const QRect& box)
{
    placements.push_back({control, box});
    control->setGeometry(box);
}

// A label sized to its text is placed by its top-left corner only.
void TfrmMain::placeLabel(QLabel* label, QPoint at)
{
    placements.push_back({label, QRect(at, QSize())});
    label->move(at);
    label->adjustSize();
}

// Every box of the layout, every font and the style's fixed sizes grow by
// the zoom, so the window looks as at 1x, only larger: the form's text is
// drawn at that size rather than enlarged, and the LCD's pixels become
// squares of zoom x zoom pixels.
// The menu bar keeps the desktop's size, like the title bar.
void TfrmMain::setZoom(int zoom)
{
    zoom = std::clamp(zoom, 1, zoomMax);
    // Never larger than the screen's available area: the largest zoom that
    // fits, the menu bar and the window manager's frame counted (they do not
    // grow with the zoom), and a word why.
    const QRect available = screen()->availableGeometry();
    const QSize fixedPart = QSize(0, menuBar()->sizeHint().height()) + (frameGeometry().size() - geometry().size());
    const int asked = zoom;
    while (zoom > 1) {
        const QSize needed = QSize(clientWidth, clientHeight) * zoom + fixedPart;
        if (needed.width() <= available.width() && needed.height() <= available.height()) break;
        --zoom;
    }
    if (zoom < asked)
        StatusBar1->showMessage(QStringLiteral("Zoom %1x does not fit this %2 x %3 screen; %4x does.")
                                    .arg(asked)
                                    .arg(available.width())
                                    .arg(available.height())
                                    .arg(zoom));
    zoomFactor = zoom;
    const QPoint centre = frameGeometry().center();

    QWidget* const client = centralWidget();
    client->setFont(formFont(formFontPixels * zoom));
    const QFont rotaryFont = formFont(rotaryFontPixels * zoom, true);
    Button3->setFont(rotaryFont);
    Button4->setFont(rotaryFont);
    for (const Placement& p : placements) {
        const bool powerButton = p.control == Button1 || p.control == Button2;
        p.control->setStyle(formStyle(zoom, !powerButton));
        if (p.box.isEmpty()) {
            p.control->move(p.box.topLeft() * zoom);
            p.control->adjustSize();
        } else {
            p.control->setGeometry(QRect(p.box.topLeft() * zoom, p.box.size() * zoom));
        }
    }
    client->setFixedSize(QSize(clientWidth, clientHeight) * zoom);
    panel->setZoom(zoom);
    showFacePicture();

    // A window not yet shown opens in the centre of the screen; a shown one
    // keeps its centre and stays within the screen as far as it fits.
    adjustSize();
    if (!isVisible()) {
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), available));
        return;
    }
    QRect frame = frameGeometry();
    frame.moveCenter(centre);
    frame.moveLeft(std::max(available.left(), std::min(frame.left(), available.right() - frame.width() + 1)));
    frame.moveTop(std::max(available.top(), std::min(frame.top(), available.bottom() - frame.height() + 1)));
    move(frame.topLeft());
}

// The picture is scaled once to the device pixels it covers and drawn 1:1;
// a picture of the logical size would be enlarged, and blurred, by the
// display's own scaling.
void TfrmMain::showFacePicture()
{
    if (face.isNull()) return;
    const qreal ratio = Image1->devicePixelRatioF();
    QPixmap picture = QPixmap::fromImage(
        face.scaled(Image1->size() * ratio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    picture.setDevicePixelRatio(ratio);
    Image1->setPixmap(picture);
}
