// The main window's life cycle, the parts behind the form and the handlers
// of its controls.
#include "PCMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>

#include "FrameLoop.h"
#include "InputRouter.h"
#include "InstrumentPanel.h"
#include "LcdWindow.h"
#include "PowerStatus.h"
#include "SentenceLog.h"
#include "StatusMessages.h"

namespace {

void showSetupMessage(const char* text)
{
    QMessageBox box(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(),
                    QString::fromLatin1(text), QMessageBox::Ok);
    box.exec();
}

} // namespace

// ---- The parts behind the form ----------------------------------------------

// The panel's window reports to the form's paint and resize handlers; the
// loop reads the sensor box and hands every sentence to the log; the PC keys
// and the wheel over the face reach the instrument.
void TfrmMain::connectPanel()
{
    instrument = std::make_unique<InstrumentPanel>();
    connect(panelWindow, &LcdWindow::exposed, this, &TfrmMain::FormPaint);
    connect(panelWindow, &LcdWindow::resized, this, &TfrmMain::FormResize);

    sentences = std::make_unique<SentenceLog>(*Memo1);
    sentences->followFaults(&instrument->panel());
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
    power = std::make_unique<PowerStatus>(*loop, *instrument, *StatusBar1);
    messages = std::make_unique<StatusMessages>(*StatusBar1);

    input = std::make_unique<InputRouter>(*this, QList<QWidget*>{Image1, Button3, Button4}, *instrument);
    connect(sentences.get(), &SentenceLog::message, StatusBar1,
            [this](const QString& text) { StatusBar1->showMessage(text); });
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

// ---- Handlers of the controls ------------------------------------------------

void TfrmMain::Image2Click()
{
    instrument->key(frontpanel::KeyF1);
}

void TfrmMain::Image3Click()
{
    instrument->key(frontpanel::KeyF2);
}

void TfrmMain::Image8Click()
{
    instrument->key(frontpanel::KeyPush);
}

void TfrmMain::Button3Click()
{
    instrument->key(frontpanel::KeyUp);
}

void TfrmMain::Button4Click()
{
    instrument->key(frontpanel::KeyDown);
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
