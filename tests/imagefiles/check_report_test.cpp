// The report page as text: what it escapes and in which order it lists.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "imagefiles/check_report.h"

namespace {

// Two checks, one held and one failed, carry markup characters in different fields, so each
// assertion below points at one field's escaping.
TEST(ReportPage, TextIsEscapedAndFailedChecksComeFirstWhenAsked)
{
    checkreport::Page page;
    page.title = "a <b> & c";
    page.checks.push_back({"test_a", "a.py:3", "assert_frame x.png", true, "frame matches x.png", "", std::nullopt});
    page.checks.push_back({"test_b", "b.py:9", "assert_frame \"<y>.png\"", false, "<script>alert('x')</script>",
                           "pytest 'b.py::test_b' --tq20-update-golden", std::nullopt});
    const std::string inOrder = checkreport::pageHtml(page);
    EXPECT_LT(inOrder.find("test_a"), inOrder.find("test_b"));
    // The search covers the whole page, so the page's own markup must not contain a bare script
    // tag either.
    EXPECT_EQ(inOrder.find("<script>"), std::string::npos);
    EXPECT_EQ(inOrder.find("<b>"), std::string::npos);
    EXPECT_NE(inOrder.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(inOrder.find("<title>a &lt;b&gt; &amp; c</title>"), std::string::npos);
    EXPECT_NE(inOrder.find("&quot;&lt;y&gt;.png&quot;"), std::string::npos);
    page.failedFirst = true;
    const std::string failedFirst = checkreport::pageHtml(page);
    EXPECT_GT(failedFirst.find("test_a"), failedFirst.find("test_b"));
    // The count follows the boolean of each check: true counts as held, false as failed.
    EXPECT_NE(failedFirst.find("2 checks: 1 failed, 1 held"), std::string::npos);
    // Only a failed check offers its accept command.
    EXPECT_NE(failedFirst.find("--tq20-update-golden"), std::string::npos);

    // The slash, each colon, the brackets and the space turn into one underscore apiece, while
    // dots stay.
    EXPECT_EQ(checkreport::plainName("tests/x.py::test[a b]"), "tests_x.py__test_a_b_");
    // Dots alone would name the parent folder, so the result gains a leading underscore.
    EXPECT_EQ(checkreport::plainName(".."), "_..");
}

} // namespace
