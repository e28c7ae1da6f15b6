// facegen: draws the picture of the instrument face that the simulator window
// shows, and writes it as a 620 x 620 baseline JPEG with three colour
// components.
//
//   regenerate:  <build>/bin/facegen app/face.jpg
//
// The window shows the picture stretched to 241 x 249, and its click areas,
// LCD panel and rotary buttons are laid out in those stretched coordinates.
// So everything here is drawn in window coordinates through a scaling of
// 620/241 across and 620/249 down: the parts land exactly under the controls
// and the round face looks round in the window (in the file itself it is a
// little wider than high).
//
//   window rectangle (x, y, w, h)   control            picture rectangle
//   40, 57, 163, 129                LCD panel          102.9, 141.9, 419.3, 321.2
//   52, 192, 33, 33                 F1 key area        133.8, 478.1, 84.9, 82.2
//   154, 192, 33, 33                F2 key area        396.2, 478.1, 84.9, 82.2
//   100, 196, 41, 41                centre button      257.3, 488.0, 105.5, 102.1
//   64, 232 / 144, 232, 33, 25      "+" / "-" buttons  partly below the picture
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace {

constexpr int pictureSize = 620;
constexpr double windowWidth = 241;
constexpr double windowHeight = 249;
constexpr int jpegQuality = 92;

// Layout in window coordinates.
const QPointF faceCentre(120.5, 125.0);
constexpr double bezelOuter = 120.0;
constexpr double bezelInner = 113.5;
const QRectF panelRect(40, 57, 163, 129);
const QRectF f1Area(52, 192, 33, 33);
const QRectF f2Area(154, 192, 33, 33);
const QPointF knobCentre(120.5, 216.5); // centre of the 41 x 41 button area
constexpr double knobRadius = 19.0;
constexpr double arrowRadius = 25.0;
const QColor plateColour(0x1c, 0x1d, 0x20);
const QColor windowFace(0xef, 0xef, 0xef); // shows in the plate's rounded corners

QFont font(const char* family, double pixels, int weight, bool italic = false)
{
    QFont f(QString::fromLatin1(family));
    f.setPointSizeF(pixels * 0.75); // a QImage has 96 dots per inch: 0.75 point a pixel
    f.setWeight(QFont::Weight(weight));
    f.setItalic(italic);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

void drawPlate(QPainter& p)
{
    p.fillRect(QRectF(0, 0, windowWidth, windowHeight), windowFace);
    QLinearGradient shade(0, 0, windowWidth, windowHeight);
    shade.setColorAt(0, plateColour.lighter(135));
    shade.setColorAt(1, plateColour.darker(130));
    p.setPen(QPen(QColor(0x0a, 0x0a, 0x0b), 1.0));
    p.setBrush(shade);
    p.drawRoundedRect(QRectF(0.5, 0.5, windowWidth - 1, windowHeight - 1), 12, 12);
}

void drawScrew(QPainter& p, QPointF c)
{
    constexpr double r = 7.0;
    QRadialGradient head(c + QPointF(-2.5, -2.5), r * 1.6);
    head.setColorAt(0, QColor(0xe6, 0xe8, 0xea));
    head.setColorAt(0.55, QColor(0x8c, 0x8f, 0x93));
    head.setColorAt(1, QColor(0x3a, 0x3c, 0x3f));
    p.setPen(QPen(QColor(0x08, 0x08, 0x08), 0.8));
    p.setBrush(head);
    p.drawEllipse(c, r, r);
    // A cross recess, turned a little as a screw driven home would be.
    p.save();
    p.translate(c);
    p.rotate(25);
    p.setPen(QPen(QColor(0x22, 0x23, 0x25), 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(-4, 0), QPointF(4, 0));
    p.drawLine(QPointF(0, -4), QPointF(0, 4));
    p.setPen(QPen(QColor(255, 255, 255, 70), 0.6));
    p.drawLine(QPointF(-4, 0.9), QPointF(4, 0.9));
    p.restore();
}

void drawBezel(QPainter& p)
{
    // A machined ring: light falls from the upper left.
    QConicalGradient ring(faceCentre, 135);
    ring.setColorAt(0.00, QColor(0xb4, 0xb7, 0xbb));
    ring.setColorAt(0.25, QColor(0x4a, 0x4c, 0x50));
    ring.setColorAt(0.50, QColor(0x24, 0x25, 0x28));
    ring.setColorAt(0.75, QColor(0x4a, 0x4c, 0x50));
    ring.setColorAt(1.00, QColor(0xb4, 0xb7, 0xbb));
    QPainterPath band;
    band.addEllipse(faceCentre, bezelOuter, bezelOuter);
    band.addEllipse(faceCentre, bezelInner, bezelInner);
    p.setPen(Qt::NoPen);
    p.setBrush(ring);
    p.drawPath(band);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x05, 0x05, 0x05), 1.2));
    p.drawEllipse(faceCentre, bezelOuter, bezelOuter);
    p.setPen(QPen(QColor(0x0e, 0x0e, 0x10), 1.0));
    p.drawEllipse(faceCentre, bezelInner, bezelInner);

    // The face: matt black, a touch lighter towards the top.
    QRadialGradient face(faceCentre + QPointF(0, -40), bezelInner * 1.4);
    face.setColorAt(0, QColor(0x26, 0x27, 0x2a));
    face.setColorAt(1, QColor(0x08, 0x08, 0x09));
    p.setPen(Qt::NoPen);
    p.setBrush(face);
    p.drawEllipse(faceCentre, bezelInner - 0.6, bezelInner - 0.6);
}

void drawName(QPainter& p)
{
    p.setPen(QColor(0xe8, 0xe9, 0xeb));
    p.setFont(font("Liberation Sans", 21, QFont::Bold, true));
    p.drawText(QRectF(40, 14, 161, 24), Qt::AlignCenter, QStringLiteral("Sarn"));
    p.setPen(QColor(0x9a, 0x9d, 0xa2));
    QFont small = font("Liberation Sans", 7, QFont::Bold);
    small.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    p.setFont(small);
    p.drawText(QRectF(40, 38, 161, 10), Qt::AlignCenter, QStringLiteral("TQ-20  ALTIMETER"));
}

void drawDisplayWindow(QPainter& p)
{
    // A recess around the glass; the LCD panel of the window covers the glass.
    const QRectF outer = panelRect.adjusted(-5, -5, 5, 5);
    QLinearGradient rim(outer.topLeft(), outer.bottomLeft());
    rim.setColorAt(0, QColor(0x05, 0x05, 0x06));
    rim.setColorAt(1, QColor(0x5a, 0x5c, 0x60));
    p.setPen(Qt::NoPen);
    p.setBrush(rim);
    p.drawRoundedRect(outer, 4, 4);
    p.setBrush(QColor(0x12, 0x13, 0x15));
    p.drawRoundedRect(panelRect.adjusted(-3, -3, 3, 3), 2.5, 2.5);
    p.setBrush(QColor(0x02, 0x03, 0x04));
    p.drawRect(panelRect);
}

void drawKeyCap(QPainter& p, const QRectF& area, const QString& label)
{
    const QRectF cap(area.center().x() - 13, area.center().y() - 12.5, 26, 22);
    // Shadow, body, highlight: a raised rubber key.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 160));
    p.drawRoundedRect(cap.translated(0.8, 1.6), 5, 5);
    QLinearGradient body(cap.topLeft(), cap.bottomLeft());
    body.setColorAt(0, QColor(0x7a, 0x7d, 0x82));
    body.setColorAt(0.45, QColor(0x4b, 0x4d, 0x51));
    body.setColorAt(1, QColor(0x2c, 0x2d, 0x30));
    p.setBrush(body);
    p.setPen(QPen(QColor(0x0c, 0x0c, 0x0d), 0.8));
    p.drawRoundedRect(cap, 5, 5);
    p.setPen(QPen(QColor(255, 255, 255, 60), 0.8));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(cap.adjusted(1.2, 1.0, -1.2, -1.6), 4, 4);
    p.setPen(QColor(0xf4, 0xf4, 0xf4));
    p.setFont(font("Liberation Sans", 10, QFont::Bold));
    p.drawText(cap, Qt::AlignCenter, label);
}

void drawArrowArc(QPainter& p, double fromDeg, double spanDeg)
{
    const QRectF circle(knobCentre.x() - arrowRadius, knobCentre.y() - arrowRadius,
                        2 * arrowRadius, 2 * arrowRadius);
    p.setPen(QPen(QColor(0xc8, 0xca, 0xce), 1.4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(circle, int(fromDeg * 16), int(spanDeg * 16));
    // Head at the end of the arc, pointing along it.
    const double end = (fromDeg + spanDeg) * M_PI / 180.0;
    const QPointF tip(knobCentre.x() + arrowRadius * std::cos(end),
                      knobCentre.y() - arrowRadius * std::sin(end));
    const double dir = spanDeg > 0 ? 1.0 : -1.0;
    const QPointF along(-std::sin(end) * dir, -std::cos(end) * dir);
    const QPointF across(std::cos(end), -std::sin(end));
    QPolygonF head;
    head << tip + along * 3.8 << tip + across * 2.6 << tip - across * 2.6;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xc8, 0xca, 0xce));
    p.drawPolygon(head);
}

void drawKnob(QPainter& p)
{
    // Knurled rim of the rotary control...
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 170));
    p.drawEllipse(knobCentre + QPointF(0.8, 1.8), knobRadius, knobRadius);
    QConicalGradient metal(knobCentre, 120);
    metal.setColorAt(0.0, QColor(0xd0, 0xd3, 0xd6));
    metal.setColorAt(0.3, QColor(0x55, 0x57, 0x5b));
    metal.setColorAt(0.55, QColor(0x2a, 0x2b, 0x2e));
    metal.setColorAt(0.8, QColor(0x6a, 0x6c, 0x70));
    metal.setColorAt(1.0, QColor(0xd0, 0xd3, 0xd6));
    p.setBrush(metal);
    p.drawEllipse(knobCentre, knobRadius, knobRadius);
    p.setPen(QPen(QColor(0x10, 0x10, 0x12, 200), 0.7));
    constexpr int ridges = 48;
    for (int i = 0; i < ridges; ++i) {
        const double a = 2 * M_PI * i / ridges;
        const QPointF d(std::cos(a), std::sin(a));
        p.drawLine(knobCentre + d * (knobRadius - 3.2), knobCentre + d * (knobRadius - 0.4));
    }
    // ...around the push button in its middle.
    constexpr double capRadius = 13.0;
    QRadialGradient cap(knobCentre + QPointF(-4, -5), capRadius * 1.6);
    cap.setColorAt(0, QColor(0x6c, 0x6f, 0x74));
    cap.setColorAt(0.6, QColor(0x2e, 0x30, 0x33));
    cap.setColorAt(1, QColor(0x16, 0x17, 0x19));
    p.setBrush(cap);
    p.setPen(QPen(QColor(0x08, 0x08, 0x09), 0.9));
    p.drawEllipse(knobCentre, capRadius, capRadius);
    p.setPen(QPen(QColor(255, 255, 255, 50), 0.8));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(knobCentre.x() - capRadius + 1.5, knobCentre.y() - capRadius + 1.5,
                     2 * capRadius - 3, 2 * capRadius - 3),
              40 * 16, 100 * 16);
}

void drawRotaryMarks(QPainter& p)
{
    // "+" turns clockwise and "-" anticlockwise, as the buttons below them:
    // on the left the clockwise arrow climbs, on the right the other one.
    drawArrowArc(p, 205, -40);
    drawArrowArc(p, 335, 40);
    p.setPen(QColor(0xe8, 0xe9, 0xeb));
    p.setFont(font("Liberation Sans", 12, QFont::Bold));
    p.drawText(QRectF(85.5, 206, 10, 14), Qt::AlignCenter, QStringLiteral("+"));
    p.drawText(QRectF(145.5, 206, 10, 14), Qt::AlignCenter, QString(QChar(0x2212)));
}

QImage drawFace()
{
    QImage image(pictureSize, pictureSize, QImage::Format_RGB32);
    image.fill(windowFace);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.scale(pictureSize / windowWidth, pictureSize / windowHeight);
    drawPlate(p);
    const double inset = 15;
    for (QPointF c : {QPointF(inset, inset), QPointF(windowWidth - inset, inset),
                      QPointF(inset, windowHeight - inset),
                      QPointF(windowWidth - inset, windowHeight - inset)})
        drawScrew(p, c);
    drawBezel(p);
    drawName(p);
    drawDisplayWindow(p);
    drawKeyCap(p, f1Area, QStringLiteral("F1"));
    drawKeyCap(p, f2Area, QStringLiteral("F2"));
    drawRotaryMarks(p);
    drawKnob(p);
    p.end();
    return image;
}

bool writeJpeg(const QImage& image, const char* path)
{
    std::FILE* out = std::fopen(path, "wb");
    if (!out) return false;
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = JDIMENSION(image.width());
    info.image_height = JDIMENSION(image.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info); // baseline, Huffman, YCbCr
    jpeg_set_quality(&info, jpegQuality, TRUE);
    // Full-resolution colour keeps the red and white lettering crisp.
    info.comp_info[0].h_samp_factor = 1;
    info.comp_info[0].v_samp_factor = 1;
    info.optimize_coding = TRUE;
    jpeg_start_compress(&info, TRUE);
    static const char comment[] = "Sarn TQ-20 face picture, made by tools/facegen: "
                                  "<build>/bin/facegen app/face.jpg";
    jpeg_write_marker(&info, JPEG_COM, reinterpret_cast<const JOCTET*>(comment),
                      unsigned(std::strlen(comment)));
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(out) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: facegen OUTPUT.jpg\n");
        return 2;
    }
    // Text needs the font database, which needs an application object; the
    // offscreen platform spares the need for a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (!writeJpeg(drawFace(), argv[1])) {
        std::fprintf(stderr, "facegen: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
