// tq20-run --report: the page of a run's checks and the pictures it shows,
// read back as a browser would get them.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

#include "lcd/lcd.h"
#include "runner/script.h"
#include "support/run_script.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, because the iterator of a failed stream
// equals the end iterator at once. A missing page therefore shows up as missing text, not as an
// error here.
std::string readText(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A picture as 0xRRGGBB a pixel; empty when it is no PNG of the frame's size.
std::vector<uint32_t> pictureColours(const fs::path& p)
{
    // libpng's simplified interface needs a zeroed structure with its version set before the first
    // call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, p.c_str())) return {};
    image.format = PNG_FORMAT_RGB;
    // The size follows from the format as well as the dimensions, so the buffer is made only once
    // both are set: 3 bytes a pixel for PNG_FORMAT_RGB.
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
    // The dimensions are compared after the read has finished, because png_image_finish_read also
    // frees what libpng holds for the image. Returning between the two calls would leak it.
    if (image.width != lcdWidth || image.height != lcdHeight) return {};
    std::vector<uint32_t> colours;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        colours.push_back(uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2]);
    return colours;
}

// Turns palette indices into the 0xRRGGBB form that pictureColours gives, so a drawn frame and a
// decoded PNG compare as whole vectors.
std::vector<uint32_t> frameColours(const std::vector<ColourIndex>& frame)
{
    std::vector<uint32_t> colours;
    for (const ColourIndex i : frame) colours.push_back(palette[i]);
    return colours;
}

// The frame a script leaves, as the runner's script player draws it.
std::vector<ColourIndex> frameOf(const std::string& script)
{
    frontpanel::FrontPanel panel;
    script::Host host;
    script::Player player(panel, host, script);
    player.runToEnd();
    // A script that fails is recorded as a test failure without stopping, so the caller still gets
    // a frame back.
    EXPECT_EQ(player.status(), runOk) << player.message();
    // The frame is copied out because the panel is local and ends with this function.
    return {panel.frame(), panel.frame() + frameBytes};
}

// The page's checks, one <section> each, in the page's order.
std::vector<std::string> sections(const std::string& html)
{
    std::vector<std::string> found;
    // The class [^] matches newlines too, and the lazy *? ends each match at the nearest closing
    // tag, so two checks do not merge into one. The class attribute is left open after "check" to
    // accept both held and failed ones.
    const std::regex section(R"(<section class="check[^]*?</section>)");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), section); it != std::sregex_iterator(); ++it)
        found.push_back(it->str());
    return found;
}

class Report : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override
    {
        // The process id and the test's name keep tests that run at the same time in separate
        // processes out of each other's directories.
        dir = fs::temp_directory_path() /
              ("tq20-report-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Leftovers of a stopped run with the same process id would otherwise count as this test's
        // files.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    RunResult runReported(const std::string& script, const fs::path& reportDir)
    {
        RunnerOptions options;
        options.reportDir = reportDir.string();
        return run(script, options);
    }
};

TEST_F(Report, EachCheckWithItsLineAndTheFailedCompareWithItsThreePictures)
{
    const std::string reference = path("main.raw");
    const std::string script = "on\nalt 0\nframe\nraw " + reference +
                               "\nexpect currentScreen mainScreen\ncompare " + reference +
                               "\nalt 1234\nframe\ncompare " + reference + "\nexpect altitude 0\n";
    // The same script without a report gives the status and the error text that the reported run
    // is measured against.
    const RunResult plain = run(script);
    const fs::path report = dir / "out" / "r"; // made, with its parent
    const RunResult reported = runReported(script, report);

    // The report adds its page and one line saying where; the run is as
    // it was.
    ASSERT_EQ(plain.status, runCheckFailed);
    EXPECT_EQ(reported.status, plain.status);
    EXPECT_EQ(reported.err, plain.err + "tq20-run: report: " + (report / "index.html").string() + "\n");

    const std::string html = readText(report / "index.html");
    ASSERT_FALSE(html.empty());
    EXPECT_NE(html.find("3 checks: 1 failed, 2 held"), std::string::npos);
    const std::vector<std::string> checks = sections(html);
    ASSERT_EQ(checks.size(), 3u) << html; // the run stops at line 9: line 10 never ran
    struct Expected {
        int line;
        const char* verdict;
        std::string command;
    };
    const Expected expected[] = {{5, "held", "expect currentScreen mainScreen"},
                                 {6, "held", "compare " + reference},
                                 {9, "failed", "compare " + reference}};
    for (size_t i = 0; i < checks.size(); ++i) {
        SCOPED_TRACE(checks[i]);
        EXPECT_NE(checks[i].find("check " + std::string(expected[i].verdict)), std::string::npos);
        EXPECT_NE(checks[i].find("line " + std::to_string(expected[i].line) + "<"), std::string::npos);
        EXPECT_NE(checks[i].find("<code>" + expected[i].command + "</code>"), std::string::npos);
    }
    // The failed check says what standard error says of it.
    const std::string message = plain.err.substr(plain.err.find("line 9: ") + 8, plain.err.find('\n') - 8 - plain.err.find("line 9: "));
    EXPECT_NE(checks[2].find("<p class=\"message\">" + message + "</p>"), std::string::npos) << message;
    // The page offers a command that accepts the new picture. Its single quotes appear as &#39;
    // because the command is escaped for HTML.
    EXPECT_NE(checks[2].find("mv -- &#39;" + path("main.actual.png") + "&#39; &#39;" + reference + "&#39;"),
              std::string::npos);

    // Its pictures: the reference, the frame, the difference, at the
    // frame's size, with the first differing pixel marked on each.
    const std::vector<uint32_t> before = frameColours(frameOf("on\nalt 0\nframe\n"));
    // This panel goes straight to 1234, while the run drew a frame at altitude 0 first. The two
    // agree only as long as that earlier pass leaves no trace in the picture.
    const std::vector<uint32_t> after = frameColours(frameOf("on\nalt 1234\nframe\n"));
    EXPECT_EQ(pictureColours(report / "pictures" / "line-9-reference.png"), before);
    EXPECT_EQ(pictureColours(report / "pictures" / "line-9-frame.png"), after);
    const std::vector<uint32_t> diff = pictureColours(report / "pictures" / "line-9-difference.png");
    // A picture that could not be read has size 0 and stops the test here, before the loops below
    // index three vectors with one counter.
    ASSERT_EQ(diff.size(), size_t(frameBytes));
    size_t first = 0;
    while (first < before.size() && before[first] == after[first]) ++first;
    // Two equal frames would leave first at the end, and the position worked out from it would
    // mean nothing.
    ASSERT_LT(first, before.size());
    // Frames are stored row by row. With a width of 160, index 1000 is x = 40, y = 6.
    const int x = int(first % lcdWidth), y = int(first / lcdWidth);
    EXPECT_NE(message.find("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")"), std::string::npos);
    for (size_t i = 0; i < diff.size(); ++i)
        if (before[i] != after[i]) {
            // Pixels that differ must be pure magenta; what the picture shows at equal pixels is
            // left open.
            ASSERT_EQ(diff[i], 0xFF00FFu) << i;
        }
    for (const char* name : {"line-9-reference.png", "line-9-frame.png", "line-9-difference.png"})
        EXPECT_NE(checks[2].find("src=\"pictures/" + std::string(name) + "\""), std::string::npos) << name;
    std::smatch mark;
    const std::string failed = checks[2];
    ASSERT_TRUE(std::regex_search(failed, mark, std::regex(R"(class="mark" style="left:([0-9.]+)%;top:([0-9.]+)%)")));
    // The mark is placed in percent of the picture, so it stays right at any enlargement: x = 40
    // of 160 is 25%, y = 6 of 128 is 4.6875%. The tolerance allows for rounding in the printed
    // number.
    EXPECT_NEAR(std::stod(mark[1]), 100.0 * x / lcdWidth, 1e-4);
    EXPECT_NEAR(std::stod(mark[2]), 100.0 * y / lcdHeight, 1e-4);
    // Enlarged without smoothing, and nothing fetched from outside the folder.
    EXPECT_NE(html.find("image-rendering:pixelated"), std::string::npos);
    EXPECT_EQ(html.find("http"), std::string::npos);
    EXPECT_EQ(html.find("<script"), std::string::npos);
    // The compare that held has its pictures too, with no mark.
    EXPECT_EQ(pictureColours(report / "pictures" / "line-6-frame.png"), before);
    EXPECT_EQ(checks[1].find("class=\"mark\""), std::string::npos);
    EXPECT_NE(checks[1].find("frame matches " + reference), std::string::npos);
}

TEST_F(Report, ARunThatEndsOnALineThatIsNoHeldCheckShowsThatLineLast)
{
    struct Case {
        const char* name;
        std::string script;
        int status;
        std::string message;
        bool framePicture; // a compare without a readable reference still shows the frame
    };
    const Case cases[] = {
        {"bad line", "on\nframe\nexpect currentScreen mainScreen\nfly\n", runScriptError, "unknown command: fly", false},
        {"missing reference", "on\nframe\ncompare " + path("absent.png") + "\n", runIoError, "cannot read " + path("absent.png"), true},
        {"frame while off", "frame\n", runScriptError, "frame while the instrument is off", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a folder of its own, so the pictures folder looked for below cannot come
        // from the case before.
        const fs::path report = dir / c.name;
        const RunResult plain = run(c.script);
        const RunResult reported = runReported(c.script, report);
        EXPECT_EQ(plain.status, c.status);
        EXPECT_EQ(reported.status, c.status);
        // rfind with position 0 matches only at the start: the plain run's errors must come first,
        // and what the report adds may follow.
        EXPECT_EQ(reported.err.rfind(plain.err, 0), 0u) << reported.err;
        const std::vector<std::string> checks = sections(readText(report / "index.html"));
        // back() on an empty vector is undefined, hence the fatal check.
        ASSERT_FALSE(checks.empty());
        EXPECT_NE(checks.back().find("check failed"), std::string::npos) << checks.back();
        EXPECT_NE(checks.back().find(c.message), std::string::npos) << checks.back();
        EXPECT_EQ(fs::exists(report / "pictures"), c.framePicture);
        EXPECT_EQ(checks.back().find("class=\"accept\""), std::string::npos) << "nothing to accept";
    }
}

TEST_F(Report, AReportThatCannotBeWrittenSaysSoAndARunThatHeldFailsWithStatusOne)
{
    // A regular file stands where a parent directory is needed, so making the folder fails
    // whatever rights the user has.
    std::ofstream(dir / "file") << "in the way";
    const fs::path report = dir / "file" / "r";
    const RunResult held = runReported("on\nframe\nexpect currentScreen mainScreen\n", report);
    // The script alone would end with runOk; the report's failure turns that into runIoError.
    EXPECT_EQ(held.status, runIoError);
    EXPECT_NE(held.err.find("tq20-run: cannot make " + report.string()), std::string::npos) << held.err;
    // A failed check keeps its own status; the report's trouble is said too.
    const RunResult failed = runReported("on\nframe\nexpect currentScreen mainMenuScreen\n", report);
    EXPECT_EQ(failed.status, runCheckFailed);
    EXPECT_NE(failed.err.find("cannot make"), std::string::npos) << failed.err;
    EXPECT_EQ(readText(dir / "file"), "in the way");
}

TEST_F(Report, AReportReplacesThePicturesOfAnEarlierOneAndNothingElse)
{
    const fs::path report = dir / "r";
    fs::create_directories(report / "pictures");
    // The name has the form of the report's own pictures, but the script has three lines and no
    // compare. Nothing would overwrite this file, so its absence afterwards means it was removed.
    std::ofstream(report / "pictures" / "line-99-frame.png") << "old";
    // A name outside that form belongs to the user and has to survive.
    std::ofstream(report / "pictures" / "notes.txt") << "mine";
    std::ofstream(report / "index.html") << "old page";
    ASSERT_EQ(runReported("on\nframe\nexpect currentScreen mainScreen\n", report).status, runOk);
    EXPECT_FALSE(fs::exists(report / "pictures" / "line-99-frame.png"));
    EXPECT_EQ(readText(report / "pictures" / "notes.txt"), "mine");
    EXPECT_NE(readText(report / "index.html").find("1 check: all held"), std::string::npos);
    // Looks for temporary files left beside the page; the iterator does not go down into the
    // pictures folder.
    for (const auto& e : fs::directory_iterator(report))
        EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
}

} // namespace
