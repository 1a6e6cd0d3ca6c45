// The offline page in a real web view: what it shows, its retry, and configure_webview on a view
// whose portal is down (through the test bed's portal).

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "bed/portal.hpp"
#include "main/offline/offline_page.hpp"
#include "main/page_scripts/page_scripts.hpp"
#include "webview_harness.hpp"

namespace talvo {
namespace {

using namespace std::chrono_literals;
using testing_support::HarnessOptions;
using testing_support::PageNavigations;
using testing_support::WebViewHarness;

constexpr char kStart[] = "https://app.talvo.ir/app/skyfold?standalone=1&sv=1.0.0.2";
const std::string kErrorPrefix = "کدِ خطا · error ";

std::unique_ptr<WebViewHarness> make_main_window_view(PageNavigations navigations) {
    HarnessOptions options;
    // The launcher guard in this script runs here as well. Tests that load the rendered page give
    // it kStart as its address, the own panel, where the guard stays quiet; the navigations they
    // record are then the page's own.
    options.user_scripts = {boot_variables_script(kStart, "")};
    options.page_navigations = navigations;
    options.width = 1280;
    options.height = 800;
    return std::make_unique<WebViewHarness>(std::move(options));
}

class OfflinePageInEngine : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(testing_support::ensure_gtk()) << "no display"; }
};

TEST_F(OfflinePageInEngine, ShowsTitleStatusAndRetryAddressLiterally) {
    auto harness = make_main_window_view(PageNavigations::record_and_block);
    // The title already holds "&amp;", which must be shown as those five characters. Escaping only
    // the angle brackets, or treating the text as escaped already, would change it.
    const std::string title = "Sky<fold> & \"co\" &amp;";
    // The address goes into a script, so it holds what could break out of one: a closing script
    // tag, a comment opener, both kinds of quote, a backslash and U+2028, which older JavaScript
    // treats as a line end inside a string.
    const std::string retry =
        "https://app.talvo.ir/app/skyfold?standalone=1&sv=1.0.0.2&q=</script><!--\"'\\&x=\u2028";
    ASSERT_TRUE(harness->load_html(render_offline_page(title, 12, retry), kStart));
    EXPECT_EQ(harness->evaluate_string("document.title"), title);
    EXPECT_EQ(harness->evaluate_string("document.querySelector('h1').textContent"), title);
    EXPECT_EQ(harness->evaluate_string("document.querySelector('small').textContent"),
              kErrorPrefix + "12");
    // U is the page's script variable with the retry address. If the closing tag had ended the
    // script early, it would not be defined.
    EXPECT_EQ(harness->evaluate_string("U"), retry);
    EXPECT_EQ(harness->evaluate_string("document.documentElement.lang + ' ' + document.dir"),
              "fa rtl");
    EXPECT_EQ(harness->evaluate_string("document.getElementById('r').textContent"),
              "دوباره بکوش · Retry");
    // Just the page's own script element: neither the title nor the address has produced another.
    EXPECT_EQ(harness->evaluate_string("String(document.scripts.length)"), "1");
    // Nothing was fetched: the page needs no network.
    EXPECT_TRUE(harness->blocked_navigations().empty());
}

TEST_F(OfflinePageInEngine, PersianTitle) {
    auto harness = make_main_window_view(PageNavigations::record_and_block);
    ASSERT_TRUE(harness->load_html(render_offline_page("اسکایفولد", 13, kStart), kStart));
    EXPECT_EQ(harness->evaluate_string("document.title"), "اسکایفولد");
    EXPECT_EQ(harness->evaluate_string("document.querySelector('small').textContent"),
              kErrorPrefix + "13");
}

TEST_F(OfflinePageInEngine, RetryButtonGoesToTheAddressAtOnce) {
    auto harness = make_main_window_view(PageNavigations::record_and_block);
    ASSERT_TRUE(harness->load_html(render_offline_page("Skyfold", 12, kStart), kStart));
    ASSERT_TRUE(harness->evaluate("document.getElementById('r').click(); 0").ok);
    // Two seconds is far less than the page's ten-second timer, so a navigation seen here can only
    // come from the click.
    ASSERT_TRUE(
        WebViewHarness::spin_until([&] { return !harness->blocked_navigations().empty(); }, 2s));
    EXPECT_EQ(harness->blocked_navigations().front(), kStart);
}

TEST_F(OfflinePageInEngine, RetriesEveryTenSecondsWithoutAClick) {
    auto harness = make_main_window_view(PageNavigations::record_and_block);
    ASSERT_TRUE(harness->load_html(render_offline_page("Skyfold", 12, kStart), kStart));
    // Taken after the load has returned, so the page's timer may already have been running for a
    // moment. That is why the lower bound below is 9.5 and not 10 seconds.
    const auto shown = std::chrono::steady_clock::now();
    // The navigation is recorded and blocked, so the page stays in place and its timer can fire a
    // second time.
    ASSERT_TRUE(
        WebViewHarness::spin_until([&] { return !harness->blocked_navigations().empty(); }, 12s));
    const auto waited = std::chrono::steady_clock::now() - shown;
    EXPECT_GE(waited, 9500ms);
    EXPECT_EQ(harness->blocked_navigations().front(), kStart);
    // The timer repeats while the page stays.
    ASSERT_TRUE(WebViewHarness::spin_until(
        [&] { return harness->blocked_navigations().size() >= 2; }, 12s));
}

// ---- configure_webview through the test portal ----

class OfflinePageOnPortal : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(testing_support::ensure_gtk());
        // An earlier test program may have left the portal down, so it is brought up here and not
        // only in TearDown.
        ASSERT_TRUE(portal_.up());
        ASSERT_TRUE(portal_.reset());
        ASSERT_TRUE(portal_.script(
            {{"path", "/app/skyfold"}, {"body", "<!doctype html><title>panel</title>"}}));
        harness_ = make_main_window_view(PageNavigations::allow);
        // Attached before the first load, so that every failure in these tests meets the handler.
        // The context's address is what the page retries, whichever address failed.
        configure_webview(harness_->view(), OfflinePageContext{"Skyfold", kStart});
    }

    // Runs after a failed ASSERT too, so a test that took the portal down does not leave it down
    // for the next one.
    void TearDown() override { (void)portal_.up(); }

    // An ordinary page without a small element gives an empty string, which is how the tests tell
    // that no offline page is showing.
    std::optional<std::string> status_text() {
        return harness_->evaluate_string(
            "document.querySelector('small') ? document.querySelector('small').textContent : ''");
    }

    // The whole text is compared, so waiting for one number is not satisfied by another that
    // starts with the same digit.
    bool wait_for_offline_page(const std::string& status, std::chrono::milliseconds timeout) {
        return WebViewHarness::spin_until([&] { return status_text() == kErrorPrefix + status; },
                                          timeout);
    }

    bed::Portal portal_;
    std::unique_ptr<WebViewHarness> harness_;
};

TEST_F(OfflinePageOnPortal, PortalDownShowsTheOfflinePageForTheFailedAddress) {
    ASSERT_TRUE(portal_.down());
    // The load is meant to fail, so its result is not checked; the wait for the page is the real
    // test.
    harness_->load_uri(kStart);
    ASSERT_TRUE(wait_for_offline_page("12", 10s)) << status_text().value_or("?");
    EXPECT_EQ(harness_->evaluate_string("document.title"), "Skyfold");
    EXPECT_EQ(harness_->evaluate_string("U"), kStart);
    // A document of its own with no site address, standing in the failed address's place.
    EXPECT_EQ(harness_->evaluate_string("location.href"), "about:blank");
    // "null" is an opaque origin: the page cannot reach the site's session storage or other data
    // kept for app.talvo.ir.
    EXPECT_EQ(harness_->evaluate_string("location.origin"), "null");
    // The view goes on reporting the failed address, although the document inside calls itself
    // about:blank.
    EXPECT_STREQ(webkit_web_view_get_uri(harness_->view()), kStart);
}

// The answer the portal gives, and the number the page must then show, kept as text because it is
// compared with page text.
struct HttpErrorCase {
    int http_status;
    std::string shown_status;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of HttpErrorCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const HttpErrorCase& c, std::ostream* out) {
    *out << "HTTP " << c.http_status;
}

class OfflinePageForHttpErrors : public OfflinePageOnPortal,
                                 public ::testing::WithParamInterface<HttpErrorCase> {};

TEST_P(OfflinePageForHttpErrors, AnErrorAnswerFailsTheNavigationAndItsBodyIsNeverShown) {
    const auto& c = GetParam();
    // The body sets a variable when its script runs, so the checks below notice if it was
    // executed, even for a moment in the document that remains.
    ASSERT_TRUE(portal_.script({{"path", "/app/skyfold"},
                                {"status", c.http_status},
                                {"body",
                                 "<!doctype html><title>server page</title><script>"
                                 "window.__server_ran = true;</script>"}}));
    harness_->load_uri(kStart);
    ASSERT_TRUE(wait_for_offline_page(c.shown_status, 10s)) << status_text().value_or("?");
    EXPECT_EQ(harness_->evaluate_string("document.title"), "Skyfold");
    EXPECT_EQ(harness_->evaluate_string("String(window.__server_ran)"), "undefined");
    EXPECT_EQ(harness_->evaluate_string("location.origin"), "null");
    EXPECT_EQ(harness_->evaluate_string("U"), kStart);
}

// 401 gives 17 and 407 gives 18; the other statuses here give 0. The name of each case is made
// from its HTTP status, and names must be unique, so a status can be listed only once.
INSTANTIATE_TEST_SUITE_P(Statuses, OfflinePageForHttpErrors,
                         ::testing::Values(HttpErrorCase{400, "0"}, HttpErrorCase{401, "17"},
                                           HttpErrorCase{404, "0"}, HttpErrorCase{407, "18"},
                                           HttpErrorCase{500, "0"}, HttpErrorCase{503, "0"}),
                         [](const auto& info) { return std::to_string(info.param.http_status); });

TEST_F(OfflinePageOnPortal, AnswersBelow400AndErrorsInChildFramesChangeNothing) {
    // A redirect to a page whose frame answers 404 puts both harmless kinds of answer into one
    // load.
    ASSERT_TRUE(portal_.script(
        {{"path", "/moved"}, {"status", 302}, {"headers", {{"location", "/framed"}}}}));
    ASSERT_TRUE(portal_.script(
        {{"path", "/framed"},
         {"body", "<!doctype html><title>framed</title><iframe src=\"/missing\"></iframe>"}}));
    ASSERT_TRUE(portal_.script({{"path", "/missing"}, {"status", 404}, {"body", "gone"}}));
    ASSERT_TRUE(harness_->load_uri("https://app.talvo.ir/moved"));
    // Waiting for the frame's "gone" makes sure that its 404 has arrived and been shown before the
    // top document is checked.
    ASSERT_TRUE(WebViewHarness::spin_until(
        [&] {
            return harness_->evaluate_string(
                       "String(frames[0] && frames[0].document.body &&"
                       " frames[0].document.body.textContent)") == "gone";
        },
        10s));
    EXPECT_EQ(harness_->evaluate_string("document.title"), "framed");
    EXPECT_EQ(status_text(), "");
}

TEST_F(OfflinePageOnPortal, BackLeavesTheOfflinePageAndForwardTriesTheFailedAddressAgain) {
    ASSERT_TRUE(portal_.script({{"path", "/gone"}, {"status", 404}}));
    ASSERT_TRUE(harness_->load_uri(kStart));
    ASSERT_EQ(harness_->evaluate_string("document.title"), "panel");
    harness_->load_uri("https://app.talvo.ir/gone");
    ASSERT_TRUE(wait_for_offline_page("0", 10s));
    // One entry for the failed address, none for the offline page itself.
    WebKitBackForwardList* history = webkit_web_view_get_back_forward_list(harness_->view());
    // The panel and the failed address make two; a separate entry for the offline page would make
    // three.
    EXPECT_EQ(webkit_back_forward_list_get_length(history), 2u);
    EXPECT_STREQ(
        webkit_back_forward_list_item_get_uri(webkit_back_forward_list_get_current_item(history)),
        "https://app.talvo.ir/gone");

    // The harness's load_uri is not involved in history moves, so the title is polled to learn
    // when the document has arrived.
    webkit_web_view_go_back(harness_->view());
    ASSERT_TRUE(WebViewHarness::spin_until(
        [&] { return harness_->evaluate_string("document.title") == "panel"; }, 10s));
    EXPECT_EQ(harness_->evaluate_string("location.href"), kStart);

    // The address comes back now: Forward loads it rather than an old offline page.
    ASSERT_TRUE(
        portal_.script({{"path", "/gone"}, {"body", "<!doctype html><title>back again</title>"}}));
    webkit_web_view_go_forward(harness_->view());
    ASSERT_TRUE(WebViewHarness::spin_until(
        [&] { return harness_->evaluate_string("document.title") == "back again"; }, 10s));
    // One request from the load that failed and one from Forward, so the page really came from the
    // portal again.
    EXPECT_EQ(portal_.requests("/gone").size(), 2u);
}

TEST_F(OfflinePageOnPortal, ACancelledLoadChangesNothing) {
    ASSERT_TRUE(harness_->load_uri(kStart));
    ASSERT_EQ(harness_->evaluate_string("document.title"), "panel");
    // The marker lives in the document's window and is lost if anything replaces that document,
    // even with the same panel.
    ASSERT_TRUE(harness_->evaluate("window.__marker = 'kept'; 0").ok);
    ASSERT_TRUE(portal_.script({{"path", "/slow"}, {"stall", "accept"}}));
    // Called directly rather than through load_uri, so that the test gets control back while the
    // load is still pending.
    webkit_web_view_load_uri(harness_->view(), "https://app.talvo.ir/slow");
    WebViewHarness::spin_for(500ms);
    webkit_web_view_stop_loading(harness_->view());
    // Time for an offline page to appear if the cancellation were wrongly taken for a failure.
    WebViewHarness::spin_for(1s);
    EXPECT_EQ(harness_->evaluate_string("String(window.__marker)"), "kept");
    EXPECT_EQ(harness_->evaluate_string("document.title"), "panel");
    EXPECT_EQ(status_text(), "");
}

TEST_F(OfflinePageOnPortal, RetryReachesThePanelWhenThePortalIsBack) {
    ASSERT_TRUE(portal_.down());
    harness_->load_uri(kStart);
    ASSERT_TRUE(wait_for_offline_page("12", 10s));
    // The panel's answer is set again after the reset and before the portal comes up, so the first
    // retry that gets through finds it.
    ASSERT_TRUE(portal_.reset());
    ASSERT_TRUE(portal_.script(
        {{"path", "/app/skyfold"}, {"body", "<!doctype html><title>panel</title>"}}));
    ASSERT_TRUE(portal_.up());
    const auto back = std::chrono::steady_clock::now();
    // Nobody clicks here: 12 seconds cover one full turn of the page's ten-second timer plus the
    // load.
    ASSERT_TRUE(WebViewHarness::spin_until(
        [&] { return harness_->evaluate_string("document.title") == "panel"; }, 12s));
    EXPECT_LE(std::chrono::steady_clock::now() - back, 12s);
    const auto requests = portal_.requests("/app/skyfold");
    ASSERT_EQ(requests.size(), 1u);
    // The whole query has survived the way through the page's script, and the guard has added no
    // "tlb" to it.
    EXPECT_EQ(requests[0]["query"], "standalone=1&sv=1.0.0.2");
    EXPECT_EQ(harness_->evaluate_string("location.href"), kStart);
}

TEST_F(OfflinePageOnPortal, ARetryThatFailsShowsThePageAfresh) {
    ASSERT_TRUE(portal_.down());
    harness_->load_uri(kStart);
    ASSERT_TRUE(wait_for_offline_page("12", 10s));
    // The old and the new offline page look the same, so a marker in the first is needed to see
    // that it was replaced.
    ASSERT_TRUE(harness_->evaluate("window.__marker = 'first page'; 0").ok);
    const int loads = harness_->finished_loads();
    // The retry fails again: a new offline page, with its own timer.
    ASSERT_TRUE(WebViewHarness::spin_until(
        [&] { return harness_->evaluate_string("String(window.__marker)") == "undefined"; }, 12s));
    // A short limit is enough, as the new document is already in place when the marker is gone.
    ASSERT_TRUE(wait_for_offline_page("12", 2s));
    EXPECT_GT(harness_->finished_loads(), loads);
    EXPECT_EQ(harness_->evaluate_string("U"), kStart);
}

TEST_F(OfflinePageOnPortal, UntrustedCertificateShowsStatus5) {
    // 9443 serves a certificate from a CA that nobody trusts; it is never accepted.
    harness_->load_uri("https://app.talvo.ir:9443/");
    // Waits for any error number, not just 5, so a wrong one fails at the next check and shows its
    // value instead of running into the timeout.
    ASSERT_TRUE(WebViewHarness::spin_until(
        [&] { return status_text().value_or("").rfind(kErrorPrefix, 0) == 0; }, 10s));
    EXPECT_EQ(status_text(), kErrorPrefix + "5");
    // The failed address was on port 9443, yet the retry goes to the start from the context.
    EXPECT_EQ(harness_->evaluate_string("U"), kStart);
}

TEST_F(OfflinePageOnPortal, EndlessRedirectsShowStatus15) {
    // WebKit refuses the 21st redirect with an error that has no domain (see
    // desk/app/webkit_compat.hpp).
    ASSERT_TRUE(
        portal_.script({{"path", "/loop"}, {"status", 302}, {"headers", {{"location", "/loop"}}}}));
    // "/loop" redirects to itself, so only the engine's limit ends the load.
    harness_->load_uri("https://app.talvo.ir/loop");
    ASSERT_TRUE(wait_for_offline_page("15", 10s)) << status_text().value_or("?");
}

TEST_F(OfflinePageOnPortal, UnknownHostShowsStatus13) {
    // The "invalid" top-level domain is reserved and never resolves, so this fails at the name
    // lookup and not at the connection, which gives 13 where a portal that is down gives 12.
    harness_->load_uri("https://nowhere.invalid/");
    ASSERT_TRUE(wait_for_offline_page("13", 10s)) << status_text().value_or("?");
}

}  // namespace
}  // namespace talvo
