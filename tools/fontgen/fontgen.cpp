// Generates the glyph tables of the nine proportional fonts and the four
// fixed-cell digit fonts from a TrueType outline font (a bold sans-serif,
// licensed under the SIL Open Font License 1.1; see text/FONTS-LICENSE.txt).
//
//   tq20-fontgen FONT.ttf OUTDIR        writes OUTDIR/font_tables.cpp and
//                                       OUTDIR/digit_font_tables.cpp
//   tq20-fontgen FONT.ttf --dump FONT   prints font FONT (8..34, or d10..d30)
//                                       as text, for checking by eye
//
// How a glyph is made (all on the outline, before rasterising):
//   1. Stroke weight. Stems are thickened or thinned with FT_Outline_EmboldenXY
//      so that a vertical stem comes out exactly `stroke` pixels wide at the
//      glyph's own horizontal scale; horizontal bars are adjusted likewise for
//      the vertical scale of their zone.
//   2. Heights. y is mapped piecewise linearly so that the baseline, the cap
//      height, the x-height and the descender land on pixel edges of the rows
//      the font prescribes; overshoots of round letters are flattened onto
//      those edges. Detached marks above lower-case letters (the dots of i
//      and j, accents) get their own band, one blank row clear of the stem.
//   3. Width. The cell width is prescribed. The ink keeps its natural width
//      (rounded to whole pixels) when the side bearings left over stay within
//      about a pixel of the natural ones; otherwise the glyph is scaled
//      horizontally only, until ink plus natural bearings fill the cell.
//      The ink box lands on whole pixel edges.
//   4. The outline is rasterised 1-bit (the monochrome rasteriser, pixel on
//      when its centre is inside). Stems rarely fall exactly on the pixel
//      grid, so a few slightly stronger and weaker emboldenings are tried and
//      the rendering kept that keeps the outline's holes and parts and has
//      its stems at the stroke weight (see renderGlyph).
// Symbols the outline font lacks or that must have exact pixel shapes (the
// control-code pieces of fonts 8 and 10, the rectangle of code 127, the
// degree sign) are drawn here directly, and a few glyphs of the two smallest
// fonts are hand-drawn (see handGlyphs); the generated tables list them.
//
// The output is deterministic: running the generator again on the same font
// file gives byte-identical tables.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BBOX_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

FT_Library library;
FT_Face face;

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "tq20-fontgen: %s\n", what.c_str());
    std::exit(1);
}

// ---------------------------------------------------------------------------
// Bitmaps

struct Bits {
    int w = 0, h = 0;
    std::vector<uint8_t> p;
    Bits() = default;
    Bits(int width, int height) : w(width), h(height), p(size_t(width) * size_t(height), 0) {}
    bool get(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h && p[size_t(y) * w + x]; }
    void set(int x, int y, bool on = true)
    {
        if (x >= 0 && y >= 0 && x < w && y < h) p[size_t(y) * w + x] = on;
    }
    void fill(int x0, int y0, int x1, int y1)
    {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) set(x, y);
    }
};

// ---------------------------------------------------------------------------
// Outlines (coordinates in font units x 64, so that emboldening keeps
// sub-unit precision)

struct Outline {
    FT_Outline o{};
    double advance = 0; // font units
    bool empty() const { return o.n_points == 0; }
    Outline() = default;
    Outline(const Outline&) = delete;
    Outline& operator=(const Outline&) = delete;
    ~Outline()
    {
        if (o.points) FT_Outline_Done(library, &o);
    }
};

struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

bool loadOutline(uint32_t codePoint, Outline& out)
{
    const FT_UInt index = FT_Get_Char_Index(face, codePoint);
    if (index == 0) return false;
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP))
        fail("cannot load glyph");
    const FT_Outline& src = face->glyph->outline;
    if (FT_Outline_New(library, FT_UInt(src.n_points), src.n_contours, &out.o))
        fail("out of memory");
    FT_Outline_Copy(&src, &out.o);
    for (int i = 0; i < out.o.n_points; ++i) {
        out.o.points[i].x *= 64;
        out.o.points[i].y *= 64;
    }
    out.advance = double(face->glyph->metrics.horiAdvance);
    return true;
}

Box boxOf(const FT_Outline& o)
{
    FT_BBox b;
    FT_Outline_Get_BBox(const_cast<FT_Outline*>(&o), &b);
    return {b.xMin / 64.0, b.yMin / 64.0, b.xMax / 64.0, b.yMax / 64.0};
}

Box contourBox(const FT_Outline& o, int contour)
{
    const int first = contour == 0 ? 0 : o.contours[contour - 1] + 1;
    Box b{1e9, 1e9, -1e9, -1e9};
    for (int i = first; i <= o.contours[contour]; ++i) {
        b.x0 = std::min(b.x0, o.points[i].x / 64.0);
        b.x1 = std::max(b.x1, o.points[i].x / 64.0);
        b.y0 = std::min(b.y0, o.points[i].y / 64.0);
        b.y1 = std::max(b.y1, o.points[i].y / 64.0);
    }
    return b;
}

// Grows (or, negative, shrinks) stems by ex font units and bars by ey; the
// left and bottom edges stay where they are.
void embolden(Outline& g, double ex, double ey)
{
    if (g.empty()) return;
    FT_Outline_EmboldenXY(&g.o, FT_Pos(std::lround(ex * 64)), FT_Pos(std::lround(ey * 64)));
}

// Rasterises the outline after mapping each point with fx (font units to
// pixel x, rightwards) and fy (font units and contour number to pixel y,
// downwards, 0 = top edge of the cell). Returns the w x h cell; ink that falls
// outside the cell is counted in lost.
Bits rasterise(const FT_Outline& src, const std::function<double(double)>& fx,
               const std::function<double(double, int)>& fy, int w, int h, int* lost)
{
    constexpr int pad = 24;
    Bits cell(w, h);
    if (src.n_points == 0) return cell;
    const int cw = w + 2 * pad, ch = h + 2 * pad;
    FT_Outline o;
    if (FT_Outline_New(library, FT_UInt(src.n_points), src.n_contours, &o)) fail("out of memory");
    FT_Outline_Copy(&src, &o);
    int contour = 0;
    for (int i = 0; i < o.n_points; ++i) {
        while (i > src.contours[contour]) ++contour;
        const double px = fx(src.points[i].x / 64.0) + pad;
        const double down = fy(src.points[i].y / 64.0, contour);
        const double up = h + pad - down; // the rasteriser's y grows upwards
        o.points[i].x = FT_Pos(std::lround(px * 64));
        o.points[i].y = FT_Pos(std::lround(up * 64));
    }
    o.flags |= FT_OUTLINE_HIGH_PRECISION;

    std::vector<uint8_t> buffer(size_t((cw + 7) / 8) * size_t(ch), 0);
    FT_Bitmap bm{};
    bm.rows = unsigned(ch);
    bm.width = unsigned(cw);
    bm.pitch = (cw + 7) / 8;
    bm.buffer = buffer.data();
    bm.num_grays = 2;
    bm.pixel_mode = FT_PIXEL_MODE_MONO;
    if (FT_Outline_Get_Bitmap(library, &o, &bm)) fail("rasteriser failed");
    FT_Outline_Done(library, &o);

    int outside = 0;
    for (int r = 0; r < ch; ++r)
        for (int c = 0; c < cw; ++c) {
            if (!(buffer[size_t(r) * size_t(bm.pitch) + size_t(c / 8)] & (0x80 >> (c % 8)))) continue;
            const int x = c - pad, y = r - pad;
            if (x >= 0 && y >= 0 && x < w && y < h)
                cell.set(x, y);
            else
                ++outside;
        }
    if (lost) *lost += outside;
    return cell;
}

// The outline at one pixel per font unit, for measuring strokes.
Bits rasteriseUnits(const Outline& g, Box& box)
{
    box = boxOf(g.o);
    const int w = int(std::ceil(box.x1 - box.x0)), h = int(std::ceil(box.y1 - box.y0));
    const double x0 = box.x0, y1 = box.y1;
    return rasterise(
        g.o, [x0](double x) { return x - x0; }, [y1](double y, int) { return y1 - y; }, w, h,
        nullptr);
}

// Length of the ink run that crosses column x from the top (first run).
int verticalRun(const Bits& b, int x, bool fromTop)
{
    int y = fromTop ? 0 : b.h - 1;
    const int step = fromTop ? 1 : -1;
    while (y >= 0 && y < b.h && !b.get(x, y)) y += step;
    int n = 0;
    while (y >= 0 && y < b.h && b.get(x, y)) {
        ++n;
        y += step;
    }
    return n;
}

// Length of the ink run of the middle stretch of ink in column x (the bar
// between the two stems of H).
int middleRun(const Bits& b, int x)
{
    int best = 0, run = 0, bestCentre = 1 << 30;
    for (int y = 0; y <= b.h; ++y) {
        if (y < b.h && b.get(x, y)) {
            ++run;
            continue;
        }
        if (run > 0) {
            const int centre = std::abs(y - run / 2 - b.h / 2);
            if (centre < bestCentre) {
                bestCentre = centre;
                best = run;
            }
        }
        run = 0;
    }
    return best;
}

// ---------------------------------------------------------------------------
// Source-font measurements (font units, before any emboldening)

struct SourceMetrics {
    double capHeight; // H
    double xHeight;   // x
    double stem;      // width of the stem of I
    double capBar;    // crossbar of H
    double lowerBar;  // top of o
};

SourceMetrics measureSource()
{
    SourceMetrics m{};
    Outline h, x, i, o;
    if (!loadOutline('H', h) || !loadOutline('x', x) || !loadOutline('I', i) || !loadOutline('o', o))
        fail("the font lacks H, x, I or o");
    m.capHeight = boxOf(h.o).y1;
    m.xHeight = boxOf(x.o).y1;
    const Box ib = boxOf(i.o);
    m.stem = ib.x1 - ib.x0;
    Box b;
    const Bits hb = rasteriseUnits(h, b);
    m.capBar = middleRun(hb, hb.w / 2);
    const Bits ob = rasteriseUnits(o, b);
    m.lowerBar = verticalRun(ob, ob.w / 2, true);
    return m;
}

SourceMetrics src;

// ---------------------------------------------------------------------------
// Cell geometry and glyph classes

struct Rows {
    int capTop;     // first row of capitals and digits
    int capBottom;  // last row of capitals and digits (the row above the baseline)
    int xTop;       // first row of the x-height, -1 without lower case
    int descBottom; // last row of descenders
};

enum class Kind {
    Capital, // A-Z and digits: held to the capital rows exactly
    Lower,   // lower-case letters: x-height zone, detached marks above
    Accented,// other capitals: body like Capital, marks in the rows above
    Other,   // punctuation and symbols
};

struct Levels { // reference heights of the emboldened outlines, font units
    double baseOvershoot, capHeight, capOvershoot, ascender, xHeight, xOvershoot, descender, top;
};

// Heights of the source glyphs after emboldening bars by ey (the bottom edge
// stays, the top edge rises by ey).
Levels levelsFor(double ey)
{
    auto top = [&](uint32_t c) {
        Outline g;
        loadOutline(c, g);
        embolden(g, 0, ey);
        return boxOf(g.o);
    };
    Levels l{};
    l.baseOvershoot = top('O').y0;
    l.capHeight = top('H').y1;
    l.capOvershoot = top('O').y1;
    l.ascender = std::max(top('b').y1, top('l').y1);
    l.xHeight = top('x').y1;
    l.xOvershoot = top('o').y1;
    l.descender = std::min(top('p').y0, top('g').y0);
    l.top = double(face->ascender) + ey;
    return l;
}

// Piecewise-linear map through (font units, pixel row edge) knots, held at
// the end values outside them.
double throughKnots(const std::vector<std::pair<double, double>>& k, double y)
{
    if (y <= k.front().first) return k.front().second;
    for (size_t i = 1; i < k.size(); ++i)
        if (y <= k[i].first) {
            const double span = k[i].first - k[i - 1].first;
            if (span <= 0) return k[i].second;
            return k[i - 1].second + (y - k[i - 1].first) / span * (k[i].second - k[i - 1].second);
        }
    return k.back().second;
}

struct Cell {
    int w, h, stroke;
    Rows rows;
};

struct HorizontalPlan {
    int inkLeft;  // first column of ink
    int inkWidth; // columns of ink
    double scale; // pixels per font unit
};

// Natural scale: capital height in pixels per font unit.
double naturalScale(const Rows& r) { return (r.capBottom - r.capTop + 1) / src.capHeight; }

// Horizontal fit of ink [x0, x1] with advance adv (unemboldened font units)
// into a cell of width w; see the file comment, step 3.
HorizontalPlan fitWidth(double x0, double x1, double adv, int w, int stroke, double s)
{
    const double inner = std::max(0.0, x1 - x0 - src.stem); // ink besides one stem
    const double left = std::max(0.0, x0 * s);
    const double right = std::max(0.0, (adv - x1) * s);
    const double naturalInk = inner * s + stroke;
    double ink = naturalInk;
    if (std::fabs(w - naturalInk - (left + right)) > 1.0) {
        const double f = (w - stroke) / (inner * s + left + right);
        ink = inner * s * f + stroke;
    }
    HorizontalPlan p{};
    p.inkWidth = std::clamp(int(std::lround(ink)), 1, w);
    const int spare = w - p.inkWidth;
    const double share = left + right > 0 ? left / (left + right) : 0.5;
    p.inkLeft = std::clamp(int(std::lround(spare * share)), 0, spare);
    p.scale = inner > 0 && p.inkWidth > stroke ? (p.inkWidth - stroke) / inner : s;
    return p;
}

// The plan of one digit inside the plan fitted to the union [u0, u1] of all
// digits' ink: same scale, and the digit keeps its place within the union.
HorizontalPlan digitWithin(const HorizontalPlan& all, double u0, uint32_t digit, int stroke)
{
    Outline g;
    loadOutline(digit, g);
    const Box b = boxOf(g.o);
    HorizontalPlan p = all;
    const double inner = std::max(0.0, b.x1 - b.x0 - src.stem);
    p.inkWidth = std::min(all.inkWidth, int(std::lround(inner * all.scale + stroke)));
    p.inkLeft = all.inkLeft + int(std::lround((b.x0 - u0) * all.scale));
    p.inkLeft = std::min(p.inkLeft, all.inkLeft + all.inkWidth - p.inkWidth);
    return p;
}

// Vertical emboldening that makes a bar of `bar` font units come out
// `stroke` rows thick in a zone of `rows` rows spanning `height` units.
double barStrength(double height, double bar, int rows, int stroke)
{
    return (stroke * height - rows * bar) / double(rows - stroke);
}

struct GlyphJob {
    uint32_t codePoint;
    Kind kind;
    bool clampToAscender; // ASCII: nothing above the capital rows
};

// Renders one source glyph with stems emboldened by ex and bars by ey (font
// units) into a cell, `fine` times finer than the pixel grid.
Bits renderWith(const GlyphJob& job, const Cell& cell, const HorizontalPlan& plan, double ex,
                double ey, int fine, int* lost)
{
    Outline g;
    loadOutline(job.codePoint, g);
    if (g.empty()) return Bits(cell.w * fine, cell.h * fine);
    embolden(g, ex, ey);
    const Levels lv = levelsFor(ey);
    const Box box = boxOf(g.o);
    const Rows& r = cell.rows;
    const bool lower = job.kind == Kind::Lower && r.xTop >= 0;

    const double B = r.capBottom + 1, C = r.capTop, D = r.descBottom + 1;
    std::vector<std::pair<double, double>> knots;
    knots.push_back({lv.descender, D});
    knots.push_back({lv.baseOvershoot, B});
    knots.push_back({0, B});
    if (lower) {
        knots.push_back({lv.xHeight, r.xTop});
        knots.push_back({lv.xOvershoot, r.xTop});
    } else {
        knots.push_back({lv.capHeight, C});
    }
    knots.push_back({std::max(lv.capOvershoot, lv.ascender), C});
    if (!job.clampToAscender) knots.push_back({lv.top, 0});

    // Detached marks: contours entirely above the body of the letter.
    std::vector<bool> isMark(size_t(g.o.n_contours), false);
    Box markBox{1e9, 1e9, -1e9, -1e9};
    const double markFloor = lower ? lv.xOvershoot : lv.capOvershoot;
    if (job.kind == Kind::Lower || job.kind == Kind::Accented) {
        for (int c = 0; c < g.o.n_contours; ++c) {
            const Box cb = contourBox(g.o, c);
            if (cb.y0 > markFloor + 10) {
                isMark[size_t(c)] = true;
                markBox.y0 = std::min(markBox.y0, cb.y0);
                markBox.y1 = std::max(markBox.y1, cb.y1);
            }
        }
    }
    // Lower-case marks sit between the capital top and the x-height, one
    // blank row above the stem; capital marks fill the rows above the
    // capitals but one.
    const double markTop = lower ? C : 0;
    const double markBottom = lower ? r.xTop - 1 : std::max(1.0, C - 1);

    // Capitals and digits stay on the capital rows. The tail of Q would fall
    // below the baseline: Q's bowl gives up its bottom row(s) to the tail.
    const bool capital = job.kind == Kind::Capital;
    const double capHeight = lv.capHeight;
    const int tailRows = std::max(1, int(std::lround(0.1 * (B - C))));
    const bool tailed = job.codePoint == 'Q';
    auto fy = [&](double y, int contour) {
        if (isMark[size_t(contour)]) {
            const double span = markBox.y1 - markBox.y0;
            return markBottom - (y - markBox.y0) / (span > 0 ? span : 1) * (markBottom - markTop);
        }
        if (tailed) {
            const double bowlBottom = B - tailRows;
            if (y >= lv.baseOvershoot)
                return bowlBottom - (std::min(y, capHeight) - lv.baseOvershoot) /
                                        (capHeight - lv.baseOvershoot) * (bowlBottom - C);
            return bowlBottom + (lv.baseOvershoot - y) / (lv.baseOvershoot - box.y0) * tailRows;
        }
        if (capital) {
            y = std::clamp(y, 0.0, capHeight);
            return B - y / capHeight * (B - C);
        }
        return throughKnots(knots, y);
    };
    const double inkUnits = box.x1 - box.x0;
    const double bx0 = box.x0;
    auto fx = [&](double x) { return plan.inkLeft + (x - bx0) / inkUnits * plan.inkWidth; };
    return rasterise(
        g.o, [&](double x) { return fx(x) * fine; }, [&](double y, int c) { return fy(y, c) * fine; },
        cell.w * fine, cell.h * fine, lost);
}

// Holes (background regions, 4-connected, that do not reach the edge) and
// ink components (8-connected) of a bitmap.
struct Topology {
    int holes = 0, components = 0;
};

Topology topologyOf(const Bits& b)
{
    Topology t;
    std::vector<int> mark(b.p.size(), 0);
    std::vector<std::pair<int, int>> stack;
    for (int y0 = 0; y0 < b.h; ++y0)
        for (int x0 = 0; x0 < b.w; ++x0) {
            const size_t i0 = size_t(y0) * b.w + x0;
            if (mark[i0]) continue;
            const bool ink = b.get(x0, y0);
            bool edge = false;
            stack.assign(1, {x0, y0});
            mark[i0] = 1;
            while (!stack.empty()) {
                const auto [x, y] = stack.back();
                stack.pop_back();
                if (x == 0 || y == 0 || x == b.w - 1 || y == b.h - 1) edge = true;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        if (!ink && dx != 0 && dy != 0) continue;
                        const int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= b.w || ny >= b.h) continue;
                        const size_t n = size_t(ny) * b.w + nx;
                        if (mark[n] || b.get(nx, ny) != ink) continue;
                        mark[n] = 1;
                        stack.push_back({nx, ny});
                    }
            }
            if (ink)
                ++t.components;
            else if (!edge)
                ++t.holes;
        }
    return t;
}

// Runs of ink, along rows and along columns, shorter than the stroke: stems
// and bars that came out too thin.
int thinRuns(const Bits& b, int stroke)
{
    int n = 0;
    auto scan = [&](int lines, int length, bool rows) {
        for (int i = 0; i < lines; ++i) {
            int run = 0;
            for (int j = 0; j <= length; ++j) {
                const bool on = j < length && (rows ? b.get(j, i) : b.get(i, j));
                if (on) {
                    ++run;
                    continue;
                }
                if (run > 0 && run < stroke) n += stroke - run;
                run = 0;
            }
        }
    };
    scan(b.h, b.w, true);
    scan(b.w, b.h, false);
    return n;
}

// The commonest length of the ink runs along rows (vertical strokes) and
// along columns (horizontal strokes) of a glyph, in font units: its own stem
// and bar weights. Used where they are clearly lighter than those of H and o
// (the plus, the brackets, the bar), so that such strokes reach the stroke
// weight too.
struct Strokes {
    double stem, bar;
};

Strokes measureStrokes(uint32_t codePoint)
{
    Outline g;
    loadOutline(codePoint, g);
    if (g.empty()) return {0, 0};
    Box box;
    const Bits b = rasteriseUnits(g, box);
    auto commonest = [&](bool rows) {
        constexpr int bin = 16;
        std::map<int, int> count;
        const int lines = rows ? b.h : b.w, length = rows ? b.w : b.h;
        for (int i = 0; i < lines; ++i) {
            int run = 0;
            for (int j = 0; j <= length; ++j) {
                if (j < length && (rows ? b.get(j, i) : b.get(i, j))) {
                    ++run;
                    continue;
                }
                if (run > 0) ++count[run / bin];
                run = 0;
            }
        }
        int best = 0, bestCount = -1;
        for (const auto& [k, n] : count)
            if (n > bestCount) {
                best = k;
                bestCount = n;
            }
        return (best + 0.5) * bin;
    };
    return {commonest(true), commonest(false)};
}

// The commonest length of the row runs no longer than twice the stroke: the
// width the stems came out with.
int stemRun(const Bits& b, int stroke)
{
    std::map<int, int> count;
    for (int y = 0; y < b.h; ++y) {
        int run = 0;
        for (int x = 0; x <= b.w; ++x) {
            if (x < b.w && b.get(x, y)) {
                ++run;
                continue;
            }
            if (run > 0 && run <= 2 * stroke) ++count[run];
            run = 0;
        }
    }
    int best = stroke, bestCount = 0;
    for (const auto& [len, n] : count)
        if (n > bestCount) {
            best = len;
            bestCount = n;
        }
    return best;
}

// Renders one source glyph into a cell, with the horizontal plan given (or
// fitted when plan is null). Returns false when the font has no such glyph.
//
// Stems and bars land on the pixel grid only by chance, so a few slightly
// stronger and weaker emboldenings are tried (up to 0.4 pixel either way) and
// the one kept that (1) keeps the holes and separate parts of the outline as
// a fine rendering of it shows them and (2) has the fewest stroke pieces
// thinner than the stroke weight; ties go to the smaller change.
bool renderGlyph(const GlyphJob& job, const Cell& cell, const HorizontalPlan* given, Bits& out,
                 int* lost)
{
    Outline g;
    if (!loadOutline(job.codePoint, g)) return false;
    out = Bits(cell.w, cell.h);
    if (g.empty()) return true;

    const Rows& r = cell.rows;
    const double s = naturalScale(r);
    const int capRows = r.capBottom - r.capTop + 1;
    const Box natural = boxOf(g.o);
    const HorizontalPlan plan =
        given ? *given : fitWidth(natural.x0, natural.x1, g.advance, cell.w, cell.stroke, s);

    const bool lower = job.kind == Kind::Lower && r.xTop >= 0;
    const Strokes own = measureStrokes(job.codePoint);
    const double stem = own.stem < 1.2 * src.stem ? own.stem : src.stem;
    const double refBar = lower ? src.lowerBar : src.capBar;
    const double bar = own.bar < 0.9 * refBar ? own.bar : refBar;
    const double ey0 = lower ? barStrength(src.xHeight, bar, r.capBottom + 1 - r.xTop, cell.stroke)
                             : barStrength(src.capHeight, bar, capRows, cell.stroke);
    const double ex0 = cell.stroke / plan.scale - stem;
    const double unitsPerPixelX = 1 / plan.scale;
    const double unitsPerPixelY = src.capHeight / capRows;

    constexpr int fine = 8;
    const Topology want = topologyOf(renderWith(job, cell, plan, ex0, ey0, fine, nullptr));
    static constexpr double steps[] = {0, -0.2, 0.2, -0.4, 0.4};
    double best = 1e18;
    int bestLost = 0;
    for (const double dx : steps)
        for (const double dy : steps) {
            int cut = 0;
            const Bits b = renderWith(job, cell, plan, ex0 + dx * unitsPerPixelX,
                                      ey0 + dy * unitsPerPixelY, 1, &cut);
            const Topology t = topologyOf(b);
            const double score = 1000.0 * (std::abs(t.holes - want.holes) +
                                           std::abs(t.components - want.components)) +
                                 thinRuns(b, cell.stroke) + 4.0 * std::abs(stemRun(b, cell.stroke) - cell.stroke) +
                                 (std::fabs(dx) + std::fabs(dy)) * 1.25;
            if (score < best) {
                best = score;
                bestLost = cut;
                out = b;
            }
        }
    if (lost) *lost += bestLost;
    return true;
}

// ---------------------------------------------------------------------------
// Drawn symbols

// Control codes 1..31 of fonts 8 and 10: box-drawing pieces, triangles,
// arrows, discs. Codes 0, 9, 10, 13 and 28..31 stay blank.
Bits controlSymbol(int code, const Cell& cell)
{
    Bits b(cell.w, cell.h);
    const int w = cell.w, h = cell.h, p = cell.stroke;
    const int cx0 = (w - p) / 2, cx1 = cx0 + p - 1; // centre stem columns
    const int midRow = (cell.rows.capTop + cell.rows.capBottom) / 2;
    const int cy0 = midRow - (p - 1) / 2, cy1 = cy0 + p - 1;
    const int top = cell.rows.capTop, bottom = cell.rows.capBottom;
    auto hBar = [&](int x0, int x1) { b.fill(x0, cy0, x1, cy1); };
    auto vBar = [&](int y0, int y1) { b.fill(cx0, y0, cx1, y1); };
    const double mx = (w - 1) / 2.0, my = (top + bottom) / 2.0;
    const double rx = (bottom - top) / 2.0; // symbols fill the capital band
    auto each = [&](const std::function<bool(double, double)>& inside) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (inside(x - mx, y - my)) b.set(x, y);
    };
    switch (code) {
    case 1: hBar(cx0, w - 1); vBar(cy0, h - 1); break;       // top-left corner
    case 2: hBar(0, cx1); vBar(cy0, h - 1); break;           // top-right corner
    case 3: hBar(cx0, w - 1); vBar(0, cy1); break;           // bottom-left corner
    case 4: hBar(0, cx1); vBar(0, cy1); break;               // bottom-right corner
    case 5: hBar(0, w - 1); break;                           // horizontal
    case 6: vBar(0, h - 1); break;                           // vertical
    case 7: vBar(0, h - 1); hBar(cx0, w - 1); break;         // tee right
    case 8: vBar(0, h - 1); hBar(0, cx1); break;             // tee left
    case 11: hBar(0, w - 1); vBar(cy0, h - 1); break;        // tee down
    case 12: hBar(0, w - 1); vBar(0, cy1); break;            // tee up
    case 14: hBar(0, w - 1); vBar(0, h - 1); break;          // cross
    case 15: each([&](double x, double y) { return y <= rx && std::fabs(x) <= (y + rx) / 2 + 0.25; }); break;
    case 16: each([&](double x, double y) { return y >= -rx && std::fabs(x) <= (rx - y) / 2 + 0.25; }); break;
    case 17: each([&](double x, double y) { return std::fabs(x) <= rx / 2 + 0.5 && std::fabs(y) <= (x + rx / 2 + 0.5) + 0.25; }); break;
    case 18: each([&](double x, double y) { return std::fabs(x) <= rx / 2 + 0.5 && std::fabs(y) <= (rx / 2 + 0.5 - x) + 0.25; }); break;
    case 19: case 20: case 23: { // up, down, up-down arrows
        vBar(top, bottom);
        const int head = std::max(2, (bottom - top) / 3);
        for (int i = 0; i < head; ++i) {
            if (code != 20) b.fill(cx0 - i, top + i + p / 2, cx1 + i, top + i + p / 2 + p / 2);
            if (code != 19) b.fill(cx0 - i, bottom - i - p / 2 - p / 2, cx1 + i, bottom - i - p / 2);
        }
        break;
    }
    case 21: case 22: case 24: { // left, right, left-right arrows
        b.fill(1, cy0, w - 2, cy1);
        const int head = std::max(2, (bottom - top) / 3);
        for (int i = 0; i < head; ++i) {
            if (code != 22) b.fill(1 + i + p / 2, cy0 - i, 1 + i + p / 2 + p / 2, cy1 + i);
            if (code != 21) b.fill(w - 2 - i - p / 2 - p / 2, cy0 - i, w - 2 - i - p / 2, cy1 + i);
        }
        break;
    }
    case 25: each([&](double x, double y) { return x * x + y * y <= (rx + 0.3) * (rx + 0.3); }); break;
    case 26: each([&](double x, double y) {
        const double d = std::sqrt(x * x + y * y);
        return d <= rx + 0.3 && d > rx + 0.3 - p;
    }); break;
    case 27: b.fill(int(std::lround(mx - rx)), top, int(std::lround(mx + rx)), bottom); break;
    default: break;
    }
    return b;
}

// Code 127: an outlined rectangle over the capital rows.
Bits rectangleSymbol(const Cell& cell)
{
    Bits b(cell.w, cell.h);
    const int t = cell.rows.capTop, u = cell.rows.capBottom;
    for (int x = 0; x < cell.w; ++x) {
        b.set(x, t);
        b.set(x, u);
    }
    for (int y = t; y <= u; ++y) {
        b.set(0, y);
        b.set(cell.w - 1, y);
    }
    return b;
}

// The degree sign, the one symbol above 126 the instrument shows: a small
// ring hung from the capital top.
Bits degreeSign(int fontNumber, const Cell& cell)
{
    Bits b(cell.w, cell.h);
    if (fontNumber == 8) { // 5 wide, ring on rows 3..6
        const char* ring[] = {".XX.", "X..X", "X..X", ".XX."};
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                if (ring[y][x] == 'X') b.set(x + 1, 3 + y);
    } else { // font 10: 8 wide
        const char* ring[] = {".XXXX.", "XXXXXX", "XX..XX", "XX..XX", "XXXXXX", ".XXXX."};
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x)
                if (ring[y][x] == 'X') b.set(x + 1, cell.rows.capTop + y);
    }
    return b;
}

// ---------------------------------------------------------------------------
// The proportional fonts

struct PropFont {
    int number, height, firstCode, lastCode;
    Rows rows;
    int stroke;
    std::vector<int> widths; // codes 32..126 (32..57 for the number fonts)
    int controlWidth;        // width of codes 0..31, 0 when absent
    int rectangleWidth;      // width of code 127, 0 when absent
};

std::vector<int> parseWidths(const char* text)
{
    std::vector<int> v;
    std::istringstream in(text);
    int n;
    while (in >> n) v.push_back(n);
    return v;
}

std::vector<int> numberFontWidths(const char* punctuation, int digit)
{
    std::vector<int> v = parseWidths(punctuation);
    for (int i = 0; i < 10; ++i) v.push_back(digit);
    return v;
}

std::vector<PropFont> propFonts()
{
    std::vector<PropFont> f;
    f.push_back({8, 16, 0, 255, {3, 12, 5, 15}, 2,
                 parseWidths("4 4 6 7 8 10 10 3 4 4 5 8 4 4 4 4 "
                             "8 7 8 8 8 8 8 8 8 8 4 4 8 8 8 8 "
                             "14 9 10 10 10 9 9 10 9 4 8 10 9 11 10 10 "
                             "8 11 10 9 8 9 9 13 9 8 9 4 4 4 8 8 "
                             "4 9 8 7 9 9 6 8 9 4 4 7 4 11 9 8 "
                             "8 9 7 8 5 8 7 11 8 7 7 5 3 5 8"),
                 10, 10});
    f.push_back({9, 19, 32, 127, {3, 14, 6, 17}, 2,
                 parseWidths("4 4 8 9 9 16 12 4 5 5 6 9 4 5 4 4 "
                             "9 9 9 9 9 9 9 9 9 9 6 6 9 9 9 10 "
                             "16 11 12 12 12 11 10 12 12 4 9 12 10 13 12 12 "
                             "11 12 12 11 10 12 11 15 11 10 9 5 4 5 9 9 "
                             "5 9 10 9 10 9 5 10 10 4 4 9 4 14 10 10 "
                             "10 10 6 9 5 10 9 13 9 9 9 6 4 6 9"),
                 0, 12});
    f.push_back({10, 21, 0, 255, {4, 17, 7, 20}, 3,
                 parseWidths("5 5 9 11 11 17 14 5 6 6 7 11 5 6 5 5 "
                             "11 11 11 11 11 11 11 11 11 11 7 7 11 11 11 12 "
                             "19 13 14 14 14 13 12 15 13 5 11 14 12 17 13 15 "
                             "13 15 13 13 13 13 13 17 13 13 11 6 5 6 11 11 "
                             "6 11 12 11 12 11 6 12 12 5 5 11 5 17 12 12 "
                             "12 12 8 11 6 12 11 15 11 11 10 7 4 7 11"),
                 14, 14});
    f.push_back({12, 24, 32, 127, {4, 18, 8, 22}, 3,
                 parseWidths("6 7 10 12 12 17 15 5 7 7 8 12 6 7 6 6 "
                             "12 12 12 12 12 12 12 12 12 12 7 7 12 12 12 13 "
                             "20 15 15 15 15 14 13 16 14 5 12 15 13 17 14 16 "
                             "14 16 15 14 13 14 13 21 14 13 12 7 6 7 12 12 "
                             "7 12 13 12 13 12 7 13 13 5 5 12 5 19 13 13 "
                             "13 13 8 12 7 13 13 15 12 11 11 8 6 8 12"),
                 0, 16});
    f.push_back({16, 33, 32, 127, {6, 25, 11, 31}, 4,
                 parseWidths("8 8 13 16 16 25 20 7 9 9 11 16 8 9 8 8 "
                             "16 16 16 16 16 16 16 16 16 16 10 10 16 16 16 17 "
                             "27 19 19 20 20 19 17 22 20 8 15 20 17 25 20 21 "
                             "18 21 20 19 18 20 19 27 19 18 17 9 8 9 16 16 "
                             "9 16 17 16 17 16 9 17 17 8 8 16 8 26 17 17 "
                             "17 17 11 15 9 17 15 23 16 16 14 11 7 11 16"),
                 0, 21});
    // The number fonts have no lower case; their descender rows (for the
    // comma and the brackets) follow the natural proportion of the design.
    f.push_back({20, 41, 32, 57, {7, 31, -1, 38}, 5,
                 numberFontWidths("10 11 17 19 19 31 25 8 12 12 14 20 10 12 10 10", 19), 0, 0});
    f.push_back({24, 51, 32, 57, {9, 39, -1, 48}, 6,
                 numberFontWidths("12 14 20 24 24 39 31 10 14 14 17 25 12 14 12 12", 24), 0, 0});
    f.push_back({30, 62, 32, 57, {11, 48, -1, 59}, 7,
                 numberFontWidths("15 17 25 29 29 47 38 13 18 18 21 31 15 18 15 15", 29), 0, 0});
    f.push_back({34, 70, 32, 57, {13, 56, -1, 69}, 8,
                 numberFontWidths("17 18 28 33 33 51 43 14 20 20 23 35 17 20 17 17", 33), 0, 0});
    return f;
}

// Windows-1252 codes 128..159 as Unicode; 0 where the code page has no
// character. 160..255 are the same as Unicode.
constexpr uint32_t cp1252High[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

uint32_t unicodeOf(int code) { return code >= 128 && code < 160 ? cp1252High[code - 128] : uint32_t(code); }

// Letters of the code page above 127 that share the width of an ASCII letter.
char baseLetter(uint32_t u)
{
    static const std::map<uint32_t, char> base = {
        {0x160, 'S'}, {0x161, 's'}, {0x17D, 'Z'}, {0x17E, 'z'}, {0x178, 'Y'},
        {0xC7, 'C'}, {0xD1, 'N'}, {0xDD, 'Y'}, {0xE7, 'c'}, {0xF1, 'n'}, {0xFD, 'y'}, {0xFF, 'y'},
        {0xAD, '-'}, {0xA0, ' '},
    };
    if (auto it = base.find(u); it != base.end()) return it->second;
    if (u >= 0xC0 && u <= 0xC5) return 'A';
    if (u >= 0xC8 && u <= 0xCB) return 'E';
    if (u >= 0xCC && u <= 0xCF) return 'I';
    if ((u >= 0xD2 && u <= 0xD6) || u == 0xD8) return 'O';
    if (u >= 0xD9 && u <= 0xDC) return 'U';
    if (u >= 0xE0 && u <= 0xE5) return 'a';
    if (u >= 0xE8 && u <= 0xEB) return 'e';
    if (u >= 0xEC && u <= 0xEF) return 'i';
    if ((u >= 0xF2 && u <= 0xF6) || u == 0xF8) return 'o';
    if (u >= 0xF9 && u <= 0xFC) return 'u';
    return 0;
}

Kind kindOf(uint32_t u)
{
    if ((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) return Kind::Capital;
    if (u >= 'a' && u <= 'z') return Kind::Lower;
    if (u == 0x161 || u == 0x17E || u == 0x153 || u == 0x192 || u == 0xAA || u == 0xBA || u == 0xB5)
        return Kind::Lower;
    if (u >= 0xDF && u <= 0xFF && u != 0xF7) return Kind::Lower;
    if (u == 0x160 || u == 0x17D || u == 0x152 || u == 0x178) return Kind::Accented;
    if (u >= 0xC0 && u <= 0xDE && u != 0xD7) return Kind::Accented;
    return Kind::Other;
}

struct Glyph {
    int code;
    int width;
    Bits bits;
};

struct BuiltFont {
    const PropFont* spec;
    std::vector<Glyph> glyphs;
    int lost = 0; // ink pixels cut off at the cell edges
};

// Hand-drawn glyphs. At the smallest sizes a few outlines do not survive the
// rasteriser: the hook of g runs into its bowl when the descender has only
// three rows, the two rings of the per cent sign fill up, and the hook of f,
// squeezed into the two rows above the x-height, becomes a block. These glyphs are
// drawn here instead, in the same weight, from row `top` down; `rows` must be
// as wide as the glyph's cell.
struct HandGlyph {
    int font, code, top;
    std::vector<const char*> rows;
};

const std::vector<HandGlyph>& handGlyphs()
{
    static const std::vector<HandGlyph> glyphs = {
        {8, 'f', 3,
         {"..####", "..##..", "######", "######", "..##..", "..##..", "..##..", "..##..", "..##..",
          "..##.."}},
        {8, 'g', 5,
         {".###.##.", "#######.", "###.###.", "##...##.", "##...##.", "###.###.", "#######.",
          ".###.##.", ".....##.", "##..###.", ".#####.."}},
        {8, '%', 3,
         {".##....##.", "####...##.", "#..#..##..", "####..##..", ".##..##...", "....##.##.",
          "...##.####", "...##.#..#", "..##..####", "..##...##."}},
        {10, 'g', 7,
         {"...####.###.", "..#########.", ".##########.", ".####..####.", ".###....###.",
          ".###....###.", ".###....###.", ".####..####.", "..#########.", "..#########.",
          "...####.###.", "........###.", ".####..####.", "..########.."}},
    };
    return glyphs;
}

const HandGlyph* handGlyph(int font, int code)
{
    for (const HandGlyph& h : handGlyphs())
        if (h.font == font && h.code == code) return &h;
    return nullptr;
}

Bits drawHandGlyph(const HandGlyph& h, int width, int height)
{
    Bits b(width, height);
    for (size_t r = 0; r < h.rows.size(); ++r) {
        if (int(std::strlen(h.rows[r])) != width) fail("hand-drawn glyph of the wrong width");
        for (int x = 0; x < width; ++x)
            if (h.rows[r][x] == '#') b.set(x, h.top + int(r));
    }
    return b;
}

BuiltFont buildPropFont(const PropFont& f)
{
    BuiltFont out{&f, {}, 0};
    const Cell base{0, f.height, f.stroke, f.rows};
    const double s = naturalScale(f.rows);

    // Digits share one horizontal plan so that numbers look even: the union
    // of their ink boxes (all have the same advance) is fitted like a glyph.
    double u0 = 1e9, u1 = -1e9, digitAdvance = 0;
    for (char c = '0'; c <= '9'; ++c) {
        Outline g;
        loadOutline(uint32_t(c), g);
        const Box b = boxOf(g.o);
        u0 = std::min(u0, b.x0);
        u1 = std::max(u1, b.x1);
        digitAdvance = g.advance;
    }
    const int digitWidth = f.widths[size_t('0' - 32)];
    const HorizontalPlan digitPlan = fitWidth(u0, u1, digitAdvance, digitWidth, f.stroke, s);

    // Widths above 127: a letter with a base ASCII letter takes its width;
    // anything else its natural advance, scaled by the ratio of the given
    // widths to the natural advances of the ASCII glyphs.
    double given = 0, naturalSum = 0;
    for (int c = 33; c <= std::min(126, f.lastCode); ++c) {
        Outline g;
        loadOutline(uint32_t(c), g);
        given += f.widths[size_t(c - 32)];
        naturalSum += g.advance * s;
    }
    const double ratio = given / naturalSum;

    for (int code = f.firstCode; code <= f.lastCode; ++code) {
        Glyph gl{code, 0, {}};
        Cell cell = base;
        if (code < 32) {
            gl.width = f.controlWidth;
            cell.w = gl.width;
            gl.bits = controlSymbol(code, cell);
        } else if (code == 127) {
            gl.width = f.rectangleWidth;
            cell.w = gl.width;
            gl.bits = rectangleSymbol(cell);
        } else if (code == 176) {
            gl.width = f.number == 8 ? 5 : 8;
            cell.w = gl.width;
            gl.bits = degreeSign(f.number, cell);
        } else {
            const uint32_t u = unicodeOf(code);
            Outline probe;
            const bool present = u != 0 && u != 0xA0 && loadOutline(u, probe);
            if (code <= 126) {
                gl.width = f.widths[size_t(code - 32)];
            } else if (char b = baseLetter(u)) {
                gl.width = f.widths[size_t(b - 32)];
            } else if (present) {
                gl.width = std::max(3, int(std::lround(probe.advance * s * ratio)));
            } else {
                gl.width = f.widths[0];
            }
            cell.w = gl.width;
            gl.bits = Bits(cell.w, cell.h);
            if (const HandGlyph* hand = handGlyph(f.number, code)) {
                gl.bits = drawHandGlyph(*hand, cell.w, cell.h);
            } else if (present) {
                const GlyphJob job{u, kindOf(u), code <= 126};
                const bool digit = code >= '0' && code <= '9' && f.widths[size_t(code - 32)] == digitWidth;
                const HorizontalPlan own = digitWithin(digitPlan, u0, u, f.stroke);
                renderGlyph(job, cell, digit ? &own : nullptr, gl.bits, &out.lost);
            }
        }
        out.glyphs.push_back(std::move(gl));
    }
    return out;
}

// ---------------------------------------------------------------------------
// The digit fonts

struct DigitFont {
    int number;
    int drawnColumns, storedColumns, rows, bytesPerColumn, lastCode;
    int boxLeft, boxRight, boxTop, boxBottom; // digit ink box
    int stroke;
    bool allCodes; // every code from 33 has ink, else only + - . and digits
};

std::vector<DigitFont> digitFontsSpec()
{
    return {
        {10, 8, 8, 16, 2, 57, 0, 5, 0, 9, 2, false},
        {12, 10, 16, 16, 2, 90, 0, 7, 1, 12, 2, true},
        {20, 16, 16, 24, 3, 57, 1, 13, 0, 19, 4, false},
        {30, 23, 23, 32, 4, 57, 0, 18, 0, 28, 6, false},
    };
}

struct BuiltDigitFont {
    const DigitFont* spec;
    std::vector<Bits> cells; // storedColumns x rows
    int lost = 0;
};

BuiltDigitFont buildDigitFont(const DigitFont& d)
{
    BuiltDigitFont out{&d, {}, 0};
    // Descenders (comma, brackets) go down to the last row of the cell.
    const Rows rows{d.boxTop, d.boxBottom, -1, d.rows - 1};
    const double s = naturalScale(rows);
    const Cell cell{d.storedColumns, d.rows, d.stroke, rows};

    // One plan for all digits: the union of their ink boxes fills the digit
    // ink box exactly.
    double u0 = 1e9, u1 = -1e9;
    for (char c = '0'; c <= '9'; ++c) {
        Outline g;
        loadOutline(uint32_t(c), g);
        const Box b = boxOf(g.o);
        u0 = std::min(u0, b.x0);
        u1 = std::max(u1, b.x1);
    }
    const int boxWidth = d.boxRight - d.boxLeft + 1;
    const double digitScale = (boxWidth - d.stroke) / (u1 - u0 - src.stem);

    for (int code = 32; code <= d.lastCode; ++code) {
        Bits bits(cell.w, cell.h);
        const bool inked = code != 32 && (d.allCodes || code == '+' || code == '-' || code == '.' ||
                                          (code >= '0' && code <= '9'));
        if (inked) {
            Outline g;
            loadOutline(uint32_t(code), g);
            const Box b = boxOf(g.o);
            HorizontalPlan plan{};
            if (code >= '0' && code <= '9') {
                plan = digitWithin({d.boxLeft, boxWidth, digitScale}, u0, uint32_t(code), d.stroke);
            } else if (!d.allCodes) {
                // + - . centred under the digit box.
                plan.scale = digitScale;
                const double inner = std::max(0.0, b.x1 - b.x0 - src.stem);
                plan.inkWidth = std::min(boxWidth, int(std::lround(inner * digitScale + d.stroke)));
                plan.inkLeft = d.boxLeft + (boxWidth - plan.inkWidth) / 2;
            } else {
                // Letters and signs at about their natural width from the left
                // edge. Only the drawn columns are shown: the wide glyphs
                // (capitals A B C D G H K M N O Q R U V W and % & @) run past
                // them, the others stay within them.
                static const std::string wide = "ABCDGHKMNOQRUVW%&@";
                const bool isWide = wide.find(char(code)) != std::string::npos;
                const double inner = std::max(0.0, b.x1 - b.x0 - src.stem);
                plan.inkWidth = int(std::lround(inner * s + d.stroke));
                plan.inkWidth = isWide ? std::clamp(plan.inkWidth, d.drawnColumns + 1, d.storedColumns)
                                       : std::min(plan.inkWidth, d.drawnColumns);
                plan.scale = inner > 0 ? (plan.inkWidth - d.stroke) / inner : s;
                plan.inkLeft = 0;
            }
            const uint32_t u = uint32_t(code);
            renderGlyph({u, kindOf(u), true}, cell, &plan, bits, &out.lost);
        }
        out.cells.push_back(std::move(bits));
    }
    return out;
}

// ---------------------------------------------------------------------------
// Output

const char* licenceNotice =
    "// The glyphs are derived from the outlines of a bold sans-serif font that\n"
    "// is licensed under the SIL Open Font License, Version 1.1 (full text in\n"
    "// text/FONTS-LICENSE.txt). These tables are a Modified Version of that Font\n"
    "// Software and are distributed under the same licence. They do not use\n"
    "// any of its Reserved Font Names.\n"
    "//\n"
    "//   Digitized data copyright (c) 2010 Google Corporation with Reserved Font\n"
    "//   Arimo, Tinos and Cousine.\n"
    "//   Copyright (c) 2012 Red Hat, Inc. with Reserved Font Name Liberation.\n";

std::string commandLine(const std::string& fontPath)
{
    return "//   cmake -S tools/fontgen -B build-fontgen && cmake --build build-fontgen\n"
           "//   build-fontgen/tq20-fontgen " + fontPath + " text\n";
}

// The glyphs that are hand-drawn in the generator rather than rendered
// from the outlines, as a comment.
std::string handDrawnNote()
{
    std::string note = "// Not rendered from the outlines: the symbols of codes 0..31, code 127 and\n"
                       "// the degree sign (drawn by the generator), and the hand-drawn glyphs\n//";
    int font = 0;
    for (const HandGlyph& h : handGlyphs()) {
        if (h.font != font) {
            note += std::string(font == 0 ? "" : ",") + " of font " + std::to_string(h.font) + ":";
            font = h.font;
        }
        note += std::string(" ") + char(h.code);
    }
    return note + ".\n";
}

std::string hex(int v)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", v & 0xFF);
    return buf;
}

std::string describe(int code)
{
    if (code > 32 && code < 127 && code != '\\') return std::string("'") + char(code) + "'";
    if (code == '\\') return "backslash";
    if (code == 32) return "space";
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", unsigned(unicodeOf(code)));
    return buf;
}

void emitBytes(std::ostream& os, const std::vector<uint8_t>& bytes, const std::string& indent)
{
    for (size_t i = 0; i < bytes.size(); i += 16) {
        os << indent;
        for (size_t j = i; j < std::min(bytes.size(), i + 16); ++j) os << hex(bytes[j]) << ",";
        os << "\n";
    }
}

std::string emitPropFonts(const std::vector<BuiltFont>& fonts, const std::string& fontPath)
{
    std::ostringstream os;
    os << "// Glyph tables of the proportional fonts 8, 9, 10, 12, 16, 20, 24, 30 and 34\n"
          "// in the format documented in text/font_tables.h. Generated; do not edit.\n"
          "// Regenerate with:\n//\n"
       << commandLine(fontPath) << "//\n" << handDrawnNote() << "//\n" << licenceNotice << "\n"
       << "#include \"text/font_tables.h\"\n\nnamespace {\n";
    for (const BuiltFont& bf : fonts) {
        const PropFont& f = *bf.spec;
        const size_t records = bf.glyphs.size();
        std::vector<uint8_t> header = {0, 0, uint8_t(f.firstCode), uint8_t(f.firstCode >> 8),
                                       uint8_t(f.lastCode), uint8_t(f.lastCode >> 8),
                                       uint8_t(f.number), uint8_t(f.height)};
        uint32_t offset = uint32_t(8 + 4 * records);
        std::vector<uint8_t> recordBytes;
        std::vector<std::vector<uint8_t>> bitmaps;
        for (const Glyph& g : bf.glyphs) {
            recordBytes.push_back(uint8_t(offset >> 16));
            recordBytes.push_back(uint8_t(g.width));
            recordBytes.push_back(uint8_t(offset));
            recordBytes.push_back(uint8_t(offset >> 8));
            std::vector<uint8_t> bm;
            const int rowBytes = (g.width + 7) / 8;
            for (int y = 0; y < f.height; ++y)
                for (int b = 0; b < rowBytes; ++b) {
                    uint8_t v = 0;
                    for (int k = 0; k < 8; ++k)
                        if (g.bits.get(8 * b + k, y)) v = uint8_t(v | (0x80 >> k));
                    bm.push_back(v);
                }
            offset += uint32_t(bm.size());
            bitmaps.push_back(std::move(bm));
        }
        if (offset >= 0x10000) fail("font table too large");
        os << "\nconst uint8_t font" << f.number << "[] = {\n    // header: codes " << f.firstCode
           << ".." << f.lastCode << ", " << f.height << " rows\n";
        emitBytes(os, header, "    ");
        os << "    // glyph records: offset bits 16..23, width, offset bits 0..7, 8..15\n";
        emitBytes(os, recordBytes, "    ");
        for (size_t i = 0; i < bf.glyphs.size(); ++i) {
            os << "    // " << bf.glyphs[i].code << " " << describe(bf.glyphs[i].code) << ", width "
               << bf.glyphs[i].width << (handGlyph(f.number, bf.glyphs[i].code) ? ", hand-drawn" : "")
               << "\n";
            emitBytes(os, bitmaps[i], "    ");
        }
        os << "};\n";
    }
    os << "\n} // namespace\n\nconst FontTable proportionalFonts[proportionalFontCount] = {\n";
    for (const BuiltFont& bf : fonts)
        os << "    {" << bf.spec->number << ", font" << bf.spec->number << ", sizeof font"
           << bf.spec->number << "},\n";
    os << "};\n";
    return os.str();
}

std::string emitDigitFonts(const std::vector<BuiltDigitFont>& fonts, const std::string& fontPath)
{
    std::ostringstream os;
    os << "// Cell tables of the fixed-cell digit fonts 10, 12, 20 and 30 in the format\n"
          "// documented in text/font_tables.h. Generated; do not edit.\n"
          "// Regenerate with:\n//\n"
       << commandLine(fontPath) << "//\n" << licenceNotice << "\n"
       << "#include \"text/font_tables.h\"\n\nnamespace {\n";
    for (const BuiltDigitFont& bf : fonts) {
        const DigitFont& d = *bf.spec;
        os << "\nconst uint8_t digitFont" << d.number << "[] = {\n";
        for (size_t i = 0; i < bf.cells.size(); ++i) {
            const Bits& c = bf.cells[i];
            std::vector<uint8_t> bytes;
            for (int x = 0; x < d.storedColumns; ++x)
                for (int k = 0; k < d.bytesPerColumn; ++k) {
                    uint8_t v = 0;
                    for (int j = 0; j < 8; ++j)
                        if (c.get(x, 8 * k + j)) v = uint8_t(v | (1 << j));
                    bytes.push_back(v);
                }
            os << "    // " << (32 + i) << " " << describe(int(32 + i)) << "\n";
            emitBytes(os, bytes, "    ");
        }
        os << "};\n";
    }
    os << "\n} // namespace\n\nconst DigitFontTable digitFonts[digitFontCount] = {\n";
    for (const BuiltDigitFont& bf : fonts) {
        const DigitFont& d = *bf.spec;
        os << "    {" << d.number << ", digitFont" << d.number << ", sizeof digitFont" << d.number
           << ", " << d.drawnColumns << ", " << d.bytesPerColumn << ", "
           << d.storedColumns * d.bytesPerColumn << ", " << d.lastCode << "},\n";
    }
    os << "};\n";
    return os.str();
}

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) fail("cannot write " + path);
}

void dumpBits(const Bits& b, const std::string& title)
{
    std::printf("%s\n", title.c_str());
    for (int y = 0; y < b.h; ++y) {
        std::printf("%2d ", y);
        for (int x = 0; x < b.w; ++x) std::putchar(b.get(x, y) ? '#' : '.');
        std::putchar('\n');
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: tq20-fontgen FONT.ttf OUTDIR | FONT.ttf --dump FONT\n");
        return 2;
    }
    const std::string fontPath = argv[1];
    if (FT_Init_FreeType(&library)) fail("cannot initialise FreeType");
    if (FT_New_Face(library, fontPath.c_str(), 0, &face)) fail("cannot open " + fontPath);
    src = measureSource();
    std::fprintf(stderr, "source: cap %.0f, x %.0f, stem %.0f, bars %.0f / %.0f units\n",
                 src.capHeight, src.xHeight, src.stem, src.capBar, src.lowerBar);

    const std::vector<PropFont> fonts = propFonts();
    const std::vector<DigitFont> digitSpecs = digitFontsSpec();

    if (argc == 4) {
        const std::string which = argv[3];
        for (const PropFont& f : fonts)
            if (which == std::to_string(f.number)) {
                const BuiltFont bf = buildPropFont(f);
                for (const Glyph& g : bf.glyphs)
                    if (g.code >= 32 && g.code != 127)
                        dumpBits(g.bits, std::to_string(g.code) + " " + describe(g.code) + " w" +
                                             std::to_string(g.width));
            }
        for (const DigitFont& d : digitSpecs)
            if (which == "d" + std::to_string(d.number)) {
                const BuiltDigitFont bd = buildDigitFont(d);
                for (size_t i = 0; i < bd.cells.size(); ++i) dumpBits(bd.cells[i], describe(int(32 + i)));
            }
        return 0;
    }

    std::vector<BuiltFont> built;
    for (const PropFont& f : fonts) {
        built.push_back(buildPropFont(f));
        std::fprintf(stderr, "font %d: %zu glyphs, %d ink pixels cut at cell edges\n", f.number,
                     built.back().glyphs.size(), built.back().lost);
    }
    std::vector<BuiltDigitFont> digits;
    for (const DigitFont& d : digitSpecs) {
        digits.push_back(buildDigitFont(d));
        std::fprintf(stderr, "digit font %d: %zu cells, %d ink pixels cut at cell edges\n", d.number,
                     digits.back().cells.size(), digits.back().lost);
    }
    // The path as given goes into the tables' header, so keep it stable.
    const std::string outDir = argv[2];
    writeFile(outDir + "/font_tables.cpp", emitPropFonts(built, fontPath));
    writeFile(outDir + "/digit_font_tables.cpp", emitDigitFonts(digits, fontPath));
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return 0;
}
