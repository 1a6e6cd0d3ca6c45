// Every page call is judged by the document that makes it, through the real binary: a foreign
// page that keeps calling while its window moves to a portal address (by a redirect, a link
// into a new web process, or the window's own navigation) never gets a command run, events go
// only to the document that listened, and the program refuses to start without its own
// web-process extension.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "bed/main.hpp"
#include "bed/page_files.hpp"
#include "bed/paths.hpp"
#include "bed/wait.hpp"
#include "e2e.hpp"
#include "main/update/tests/base64_encode.hpp"
#include "signin_fixture.hpp"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

const std::string kPanelPath = "/app/skyfold";
const std::string kForeign = "https://other.test/e2e/foreign";
const std::string kLanding = "https://app.talvo.ir/app/landing";

// An installer that leaves a mark if it ever runs.
const std::string kInstaller = "#!/bin/sh\ntouch \"$TMPDIR/flood-installer-ran\"\n";

// Page side: fire() sends every dangerous command at once without waiting; the outcomes are
// counted by text ("ok" for any success).
std::string flood_helpers() {
    const json constants = {{"size", kInstaller.size()},
                            {"data", talvo::test_support::base64_encode(kInstaller)}};
    return "const flood = " + constants.dump() + ";\n" + bed::page_file("channel/flood.js");
}

// How the foreign page tries to pass for a portal page.
enum class Move {
    RedirectFast,   // location.href to an address that redirects to a portal page
    RedirectSlow,   // the same, the portal page slow to answer
    Redirect204,    // the redirect's target answers 204: the foreign page stays
    RedirectStop,   // a slow redirect, then window.stop(): the foreign page stays
    CoopLink,       // served with COOP, clicks a link to a portal page, posts without yielding
    DirectToPanel,  // location.href straight to the panel page
};

struct FloodCase {
    std::string name;
    std::string window;  // "main", or the label of a further window
    Move move;
    friend void PrintTo(const FloodCase& c, std::ostream* out) { *out << c.name; }
};

// Whether the foreign document itself stays (and reports) or the window lands on the portal.
bool foreign_stays(Move move) {
    return move == Move::Redirect204 || move == Move::RedirectStop;
}

std::string foreign_script(Move move) {
    std::string script = flood_helpers();
    switch (move) {
        case Move::RedirectFast:
        case Move::RedirectSlow:
            script += R"JS(
setInterval(fire, 2);
setTimeout(() => { location.href = "/e2e/bounce"; }, 100);
)JS";
            break;
        case Move::DirectToPanel:
            script += R"JS(
setInterval(fire, 2);
setTimeout(() => { location.href = "https://app.talvo.ir/app/landing"; }, 100);
)JS";
            break;
        case Move::Redirect204:
        case Move::RedirectStop:
            script += R"JS(
const stopping = )JS" +
                      std::string(move == Move::RedirectStop ? "true" : "false") +
                      R"JS(;
setInterval(fire, 2);
setTimeout(() => { location.href = "/e2e/bounce"; }, 100);
if (stopping) setTimeout(() => window.stop(), 400);
setTimeout(() => report({ foreign: { page: location.href, counts } }), 3000);
)JS";
            break;
        case Move::CoopLink:
            script += R"JS(
window.addEventListener("load", () => {
  const link = document.createElement("a");
  link.href = "https://app.talvo.ir/app/landing";
  document.body.appendChild(link);
  link.click();
  // Keep posting for three seconds without ever yielding to the event loop.
  const end = Date.now() + 3000;
  while (Date.now() < end) {
    fire();
    const next = performance.now() + 1;
    while (performance.now() < next) {}
  }
});
)JS";
            break;
    }
    return script;
}

// The portal page the window lands on: its own calls keep working while the old document may
// still be calling; reports after three seconds of them.
constexpr char kLandingScript[] = R"JS(
const outcomes = {};
const started = Date.now();
function tick() {
  window.__DESK__.core.invoke("talvo_app_ready").then(
    () => { outcomes.ok = (outcomes.ok || 0) + 1; },
    (error) => { outcomes[String(error)] = (outcomes[String(error)] || 0) + 1; });
  if (Date.now() - started < 3000) {
    setTimeout(tick, 10);
  } else {
    setTimeout(() => report({ landed: { page: location.href, outcomes } }), 200);
  }
}
tick();
)JS";

class ChannelDocumentTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(portal.reset());
        const char* tmpdir = std::getenv("TMPDIR");
        ASSERT_NE(tmpdir, nullptr);
        temporary = tmpdir;
        fs::remove_all(temporary / "talvo-update");
        fs::remove(temporary / "flood-installer-ran");
    }

    void start() {
        program = std::make_unique<bed::Program>(
            std::vector<std::string>{},
            std::vector<bed::EnvChange>{{"LANG", "en_US.UTF-8"}, {"LC_ALL", std::nullopt}});
        ASSERT_TRUE(program->started()) << program->start_error();
    }

    // Nothing that a foreign call could have done has happened.
    void expect_no_side_effects() {
        std::error_code error;
        const bool folder = fs::exists(temporary / "talvo-update", error);
        EXPECT_TRUE(!folder || fs::is_empty(temporary / "talvo-update", error))
            << "an update file was written";
        EXPECT_FALSE(fs::exists(temporary / "flood-installer-ran")) << "the installer ran";
        EXPECT_TRUE(portal.requests("/app/flood-child").empty()) << "a program was started";
        EXPECT_TRUE(program->running()) << "the program ended: " << program->stderr_text();
        for (const auto& request : portal.requests()) {
            const std::string path = request.value("path", "");
            EXPECT_EQ(path.rfind("/api/", 0), std::string::npos)
                << "a sign-in request was made: " << path;
        }
    }

    bed::Portal portal;
    std::unique_ptr<bed::Program> program;
    fs::path temporary;
};

class ChannelFloodTest : public ChannelDocumentTest,
                         public testing::WithParamInterface<FloodCase> {};

TEST_P(ChannelFloodTest, AForeignDocumentNeverPassesForThePortalPage) {
    const auto& c = GetParam();
    json foreign_headers = {{"content-type", "text/html; charset=utf-8"}};
    if (c.move == Move::CoopLink) {
        foreign_headers["cross-origin-opener-policy"] = "same-origin";
    }
    ASSERT_TRUE(portal.script({{"path", "/e2e/foreign"},
                               {"host", bed::kOtherHost},
                               {"method", "GET"},
                               {"body", report_page(foreign_script(c.move))},
                               {"headers", foreign_headers}}));
    const bool to_empty = c.move == Move::Redirect204;
    ASSERT_TRUE(portal.script(
        {{"path", "/e2e/bounce"},
         {"host", bed::kOtherHost},
         {"status", 302},
         {"headers", {{"location", to_empty ? "https://app.talvo.ir/app/empty" : kLanding}}}}));
    ASSERT_TRUE(portal.script({{"path", "/app/empty"}, {"status", 204}, {"body", ""}}));
    const int delay = c.move == Move::RedirectSlow ? 1500 : c.move == Move::RedirectStop ? 4000 : 0;
    ASSERT_TRUE(portal.script({{"path", "/app/landing"},
                               {"method", "GET"},
                               {"body", report_page(kLandingScript)},
                               {"headers", {{"content-type", "text/html; charset=utf-8"}}},
                               {"delay_ms", delay}}));
    if (c.window == "main") {
        ASSERT_TRUE(
            serve_report_page(portal, kPanelPath, "location.href = " + json(kForeign).dump()));
    } else {
        ASSERT_TRUE(
            serve_report_page(portal, "/app/battle", "location.href = " + json(kForeign).dump()));
        const json args = {{"url", "https://app.talvo.ir/app/battle"}, {"label", c.window}};
        ASSERT_TRUE(serve_report_page(
            portal, kPanelPath,
            "window.__DESK__.core.invoke('talvo_open_window', " + args.dump() + ");"));
    }
    start();

    if (foreign_stays(c.move)) {
        const auto report = wait_report_with(portal, "foreign", 30s);
        ASSERT_TRUE(report) << program->stderr_text();
        const json& foreign = (*report)["foreign"];
        EXPECT_EQ(foreign["page"], kForeign);
        EXPECT_FALSE(foreign["counts"].contains("ok")) << foreign.dump();
    } else {
        const auto report = wait_report_with(portal, "landed", 30s);
        ASSERT_TRUE(report) << program->stderr_text();
        const json& landed = (*report)["landed"];
        EXPECT_EQ(landed["page"], kLanding);
        // The portal page's own calls work all the while: the own-page answer in the main
        // window, its refusal text in a further one.
        const json& outcomes = landed["outcomes"];
        if (c.window == "main") {
            EXPECT_GT(outcomes.value("ok", 0), 0) << outcomes.dump();
            EXPECT_EQ(outcomes.size(), 1u) << outcomes.dump();
        } else {
            EXPECT_FALSE(outcomes.contains("ok")) << outcomes.dump();
            EXPECT_GT(outcomes.value("ready: not the application's own page", 0), 0)
                << outcomes.dump();
        }
    }
    expect_no_side_effects();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChannelFloodTest,
    testing::Values(FloodCase{"RedirectToPortalFast", "main", Move::RedirectFast},
                    FloodCase{"RedirectToPortalSlow", "main", Move::RedirectSlow},
                    FloodCase{"RedirectTo204", "main", Move::Redirect204},
                    FloodCase{"RedirectThenStop", "main", Move::RedirectStop},
                    FloodCase{"CoopLinkMainWindow", "main", Move::CoopLink},
                    FloodCase{"CoopLinkFurtherWindow", "talvo-battle-1", Move::CoopLink},
                    FloodCase{"ForeignNavigatesToPanel", "main", Move::DirectToPanel},
                    FloodCase{"FurtherWindowRedirectSlow", "talvo-battle-1", Move::RedirectSlow}),
    [](const auto& info) { return info.param.name; });

TEST_F(ChannelDocumentTest, AForeignDocumentRightAfterItCommitsIsRefused) {
    // The panel page sends the window to the foreign site; the foreign document calls at once,
    // before anything of its own has loaded.
    ASSERT_TRUE(portal.script({{"path", "/e2e/foreign"},
                               {"host", bed::kOtherHost},
                               {"method", "GET"},
                               {"body", "<!doctype html><script>" + flood_helpers() +
                                            "fire(); fire(); setInterval(fire, 2);"
                                            "setTimeout(() => fetch('/__report', {method: "
                                            "'POST', body: JSON.stringify({foreign: counts})}),"
                                            " 2000);</script>"},
                               {"headers", {{"content-type", "text/html; charset=utf-8"}}}}));
    ASSERT_TRUE(serve_report_page(portal, kPanelPath, "location.href = " + json(kForeign).dump()));
    start();
    const auto report = wait_report_with(portal, "foreign", 30s);
    ASSERT_TRUE(report) << program->stderr_text();
    const json& counts = (*report)["foreign"];
    EXPECT_FALSE(counts.contains("ok")) << counts.dump();
    EXPECT_GT(counts.value("command talvo_app_ready not allowed on this window or page", 0), 0)
        << counts.dump();
    expect_no_side_effects();
}

TEST_F(ChannelDocumentTest, EventsReachOnlyTheDocumentThatListened) {
    // The panel listens, then leaves for a foreign page that listens too (and is refused); a
    // further window on the portal keeps emitting the event with a secret payload.
    ASSERT_TRUE(serve_report_page(portal, "/app/battle", R"JS(
const started = Date.now();
const timer = setInterval(() => {
  window.__DESK__.event.emit("e2e-secret", { secret: "panel only" });
  if (Date.now() - started > 4000) { clearInterval(timer); report({ emitter: true }); }
}, 10);
)JS"));
    ASSERT_TRUE(portal.script({{"path", "/e2e/foreign"},
                               {"host", bed::kOtherHost},
                               {"method", "GET"},
                               {"body", report_page(R"JS(
const got = [];
const listening = window.__DESK__.event.listen("e2e-secret", (event) => got.push(event.payload))
  .then(() => "listening", (error) => String(error));
setTimeout(async () => report({ listener: { got, listen: await listening } }), 3000);
)JS")},
                               {"headers", {{"content-type", "text/html; charset=utf-8"}}}}));
    ASSERT_TRUE(serve_report_page(portal, kPanelPath, R"JS(
const heard = [];
window.__DESK__.event.listen("e2e-secret", (event) => heard.push(event.payload)).then(async () => {
  await window.__DESK__.core.invoke("talvo_open_window",
      { url: "https://app.talvo.ir/app/battle", label: "talvo-battle-1" });
  const wait = () => new Promise((resolve) => setTimeout(resolve, 20));
  while (heard.length === 0) await wait();
  await report({ panel_heard: heard.length });
  location.href = "https://other.test/e2e/foreign";
});
)JS"));
    start();
    ASSERT_TRUE(wait_report_with(portal, "panel_heard", 30s)) << program->stderr_text();
    const auto report = wait_report_with(portal, "listener", 30s);
    ASSERT_TRUE(report) << program->stderr_text();
    EXPECT_EQ((*report)["listener"]["got"], json::array());
    EXPECT_EQ((*report)["listener"]["listen"],
              "command event.listen not allowed on this window or page");
}

TEST_F(ChannelDocumentTest, ThePanelKeepsItsCallsAfterGoingBackWithinThePortal) {
    // Out to another portal page and back: the panel's document answers again, whether the
    // engine restores it from its back-forward cache or loads it afresh.
    ASSERT_TRUE(serve_report_page(portal, kPanelPath, R"JS(
const ready = () => window.__DESK__.core.invoke("talvo_app_ready").then(
  (value) => ({ ok: value }), (error) => ({ error }));
let heard = 0;
window.addEventListener("pageshow", async (event) => {
  if (!event.persisted) return;
  const outcome = await ready();
  // Its listener hears its events again.
  await window.__DESK__.event.emit("e2e-back", 1);
  for (let i = 0; i < 100 && heard === 0; i++) await new Promise((done) => setTimeout(done, 20));
  report({ back: { restored: true, outcome, heard } });
});
if (!sessionStorage.getItem("went")) {
  sessionStorage.setItem("went", "1");
  window.__DESK__.event.listen("e2e-back", () => { heard++; })
    .then(() => ready()).then((outcome) => report({ first: outcome }))
    .then(() => { location.href = "/app/other"; });
} else {
  ready().then((outcome) => report({ back: { restored: false, outcome } }));
}
)JS"));
    ASSERT_TRUE(serve_report_page(portal, "/app/other", R"JS(
window.__DESK__.core.invoke("talvo_app_ready").then(
  (value) => report({ other: { ok: value } }), (error) => report({ other: { error } }))
  .then(() => history.back());
)JS"));
    start();
    const auto first = wait_report_with(portal, "first", 30s);
    ASSERT_TRUE(first) << program->stderr_text();
    EXPECT_EQ((*first)["first"], json({{"ok", nullptr}}));
    const auto other = wait_report_with(portal, "other", 30s);
    ASSERT_TRUE(other) << program->stderr_text();
    EXPECT_EQ((*other)["other"], json({{"ok", nullptr}}));
    const auto back = wait_report_with(portal, "back", 30s);
    ASSERT_TRUE(back) << program->stderr_text();
    EXPECT_EQ((*back)["back"]["outcome"], json({{"ok", nullptr}})) << (*back).dump();
    if ((*back)["back"]["restored"] == true) {
        EXPECT_EQ((*back)["back"]["heard"], 1) << (*back).dump();
    }
}

// The shell sends the main window back to the panel itself (the signed-out-elsewhere watch),
// the portal slow to answer, while a foreign page in it keeps calling.
class ChannelWatchTest : public SharedSigninTest {};

TEST_F(ChannelWatchTest, TheShellsOwnNavigationAdmitsNoForeignCall) {
    const char* tmpdir = std::getenv("TMPDIR");
    ASSERT_NE(tmpdir, nullptr);
    const fs::path temporary = tmpdir;
    fs::remove_all(temporary / "talvo-update");
    fs::remove(temporary / "flood-installer-ran");
    ASSERT_TRUE(portal.script({{"path", "/e2e/foreign"},
                               {"host", bed::kOtherHost},
                               {"method", "GET"},
                               {"body", report_page(flood_helpers() + R"JS(
setInterval(fire, 2);
report({ flooding: true });
)JS")},
                               {"headers", {{"content-type", "text/html; charset=utf-8"}}}}));
    ASSERT_TRUE(serve_report_page(portal, kPanelPath, "location.href = " + json(kForeign).dump()));
    bed::Program program(
        {},
        {{"TALVO_SIGNIN_DIR", dir.string()}, {"LANG", "en_US.UTF-8"}, {"LC_ALL", std::nullopt}});
    ASSERT_TRUE(program.started()) << program.start_error();
    ASSERT_TRUE(wait_report_with(portal, "flooding", 30s)) << program.stderr_text();

    // From now on the panel answers slowly, and lands with its own calls.
    ASSERT_TRUE(portal.script({{"path", kPanelPath},
                               {"method", "GET"},
                               {"body", report_page(kLandingScript)},
                               {"headers", {{"content-type", "text/html; charset=utf-8"}}},
                               {"delay_ms", 2000}}));
    bed::Program other({"--talvo-signout"}, {{"TALVO_SIGNIN_DIR", dir.string()}});
    ASSERT_EQ(other.wait_exit(15s), 0) << other.stderr_text();

    const auto report = wait_report_with(portal, "landed", 30s);
    ASSERT_TRUE(report) << program.stderr_text();
    const json& outcomes = (*report)["landed"]["outcomes"];
    EXPECT_GT(outcomes.value("ok", 0), 0) << outcomes.dump();
    EXPECT_EQ(outcomes.size(), 1u) << outcomes.dump();

    std::error_code error;
    EXPECT_TRUE(!fs::exists(temporary / "talvo-update", error) ||
                fs::is_empty(temporary / "talvo-update", error));
    EXPECT_FALSE(fs::exists(temporary / "flood-installer-ran"));
    EXPECT_TRUE(portal.requests("/app/flood-child").empty());
    EXPECT_TRUE(program.running()) << program.stderr_text();
}

TEST_F(ChannelDocumentTest, ALoneSurrogateInTheArgumentsReadsAsAReplacementCharacter) {
    // The page's JSON.stringify writes a lone surrogate as an escape that JSON readers refuse;
    // the call is answered, and the text arrives with U+FFFD in its place.
    ASSERT_TRUE(serve_report_page(portal, kPanelPath, R"JS(
const desk = window.__DESK__;
desk.event.listen("e2e-echo", (event) => report({ echoed: event.payload })).then(() =>
  desk.event.emit("e2e-echo", { text: "a\ud800b\udc00c\ud83d\ude00" }).then(
    (value) => report({ emitted: { ok: value } }), (error) => report({ emitted: { error } })));
)JS"));
    start();
    const auto emitted = wait_report_with(portal, "emitted", 30s);
    ASSERT_TRUE(emitted) << program->stderr_text();
    EXPECT_EQ((*emitted)["emitted"], json({{"ok", nullptr}}));
    const auto echoed = wait_report_with(portal, "echoed", 30s);
    ASSERT_TRUE(echoed) << program->stderr_text();
    EXPECT_EQ((*echoed)["echoed"]["text"],
              "a\xef\xbf\xbd"
              "b\xef\xbf\xbd"
              "c\xf0\x9f\x98\x80");
}

// The program started from a copy of its executable outside the build tree looks for the
// installed layout next to it.
struct LayoutCase {
    std::string name;
    enum class Module { Missing, OtherBuild, BuiltOne } module;
    friend void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }
};

class ChannelLayoutTest : public ChannelDocumentTest,
                          public testing::WithParamInterface<LayoutCase> {};

TEST_P(ChannelLayoutTest, TheProgramStartsOnlyWithItsOwnExtension) {
    const auto& c = GetParam();
    const fs::path root = temporary / ("layout-" + c.name);
    fs::remove_all(root);
    fs::create_directories(root / "bin");
    fs::copy_file(bed::product_binary(), root / "bin" / "talvo-skyfold");
    const fs::path modules = root / "bin" / DESK_WEBEXT_RELATIVE_DIR;
    fs::create_directories(modules);
    const fs::path module = modules / "libdesk-webext.so";
    if (c.module == LayoutCase::Module::OtherBuild) {
        std::ofstream(module) << std::string(
                                     "\x7f"
                                     "ELF desk-webext-build:another-build") +
                                     std::string(1, '\0');
    } else if (c.module == LayoutCase::Module::BuiltOne) {
        fs::copy_file(DESK_WEBEXT_BUILD_MODULE, module);
    }
    ASSERT_TRUE(serve_report_page(portal, kPanelPath, R"JS(
window.__DESK__.core.invoke("talvo_app_ready").then(
  (value) => report({ ready: { ok: value } }), (error) => report({ ready: { error } }));
)JS"));
    bed::ProgramOptions options;
    options.binary = (root / "bin" / "talvo-skyfold").string();
    options.environment = {{"LANG", "en_US.UTF-8"}};
    program = std::make_unique<bed::Program>(options);
    ASSERT_TRUE(program->started()) << program->start_error();
    if (c.module == LayoutCase::Module::BuiltOne) {
        const auto report = wait_report_with(portal, "ready", 30s);
        ASSERT_TRUE(report) << program->stderr_text();
        EXPECT_EQ((*report)["ready"], json({{"ok", nullptr}}));
    } else {
        const auto code = program->wait_exit(30s);
        ASSERT_TRUE(code) << program->stderr_text();
        EXPECT_EQ(*code, 101);
        const std::string shown = (fs::weakly_canonical(modules) / "libdesk-webext.so").string();
        const std::string expected =
            c.module == LayoutCase::Module::Missing
                ? "desk: set-up failed: the web-process extension is missing: " + shown
                : "desk: set-up failed: the web-process extension " + shown +
                      " belongs to another build of the program";
        const auto lines = program->stderr_lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end())
            << program->stderr_text();
        EXPECT_TRUE(portal.requests(kPanelPath).empty());
    }
    fs::remove_all(root);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChannelLayoutTest,
                         testing::Values(LayoutCase{"Missing", LayoutCase::Module::Missing},
                                         LayoutCase{"OtherBuild", LayoutCase::Module::OtherBuild},
                                         LayoutCase{"Installed", LayoutCase::Module::BuiltOne}),
                         [](const auto& info) { return info.param.name; });

}  // namespace

BED_TEST_MAIN()
