// What the documentation tells a user to type works as written: every
// tq20-run command of README.md and the guide in docs/ runs in a fresh copy of
// the files it needs, and the keys under each gallery picture reach it.
#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "runner/script.h"
#include "screens/menu_paths.h"

namespace fs = std::filesystem;

namespace {

// The checkout: the golden frames live in its tests/golden.
const fs::path sourceDir = fs::path(TQ20_GOLDEN_DIR).parent_path().parent_path();

// The gallery dials the factory code of a default build and a wrong code
// of 1000; with other codes its code screens come out otherwise.
constexpr int galleryFactoryCode = 1234;
constexpr int galleryWrongCode = 1000;
bool defaultCodes()
{
    return menus::testFactoryCode() == galleryFactoryCode && menus::testMasterCode() != galleryWrongCode;
}

std::string readFile(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The command lines of the ```sh blocks that run the runner as built.
std::vector<std::string> runnerExamples(const fs::path& markdown)
{
    std::vector<std::string> examples;
    std::istringstream in(readFile(markdown));
    bool inShell = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("```", 0) == 0) {
            inShell = !inShell && line == "```sh";
            continue;
        }
        // A pipe into tq20-link, and a paced run (real time, a port beside
        // its reader), are the guide's commands test's (tests/docs).
        if (inShell && line.find("build/bin/tq20-run") != std::string::npos &&
            line.find("build/bin/tq20-link") == std::string::npos && line.find("--paced") == std::string::npos)
            examples.push_back(line);
    }
    return examples;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Pixels of a PNG as RGBA, or empty when it is not one.
std::vector<uint8_t> pngPixels(const fs::path& p)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, p.c_str())) return {};
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    pixels.push_back(uint8_t(image.width)); // two sizes cannot compare equal
    pixels.push_back(uint8_t(image.height));
    return pixels;
}

class DocsExamples : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override
    {
        dir = fs::temp_directory_path() /
              ("tq20-docs-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
};

TEST_F(DocsExamples, EveryRunnerCommandOfTheDocsRunsInAFreshCopy)
{
    // A clone holds docs/ and no output folder; the examples need nothing else.
    fs::copy(sourceDir / "docs", dir / "docs", fs::copy_options::recursive);
    std::map<fs::path, std::string> committed;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) committed[e.path()] = readFile(e.path());

    std::vector<std::string> examples = runnerExamples(sourceDir / "README.md");
    ASSERT_GE(examples.size(), 1u) << "README.md lost its tq20-run tour";
    std::vector<fs::path> pages;
    for (const auto& e : fs::directory_iterator(sourceDir / "docs"))
        if (e.path().extension() == ".md") pages.push_back(e.path());
    std::sort(pages.begin(), pages.end());
    for (const fs::path& page : pages)
        for (const std::string& e : runnerExamples(page)) examples.push_back(e);
    ASSERT_GE(examples.size(), 5u) << "the guide lost its tq20-run examples";
    for (const std::string& example : examples) {
        SCOPED_TRACE(example);
        const std::string command = replaceAll(example, "build/bin/tq20-run", TQ20_RUNNER);
        const fs::path err = dir / "stderr.txt";
        std::ofstream(dir / "example.sh") << command << '\n';
        const int status = std::system(("cd '" + dir.string() + "' && sh example.sh </dev/null >/dev/null 2>'" +
                                        err.string() + "'")
                                           .c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), runOk);
        EXPECT_EQ(readFile(err), "");
        fs::remove(err);
        fs::remove(dir / "example.sh");
    }

    // Files the examples rewrite come out as committed, and no check left
    // a picture of a mismatch.
    for (const auto& [path, bytes] : committed) {
        SCOPED_TRACE(path.string());
        if (path.parent_path().filename() == "gallery" && !defaultCodes()) continue;
        const std::string now = readFile(path);
        if (now != bytes) {
            std::ofstream(dir / "committed.png", std::ios::binary) << bytes;
            const std::vector<uint8_t> was = pngPixels(dir / "committed.png");
            EXPECT_FALSE(was.empty()) << "a file that is not a picture changed";
            EXPECT_EQ(pngPixels(path), was) << "the picture changed";
        }
    }
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        EXPECT_EQ(name.find(".actual."), std::string::npos) << name;
        EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
    }
}

struct GalleryEntry {
    std::string picture; // file name in docs/gallery
    std::string caption;
};

// The pictures of the gallery table with the caption cell under each.
std::vector<GalleryEntry> galleryEntries()
{
    std::vector<GalleryEntry> entries;
    const std::regex picture(R"(!\[\]\(gallery/([^)]+)\))");
    std::istringstream in(readFile(sourceDir / "docs" / "gallery.md"));
    std::vector<std::string> above;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind('|', 0) != 0) continue;
        std::vector<std::string> cells;
        std::istringstream row(line.substr(1));
        for (std::string cell; std::getline(row, cell, '|');) cells.push_back(cell);
        std::vector<std::string> pictures;
        for (const std::string& cell : cells) {
            std::smatch m;
            pictures.push_back(std::regex_search(cell, m, picture) ? m[1].str() : "");
        }
        if (std::any_of(pictures.begin(), pictures.end(), [](const std::string& p) { return !p.empty(); })) {
            above = pictures;
            continue;
        }
        for (size_t i = 0; i < above.size() && i < cells.size(); ++i)
            if (!above[i].empty()) entries.push_back({above[i], cells[i]});
        above.clear();
    }
    return entries;
}

// The caption's path as a script from power-on, or empty when it names none.
std::string pathScript(const std::string& caption)
{
    static const std::regex keys(R"(Keys: (none|`([12PUD ]+)`)(, then `([a-z -]+)`)?)");
    std::smatch m;
    if (!std::regex_search(caption, m, keys)) return {};
    std::string script = "on\nalt 2470\nvsi 700\nframe 2\n";
    for (const char key : m[2].str()) {
        static const std::map<char, const char*> names{
            {'1', "F1"}, {'2', "F2"}, {'P', "PUSH"}, {'U', "UP"}, {'D', "DOWN"}};
        if (key != ' ') script += std::string("key ") + names.at(key) + "\nframe\n";
    }
    if (m[4].matched) script += m[4].str() + "\n";
    return script + "frame\n";
}

TEST_F(DocsExamples, TheKeysUnderEachGalleryPictureReachIt)
{
    if (!defaultCodes()) GTEST_SKIP() << "the gallery shows a build with the default codes";
    const std::vector<GalleryEntry> entries = galleryEntries();
    std::vector<std::string> named;
    for (const GalleryEntry& entry : entries) {
        SCOPED_TRACE(entry.picture);
        named.push_back(entry.picture);
        const std::string script = pathScript(entry.caption);
        ASSERT_FALSE(script.empty()) << "no keys in: " << entry.caption;
        // The picture is copied so that a mismatch leaves its diff here.
        fs::copy_file(sourceDir / "docs" / "gallery" / entry.picture, dir / entry.picture);
        std::istringstream in(script + "compare " + (dir / entry.picture).string() + "\n");
        std::ostringstream out, err;
        EXPECT_EQ(runScript(in, RunnerOptions{}, out, err), runOk) << err.str();
    }
    std::vector<std::string> pictures;
    for (const auto& e : fs::directory_iterator(sourceDir / "docs" / "gallery"))
        pictures.push_back(e.path().filename().string());
    std::sort(pictures.begin(), pictures.end());
    std::sort(named.begin(), named.end());
    EXPECT_EQ(named, pictures) << "every picture is in the table once";
}

} // namespace
