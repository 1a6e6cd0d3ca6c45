#include <gtest/gtest.h>

#include <string>

#include "main/offline/offline_page.hpp"

namespace talvo {
namespace {

TEST(EscapeHtmlText, EscapesTheFourCharactersOnce) {
    struct Case {
        std::string text;
        std::string escaped;
    };
    for (const Case& c :
         {Case{"", ""}, Case{"Skyfold", "Skyfold"}, Case{"a&b", "a&amp;b"},
          Case{"&lt;", "&amp;lt;"}, Case{"<b>\"x\"</b>", "&lt;b&gt;&quot;x&quot;&lt;/b&gt;"},
          Case{"it's", "it's"}, Case{"اسکایفولد", "اسکایفولد"}}) {
        EXPECT_EQ(escape_html_text(c.text), c.escaped) << c.text;
    }
}

TEST(WriteRetryAddress, CannotEndTheScriptElement) {
    EXPECT_EQ(write_retry_address("https://app.talvo.ir/a?x=1&y=</script>\"'"),
              "\"https://app.talvo.ir/a?x=1&y=\\u{3c}/script>\\\"'\"");
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

TEST(RenderOfflinePage, FillsTitleStatusAndRetryAddress) {
    const std::string page = render_offline_page(
        "Sky<fold> & \"co\"", 12, "https://app.talvo.ir/app/skyfold?standalone=1&sv=1.0.0.2");
    EXPECT_EQ(page.rfind("<!doctype html>", 0), 0u);
    EXPECT_NE(page.find("<html lang=\"fa\" dir=\"rtl\">"), std::string::npos);
    EXPECT_EQ(count(page, "Sky&lt;fold&gt; &amp; &quot;co&quot;"), 2u);
    EXPECT_NE(page.find("<title>Sky&lt;fold&gt; &amp; &quot;co&quot;</title>"), std::string::npos);
    EXPECT_NE(page.find("<small>کدِ خطا · error 12</small>"), std::string::npos);
    EXPECT_NE(page.find("var U = \"https://app.talvo.ir/app/skyfold?standalone=1&sv=1.0.0.2\";"),
              std::string::npos);
    EXPECT_EQ(page.find("{{"), std::string::npos);
}

TEST(RenderOfflinePage, NegativeAndZeroStatusInDecimal) {
    EXPECT_NE(render_offline_page("T", 0, "https://x/").find("error 0</small>"), std::string::npos);
    EXPECT_NE(
        render_offline_page("T", -2147483647 - 1, "https://x/").find("error -2147483648</small>"),
        std::string::npos);
}

TEST(RenderOfflinePage, ValuesAreNotScannedForSlots) {
    const std::string page = render_offline_page("{{ERROR_STATUS}}", 7, "https://x/{{TITLE}}");
    EXPECT_NE(page.find("<h1>{{ERROR_STATUS}}</h1>"), std::string::npos);
    EXPECT_NE(page.find("var U = \"https://x/{{TITLE}}\";"), std::string::npos);
}

TEST(RenderOfflinePage, LoadsNothingFromAnywhere) {
    const std::string page = render_offline_page("T", 12, "https://x/");
    for (const char* reference : {"src=", "href=", "url(", "@import", "@font-face", "<link"}) {
        EXPECT_EQ(page.find(reference), std::string::npos) << reference;
    }
}

}  // namespace
}  // namespace talvo
