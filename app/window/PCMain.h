// The simulator's main window: the instrument-face picture with its key areas,
// the sliders and the sensor box that feed the instrument, the Communications
// log and the LCD panel. The form lays out and names its controls and handles
// their events; the parts behind it do the rest: LcdPanel presents frames,
// FrameLoop runs the instrument inside the "On" button's handler,
// SentenceLog keeps the log, InputRouter maps the PC keyboard and the wheel.
#pragma once

#include <QImage>
#include <QMainWindow>

#include <memory>
#include <vector>

#include "FeatureHost.h"
#include "LcdPanel.h"

class AnimationRecorder;
class ClickArea;
class ExactValues;
class Feature;
class FlightReplay;
class FrameLoop;
class FrameRateMenu;
class HelpMenu;
class InputRouter;
class InstrumentMemory;
class InstrumentPanel;
class LcdImage;
class LcdWindow;
class PowerStatus;
class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;
class QStatusBar;
class QTimer;
class SensorModelSwitch;
class SentenceLog;
class ScriptPlayer;
class MessageLog;
class SessionRecorder;
class LinkFaults;
class SerialControls;
class SerialLink;
class StatusMessages;
class UdpFeed;
class ZoomMenu;

class OptionTable;
struct SimOptions;

class TfrmMain : public QMainWindow, public FeatureHost {
    Q_OBJECT

public:
    // glFault makes the OpenGL set-up fail at that step (tests only).
    explicit TfrmMain(QWidget* parent = nullptr, LcdPanel::Fault glFault = LcdPanel::Fault::None);
    ~TfrmMain() override;

    // Window layout: the client area below the menu bar.
    static constexpr int clientWidth = 503;
    static constexpr int clientHeight = 329;

    // The controls keep the names of the window's layout, as object names
    // too; they are public so that the window can be driven and inspected by
    // name, as a form's published fields are.
    QMenu* File1 = nullptr;
    QAction* Exit1 = nullptr;
    // The menus beyond File; each feature adds its actions to one of them
    // (File's go above Exit).
    QMenu* Edit1 = nullptr;
    QMenu* View1 = nullptr;
    QMenu* Instrument1 = nullptr;
    QMenu* Help1 = nullptr;
    QMenu* PopupMenu1 = nullptr; // owned by the form, used by no control
    QLabel* Image1 = nullptr;    // the instrument-face picture
    ClickArea* Image2 = nullptr; // over the F1 key cap
    ClickArea* Image3 = nullptr; // over the F2 key cap
    ClickArea* Image8 = nullptr; // over the centre push button
    QWidget* Panel1 = nullptr;   // hosts the LCD panel's native window
    QPushButton* Button1 = nullptr; // "&On"
    QPushButton* Button2 = nullptr; // "&Off"
    QPushButton* Button3 = nullptr; // "+": rotary one detent clockwise
    QPushButton* Button4 = nullptr; // "-": rotary one detent anticlockwise
    QPushButton* Button5 = nullptr; // "Color Table", hidden
    QLabel* Label55 = nullptr;      // "Altitude:"
    QLabel* Label57 = nullptr;      // altitude slider position
    QLabel* Label3 = nullptr;       // "VSI:", then the VSI slider position
    QScrollBar* ScrollBar29 = nullptr; // altitude 0..65535
    QScrollBar* ScrollBar2 = nullptr;  // vertical speed -6000..6000
    QCheckBox* CheckBox1 = nullptr;    // "Altitude Sensor"
    QGroupBox* GroupBox1 = nullptr;    // " Communications: "
    QPlainTextEdit* Memo1 = nullptr;   // the serial sentences, one per pass
    QStatusBar* StatusBar1 = nullptr;
    QTimer* Timer1 = nullptr;          // 100 ms

    // The command line's options: the rows of every feature in the list.
    static void addOptions(OptionTable& table);
    // Applies the command line once the window exists, before it is shown;
    // options not given leave the remembered choices.
    void applyOptions(const SimOptions& options);

    // The whole client area enlarged zoom times (1 to 3): every box, font
    // and the face picture; each LCD pixel becomes zoom x zoom pixels.
    void setZoom(int zoom);
    int zoom() const { return zoomFactor; }

    // The parts behind the controls.
    InstrumentPanel& instrumentPanel() override { return *instrument; }
    LcdPanel& lcdPanel() { return *panel; }
    FrameLoop& frameLoop() override { return *loop; }
    SentenceLog& sentenceLog() { return *sentences; }
    // The features, by their class (see FeatureAccess.cpp).
    SerialLink& serialLink();
    SerialControls& serialControls();
    LinkFaults& linkFaults();
    SensorModelSwitch& sensorModelSwitch();
    FlightReplay& flightReplay();
    UdpFeed& udpFeed();
    ExactValues& exactValueEntry();
    SessionRecorder& sessionRecorder();
    LcdImage& lcdImage();
    ZoomMenu& zoomMenu();
    FrameRateMenu& frameRateMenu();
    InstrumentMemory& instrumentMemory();
    HelpMenu& helpMenu();
    ScriptPlayer& scriptPlayer();
    MessageLog& messageLog();
    AnimationRecorder& animationRecorder();
    StatusMessages& statusMessages() { return *messages; }

    // FeatureHost
    QMenu& menu(Menu role) override;
    QAction* menuEnd(Menu role) override;
    QStatusBar& statusArea() override { return *StatusBar1; }
    void presentFrame() override;
    int zoomWindow(int zoom) override
    {
        setZoom(zoom);
        return zoomFactor;
    }
    QWidget& dialogParent() override { return *this; }

    // Event handlers.
    void Image2Click();
    void Image3Click();
    void Image8Click();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Exit1Click();
    void ScrollBar29Change();
    void ScrollBar2Change();
    void Timer1Timer();
    void FormPaint();
    void FormResize();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createMenu();
    void createControls();
    void connectParts();
    void connectPanel();
    void FormCreate(LcdPanel::Fault glFault);
    void FormClose();
    void FormDestroy();
    void place(QWidget* control, const QRect& box);
    void placeLabel(QLabel* label, QPoint at);
    void showFacePicture();
    void showSliders(int32_t altitude, int16_t vsi);

    // The layout at zoom 1: each control's box, or for a label sized to its
    // text an empty box at its place. setZoom multiplies them.
    struct Placement {
        QWidget* control;
        QRect box;
    };
    std::vector<Placement> placements;
    int zoomFactor = 1;
    QImage face; // the picture as decoded, scaled anew for each zoom and screen
    bool showingSliders = false; // the controls follow the instrument, not the other way

    LcdWindow* panelWindow = nullptr; // owned by Panel1
    // Declared in the order they depend on each other; they go before the
    // controls do.
    std::unique_ptr<InstrumentPanel> instrument;
    std::unique_ptr<LcdPanel> panel;
    std::unique_ptr<SentenceLog> sentences;
    std::unique_ptr<FrameLoop> loop;
    std::unique_ptr<PowerStatus> power;
    std::unique_ptr<InputRouter> input;
    std::unique_ptr<StatusMessages> messages;
    // The features, in the order of the feature list (see connectParts).
    std::vector<std::unique_ptr<Feature>> features;
    template <class T>
    T& feature() const;
};
