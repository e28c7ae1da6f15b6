// File > Save LCD Image... and Edit > Copy LCD: the frame buffer as a picture,
// the frame as the last pass left it. Each LCD pixel becomes an exact block
// of scale x scale pixels in its palette colour, nothing smoothed, so the
// picture can be measured, enlarged further or compared: a saved PNG keeps
// the instrument's palette and colour indices, which tq20-run's compare
// takes as a reference index for index.
#pragma once

#include <QImage>
#include <QString>

#include <optional>
#include <vector>

#include "Feature.h"
#include "lcd/lcd.h"

class FeatureHost;
class InstrumentPanel;
class QAction;
class QMenu;
class QStatusBar;
class QWidget;

class LcdImage : public Feature {
    Q_OBJECT

public:
    // Save goes into File, Copy into Edit.
    explicit LcdImage(FeatureHost& host);

    static constexpr int scaleMin = 1;
    static constexpr int scaleMax = 8;
    // Copy's scale until one is chosen in the Save dialog: a readable size
    // on today's screens.
    static constexpr int defaultScale = 4;

    // The frame (lcdWidth x lcdHeight colour indices) as an 8-bit image in
    // the palette, scale limited to scaleMin..scaleMax.
    static QImage frameImage(const ColourIndex* frame, int scale);

    // Writes frame (by default the one the panel shows now) as a PNG at
    // scale, whole or not at all. Returns the reason it failed, which is
    // also shown in a message box and the status bar.
    std::optional<QString> save(const QString& path, int scale, const ColourIndex* frame = nullptr);
    // The frame buffer on the clipboard at the remembered scale.
    void copy();

    // The scale last chosen in the Save dialog, or defaultScale.
    static int rememberedScale();

    QAction* SaveLcdImage1 = nullptr;
    QAction* CopyLcd1 = nullptr;

private:
    void openDialog();

    const InstrumentPanel& instrument;
    QStatusBar& statusBar;
    QWidget& window;
};
