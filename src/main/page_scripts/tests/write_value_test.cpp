#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "desk/core/text.hpp"
#include "main/page_scripts/page_scripts.hpp"
#include "talvo/build_config.hpp"

namespace talvo {
namespace {

struct WriteCase {
    const char* name;
    std::string value;
    std::string plain;  // as an initialization-script value
    std::string html;   // inside a <script> element
};

void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.name;
}

class WriteScriptValue : public testing::TestWithParam<WriteCase> {};

TEST_P(WriteScriptValue, WritesTheLiteral) {
    const WriteCase& c = GetParam();
    auto plain = write_script_value(c.value);
    ASSERT_TRUE(plain) << plain.error().message;
    EXPECT_EQ(*plain, c.plain);
    auto html = write_script_value(c.value, ScriptContext::HtmlScriptElement);
    ASSERT_TRUE(html) << html.error().message;
    EXPECT_EQ(*html, c.html);
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    FixedInputs, WriteScriptValue,
    testing::Values(
        WriteCase{"empty", "", R"("")", R"("")"},
        WriteCase{"quote_and_backslash", R"(a"b\c)", R"("a\"b\\c")", R"("a\"b\\c")"},
        WriteCase{"tab_cr_lf", "\t\r\n", R"("\t\r\n")", R"("\t\r\n")"},
        WriteCase{"nul", "a\0b"s, R"("a\0b")", R"("a\0b")"},
        // "\01" would read back as U+0001.
        WriteCase{"nul_before_digit",
                  "\0"s
                  "1",
                  R"("\u{0}1")", R"("\u{0}1")"},
        WriteCase{"nul_at_end", "x\0"s, R"("x\0")", R"("x\0")"},
        WriteCase{"controls", "\x01\x1f\x7f\u0085", R"("\u{1}\u{1f}\u{7f}\u{85}")",
                  R"("\u{1}\u{1f}\u{7f}\u{85}")"},
        WriteCase{"space_kept_other_spaces_escaped", " \u00a0\u3000", R"(" \u{a0}\u{3000}")",
                  R"(" \u{a0}\u{3000}")"},
        WriteCase{"line_and_paragraph_separators", "\u2028\u2029", R"("\u{2028}\u{2029}")",
                  R"("\u{2028}\u{2029}")"},
        WriteCase{"format_chars", "\u200c\u200d\ufeff\U000e0041",
                  R"("\u{200c}\u{200d}\u{feff}\u{e0041}")",
                  R"("\u{200c}\u{200d}\u{feff}\u{e0041}")"},
        WriteCase{"private_use_and_unassigned", "\ue000\u0378\U0010ffff",
                  R"("\u{e000}\u{378}\u{10ffff}")", R"("\u{e000}\u{378}\u{10ffff}")"},
        // Combining marks (Grapheme_Extend) are escaped, the letters they sit on are not.
        WriteCase{"grapheme_extend", "e\u0301\u0650\u200c", R"("e\u{301}\u{650}\u{200c}")",
                  R"("e\u{301}\u{650}\u{200c}")"},
        WriteCase{"letters_and_symbols_kept", "اسکایفولد 📡 ü", "\"اسکایفولد 📡 ü\"",
                  "\"اسکایفولد 📡 ü\""},
        WriteCase{"less_than_only_in_html", "</script><!--", R"("</script><!--")",
                  R"("\u{3c}/script>\u{3c}!--")"},
        WriteCase{"address_with_ampersand",
                  "https://app.talvo.ir/app/skyfold?standalone=1&sv=1.0.0.2",
                  R"("https://app.talvo.ir/app/skyfold?standalone=1&sv=1.0.0.2")",
                  R"("https://app.talvo.ir/app/skyfold?standalone=1&sv=1.0.0.2")"}),
    [](const testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

TEST(WriteScriptValueErrors, RefusesIllFormedUtf8AndNamesTheByte) {
    struct Bad {
        std::string value;
        std::string offset;
    };
    for (const Bad& bad : {Bad{"\xff", "0"}, Bad{"ab\xed\xa0\x80", "2"},  // a lone surrogate
                           Bad{"x\xc0\xaf", "1"}, Bad{"\xe2\x82", "0"}}) {
        auto written = write_script_value(bad.value);
        ASSERT_FALSE(written) << bad.value;
        EXPECT_NE(written.error().message.find("byte " + bad.offset), std::string::npos)
            << written.error().message;
    }
}

TEST(WriteScriptValueErrors, LenientWriterReplacesIllFormedBytes) {
    EXPECT_EQ(write_script_text("a\xff"
                                "b"),
              "\"a\uFFFDb\"");
    EXPECT_EQ(desk::text::to_valid_utf8("ok \u00e9"), "ok \u00e9");
}

TEST(FillTemplate, FillsInOnePassAndKeepsUnknownSlots) {
    EXPECT_EQ(fill_template("<{{A}}|{{B}}|{{A}}>", {{"A", "{{B}}"}, {"B", "2"}}),
              "<{{B}}|2|{{B}}>");
    EXPECT_EQ(fill_template("x {{C}} {{ y", {{"A", "1"}}), "x {{C}} {{ y");
}

TEST(PageScripts, BootVariablesThenBridge) {
    const std::string script =
        boot_variables_script("https://app.talvo.ir/app/skyfold?standalone=1&sv=1.0.0.2", "fa");
    const std::string prefix =
        "window.__TL_PANEL_URL=\"https://app.talvo.ir/app/skyfold?standalone=1&sv=1.0.0.2\";\n"
        "window.__TL_BOOT_LANG=\"fa\";\n";
    ASSERT_EQ(script.substr(0, prefix.size()), prefix);
    EXPECT_EQ(script.substr(prefix.size()), bridge_script());
    EXPECT_NE(
        boot_variables_script("https://a/\"\n", "")
            .find("window.__TL_PANEL_URL=\"https://a/\\\"\\n\";\nwindow.__TL_BOOT_LANG=\"\";\n"),
        std::string::npos);
}

TEST(PageScripts, FurtherWindowHasNoBootLanguage) {
    const std::string script = further_window_script("https://app.talvo.ir/app/skyfold");
    const std::string prefix = "window.__TL_PANEL_URL=\"https://app.talvo.ir/app/skyfold\";\n";
    ASSERT_EQ(script.substr(0, prefix.size()), prefix);
    EXPECT_EQ(script.substr(prefix.size()), bridge_script());
    EXPECT_EQ(script.find("__TL_BOOT_LANG"), std::string::npos);
}

TEST(PageScripts, BridgeCarriesTheBuildPortalDomain) {
    const std::string& bridge = bridge_script();
    EXPECT_EQ(bridge.find("__TALVO_PORTAL_DOMAIN__"), std::string::npos);
    auto domain = write_script_value(build::kPortalDomain);
    ASSERT_TRUE(domain);
    EXPECT_NE(bridge.find("var PORTAL_DOMAIN = " + *domain + ";"), std::string::npos);
}

}  // namespace
}  // namespace talvo
