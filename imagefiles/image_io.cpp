/*
 * Turns frames into RGB PNGs, palette PNGs or raw bytes, and reads palette PNGs back as indices.
 * Both PNG writers enlarge the frame into a pixel buffer and pass it to writePng, which opens a
 * FileWriter, lets encodePng stream into it through pngWrite, and commits only after the encoding
 * succeeded. Reading runs from readIndexedPng through decodeIndexedPng on a plain FILE. In both
 * directions libpng's errors jump back to a setjmp in the encoding or decoding function, while the
 * buffers stay with its callers.
 */
#include "imagefiles/image_io.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "imagefiles/file_writer.h"

namespace imageio {
namespace {

std::string errnoText() { return std::strerror(errno); }

// libpng hands its output to these; a failed write ends the encoding
// through png_error, keeping the writer's reason.
struct PngSink {
    // Borrowed from writePng, where it outlives the encoding.
    filewriter::FileWriter* out;
    // Still empty after a failed encoding if the error was libpng's own and not the writer's.
    std::string failure;
};

void pngWrite(png_structp png, png_bytep data, png_size_t length)
{
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    // The string that write returns is gone by the end of this statement, before png_error jumps
    // away and would skip its destructor.
    sink->failure = sink->out->write(data, length);
    if (!sink->failure.empty()) png_error(png, "write failed");
}

// The writer flushes when it commits; libpng's own flush would take the sink for a FILE.
void pngFlush(png_structp) {}

// Errors end the encoding silently; the caller reports them.
[[noreturn]] void pngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngWarning(png_structp, png_const_charp) {}

// Owns libpng's write structures. Either pointer may be null after a failed creation: encodePng
// checks for it and the destroy call accepts it.
struct PngWriter {
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngWriter()
    {
        png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
        if (png != nullptr) info = png_create_info_struct(png);
    }
    ~PngWriter() { png_destroy_write_struct(&png, &info); }
};

// Writes rows through libpng; libpng reports errors by longjmp, so no C++
// object with a destructor may live inside this frame.
bool encodePng(PngSink& sink, PngWriter& w, int width, int height, int colorType,
               const std::vector<png_color>& plte, const std::vector<png_bytep>& rows)
{
    if (w.png == nullptr || w.info == nullptr) return false;
    // Returns zero when first called; an error in any libpng call below comes back here with a
    // non-zero value.
    if (setjmp(png_jmpbuf(w.png))) return false;
    png_set_write_fn(w.png, &sink, pngWrite, pngFlush);
    // Eight bits per sample fit both uses: three bytes per RGB pixel, one byte per palette index.
    // That must agree with the bytesPerPixel used to lay out the rows.
    png_set_IHDR(w.png, w.info, png_uint_32(width), png_uint_32(height), 8, colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!plte.empty()) png_set_PLTE(w.png, w.info, plte.data(), int(plte.size()));
    png_write_info(w.png, w.info);
    png_write_image(w.png, const_cast<png_bytepp>(rows.data()));
    // Writes the closing IEND chunk; the PNG is not complete before this.
    png_write_end(w.png, nullptr);
    return true;
}

std::string writePng(const std::string& path, int width, int height, int colorType,
                     const std::vector<png_color>& plte, std::vector<uint8_t>& pixels,
                     int bytesPerPixel, const filewriter::WaitNotice& waiting)
{
    filewriter::FileWriter out;
    // Opened before the encoding starts, so an unusable path is reported without compressing
    // anything.
    if (const std::string failure = out.open(path, waiting); !failure.empty()) return failure;
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    // Rows lie back to back without padding and point into the caller's buffer, which must not be
    // resized until encoding is over.
    for (int y = 0; y < height; ++y)
        rows[size_t(y)] = pixels.data() + size_t(y) * size_t(width) * size_t(bytesPerPixel);
    PngWriter w;
    PngSink sink{&out, {}};
    if (!encodePng(sink, w, width, height, colorType, plte, rows)) {
        out.abandon();
        // The writer's reason, such as a full disk, says more than the general text and takes
        // precedence.
        return sink.failure.empty() ? "PNG encoding failed" : sink.failure;
    }
    // Syncing and renaming can still fail here, so success is known only from this result.
    return out.commit();
}

} // namespace

std::string writeFileAtomically(const std::string& path, const void* data, size_t size,
                                const filewriter::WaitNotice& waiting)
{
    return filewriter::writeFile(path, data, size, waiting);
}

std::string writeRgbPng(const std::string& path, const ColourIndex* frame, int scale,
                        const filewriter::WaitNotice& waiting)
{
    const int width = lcdWidth * scale;
    const int height = lcdHeight * scale;
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t c = palette[frame[(y / scale) * lcdWidth + x / scale]];
            uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
            // The palette colour is packed as 0xRRGGBB: 0x123456 becomes the bytes 0x12, 0x34,
            // 0x56.
            p[0] = uint8_t(c >> 16);
            p[1] = uint8_t(c >> 8);
            p[2] = uint8_t(c);
        }
    return writePng(path, width, height, PNG_COLOR_TYPE_RGB, {}, rgb, 3, waiting);
}

std::string writeRaw(const std::string& path, const ColourIndex* frame,
                     const filewriter::WaitNotice& waiting)
{
    return filewriter::writeFile(path, frame, frameBytes, waiting);
}

std::string writeIndexedPng(const std::string& path, const ColourIndex* frame, int width, int height,
                            int scale, const filewriter::WaitNotice& waiting)
{
    // Checked first because the scale sizes the buffer and is a divisor in the loop below.
    if (scale < 1) return "the scale must be at least 1";
    // The whole palette is stored in its own order, so a pixel byte is the colour index itself
    // even where two entries share a colour.
    std::vector<png_color> plte(256);
    for (size_t i = 0; i < plte.size(); ++i)
        plte[i] = {png_byte(palette[i] >> 16), png_byte(palette[i] >> 8), png_byte(palette[i])};
    const size_t outWidth = size_t(width) * size_t(scale);
    std::vector<uint8_t> pixels(outWidth * size_t(height) * size_t(scale));
    // Works backwards from each output pixel: at width 160 and scale 2, output x = 5, y = 3 takes
    // frame[1 * 160 + 2], entry 162.
    for (size_t y = 0; y < size_t(height) * size_t(scale); ++y)
        for (size_t x = 0; x < outWidth; ++x)
            pixels[y * outWidth + x] = frame[(y / size_t(scale)) * size_t(width) + x / size_t(scale)];
    return writePng(path, width * scale, height * scale, PNG_COLOR_TYPE_PALETTE, plte, pixels, 1, waiting);
}

namespace {

struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngReader()
    {
        // With no handlers given, libpng's defaults print the message to stderr and then jump to
        // the setjmp in decodeIndexedPng.
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        if (png != nullptr) info = png_create_info_struct(png);
    }
    ~PngReader() { png_destroy_read_struct(&png, &info, nullptr); }
};

// Reads the stored palette indices without any transformation. Same longjmp
// rule as encodePng: nothing with a destructor lives in this frame.
const char* decodeIndexedPng(FILE* file, PngReader& r, std::vector<ColourIndex>& pixels,
                             int& width, int& height)
{
    if (r.png == nullptr || r.info == nullptr) return "out of memory";
    if (setjmp(png_jmpbuf(r.png))) return "corrupt PNG";
    png_init_io(r.png, file);
    png_read_info(r.png, r.info);
    // Exactly one byte per pixel in a single pass is what lets the loop below read each row
    // straight into its width bytes; other depths or interlacing would break that layout.
    if (png_get_color_type(r.png, r.info) != PNG_COLOR_TYPE_PALETTE ||
        png_get_bit_depth(r.png, r.info) != 8 ||
        png_get_interlace_type(r.png, r.info) != PNG_INTERLACE_NONE)
        return "not an 8-bit palette PNG";
    width = int(png_get_image_width(r.png, r.info));
    height = int(png_get_image_height(r.png, r.info));
    // The results go straight to the caller's variables, so after a later read error they may hold
    // the size and part of the picture.
    pixels.assign(size_t(width) * size_t(height), 0);
    for (int y = 0; y < height; ++y) png_read_row(r.png, pixels.data() + size_t(y) * size_t(width), nullptr);
    return nullptr;
}

} // namespace

std::string readIndexedPng(const std::string& path, std::vector<ColourIndex>& pixels, int& width,
                           int& height)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return errnoText();
    PngReader r;
    const char* failure = decodeIndexedPng(file, r, pixels, width, height);
    // Reached after a decoding error too, since the jump ends inside decodeIndexedPng. The failure
    // texts are string literals and stay valid.
    std::fclose(file);
    return failure == nullptr ? std::string() : std::string(failure);
}

} // namespace imageio
