#include "PCMain.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QWindow>

#include "ClickArea.h"
#include "AnimationRecorder.h"
#include "ExactValues.h"
#include "FacePicture.h"
#include "Feature.h"
#include "FlightReplay.h"
#include "FormLayout.h"
#include "FormStyle.h"
#include "FrameLoop.h"
#include "FrameRateMenu.h"
#include "frontpanel/keys.h"
#include "HelpMenu.h"
#include "InstrumentMemory.h"
#include "InputRouter.h"
#include "InstrumentPanel.h"
#include "LcdImage.h"
#include "LcdWindow.h"
#include "LinkMonitor.h"
#include "PowerStatus.h"
#include "SensorModelSwitch.h"
#include "SentenceLog.h"
#include "SessionRecorder.h"
#include "MessageBar.h"
#include "MessageLog.h"
#include "StatusMessages.h"
#include "ScriptPlayer.h"
#include "LinkFaults.h"
#include "SerialControls.h"
#include "UdpFeed.h"
#include "ZoomMenu.h"
#include "frontpanel/front_panel.h"

namespace {
using namespace formlayout;

constexpr int timerIntervalMs = 100;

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
    feature<AnimationRecorder>,
    feature<ZoomMenu>, feature<FrameRateMenu>, feature<InstrumentMemory>, feature<SensorModelSwitch>,
    feature<SerialControls>, feature<LinkFaults>, feature<LinkMonitor>, feature<UdpFeed>, feature<ExactValues>,
    feature<HelpMenu>,
    feature<MessageLog>,
};

} // namespace

TfrmMain::TfrmMain(QWidget* parent, LcdPanel::Fault glFault) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Sarn TQ-20 Simulator"));
    setWindowIcon(formIcon());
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
    const struct {
        QMenu*& menu;
        const char* name;
        const char* title;
    } menus[] = {{File1, "File1", "&File"},
                 {Edit1, "Edit1", "&Edit"},
                 {View1, "View1", "&View"},
                 {Instrument1, "Instrument1", "&Instrument"},
                 {Help1, "Help1", "&Help"}};
    for (const auto& m : menus) {
        m.menu = menuBar()->addMenu(QString::fromLatin1(m.title));
        m.menu->setObjectName(QString::fromLatin1(m.name));
    }
    Exit1 = File1->addAction(QStringLiteral("&Exit"));
    Exit1->setObjectName(QStringLiteral("Exit1"));
    connect(Exit1, &QAction::triggered, this, &TfrmMain::Exit1Click);
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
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

    // A key's tooltip names its PC keys from the front panel's keyboard
    // table, as Help > Keys does.
    const auto keyTip = [](const char* what, uint8_t key, const char* more = "") {
        return QStringLiteral("%1 (keyboard: %2%3)")
            .arg(QLatin1String(what), QString::fromStdString(frontpanel::pcKeysText(key, " or ")),
                 QLatin1String(more));
    };

    // The click areas lie over the picture, later siblings above earlier ones.
    struct AreaDef {
        ClickArea*& area;
        const char* name;
        Box box;
        void (TfrmMain::*handler)();
        QString tip;
    };
    const AreaDef areas[] = {
        {Image2, "Image2", image2Box, &TfrmMain::Image2Click, keyTip("F1 soft key", frontpanel::KeyF1)},
        {Image3, "Image3", image3Box, &TfrmMain::Image3Click, keyTip("F2 soft key", frontpanel::KeyF2)},
        {Image8, "Image8", image8Box, &TfrmMain::Image8Click,
         keyTip("Push button", frontpanel::KeyPush, "; mouse wheel over the face turns the rotary control")},
    };
    for (const AreaDef& a : areas) {
        a.area = new ClickArea(client);
        a.area->setObjectName(QString::fromLatin1(a.name));
        place(a.area, a.box);
        a.area->setToolTip(a.tip);
        connect(a.area, &ClickArea::clicked, this, a.handler);
    }

    const QFont rotaryFont = formFont(rotaryFontPixels, true);
    struct ButtonDef {
        QPushButton*& button;
        const char* name;
        const char* caption;
        Box box;
        void (TfrmMain::*handler)();
        QString tip;
        bool rotary;
    };
    const ButtonDef buttons[] = {
        {Button3, "Button3", "+", button3Box, &TfrmMain::Button3Click,
         keyTip("Rotary control one detent clockwise", frontpanel::KeyUp), true},
        {Button4, "Button4", "-", button4Box, &TfrmMain::Button4Click,
         keyTip("Rotary control one detent anticlockwise", frontpanel::KeyDown), true},
        {Button1, "Button1", "&On", button1Box, &TfrmMain::Button1Click, {}, false},
        {Button2, "Button2", "&Off", button2Box, &TfrmMain::Button2Click, {}, false},
        {Button5, "Button5", "Color Table", button5Box, &TfrmMain::Button5Click, {}, false},
    };
    for (const ButtonDef& b : buttons) {
        b.button = new QPushButton(QString::fromLatin1(b.caption), client);
        b.button->setObjectName(QString::fromLatin1(b.name));
        place(b.button, b.box);
        if (b.rotary) b.button->setFont(rotaryFont);
        if (!b.tip.isEmpty()) b.button->setToolTip(b.tip);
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

    StatusBar1 = new MessageBar(client);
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

// The parts behind the form (see connectPanel), then the features.
void TfrmMain::connectParts()
{
    connectPanel();
    for (const FeatureEntry& entry : featureList) features.push_back(entry.make(*this));
    messages->letFieldsShareTheBar();
}

void TfrmMain::addOptions(OptionTable& table)
{
    table.add(OptionTable::flag(QStringLiteral("on"),
                                QStringLiteral("Power the instrument on at start; the other options then start "
                                               "on the running instrument."),
                                [](SimOptions& o) { o.byName[QStringLiteral("on")] = QString(); }));
    for (const FeatureEntry& entry : featureList) entry.addOptions(table);
}
