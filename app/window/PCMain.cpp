#include "PCMain.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <array>

#include "ClickArea.h"
#include "CommandLine.h"
#include "ExactValues.h"
#include "Feature.h"
#include "FacePicture.h"
#include "FlightReplay.h"
#include "FrameLoop.h"
#include "FrameRateMenu.h"
#include "HelpMenu.h"
#include "InputRouter.h"
#include "InstrumentMemory.h"
#include "InstrumentPanel.h"
#include "LcdImage.h"
#include "LcdWindow.h"
#include "PowerStatus.h"
#include "SensorModelSwitch.h"
#include "SentenceLog.h"
#include "SessionRecorder.h"
#include "ScriptPlayer.h"
#include "SerialControls.h"
#include "SerialLink.h"
#include "UdpFeed.h"
#include "ZoomMenu.h"
#include "frontpanel/front_panel.h"
#include "instrument/state.h"
#include "screens/screens.h"

namespace {

// Geometry of the layout at zoom 1, left, top, width, height within the
// client area.
struct Box {
    int x, y, w, h;
    constexpr operator QRect() const { return {x, y, w, h}; }
};
constexpr Box image1Box{0, 0, 241, 249};
constexpr Box image2Box{52, 192, 33, 33};
constexpr Box image3Box{154, 192, 33, 33};
constexpr Box image8Box{100, 196, 41, 41};
constexpr Box panel1Box{40, 57, 163, 129};
constexpr Box button3Box{64, 232, 33, 25};
constexpr Box button4Box{144, 232, 33, 25};
constexpr Box button1Box{32, 272, 75, 25};
constexpr Box button2Box{136, 272, 75, 25};
constexpr Box button5Box{152, 8, 75, 25};
constexpr Box scrollBar29Box{352, 8, 137, 17};
constexpr Box scrollBar2Box{352, 32, 137, 17};
constexpr Box checkBox1Box{256, 64, 97, 17};
constexpr Box groupBox1Box{248, 88, 249, 217};
constexpr Box memo1Box{2, 15, 245, 200};
constexpr Box statusBar1Box{0, 310, 503, 19};
constexpr int label55X = 256, label55Y = 8;
constexpr int label57X = 304, label57Y = 8;
constexpr int label3X = 256, label3Y = 32;

constexpr int timerIntervalMs = 100;

// "MS Sans Serif" 8 point is 11 pixels high, the rotary buttons' 12 point
// bold 16 pixels.
constexpr int formFontPixels = 11;
constexpr int rotaryFontPixels = 16;

// On systems without "MS Sans Serif" the metric-compatible sans serif fonts
// stand in.
QFont formFont(int pixelSize, bool bold = false)
{
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// The form's style at a zoom. What a style draws at a fixed size in pixels
// (a check box's indicator, a scroll bar's arrows and smallest handle,
// frames and margins) grows with the text, so a zoomed form looks like the
// form at 1x, only larger. For On and Off it draws no mnemonic's underline:
// the buttons have none (see createControls), and an underlined letter
// would promise Alt+O.
class FormStyle : public QProxyStyle {
public:
    FormStyle(int zoomFactor, bool drawMnemonics) : zoom(zoomFactor), mnemonics(drawMnemonics) {}

    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override
    {
        const int size = QProxyStyle::pixelMetric(metric, option, widget);
        return grows(metric) ? size * zoom : size;
    }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_UnderlineShortcut && !mnemonics) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

private:
    static bool grows(PixelMetric metric)
    {
        switch (metric) {
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
        case PM_CheckBoxLabelSpacing:
        case PM_ScrollBarExtent:
        case PM_ScrollBarSliderMin:
        case PM_ButtonMargin:
        case PM_DefaultFrameWidth:
            return true;
        default:
            return false;
        }
    }

    const int zoom;
    const bool mnemonics;
};

// The style for a control of the form; null (the application's own) for
// the others at zoom 1. One of each for all windows, living as long as the
// application: a widget does not own its style and may still ask it for
// hints while it is destroyed.
QStyle* formStyle(int zoom, bool mnemonics)
{
    if (zoom == 1 && mnemonics) return nullptr;
    static std::array<std::array<QPointer<QStyle>, 2>, zoomMax + 1> styles;
    QPointer<QStyle>& style = styles[size_t(zoom)][mnemonics ? 1 : 0];
    if (style.isNull()) {
        style = new FormStyle(zoom, mnemonics);
        style->setParent(qApp);
    }
    return style;
}

// A line of the feature list: how the feature is made, and its rows of the
// command line.
struct FeatureEntry {
    std::unique_ptr<Feature> (*make)(FeatureHost& host);
    void (*addOptions)(OptionTable& table);
};

template <class T>
constexpr FeatureEntry feature{[](FeatureHost& host) -> std::unique_ptr<Feature> { return std::make_unique<T>(host); },
                               &T::addOptions};

// The feature list: each feature puts its entries at the end of its menus,
// so this order is the order of the entries in every menu.
const FeatureEntry featureList[] = {
    feature<SessionRecorder>, feature<LcdImage>, feature<FlightReplay>, feature<ScriptPlayer>,
    feature<ZoomMenu>, feature<FrameRateMenu>, feature<InstrumentMemory>, feature<SensorModelSwitch>,
    feature<SerialControls>, feature<UdpFeed>, feature<ExactValues>, feature<HelpMenu>,
};

void showSetupMessage(const char* text)
{
    QMessageBox box(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(),
                    QString::fromLatin1(text), QMessageBox::Ok);
    box.exec();
}

} // namespace

TfrmMain::TfrmMain(QWidget* parent, LcdPanel::Fault glFault) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Sarn TQ-20 Simulator"));
    // A fixed frame whose caption bar carries only the system menu and the
    // close box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFont(formFont(formFontPixels));

    createMenu();
    createControls();
    connectParts();

    // The window is exactly the client area plus the menu bar, and stays so
    // but for View > Zoom.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize();
    const QRect available = screen()->availableGeometry();
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), available));

    FormCreate(glFault);
    // The picture is drawn for the screen's device pixels; another screen
    // may have other ones.
    if (QWindow* const handle = windowHandle())
        connect(handle, &QWindow::screenChanged, this, &TfrmMain::showFacePicture);
}

TfrmMain::~TfrmMain()
{
    FormDestroy();
}

// ---- Layout ------------------------------------------------------------------

void TfrmMain::createMenu()
{
    File1 = menuBar()->addMenu(QStringLiteral("&File"));
    File1->setObjectName(QStringLiteral("File1"));
    Exit1 = File1->addAction(QStringLiteral("&Exit"));
    Exit1->setObjectName(QStringLiteral("Exit1"));
    connect(Exit1, &QAction::triggered, this, &TfrmMain::Exit1Click);
    Edit1 = menuBar()->addMenu(QStringLiteral("&Edit"));
    Edit1->setObjectName(QStringLiteral("Edit1"));
    View1 = menuBar()->addMenu(QStringLiteral("&View"));
    View1->setObjectName(QStringLiteral("View1"));
    Instrument1 = menuBar()->addMenu(QStringLiteral("&Instrument"));
    Instrument1->setObjectName(QStringLiteral("Instrument1"));
    Help1 = menuBar()->addMenu(QStringLiteral("&Help"));
    Help1->setObjectName(QStringLiteral("Help1"));
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
}

// Stage by stage (see Feature::OptionStage), each in the list's order.
void TfrmMain::applyOptions(const SimOptions& options)
{
    for (Feature::OptionStage stage : {Feature::OptionStage::first, Feature::OptionStage::normal,
                                       Feature::OptionStage::last})
        for (const std::unique_ptr<Feature>& f : features)
            if (f->optionStage() == stage) f->applyOptions(options);
}

void TfrmMain::createControls()
{
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(clientWidth, clientHeight);
    setCentralWidget(client);

    Image1 = new QLabel(client);
    Image1->setObjectName(QStringLiteral("Image1"));
    place(Image1, image1Box);
    face = facePicture();
    showFacePicture();

    // The click areas lie over the picture, later siblings above earlier ones.
    struct AreaDef {
        ClickArea*& area;
        const char* name;
        Box box;
        void (TfrmMain::*handler)();
        const char* tip;
    };
    const AreaDef areas[] = {
        {Image2, "Image2", image2Box, &TfrmMain::Image2Click, "F1 soft key (keyboard: F1)"},
        {Image3, "Image3", image3Box, &TfrmMain::Image3Click, "F2 soft key (keyboard: F2)"},
        {Image8, "Image8", image8Box, &TfrmMain::Image8Click,
         "Push button (keyboard: Enter; mouse wheel over the face turns the rotary control)"},
    };
    for (const AreaDef& a : areas) {
        a.area = new ClickArea(client);
        a.area->setObjectName(QString::fromLatin1(a.name));
        place(a.area, a.box);
        a.area->setToolTip(QString::fromLatin1(a.tip));
        connect(a.area, &ClickArea::clicked, this, a.handler);
    }

    const QFont rotaryFont = formFont(rotaryFontPixels, true);
    struct ButtonDef {
        QPushButton*& button;
        const char* name;
        const char* caption;
        Box box;
        void (TfrmMain::*handler)();
        const char* tip;
        bool rotary;
    };
    const ButtonDef buttons[] = {
        {Button3, "Button3", "+", button3Box, &TfrmMain::Button3Click,
         "Rotary control one detent clockwise (keyboard: Up, Right, + or =)", true},
        {Button4, "Button4", "-", button4Box, &TfrmMain::Button4Click,
         "Rotary control one detent anticlockwise (keyboard: Down, Left or -)", true},
        {Button1, "Button1", "&On", button1Box, &TfrmMain::Button1Click, nullptr, false},
        {Button2, "Button2", "&Off", button2Box, &TfrmMain::Button2Click, nullptr, false},
        {Button5, "Button5", "Color Table", button5Box, &TfrmMain::Button5Click, nullptr, false},
    };
    for (const ButtonDef& b : buttons) {
        b.button = new QPushButton(QString::fromLatin1(b.caption), client);
        b.button->setObjectName(QString::fromLatin1(b.name));
        place(b.button, b.box);
        if (b.rotary) b.button->setFont(rotaryFont);
        if (b.tip) b.button->setToolTip(QString::fromLatin1(b.tip));
        b.button->setAutoDefault(false);
        // The keyboard is the instrument's (see InputRouter): a focused
        // button would take Space and Enter, and a focused On would power
        // the instrument on anew at a key press, wiping its settings.
        b.button->setFocusPolicy(Qt::NoFocus);
        connect(b.button, &QPushButton::clicked, this, b.handler);
    }
    Button5->hide();
    // On and Off keep their captions but take only a click: without this,
    // Alt+O would power the instrument on or off (both captions make it).
    for (QPushButton* powerButton : {Button1, Button2}) {
        powerButton->setShortcut(QKeySequence());
        powerButton->setStyle(formStyle(1, false));
    }

    // The panel is created after the picture and the key areas, so it lies
    // over them; its native window is always drawn above the picture anyway.
    // The pixel format is set before the container gives the window a surface.
    panelWindow = new LcdWindow;
    panel = std::make_unique<LcdPanel>(*panelWindow);
    Panel1 = QWidget::createWindowContainer(panelWindow, client);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    place(Panel1, panel1Box);
    Panel1->setAutoFillBackground(true);
    QPalette black = Panel1->palette();
    black.setColor(QPalette::Window, Qt::black);
    Panel1->setPalette(black);
    Panel1->setFocusPolicy(Qt::NoFocus);

    auto label = [this, client](QLabel*& l, const char* name, const char* text, int x, int y) {
        l = new QLabel(QString::fromLatin1(text), client);
        l->setObjectName(QString::fromLatin1(name));
        placeLabel(l, QPoint(x, y));
    };
    label(Label55, "Label55", "Altitude:", label55X, label55Y);
    label(Label57, "Label57", "0", label57X, label57Y);
    label(Label3, "Label3", "VSI:", label3X, label3Y);

    auto scrollBar = [this, client](QScrollBar*& s, const char* name, const Box& box,
                                    frontpanel::SliderRange range, void (TfrmMain::*handler)()) {
        s = new QScrollBar(Qt::Horizontal, client);
        s->setObjectName(QString::fromLatin1(name));
        place(s, box);
        s->setRange(range.min, range.max);
        s->setValue(0);
        s->setSingleStep(1);
        s->setPageStep(1);
        // Qt's scroll bars invert the wheel and keys by default, which would
        // make the wheel lower the value of a horizontal one.
        s->setInvertedControls(false);
        // Worked with the mouse: the arrow keys turn the rotary control even
        // after a click on a slider.
        s->setFocusPolicy(Qt::NoFocus);
        connect(s, &QScrollBar::valueChanged, this, handler);
    };
    scrollBar(ScrollBar29, "ScrollBar29", scrollBar29Box, frontpanel::altitudeRange, &TfrmMain::ScrollBar29Change);
    scrollBar(ScrollBar2, "ScrollBar2", scrollBar2Box, frontpanel::vsiRange, &TfrmMain::ScrollBar2Change);

    CheckBox1 = new QCheckBox(QStringLiteral("Altitude Sensor"), client);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    place(CheckBox1, checkBox1Box);
    CheckBox1->setChecked(true);
    CheckBox1->setFocusPolicy(Qt::NoFocus);

    GroupBox1 = new QGroupBox(QStringLiteral(" Communications: "), client);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    place(GroupBox1, groupBox1Box);
    Memo1 = new QPlainTextEdit(GroupBox1);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    place(Memo1, memo1Box);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setUndoRedoEnabled(false);
    // The log shows what the instrument sent: typing would only put text
    // among the sentences, and read-only it lets the instrument's keys
    // through (see InputRouter) while its text can still be selected and
    // copied.
    Memo1->setReadOnly(true);
    Memo1->setTabChangesFocus(true); // Tab walks the controls, as everywhere else

    StatusBar1 = new QStatusBar(client);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    place(StatusBar1, statusBar1Box);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(timerIntervalMs);
    connect(Timer1, &QTimer::timeout, this, &TfrmMain::Timer1Timer);
    Timer1->start();

    QWidget* const tabOrder[] = {Button1, Button2, Button3, Button4, Panel1, Button5,
                                 ScrollBar29, Memo1, ScrollBar2, CheckBox1};
    for (size_t i = 1; i < std::size(tabOrder); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);
    // Of these only the log takes the focus, for copying from it; the keys
    // reach the instrument wherever the focus is.
}

// The panel's window reports to the form's paint and resize handlers; the
// loop reads the sensor box and hands every sentence to the log; the PC keys
// and the wheel over the face reach the instrument.
void TfrmMain::connectParts()
{
    instrument = std::make_unique<InstrumentPanel>();
    connect(panelWindow, &LcdWindow::exposed, this, &TfrmMain::FormPaint);
    connect(panelWindow, &LcdWindow::resized, this, &TfrmMain::FormResize);

    sentences = std::make_unique<SentenceLog>(*Memo1);
    loop = std::make_unique<FrameLoop>(*instrument, *panel);
    instrument->setSensorChecked(CheckBox1->isChecked());
    connect(CheckBox1, &QCheckBox::toggled, this, [this](bool checked) { instrument->setSensorChecked(checked); });
    // The sliders and the instrument: a hand on a slider is the panel's to
    // judge (it ends a replay); a value set by program goes in as a feed;
    // and whatever feeds the instrument, the sliders show it.
    connect(ScrollBar29, &QAbstractSlider::actionTriggered, this,
            [this] { instrument->setAltitudeByHand(ScrollBar29->sliderPosition()); });
    connect(ScrollBar2, &QAbstractSlider::actionTriggered, this,
            [this] { instrument->setVsiByHand(ScrollBar2->sliderPosition()); });
    connect(instrument.get(), &InstrumentPanel::slidersChanged, this, &TfrmMain::showSliders);
    connect(loop.get(), &FrameLoop::started, sentences.get(), &SentenceLog::restartInterval);
    connect(loop.get(), &FrameLoop::sentenceBuilt, sentences.get(), &SentenceLog::append);
    connect(loop.get(), &FrameLoop::passEnded, sentences.get(), &SentenceLog::flushIfDue);
    connect(loop.get(), &FrameLoop::stopped, sentences.get(), &SentenceLog::flush);
    power = std::make_unique<PowerStatus>(*loop, *StatusBar1);

    input = std::make_unique<InputRouter>(*this, QList<QWidget*>{Image1, Button3, Button4}, *instrument);
    connect(sentences.get(), &SentenceLog::message, StatusBar1,
            [this](const QString& text) { StatusBar1->showMessage(text); });
    for (const FeatureEntry& entry : featureList) features.push_back(entry.make(*this));
}

void TfrmMain::addOptions(OptionTable& table)
{
    for (const FeatureEntry& entry : featureList) entry.addOptions(table);
}

QMenu& TfrmMain::menu(Menu role)
{
    switch (role) {
    case Menu::file: return *File1;
    case Menu::edit: return *Edit1;
    case Menu::view: return *View1;
    case Menu::instrument: return *Instrument1;
    case Menu::help: return *Help1;
    }
    return *File1;
}

QAction* TfrmMain::menuEnd(Menu role)
{
    return role == Menu::file ? Exit1 : nullptr;
}

void TfrmMain::presentFrame()
{
    panel->present(instrument->panel().frame());
}

// ---- Window life cycle -------------------------------------------------------

void TfrmMain::FormCreate(LcdPanel::Fault glFault)
{
    // Asking for the panel's native window creates it, and the form's, so
    // the context has a surface to be made current on.
    Panel1->winId();
    switch (panel->setUp(glFault)) {
    case LcdPanel::Setup::NoContext:
        showSetupMessage("Creating Rendering Context failed.");
        break;
    case LcdPanel::Setup::NotCurrent:
        showSetupMessage("MakeCurrent of rendering context failed.");
        break;
    case LcdPanel::Setup::Ready:
        break;
    }
    state.currentScreen = mainScreen;
}

// The panel's window outlives the form's own members by a moment; it must
// not reach the handlers any more.
void TfrmMain::FormDestroy()
{
    panelWindow->disconnect(this);
    panel->release();
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    FormClose();
    event->accept();
}

void TfrmMain::FormClose()
{
    instrument->requestStop();
}

// Paint draws into the back buffer only; what the panel shows changes at the
// loop's swap. The X server keeps no copy of a covered window, though, so
// while the loop is stopped the redrawn last frame is swapped in at once:
// uncovering the panel shows the last frame again rather than garbage.
void TfrmMain::FormPaint()
{
    const ColourIndex* const frame = instrument->panel().frame();
    if (loop->isRunning())
        panel->render(frame);
    else
        panel->present(frame);
}

void TfrmMain::FormResize()
{
    panel->setProjection();
}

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
    const QRect available = screen()->availableGeometry();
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

// ---- Handlers of the controls ------------------------------------------------

void TfrmMain::Image2Click()
{
    instrument->key(KeyF1);
}

void TfrmMain::Image3Click()
{
    instrument->key(KeyF2);
}

void TfrmMain::Image8Click()
{
    instrument->key(KeyPush);
}

void TfrmMain::Button3Click()
{
    instrument->key(KeyUp);
}

void TfrmMain::Button4Click()
{
    instrument->key(KeyDown);
}

void TfrmMain::Button5Click() {}

// Power-on, then the frame loop until Off, Exit or the close. "On" while the
// loop runs arrives here from inside that loop's message processing: the
// instrument powers on anew and the running loop simply goes on.
void TfrmMain::Button1Click()
{
    instrument->powerOn();
    loop->run();
}

void TfrmMain::Button2Click()
{
    instrument->powerOff();
}

void TfrmMain::Exit1Click()
{
    instrument->requestStop();
    QCoreApplication::quit();
}

void TfrmMain::ScrollBar29Change()
{
    const int position = ScrollBar29->value();
    Label57->setText(QString::number(position));
    Label57->adjustSize();
    if (!showingSliders) instrument->feedAltitude(position);
}

void TfrmMain::ScrollBar2Change()
{
    const int position = ScrollBar2->value();
    Label3->setText(QString::number(position));
    Label3->adjustSize();
    if (!showingSliders) instrument->feedVsi(position);
}

// The instrument's tick counters, then the replay's clock; the next pass
// reads what it fed.
void TfrmMain::Timer1Timer()
{
    instrument->tick();
}

void TfrmMain::showSliders(int32_t altitude, int16_t vsi)
{
    showingSliders = true;
    ScrollBar29->setValue(int(altitude));
    ScrollBar2->setValue(vsi);
    showingSliders = false;
}
