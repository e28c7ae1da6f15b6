/*
 * Checks the frame buffer against a reference PNG, or overwrites that reference when the
 * environment asks for it. A check loads the reference, compares its size with the screen's, then
 * counts differing pixels while building a diff image in memory. The artifact directory is touched
 * only after a mismatch, so a passing comparison leaves no files.
 */
#include "support/golden.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "lcd/lcd.h"
#include "imagefiles/image_io.h"

namespace {

// Unset, empty and exactly "0" mean off; any other value, even "false", turns updating on.
bool updating()
{
    const char* v = std::getenv("TQ20_UPDATE_GOLDEN");
    return v != nullptr && *v != '\0' && std::string(v) != "0";
}

std::string artifact(const std::string& file)
{
    std::filesystem::create_directories(TQ20_ARTIFACT_DIR);
    return std::string(TQ20_ARTIFACT_DIR) + "/" + file;
}

} // namespace

::testing::AssertionResult matchesGolden(const std::string& name)
{
    const std::string reference = std::string(TQ20_GOLDEN_DIR) + "/" + name + ".png";
    if (updating()) {
        const std::string failure = imageio::writeIndexedPng(reference, frameBuffer);
        if (!failure.empty()) return ::testing::AssertionFailure() << "cannot write " << reference << ": " << failure;
        return ::testing::AssertionSuccess();
    }

    std::vector<ColourIndex> expected;
    int width = 0, height = 0;
    const std::string failure = imageio::readIndexedPng(reference, expected, width, height);
    if (!failure.empty())
        return ::testing::AssertionFailure()
               << "no usable reference " << reference << " (" << failure
               << "); create it with TQ20_UPDATE_GOLDEN=1 and look at it";
    // Must come before the loop, which indexes expected by the screen's own pixel count.
    if (width != lcdWidth || height != lcdHeight)
        return ::testing::AssertionFailure() << reference << " is " << width << " x " << height;

    // firstDiff stays -1 until a pixel differs; the return on a zero count keeps that -1 from
    // being used as an index below.
    int firstDiff = -1, count = 0;
    std::vector<ColourIndex> diff(frameBytes);
    for (int i = 0; i < frameBytes; ++i) {
        const bool differs = frameBuffer[i] != expected[size_t(i)];
        if (differs) {
            ++count;
            if (firstDiff < 0) firstDiff = i;
        }
        // Matching non-zero pixels stay visible as 227, which shows where in the drawing a
        // difference lies.
        diff[size_t(i)] = differs ? ColourIndex(9) : (frameBuffer[i] != 0 ? ColourIndex(227) : ColourIndex(0));
    }
    if (count == 0) return ::testing::AssertionSuccess();

    const std::string actualPath = artifact(name + ".actual.png");
    const std::string diffPath = artifact(name + ".diff.png");
    imageio::writeIndexedPng(actualPath, frameBuffer);
    imageio::writeIndexedPng(diffPath, diff.data());
    // Index 330 on a 160-wide screen is reported as (10, 2).
    return ::testing::AssertionFailure()
           << name << ": " << count << " pixels differ; first at (" << firstDiff % lcdWidth << ", "
           << firstDiff / lcdWidth << "): expected " << int(expected[size_t(firstDiff)]) << ", got "
           << int(frameBuffer[firstDiff]) << "; see " << actualPath << " and " << diffPath;
}
