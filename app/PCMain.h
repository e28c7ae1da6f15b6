// The simulator's main window: the instrument-face picture with its key areas,
// the sliders and the sensor box that feed the instrument, the Communications
// log, the LCD panel presented by LcdPanel, and the frame loop that runs
// inside the "On" button's handler.
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

#include "LcdPanel.h"

class ClickArea;
class LcdWindow;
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

class TfrmMain : public QMainWindow {
    Q_OBJECT

public:
    // glFault makes the OpenGL set-up fail at that step (tests only).
    explicit TfrmMain(QWidget* parent = nullptr, LcdPanel::Fault glFault = LcdPanel::Fault::None);
    ~TfrmMain() override;

    // Window layout: the client area below the menu bar.
    static constexpr int clientWidth = 503;
    static constexpr int clientHeight = 329;

    // The controls keep the names of the window's layout; they are public so
    // that the window can be driven and inspected by name, as a form's
    // published fields are.
    QMenu* File1 = nullptr;
    QAction* Exit1 = nullptr;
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

    // The OpenGL presentation of the panel.
    LcdPanel& lcdPanel() { return *panel; }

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

    // Log lines waiting to be shown are written to Memo1; the loop does this
    // a few times a second and when it ends.
    void flushLog();

    bool loopRunning() const { return running; }
    uint64_t passCount() const { return passes; }

    // Test seams, not reachable by users. beforePass runs at the top of every
    // pass, afterScreen between the screen routine and the presentation.
    std::function<void()> beforePass;
    std::function<void()> afterScreen;

protected:
    void closeEvent(QCloseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    void createMenu();
    void createKeyboardKeys();
    void FormCreate(LcdPanel::Fault glFault);
    void FormClose();
    void FormDestroy();
    void runLoop();
    void appendLog(const char* sentence);

    LcdWindow* panelWindow = nullptr; // owned by Panel1
    std::unique_ptr<LcdPanel> panel;

    bool running = false;
    uint64_t passes = 0;
    int wheelRemainder = 0;

    // Lines not yet in the log, newline-separated, in one buffer that keeps
    // its storage from batch to batch.
    QString pendingLog;
    int pendingLines = 0;
    QElapsedTimer sinceLogFlush;
};
