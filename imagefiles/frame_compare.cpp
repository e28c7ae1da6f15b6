/*
 * Loads a reference picture from disk into a Reference and writes the pictures that go beside it.
 * readReference takes the file into memory, hands it to readPng if it starts with the PNG
 * signature, and otherwise accepts it only at the exact size of a raw frame. decodePng turns PNG
 * bytes into palette indices or RGBA rows, which fromPalettePng or fromRgbaPng then reduces to one
 * value per frame pixel. The kind and scale stored on the way steer writeActual and writeDiff, so
 * those two need a Reference that has been filled. Failures travel as text, an empty string
 * meaning success.
 */
#include "imagefiles/frame_compare.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "imagefiles/file_writer.h"
#include "imagefiles/image_io.h"

namespace framecompare {
namespace {

constexpr size_t pngSignatureBytes = 8;
// The largest picture `png` writes is 1280 x 1024 RGB, under 4 MB even
// stored without compression; a file beyond this is no reference.
constexpr off_t maxReferenceBytes = 16 * 1024 * 1024;
constexpr unsigned opaque = 0xFF;
constexpr uint32_t diffHighlight = 0xFF00FF;
constexpr int dimShift = 2;               // a quarter of the brightness
// The shift works on the packed colour, so the low two bits of red slide into green and those of
// green into blue; the mask clears them. 0xFF8040 >> 2 is 0x3FE010, and masked it is 0x3F2010,
// each channel a quarter of what it was.
constexpr uint32_t dimMask = 0x3F3F3F;    // what each channel keeps after the shift

std::string readWholeFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    // Without O_NONBLOCK a FIFO would hold the run until a writer came; it
    // is refused below like any file that is not regular.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::strerror(errno);
    struct ::stat st {};
    std::string failure;
    if (::fstat(fd, &st) != 0) {
        failure = std::strerror(errno);
    } else if (S_ISDIR(st.st_mode)) {
        failure = std::strerror(EISDIR);
    } else if (!S_ISREG(st.st_mode)) {
        failure = "not a regular file";
    } else if (st.st_size > maxReferenceBytes) {
        failure = "too large for a frame picture";
    } else {
        // The size was checked above, which bounds this allocation. read may deliver less than
        // asked for, hence the loop; bytes appended after the fstat are not picked up.
        bytes.resize(size_t(st.st_size));
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                failure = std::strerror(errno);
                break;
            }
            if (n == 0) { // shrank while being read
                // Keeps only what arrived, so the signature and size checks judge the real length
                // and not a tail of zeros.
                bytes.resize(done);
                break;
            }
            done += size_t(n);
        }
    }
    ::close(fd);
    return failure;
}

// libpng reads from the bytes already in memory and reports an error by
// longjmp after keeping its text here.
struct PngSource {
    const uint8_t* data = nullptr;
    size_t size = 0;
    // Read position; it never passes size.
    size_t at = 0;
    char error[128] = {};
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length)
{
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    // Since at <= size, the subtraction cannot wrap, as at + length could. png_error does not
    // return: it goes through keepError to the setjmp in decodePng, so the copy below runs only
    // when enough bytes are left.
    if (length > source->size - source->at) png_error(png, "the file ends early");
    std::memcpy(out, source->data + source->at, length);
    source->at += length;
}

[[noreturn]] void keepError(png_structp png, png_const_charp message)
{
    // Copied into the source because the text must survive the jump; snprintf cuts it to 127
    // characters and a terminator.
    auto* source = static_cast<PngSource*>(png_get_error_ptr(png));
    std::snprintf(source->error, sizeof source->error, "%s", message);
    png_longjmp(png, 1);
}

// With no handler given, libpng would print its warnings to stderr.
void ignoreWarning(png_structp, png_const_charp) {}

// Owns libpng's read structures, so each return from readPng frees them. The source is registered
// as the error pointer and has to outlive the reader. If creation fails a pointer stays null,
// which decodePng checks and the destroy call accepts.
struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    explicit PngReader(PngSource& source)
    {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, keepError, ignoreWarning);
        if (png != nullptr) info = png_create_info_struct(png);
    }
    ~PngReader() { png_destroy_read_struct(&png, &info, nullptr); }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;
};

// A PNG as libpng hands it over: one byte per pixel (a palette index) or
// four (R, G, B, alpha).
struct DecodedPng {
    int width = 0;
    int height = 0;
    int scale = 0;
    int bytesPerPixel = 0;
    std::vector<uint8_t> pixels;
    // Pointers into pixels, one per row; resizing pixels would leave them dangling.
    std::vector<png_bytep> rows;
    std::vector<png_color> plte;
};

// Decodes palette images as their indices (when they carry no
// transparency) and every other image as 8-bit RGBA. libpng reports errors
// by longjmp, so nothing with a destructor is created in this frame; the
// vectors belong to the caller.
const char* decodePng(PngReader& r, PngSource& source, DecodedPng& d)
{
    if (r.png == nullptr || r.info == nullptr) return "out of memory";
    if (setjmp(png_jmpbuf(r.png))) return source.error;
    png_set_read_fn(r.png, &source, readFromMemory);
    png_read_info(r.png, r.info);
    const png_uint_32 width = png_get_image_width(r.png, r.info);
    const png_uint_32 height = png_get_image_height(r.png, r.info);
    // The size is judged before any pixel memory is allocated, so a header claiming a huge picture
    // costs nothing.
    d.scale = frameScale(long(width), long(height));
    if (d.scale == 0) return nullptr; // the caller names the size
    d.width = int(width);
    d.height = int(height);
    const int colourType = png_get_color_type(r.png, r.info);
    if (colourType == PNG_COLOR_TYPE_PALETTE && !png_get_valid(r.png, r.info, PNG_INFO_tRNS)) {
        // Indices of 1, 2 or 4 bits are spread to one byte each, so a row is width bytes at any
        // bit depth.
        png_set_packing(r.png);
        png_colorp entries = nullptr;
        int count = 0;
        png_get_PLTE(r.png, r.info, &entries, &count);
        // Copied, because the entries belong to the info struct and go away with the reader.
        d.plte.assign(entries, entries + count);
        d.bytesPerPixel = 1;
    } else {
        // Together these bring the remaining formats to four bytes per pixel: palettes, low-depth
        // grey and tRNS are expanded, 16-bit channels cut to 8, grey tripled, and an opaque alpha
        // added where the image has none.
        png_set_expand(r.png);
        png_set_strip_16(r.png);
        png_set_gray_to_rgb(r.png);
        png_set_add_alpha(r.png, opaque, PNG_FILLER_AFTER);
        d.bytesPerPixel = 4;
    }
    // Has to be requested before png_read_update_info, which settles the row layout that the check
    // below relies on.
    png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    const size_t rowBytes = size_t(width) * size_t(d.bytesPerPixel);
    // libpng writes its own row length through each row pointer, so a longer row than computed
    // here would run past the buffer.
    if (png_get_rowbytes(r.png, r.info) != rowBytes) return "unexpected pixel format";
    d.pixels.assign(rowBytes * height, 0);
    d.rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) d.rows[y] = d.pixels.data() + size_t(y) * rowBytes;
    png_read_image(r.png, d.rows.data());
    return nullptr;
}

uint32_t rgbOf(const png_color& c) { return (uint32_t(c.red) << 16) | (uint32_t(c.green) << 8) | c.blue; }

std::string fromPalettePng(const DecodedPng& d, Reference& reference)
{
    std::vector<ColourIndex> indices;
    const auto at = [&d](int px, int py) { return d.rows[size_t(py)][px]; };
    if (std::string failure = collapseBlocks(d.scale, at, indices); !failure.empty()) return failure;
    bool ours = true;
    for (const ColourIndex index : indices) {
        // This check also covers the colour lookup further down. Only indices in use are compared
        // with the instrument's palette, so a differing entry that no pixel uses does not matter.
        if (index >= d.plte.size()) return "a pixel's index lies beyond the PNG's palette";
        ours = ours && rgbOf(d.plte[index]) == palette[index];
    }
    reference.scale = d.scale;
    if (ours) {
        reference.kind = Reference::Kind::indexedPng;
        reference.indices = std::move(indices);
        return {};
    }
    reference.kind = Reference::Kind::colourPng;
    reference.colours.resize(indices.size());
    for (size_t i = 0; i < indices.size(); ++i) reference.colours[i] = rgbOf(d.plte[indices[i]]);
    return {};
}

// Rows of RGBA follow each other in the decoded pixels.
std::string fromRgbaPng(const DecodedPng& d, Reference& reference)
{
    return fromRgba(d.width, d.height, d.pixels.data(), reference);
}

std::string readPng(const std::vector<uint8_t>& bytes, Reference& reference)
{
    // Declared before the reader, so it is destroyed after it. A decoding error is returned as a
    // pointer into source.error and is copied into the string while source still exists.
    PngSource source;
    source.data = bytes.data();
    source.size = bytes.size();
    PngReader reader(source);
    DecodedPng d;
    if (const char* failure = decodePng(reader, source, d); failure != nullptr)
        return std::string("not a readable PNG: ") + failure;
    // decodePng also returns null for a size that is no frame; the header has been read by then,
    // so the info struct can supply the numbers for the message.
    if (d.scale == 0) {
        const png_uint_32 width = png_get_image_width(reader.png, reader.info);
        const png_uint_32 height = png_get_image_height(reader.png, reader.info);
        return notTheFrame(long(width), long(height));
    }
    return d.bytesPerPixel == 1 ? fromPalettePng(d, reference) : fromRgbaPng(d, reference);
}

// The picture of per-frame-pixel colours, each repeated scale x scale.
std::string writeScaledRgb(const std::string& path, const std::vector<uint32_t>& colours, int scale)
{
    const int width = lcdWidth * scale;
    const int height = lcdHeight * scale;
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Integer division maps a block to its frame pixel: at scale 3, output pixel x = 4, y
            // = 7 reads column 1, row 2, which is entry 2 * 160 + 1 = 321.
            const uint32_t c = colours[size_t(y / scale) * lcdWidth + size_t(x / scale)];
            uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
            p[0] = uint8_t(c >> 16);
            p[1] = uint8_t(c >> 8);
            p[2] = uint8_t(c);
        }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // With a null buffer libpng only reports the size needed; the second call encodes into memory
    // of that size. The output file is not touched until the encoding has succeeded.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr))
        return image.message;
    std::vector<uint8_t> encoded(size);
    if (!png_image_write_to_memory(&image, encoded.data(), &size, 0, rgb.data(), 0, nullptr))
        return image.message;
    return filewriter::writeFile(path, encoded.data(), size);
}

} // namespace

std::string readReference(const std::string& path, Reference& reference)
{
    std::vector<uint8_t> bytes;
    if (std::string failure = readWholeFile(path, bytes); !failure.empty()) return failure;
    // The length comes first because png_sig_cmp reads eight bytes.
    if (bytes.size() >= pngSignatureBytes && png_sig_cmp(bytes.data(), 0, pngSignatureBytes) == 0)
        return readPng(bytes, reference);
    if (bytes.size() != size_t(frameBytes))
        return "neither a PNG nor a raw frame of 20,480 bytes (" + std::to_string(bytes.size()) +
               " bytes)";
    reference.kind = Reference::Kind::raw;
    reference.scale = 1;
    reference.indices.assign(bytes.begin(), bytes.end());
    return {};
}

std::string besideReference(const std::string& referencePath, const char* suffix)
{
    const size_t nameStart = referencePath.find_last_of('/') + 1; // npos + 1 == 0
    // The dot must lie after the start of the name, so one in a directory does not count:
    // "a.b/frame" has its dot at 1 and its name at 4, and the suffix is simply appended.
    // "out/f.png" with "-x.png" gives "out/f-x.png".
    const size_t dot = referencePath.find_last_of('.');
    // A leading dot names a hidden file; it is not an extension.
    const bool hasExtension = dot != std::string::npos && dot > nameStart;
    return (hasExtension ? referencePath.substr(0, dot) : referencePath) + suffix;
}

std::string writeActual(const std::string& path, const Reference& reference,
                        const ColourIndex* frame)
{
    // Only a colour reference passes its scale on; the palette form is written at the default
    // scale of 1.
    if (reference.kind == Reference::Kind::colourPng)
        return imageio::writeRgbPng(path, frame, reference.scale);
    return imageio::writeIndexedPng(path, frame);
}

std::string writeDiff(const std::string& path, const Reference& reference, const ColourIndex* frame)
{
    std::vector<uint32_t> colours(frameBytes);
    for (size_t i = 0; i < colours.size(); ++i) {
        const uint32_t c = palette[frame[i]];
        // A dimmed channel reaches at most 0x3F, so an unchanged pixel can never come out as the
        // highlight.
        colours[i] = differsAt(reference, frame, i) ? diffHighlight : (c >> dimShift) & dimMask;
    }
    return writeScaledRgb(path, colours, reference.scale);
}

} // namespace framecompare
