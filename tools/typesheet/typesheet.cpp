// tq20-specimen: renders every font of the instrument, the digit fonts, the
// rolling drums and the icons to PNG sheets, for checking the glyphs by eye.
//
//   tq20-specimen [--scale N] [--grid] OUTDIR
//
// writes OUTDIR/specimen-text.png (fonts 8 to 16), specimen-numbers.png
// (fonts 20 to 34), specimen-codes.png (all 256 codes of fonts 8 and 10) and
// specimen-digits.png (digit fonts, drums, icons). Each line is drawn by the
// real routines into the 160 x 128 frame buffer and copied into the sheet, a
// 160-column strip at a time. --grid draws a dark pixel grid (scale >= 4).

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "instrument/instance.h"
#include "lcd/lcd.h"
#include "imagefiles/image_io.h"
#include "text/digits.h"
#include "text/rle.h"
#include "text/text.h"

namespace {

// The sheets are drawn by the core's routines directly, on an instrument bound to
// the main thread for the whole program.
InstrumentRecord mainRecord;
const ActiveInstrument mainInstrument(mainRecord);

constexpr ColourIndex white = 15;
constexpr ColourIndex grey = 229;
constexpr ColourIndex gridColour = 224; // 0x202020
constexpr int strips = 4;               // sheet width in 160-column strips
// 640 columns. Whatever a line draws past column 639 falls in no strip and is missing from the
// sheet.
constexpr int sheetWidth = strips * lcdWidth;

using DrawFn = std::function<void(int16_t dx)>;

// A picture of colour indices that grows downwards band by band. The sheet is wider than the frame
// buffer, so a band is drawn four times, each time shifted 160 columns further left, and the four
// views are set side by side. All sheets share the one global frame buffer, which holds nothing of
// value between calls.
class Sheet {
public:
    // Copies rows top..top + rows - 1 of the frame, drawn with draw(dx) once
    // per strip, as the next band of the sheet.
    void add(const DrawFn& draw, int top, int rows)
    {
        // The current height, taken before the resize, is the first row of the new band. The
        // resize fills the band with index 0.
        const size_t y0 = pixels_.size() / sheetWidth;
        pixels_.resize(pixels_.size() + size_t(rows) * sheetWidth, 0);
        for (int k = 0; k < strips; ++k) {
            // Without this, the previous strip's pixels would show through wherever the next one
            // draws nothing.
            clearFrame();
            // Shifts are 0, -160, -320 and -480: something meant for sheet column 200 lands on
            // frame column 40 in strip 1. The callback must therefore draw the same content on
            // each call, moved only by dx.
            draw(static_cast<int16_t>(-lcdWidth * k));
            // Rows below the frame's last one can't be copied; they keep the 0 from the resize, so
            // the band still has its full height.
            for (int r = 0; r < rows && top + r < lcdHeight; ++r)
                std::memcpy(&pixels_[(y0 + size_t(r)) * sheetWidth + size_t(k) * lcdWidth],
                            &frameBuffer[(top + r) * lcdWidth], lcdWidth);
        }
    }
    void gap(int rows) { pixels_.resize(pixels_.size() + size_t(rows) * sheetWidth, 0); }
    void label(const std::string& text)
    {
        // Capturing by reference is enough, since add() has finished with the callback when it
        // returns.
        add([&](int16_t dx) { drawText(static_cast<int16_t>(dx + 2), 0, text.c_str(), 0, 8, AlignLeft, grey); },
            0, 16);
    }
    void text(const std::string& s, uint8_t font, int height)
    {
        add([&](int16_t dx) { drawText(static_cast<int16_t>(dx + 2), 0, s.c_str(), 0, font, AlignLeft, white); },
            0, height);
        gap(2);
    }

    // Enlarges each pixel to a scale x scale block and returns the writer's error text, which is
    // empty on success.
    std::string write(const std::string& path, int scale, bool grid) const
    {
        const int h = int(pixels_.size() / sheetWidth);
        const int sw = sheetWidth * scale, sh = h * scale;
        std::vector<ColourIndex> out(size_t(sw) * size_t(sh));
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < sw; ++x) {
                ColourIndex c = pixels_[size_t(y / scale) * sheetWidth + size_t(x / scale)];
                // Only index 0 gives way to the grid, so lit pixels stay whole. At scale 4, output
                // column 8 is the first of source column 2 and takes the grid colour; column 9
                // takes it only on a grid row.
                if (grid && c == 0 && (x % scale == 0 || y % scale == 0)) c = gridColour;
                out[size_t(y) * size_t(sw) + size_t(x)] = c;
            }
        return imageio::writeIndexedPng(path, out.data(), sw, sh);
    }

private:
    // Row by row, always a whole number of 640-pixel rows; add() and write() derive the height
    // from its size. The memcpy in add() counts bytes, so an index must be one byte wide.
    std::vector<ColourIndex> pixels_;
};

// Rows copied for a line of text in the given font; too small a value would crop it. Font 8 takes
// the default.
constexpr int heightOf(uint8_t font)
{
    switch (font) {
    case 9: return 19;
    case 10: return 21;
    case 12: return 24;
    case 16: return 33;
    case 20: return 41;
    case 24: return 51;
    case 30: return 62;
    case 34: return 70;
    default: return 16;
    }
}

Sheet textSheet()
{
    Sheet s;
    const char* lines[] = {
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
        "abcdefghijklmnopqrstuvwxyz",
        "0123456789 +-.,:;!?\"'%&/()*#$@",
        "[\\]^_`{|}~<=> 1013 mB 29.92 inHg",
        "ALTITUDE SETUP  VSI  MISC  fpm ft m/s",
    };
    for (const uint8_t font : std::initializer_list<uint8_t>{8, 9, 10, 12, 16}) {
        s.label("font " + std::to_string(font));
        for (const char* l : lines) s.text(l, font, heightOf(font));
        // The literal is split after \xB0 because C and F are hexadecimal digits and would be read
        // as part of the escape.
        if (font == 8 || font == 10) s.text("TEMP: 21.5\xB0" "C  -12.0\xB0" "F", font, heightOf(font));
        s.text("\x7F  WARNING  CODE CHANGED  ERROR", font, heightOf(font));
    }
    return s;
}

Sheet numberSheet()
{
    Sheet s;
    for (const uint8_t font : std::initializer_list<uint8_t>{20, 24, 30, 34}) {
        s.label("font " + std::to_string(font));
        s.text("0123456789", font, heightOf(font));
        s.text("-1200 +35,0.5 !\"#$%&'()*/", font, heightOf(font));
    }
    return s;
}

Sheet codeSheet()
{
    Sheet s;
    for (const uint8_t font : std::initializer_list<uint8_t>{8, 10}) {
        s.label("font " + std::to_string(font) + ", codes 0..255 in rows of 32");
        for (int row = 0; row < 8; ++row) {
            char line[33];
            // Row 4, column 5 gives code 133; the cast keeps its byte even where char is signed.
            for (int i = 0; i < 32; ++i) line[i] = static_cast<char>(row * 32 + i == 0 ? 1 : row * 32 + i);
            line[32] = 0;
            if (row == 0) line[0] = ' '; // code 0 would end the text; it is blank anyway
            s.text(line, font, heightOf(font));
        }
    }
    return s;
}

Sheet digitSheet()
{
    Sheet s;
    // The rows are given per line because heightOf() doesn't apply to digit fonts: 12 takes 16
    // rows here but 24 there.
    const struct {
        uint8_t font;
        int rows;
        const char* text;
    } digitLines[] = {
        {10, 16, "0123456789+-. 0"}, {12, 16, "0123456789+-. 0"}, {12, 16, "ABCDEFGHIJKLM"},
        {12, 16, "NOPQRSTUVWXYZ"},   {12, 16, "!\"#$%&'()*,/:;<=>?@"}, {20, 24, "0123456789+-."},
        {30, 32, "0123456"},         {30, 32, "789+-. 0"},
    };
    for (const auto& d : digitLines) {
        s.label("digit font " + std::to_string(d.font));
        s.add([&](int16_t dx) { drawBigDigits(static_cast<int16_t>(dx + 2), 0, d.text, 0, d.font, white); },
              0, d.rows);
        s.gap(2);
    }

    // Drum columns at rest and rolling, with the drum window (rows 46..82)
    // framed by grey lines on rows 45 and 83.
    s.label("drums: 7 at rest; 9 rolling at roll 227, 237, 247; blank rolling in a 1; tape drums");
    // The band starts at frame row 30, so the line on row 45 appears on band row 15.
    s.add(
        [](int16_t dx) {
            // Not shifted by dx: each strip draws its own 160 columns, and together they make a
            // line across the whole sheet.
            hLine(0, 159, 45, grey);
            hLine(0, 159, 83, grey);
            char seven[] = "7";
            drawRollingDigit(false, static_cast<int16_t>(dx + 2), seven, 0);
            int x = 30;
            for (const int16_t roll : std::initializer_list<int16_t>{227, 237, 247}) {
                // Made anew for each drum and strip, so each call starts from the same text
                // whatever it does to the buffer.
                char nine[] = "9";
                drawRollingDigit(true, static_cast<int16_t>(dx + x), nine, roll);
                x += 26;
            }
            // By now x is 108; the tape drums follow at 142 and 182, the latter on frame column 22
            // of strip 1.
            char blank[] = " ";
            drawRollingDigit(true, static_cast<int16_t>(dx + x), blank, 237);
            x += 34;
            // Tens drum (rows 34..94) and hundreds column (rows 46..82).
            for (int16_t y = 10; y <= 100; y += 22)
                drawTapeDrum(static_cast<int16_t>(dx + x), y, "80", 30);
            drawTapeDrum(static_cast<int16_t>(dx + x + 40), 40, "4", 18);
        },
        30, 70);
    s.gap(2);
    s.label("a nine rolling to zero, roll 227 to 247 in steps of 2");
    s.add(
        [](int16_t dx) {
            hLine(0, 159, 45, grey);
            hLine(0, 159, 83, grey);
            int x = 2;
            // Eleven drums, at columns 2 to 252, so the row runs over into the second strip.
            for (int16_t roll = 227; roll <= 247; roll = static_cast<int16_t>(roll + 2)) {
                char nine[] = "9";
                drawRollingDigit(true, static_cast<int16_t>(dx + x), nine, roll);
                x += 25;
            }
        },
        40, 50);
    s.gap(2);

    s.label("icons");
    s.add(
        [](int16_t dx) {
            const RleImage* icons[] = {&iconExclamation, &iconQuestion, &iconAltitude, &iconVsi, &iconMisc};
            int x = 2;
            for (const RleImage* icon : icons) {
                drawRleImage(static_cast<int16_t>(dx + x), 0, icon);
                x += 54;
            }
        },
        0, 50);
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    int scale = 4;
    bool grid = false;
    std::string outDir;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Text that isn't a number becomes 0 here and is turned down by the range check below.
        if (a == "--scale" && i + 1 < argc)
            scale = std::atoi(argv[++i]);
        else if (a == "--grid")
            grid = true;
        else
            outDir = a;
    }
    if (outDir.empty() || scale < 1 || scale > 16) {
        std::fprintf(stderr, "usage: tq20-specimen [--scale N] [--grid] OUTDIR\n");
        return 2;
    }
    // Comes before the array because its initialisers already do all the drawing.
    buildTrigTables();
    const struct {
        const char* name;
        Sheet sheet;
    } sheets[] = {
        {"specimen-text.png", textSheet()},
        {"specimen-numbers.png", numberSheet()},
        {"specimen-codes.png", codeSheet()},
        {"specimen-digits.png", digitSheet()},
    };
    for (const auto& s : sheets) {
        const std::string path = outDir + "/" + s.name;
        // Below scale 4 the grid is dropped without a message: at scale 1 each pixel is on a grid
        // line, so all of the black would turn grey.
        const std::string err = s.sheet.write(path, scale, grid && scale >= 4);
        // The first failure ends the run; sheets already written stay on disk.
        if (!err.empty()) {
            std::fprintf(stderr, "tq20-specimen: %s: %s\n", path.c_str(), err.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
