#include "FormStyle.h"

#include <QIcon>
#include <QApplication>
#include <QPointer>
#include <QProxyStyle>

#include <array>

#include "CommandLine.h"

// On systems without "MS Sans Serif" the metric-compatible sans serif fonts
// stand in.
QFont formFont(int pixelSize, bool bold)
{
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

namespace {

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

} // namespace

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

QIcon formIcon()
{
    QIcon icon;
    for (int size : {48, 128, 256}) icon.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
    return icon;
}
