// The window's Save LCD Image writer on a raw frame, for the browser test
// that holds the page's download to the same bytes:
//   lcd_png_reference FRAME.raw SCALE OUT.png
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imagefiles/image_io.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s FRAME.raw SCALE OUT.png\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    if (bytes.size() != frameBytes) {
        std::fprintf(stderr, "%s: not a raw frame of %zu bytes\n", argv[1], size_t(frameBytes));
        return 1;
    }
    const int scale = std::atoi(argv[2]);
    const std::string failure = imageio::writeIndexedPng(
        argv[3], reinterpret_cast<const ColourIndex*>(bytes.data()), lcdWidth, lcdHeight, scale);
    if (!failure.empty()) {
        std::fprintf(stderr, "%s: %s\n", argv[3], failure.c_str());
        return 1;
    }
    return 0;
}
