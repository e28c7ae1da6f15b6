// tq20-icongen: draws the application icon, a round cut of the instrument
// face from the face picture, at the sizes the desktop entry's hicolor theme
// installs.
//
//   regenerate:  cmake -S tools/icongen -B build-icongen && cmake --build build-icongen
//                build-icongen/tq20-icongen app/face.jpg packaging/icons
//
// writes packaging/icons/<N>x<N>/com.sarn.tq20sim.png for N = 48, 128, 256.
//
// The face picture is square in the file but the window stretches it to
// 241 x 249 (see tools/facegen/facegen.cpp), so the bezel is a circle only in
// window coordinates. Every icon pixel is therefore mapped into window
// coordinates first and from there into the file:
//   picture x = window x * 620 / 241,   picture y = window y * 620 / 249.
// Each icon pixel averages a grid of bilinear samples (a box filter over its
// footprint, which is 2.6 to 14 picture pixels wide), and its alpha is the
// share of those samples inside the bezel, so the rim is antialiased the same
// way as the face.
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int iconSizes[] = {48, 128, 256};
const char* const iconName = "com.sarn.tq20sim.png";

// The window the picture is laid out for, and the bezel in it (facegen).
constexpr double windowWidth = 241;
constexpr double windowHeight = 249;
constexpr double faceCentreX = 120.5;
constexpr double faceCentreY = 125.0;
constexpr double bezelOuter = 120.0;

// The circle fills 11/12 of the canvas: 2 px of margin at 48 px, as the
// hicolor icons of other applications keep, so the rim is not cut by the
// panel or launcher that shows it.
constexpr double circleFraction = 11.0 / 12.0;
// Samples per icon pixel along each axis; at 48 px a pixel covers about
// 14 picture pixels, so 16 samples leave no picture row unsampled.
constexpr int samplesPerAxis = 16;

struct Rgb {
    double r = 0, g = 0, b = 0;
};

// Bilinear sample at picture coordinates (x, y), pixel centres at +0.5,
// clamped at the edges.
Rgb samplePicture(const QImage& picture, double x, double y)
{
    const double fx = std::clamp(x - 0.5, 0.0, double(picture.width() - 1));
    const double fy = std::clamp(y - 0.5, 0.0, double(picture.height() - 1));
    const int x0 = int(fx);
    const int y0 = int(fy);
    const int x1 = std::min(x0 + 1, picture.width() - 1);
    const int y1 = std::min(y0 + 1, picture.height() - 1);
    const double ax = fx - x0;
    const double ay = fy - y0;
    const QRgb p00 = picture.pixel(x0, y0), p10 = picture.pixel(x1, y0);
    const QRgb p01 = picture.pixel(x0, y1), p11 = picture.pixel(x1, y1);
    auto mix = [&](int (*channel)(QRgb)) {
        const double top = channel(p00) * (1 - ax) + channel(p10) * ax;
        const double bottom = channel(p01) * (1 - ax) + channel(p11) * ax;
        return top * (1 - ay) + bottom * ay;
    };
    return {mix(qRed), mix(qGreen), mix(qBlue)};
}

int toByte(double value)
{
    return std::clamp(int(std::lround(value)), 0, 255);
}

QImage drawIcon(const QImage& picture, int size)
{
    const double centre = size / 2.0;
    const double radius = centre * circleFraction;
    const double windowPerIcon = bezelOuter / radius;
    const double pictureX = picture.width() / windowWidth;
    const double pictureY = picture.height() / windowHeight;

    QImage icon(size, size, QImage::Format_ARGB32);
    for (int row = 0; row < size; ++row) {
        for (int column = 0; column < size; ++column) {
            Rgb sum;
            int inside = 0;
            for (int sy = 0; sy < samplesPerAxis; ++sy) {
                const double v = row + (sy + 0.5) / samplesPerAxis - centre;
                for (int sx = 0; sx < samplesPerAxis; ++sx) {
                    const double u = column + (sx + 0.5) / samplesPerAxis - centre;
                    if (u * u + v * v > radius * radius) continue;
                    const double wx = faceCentreX + u * windowPerIcon;
                    const double wy = faceCentreY + v * windowPerIcon;
                    const Rgb s = samplePicture(picture, wx * pictureX, wy * pictureY);
                    sum.r += s.r;
                    sum.g += s.g;
                    sum.b += s.b;
                    ++inside;
                }
            }
            if (inside == 0) {
                icon.setPixel(column, row, qRgba(0, 0, 0, 0));
                continue;
            }
            const double alpha = 255.0 * inside / (samplesPerAxis * samplesPerAxis);
            icon.setPixel(column, row, qRgba(toByte(sum.r / inside), toByte(sum.g / inside),
                                             toByte(sum.b / inside), toByte(alpha)));
        }
    }
    return icon;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: tq20-icongen FACE.jpg OUTDIR\n");
        return 2;
    }
    // Finds Qt's image plugins (the JPEG reader) without opening a display.
    QCoreApplication application(argc, argv);
    const QImage picture = QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_RGB32);
    if (picture.isNull()) {
        std::fprintf(stderr, "tq20-icongen: cannot read %s\n", argv[1]);
        return 1;
    }
    const QDir out(QString::fromLocal8Bit(argv[2]));
    for (const int size : iconSizes) {
        const QString folder = QStringLiteral("%1x%1").arg(size);
        const QString path = out.filePath(folder + QLatin1Char('/') + QLatin1String(iconName));
        if (!out.mkpath(folder) || !drawIcon(picture, size).save(path, "PNG")) {
            std::fprintf(stderr, "tq20-icongen: cannot write %s\n", qPrintable(path));
            return 1;
        }
        std::printf("%s\n", qPrintable(path));
    }
    return 0;
}
