/*
 * Writes a folder with an HTML page of check results and the PNG pictures it refers to.
 * writePictures saves the images of one compare and fills a Pictures record with their file names
 * and the first differing pixel; the caller puts that record in a Check and the checks in a Page.
 * pageHtml then orders the checks and nests section, pictures and figure, each appending to one
 * string, and writePage stores the result. Functions that write files return an empty string on
 * success and a reason otherwise. The page is built from the records alone, without looking at the
 * picture files.
 */
#include "imagefiles/check_report.h"

#include <png.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "imagefiles/file_writer.h"
#include "imagefiles/image_io.h"

namespace checkreport {
namespace {

namespace fs = std::filesystem;

// The page shows each frame three times its size: 480 x 384, three of them
// side by side in 1,500 pixels across.
constexpr int zoom = 3;
constexpr const char* pageName = "index.html";

// An empty name gives the folder itself with a trailing separator, which writePictures uses in its
// message when the folder cannot be made.
std::string picturePath(const std::string& dir, const std::string& name)
{
    return (fs::path(dir) / picturesFolder / name).string();
}

// Both kinds of quote are replaced too, so the result fits inside an attribute as well as in
// running text. The input is walked once and the output is not read again, so the & of an added
// entity is not escaped twice: "a<b" becomes "a&lt;b".
std::string escape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// A reference's colour at each frame pixel: the palette's for indices, the
// picture's own otherwise.
std::vector<uint32_t> referenceColours(const framecompare::Reference& reference)
{
    std::vector<uint32_t> colours(frameBytes);
    for (size_t i = 0; i < colours.size(); ++i)
        colours[i] = reference.kind == framecompare::Reference::Kind::colourPng ? reference.colours[i]
                                                                                  : palette[reference.indices[i]];
    return colours;
}

// colours must hold at least lcdWidth * lcdHeight entries, row by row from the top, because libpng
// takes that many pixels from the buffer without being told its length.
std::string writeColours(const std::string& path, const std::vector<uint32_t>& colours)
{
    std::vector<uint8_t> rgb(colours.size() * 3);
    for (size_t i = 0; i < colours.size(); ++i) {
        // A colour is 0xRRGGBB, and the casts keep the low byte of each shift: 0x2E7D32 is stored
        // as 2E, 7D, 32.
        rgb[i * 3] = uint8_t(colours[i] >> 16);
        rgb[i * 3 + 1] = uint8_t(colours[i] >> 8);
        rgb[i * 3 + 2] = uint8_t(colours[i]);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = lcdWidth;
    image.height = lcdHeight;
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // With a null buffer libpng only works out the encoded size; the second call does the writing
    // and sets size to the bytes used. After a failure the reason is in image.message.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr)) return image.message;
    std::vector<uint8_t> encoded(size);
    if (!png_image_write_to_memory(&image, encoded.data(), &size, 0, rgb.data(), 0, nullptr))
        return image.message;
    return filewriter::writeFile(path, encoded.data(), size);
}

// Percent of the picture's width or height at which frame pixel n starts,
// to four places: 1/160 and 1/128 are exact there, so the box lands on the
// pixel's edge at any size the page is shown.
std::string percent(int n, int of)
{
    constexpr long places = 10000;
    const long scaled = long(n) * 100 * places / of;
    std::string rest = std::to_string(scaled % places);
    // The fraction needs its leading zeros: pixel 9 of 128 gives scaled 70312, whose remainder 312
    // must become "0312", or 7.0312% would read as 7.312%. The remainder of a non-negative n has
    // at most four digits, so the subtraction cannot wrap.
    rest.insert(0, 4 - rest.size(), '0');
    return std::to_string(scaled / places) + "." + rest + '%';
}

// src is a path relative to the page. escape covers the characters special to HTML, not those
// special to a URL such as # or %; plainName replaces those in a stem. The box is drawn only when
// there is a difference, since x and y mean nothing while count is 0.
void figure(std::string& out, const std::string& src, const std::string& caption, const Pictures& p)
{
    out += "<figure><div class=\"frame\"><img src=\"" + escape(src) + "\" alt=\"" + escape(caption) +
           "\" width=\"" + std::to_string(lcdWidth * zoom) + "\" height=\"" + std::to_string(lcdHeight * zoom) +
           "\">";
    // The box sits on the same pixel of all three pictures, so the eye can
    // go from one to the next.
    if (p.count > 0 && !p.diff.empty())
        out += "<span class=\"mark\" style=\"left:" + percent(p.x, lcdWidth) + ";top:" + percent(p.y, lcdHeight) +
               "\" title=\"pixel (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")\"></span>";
    out += "</div><figcaption>" + escape(caption) + "</figcaption></figure>";
}

void pictures(std::string& out, const Check& check)
{
    // check.pictures must be set; section tests it before calling.
    const Pictures& p = *check.pictures;
    // Relative to the page and without dir, so the report folder can be moved as a whole.
    const std::string prefix = std::string(picturesFolder) + "/";
    out += "<div class=\"pictures\">";
    if (!p.reference.empty()) figure(out, prefix + p.reference, "reference", p);
    figure(out, prefix + p.actual, "actual frame", p);
    if (!p.diff.empty()) {
        // One pixel at (5, 7) reads "difference: 1 pixel, first at (5, 7)".
        const std::string caption =
            p.count == 0 ? "difference: none"
                         : "difference: " + std::to_string(p.count) + (p.count == 1 ? " pixel" : " pixels") +
                               ", first at (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
        figure(out, prefix + p.diff, caption, p);
    }
    out += "</div>";
}

// number is the place on the page, not in the run, so the check-N ids shift when failed checks are
// put first.
void section(std::string& out, const Check& check, size_t number)
{
    // The word is both the visible label and a CSS class; changing it means changing the .held and
    // .failed rules in style.
    const char* verdict = check.held ? "held" : "failed";
    out += "<section class=\"check " + std::string(verdict) + "\" id=\"check-" + std::to_string(number) + "\">\n";
    out += "<h2><span class=\"verdict\">" + std::string(verdict) + "</span>";
    if (!check.group.empty()) out += " <span class=\"group\">" + escape(check.group) + "</span>";
    if (!check.where.empty()) out += " <span class=\"where\">" + escape(check.where) + "</span>";
    out += " <code>" + escape(check.command) + "</code></h2>\n";
    if (!check.message.empty()) out += "<p class=\"message\">" + escape(check.message) + "</p>\n";
    if (check.pictures) {
        // A page of a long session stays readable: the pictures of a check
        // that held are one click away.
        out += check.held ? "<details><summary>pictures</summary>" : "<div>";
        pictures(out, check);
        // Must test the same condition as the opening tag above, or the elements no longer pair
        // up.
        out += check.held ? "</details>\n" : "</div>\n";
    }
    if (!check.held && !check.accept.empty())
        out += "<p class=\"accept\">accept the new frame: <code>" + escape(check.accept) + "</code></p>\n";
    out += "</section>\n";
}

// The 160 and 128 in .mark are the frame's width and height written out, and do not follow
// lcdWidth and lcdHeight as the box's position does. The content box covers one frame pixel, and
// the margin of -3px moves the 3px border outside it so that the pixel stays visible.
constexpr const char* style = R"(body{font:15px/1.4 system-ui,sans-serif;margin:1.5em;color:#111;background:#fafafa}
h1{font-size:1.4em;margin:0 0 .2em}
.summary{margin:0 0 1.2em;color:#333}
.check{border-left:6px solid #888;background:#fff;margin:0 0 1em;padding:.6em 1em;box-shadow:0 1px 2px #0002}
.check.failed{border-color:#c62828}
.check.held{border-color:#2e7d32}
h2{font-size:1em;margin:0 0 .3em;font-weight:normal}
.verdict{font-weight:bold;text-transform:uppercase;letter-spacing:.05em}
.failed .verdict{color:#c62828}
.held .verdict{color:#2e7d32}
.group,.where{color:#555}
code{font:13px ui-monospace,monospace;background:#eee;padding:.1em .3em;border-radius:3px;word-break:break-all}
.message{margin:.2em 0 .5em;font-family:ui-monospace,monospace;font-size:13px;white-space:pre-wrap;word-break:break-word}
.pictures{display:flex;flex-wrap:wrap;gap:12px}
figure{margin:0}
figcaption{font-size:13px;color:#333}
.frame{position:relative;line-height:0;background:#000}
.frame img{image-rendering:pixelated;image-rendering:crisp-edges;display:block}
.mark{position:absolute;width:calc(100% / 160);height:calc(100% / 128);box-sizing:content-box;margin:-3px 0 0 -3px;border:3px solid #00e5ff;outline:2px solid #000;pointer-events:none}
.accept{margin:.5em 0 0}
)";

} // namespace

void clearPictures(const std::string& dir)
{
    std::error_code ec;
    // A missing folder sets ec at once and the loop does not start. Errors on a single file go to
    // statusError, so one that cannot be removed does not end the pass. symlink_status looks at
    // the link itself, so a link named like a picture stays.
    for (fs::directory_iterator it(fs::path(dir) / picturesFolder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code statusError;
        if (it->path().extension() == ".png" && it->symlink_status(statusError).type() == fs::file_type::regular)
            fs::remove(it->path(), statusError);
    }
}

std::string writePictures(const std::string& dir, const std::string& stem,
                          const framecompare::Reference* reference, const ColourIndex* frame, Pictures& p)
{
    std::error_code ec;
    fs::create_directories(fs::path(dir) / picturesFolder, ec);
    if (ec) return "cannot make " + picturePath(dir, "") + ": " + ec.message();
    // Clears what an earlier compare left in p. The names are set before the files are written, so
    // after a failure p may name a picture that does not exist; go by the returned string.
    p = Pictures{};
    p.actual = stem + "-frame.png";
    if (const std::string failure = imageio::writeRgbPng(picturePath(dir, p.actual), frame, 1); !failure.empty())
        return "cannot write " + picturePath(dir, p.actual) + ": " + failure;
    // Without a reference, count stays 0 and diff empty, which makes the page show the actual
    // frame alone and no box.
    if (reference == nullptr) return {};
    const framecompare::Difference d = framecompare::compareFrame(*reference, frame);
    p.count = d.count;
    p.x = d.x;
    p.y = d.y;
    p.reference = stem + "-reference.png";
    if (const std::string failure = writeColours(picturePath(dir, p.reference), referenceColours(*reference));
        !failure.empty())
        return "cannot write " + picturePath(dir, p.reference) + ": " + failure;
    // The page enlarges the pictures itself; the diff at the frame's size.
    framecompare::Reference unscaled = *reference;
    // Changed on a copy, because the caller's reference is const and keeps its own scale.
    unscaled.scale = 1;
    p.diff = stem + "-difference.png";
    if (const std::string failure = framecompare::writeDiff(picturePath(dir, p.diff), unscaled, frame);
        !failure.empty())
        return "cannot write " + picturePath(dir, p.diff) + ": " + failure;
    return {};
}

std::string pageHtml(const Page& page)
{
    // Pointers into page.checks, so sorting leaves the caller's page as it is and copies no Check.
    std::vector<const Check*> order;
    for (const Check& c : page.checks) order.push_back(&c);
    // Stable, so the order of the run survives within each group: held A, failed B, held C, failed
    // D come out as B, D, A, C.
    if (page.failedFirst)
        std::stable_sort(order.begin(), order.end(), [](const Check* a, const Check* b) { return !a->held && b->held; });
    const long failed = std::count_if(page.checks.begin(), page.checks.end(), [](const Check& c) { return !c.held; });
    const size_t total = page.checks.size();

    std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
                      escape(page.title) + "</title>\n<style>\n" + style + "</style>\n</head>\n<body>\n";
    out += "<h1>" + escape(page.title) + "</h1>\n<p class=\"summary\">";
    out += std::to_string(total) + (total == 1 ? " check" : " checks") + ": ";
    // Five checks with two failures read "5 checks: 2 failed, 3 held".
    out += failed == 0 ? std::string("all held")
                       : std::to_string(failed) + " failed, " + std::to_string(long(total) - failed) + " held";
    out += "</p>\n";
    for (size_t i = 0; i < order.size(); ++i) section(out, *order[i], i + 1);
    if (total == 0) out += "<p>No check ran.</p>\n";
    out += "</body>\n</html>\n";
    return out;
}

std::string pagePath(const std::string& dir) { return (fs::path(dir) / pageName).string(); }

std::string writePage(const std::string& dir, const Page& page)
{
    std::error_code ec;
    // A folder that already exists is no error here.
    fs::create_directories(dir, ec);
    if (ec) return "cannot make " + dir + ": " + ec.message();
    const std::string html = pageHtml(page);
    const std::string path = pagePath(dir);
    if (const std::string failure = imageio::writeFileAtomically(path, html.data(), html.size()); !failure.empty())
        return "cannot write " + path + ": " + failure;
    return {};
}

// Works byte by byte, so a letter of two bytes in UTF-8 becomes two underscores. "test_x.py::a[1]"
// gives "test_x.py__a_1_", an empty text "_" and ".." gives "_..". Different texts can give the
// same name, as "a/b" and "a:b" do, so a caller that needs distinct files has to add something of
// its own.
std::string plainName(const std::string& text)
{
    std::string out = text;
    for (char& c : out) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.';
        if (!plain) c = '_';
    }
    // "." and ".." are no file names of their own.
    if (out.find_first_not_of('.') == std::string::npos) out.insert(0, "_");
    return out;
}

} // namespace checkreport
