// The framework's core command groups through the real binary: pages on the portal in the main
// window call them and compare the answers with what X11 and the files on disk show; a window
// whose label the capability does not cover is refused every one of them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "bed/main.hpp"
#include "bed/paths.hpp"
#include "bed/wait.hpp"
#include "bed/x11.hpp"
#include "e2e.hpp"

namespace {

using namespace e2e;

// The page `file` of tests/pages/core-groups/ after the helpers of prelude.js there; `values`
// declares what the page takes from the test.
bool serve_page(bed::Portal& portal, const std::string& path, const std::string& file,
                const std::string& values = "") {
    // The inline script with `values` runs before both files, and prelude.js before `file`, so the
    // page can use the test's constants and the helpers from its first line on.
    return serve_report_page(portal, path, values,
                             {"/core-groups/prelude.js", "/core-groups/" + file});
}

// LC_ALL and LC_MESSAGES outrank LANG when a locale is chosen. Giving both no value lets LANG
// decide, so the program's language does not depend on the environment the tests are started from.
std::vector<bed::EnvChange> english() {
    return {{"LANG", "en_US.UTF-8"}, {"LC_ALL", std::nullopt}, {"LC_MESSAGES", std::nullopt}};
}

// The tests compare this text whole: refusal("window.set_size") gives "command window.set_size not
// allowed on this window or page", and the program has to answer exactly that.
std::string refusal(const std::string& command) {
    return "command " + command + " not allowed on this window or page";
}

// A 2×1 PNG: an opaque red pixel and a half-transparent blue one.
const std::string kPngBase64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAYAAAD0In+"
    "KAAAADklEQVR4nGP4z8AAQg0AD3oDfnfpf5cAAAAASUVORK5CYII=";
// Four bytes per pixel in the order red, green, blue, alpha, so 2 × 1 × 4 = 8 numbers; 128 is the
// alpha of the half-transparent blue pixel.
const json kPngPixels = {255, 0, 0, 255, 0, 0, 255, 128};
// A 5000×1 PNG: wider than any image the framework takes (2048).
const std::string kWidePngBase64 =
    "iVBORw0KGgoAAAANSUhEUgAAE4gAAAABCAYAAAAyEUSIAAAAKklEQVR42u3BMQEAAADCoPVPbQ0PoAAAAAAAAAAAAAAA"
    "AAAAAAAAAAC4ME4hAAGT4lqRAAAAAElFTkSuQmCC";

// Collects six bits per character and emits a byte whenever at least eight are waiting. "TWFu"
// starts with the values 19 and 22: after two characters `count` is 12 and `bits` is 1238, which
// shifted right by 4 gives 77, the letter "M"; 4 bits wait for the next character.
std::string decode_base64(const std::string& text) {
    static const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        auto at = alphabet.find(c);
        // The padding sign "=" is not in the alphabet, so it ends the text, and the bits still
        // waiting are dropped as fill. A line break or any other foreign character would end it
        // too.
        if (at == std::string::npos) {
            break;
        }
        // Bits already emitted move up until they fall off the top of the unsigned value; the 0xff
        // mask below keeps them out of the next byte.
        bits = (bits << 6) | unsigned(at);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(char((bits >> count) & 0xff));
        }
    }
    return out;
}

// The common course of the tests: run_page serves a page and starts the program, the page posts
// reports to the portal, and wait_for picks them up by key. A page with several parts waits on an
// address under /go/ between them and carries on once release or answer_once has scripted an
// answer there.
class CoreGroupsTest : public testing::Test {
  protected:
    // wait_for takes the first report with a matching key, so one left over from an earlier test
    // would be mistaken for this test's own.
    void SetUp() override { ASSERT_TRUE(portal.reset()); }

    // Serves the page `file` as the panel page, starts the program and waits for the report
    // with `key`.
    std::optional<json> run_page(const std::string& file, const std::string& key,
                                 const std::string& values = "",
                                 std::chrono::milliseconds timeout = 40s) {
        // The page is scripted before the program starts, since the program may ask for it at
        // once. EXPECT is used because ASSERT returns without a value, which a function with a
        // result does not allow; the tests therefore assert on the returned optional before they
        // read it.
        EXPECT_TRUE(serve_page(portal, "/app/skyfold", file, values));
        program.emplace(std::vector<std::string>{}, english());
        EXPECT_TRUE(program->started()) << program->start_error();
        return wait_for(key, timeout);
    }
    std::optional<json> wait_for(const std::string& key, std::chrono::milliseconds timeout = 30s) {
        // A "fatal" report ends the wait as well, so a page that fails early shows its message now
        // and not after the whole timeout.
        auto report = wait_report(portal, timeout, [&](const json& r) {
            return r.is_object() && (r.contains(key) || r.contains("fatal"));
        });
        if (report && report->contains("fatal")) {
            ADD_FAILURE() << "page failed: " << (*report)["fatal"];
            return std::nullopt;
        }
        // `program` is empty until run_page has filled it, so it is checked before its stderr is
        // read.
        if (!report && program) {
            ADD_FAILURE() << "no report " << key << "; stderr:\n" << program->stderr_text();
        }
        return report;
    }
    // This answer is scripted without a limit on its uses, unlike the one in answer_once. A failed
    // ASSERT leaves the helper and not the test, which then goes on to its next wait.
    void release(const std::string& step) {
        ASSERT_TRUE(portal.script({{"path", "/go/" + step}, {"body", "{}"}}));
    }
    // Answers the page's next wait for `step`, once, with `answer`.
    void answer_once(const std::string& step, const std::string& answer) {
        ASSERT_TRUE(portal.script({{"path", "/go/" + step}, {"body", answer}, {"times", 1}}));
    }
    std::optional<bed::WindowId> main_window() {
        return x.wait_for_window_by_title("Skyfold", 20s);
    }

    // Members are destroyed in reverse order, so `program`, declared last, goes before the portal
    // that serves its pages.
    bed::Portal portal;
    bed::X11 x;
    std::optional<bed::Program> program;
};

// Each command's outcome is an object under the name of the call: "ok" with the value it returned
// or "err" with the message. The other tests read their reports the same way.
TEST_F(CoreGroupsTest, AppGroupDescribesTheApplication) {
    auto r = run_page("app.js", "app");
    ASSERT_TRUE(r);
    const json& app = (*r)["app"];
    EXPECT_EQ(app["name"]["ok"], "Talvo-skyfold") << app;
    EXPECT_EQ(app["version"]["ok"], "1.0.0");
    EXPECT_EQ(app["identifier"]["ok"], "ir.talvo.desktop.skyfold");
    EXPECT_TRUE(app["framework_version"]["ok"].is_string());
    // A null value is a proper answer here. The check for "ok" comes first because reading a
    // missing key of a const json is undefined, and && stops before that happens.
    EXPECT_TRUE(app["bundle_type"].contains("ok") && app["bundle_type"]["ok"].is_null());
    EXPECT_EQ(app["supports_multiple_windows"]["ok"], true);
    // The parser stores whole numbers from zero up as unsigned, so a negative or fractional
    // listener id would fail this check.
    EXPECT_TRUE(app["listen"]["ok"].is_number_unsigned()) << app["listen"];
    EXPECT_TRUE(app["unlisten"].contains("ok")) << app["unlisten"];
    // The first unlisten uses the listener up, so repeating it is an error and not a silent
    // success.
    EXPECT_TRUE(app["unlisten_again"].contains("err"));
    EXPECT_EQ(app["unknown_event"]["err"],
              "invalid args 'event' for command 'app.register_listener': unknown application "
              "event (known: theme-changed)");
}

TEST_F(CoreGroupsTest, PathGroupComputesPathsAndFindsTheBedsDirectories) {
    auto r = run_page("path.js", "path");
    ASSERT_TRUE(r);
    const json& p = (*r)["path"];
    EXPECT_EQ(p["join"]["ok"], "/a/c");
    EXPECT_EQ(p["normalize"]["ok"], "a/c/");
    EXPECT_EQ(p["resolve"]["ok"], "/x/z");
    EXPECT_EQ(p["dirname"]["ok"], "/a/b");
    EXPECT_EQ(p["basename"]["ok"], "c");
    EXPECT_EQ(p["extname"]["ok"], ".gz");
    EXPECT_EQ(p["absolute"]["ok"], true);
    EXPECT_EQ(p["relative"]["ok"], false);
    // HOME, TMPDIR and XDG_RUNTIME_DIR are read without a fallback, so the run needs them set.
    // XDG_DATA_HOME and XDG_CONFIG_HOME may be unset in this test; the defaults under the home
    // directory then apply.
    const std::string home = std::getenv("HOME");
    const std::string data =
        std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : home + "/.local/share";
    const std::string config =
        std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : home + "/.config";
    EXPECT_EQ(p["home"]["ok"], home);
    EXPECT_EQ(p["data"]["ok"], data);
    // The application's folder is the base directory plus the identifier, followed by what the
    // page appends. With HOME as /home/u and no XDG_DATA_HOME this is
    // /home/u/.local/share/ir.talvo.desktop.skyfold/x/y.
    EXPECT_EQ(p["app_data"]["ok"], data + "/ir.talvo.desktop.skyfold/x/y");
    EXPECT_EQ(p["app_config_number"]["ok"], config + "/ir.talvo.desktop.skyfold");
    EXPECT_EQ(p["temp"]["ok"], std::string(std::getenv("TMPDIR")));
    EXPECT_EQ(p["runtime"]["ok"], std::string(std::getenv("XDG_RUNTIME_DIR")));
    EXPECT_EQ(p["unknown"]["err"],
              "invalid args 'directory' for command 'path.resolve_directory': unknown directory");
    EXPECT_EQ(p["missing"]["err"],
              "invalid args 'path' for command 'path.basename': missing required key path");
    EXPECT_TRUE(p["wrong_type"].contains("err"));
}

// Reads the window in three states, one after the other: maximized as it starts, resized to 900 ×
// 700, and maximized again by a toggle. Each step relies on the state the one before it left.
TEST_F(CoreGroupsTest, WindowGroupReadsTheMainWindowAsX11ShowsIt) {
    auto r = run_page("window.js", "maximized");
    ASSERT_TRUE(r);
    auto window = main_window();
    ASSERT_TRUE(window);
    const json& q = (*r)["maximized"];
    EXPECT_EQ(q["list"]["ok"], json::array({"main"}));
    EXPECT_EQ(q["title"]["ok"], x.title(*window));
    EXPECT_TRUE(q["theme"]["ok"] == "light" || q["theme"]["ok"] == "dark") << q["theme"];
    EXPECT_EQ(q["scale_factor"]["ok"], 1.0);
    EXPECT_EQ(q["is_maximized"]["ok"], true);
    EXPECT_TRUE(x.state(*window).maximized());
    for (const char* yes : {"is_closable", "is_decorated", "is_enabled", "is_maximizable",
                            "is_minimizable", "is_resizable", "is_visible"}) {
        EXPECT_EQ(q[yes]["ok"], true) << yes;
    }
    for (const char* no : {"is_always_on_top", "is_fullscreen", "is_minimized"}) {
        EXPECT_EQ(q[no]["ok"], false) << no;
    }
    // Whether the window has the focus is up to the window manager, so the answer is compared with
    // X11 and not with a fixed value.
    EXPECT_EQ(q["is_focused"]["ok"], x.has_focus(*window));
    // The client area is the window's content and matches the inner size and position; the frame
    // adds the window manager's decoration and matches the outer ones.
    auto client = x.client_geometry(*window);
    auto frame = x.frame_geometry(*window);
    ASSERT_TRUE(client && frame);
    EXPECT_EQ(q["inner_size"]["ok"], json({{"width", client->width}, {"height", client->height}}));
    EXPECT_EQ(q["inner_position"]["ok"], json({{"x", client->x}, {"y", client->y}}));
    EXPECT_EQ(q["outer_size"]["ok"], json({{"width", frame->width}, {"height", frame->height}}));
    EXPECT_EQ(q["outer_position"]["ok"], json({{"x", frame->x}, {"y", frame->y}}));
    const json& monitor = q["primary_monitor"]["ok"];
    // The test expects a single 1920 × 1080 screen at scale 1. That is why the current monitor,
    // the one list entry and the monitor at the inner point must all equal the primary one, and
    // why sizes need no conversion.
    EXPECT_EQ(monitor["size"], json({{"width", 1920}, {"height", 1080}})) << monitor;
    EXPECT_EQ(monitor["position"], json({{"x", 0}, {"y", 0}}));
    EXPECT_EQ(monitor["scale_factor"], 1.0);
    EXPECT_TRUE(monitor["work_area"]["size"].is_object());
    EXPECT_EQ(q["current_monitor"]["ok"], monitor);
    EXPECT_EQ(q["available_monitors"]["ok"], json::array({monitor}));
    EXPECT_EQ(q["point_in"]["ok"], monitor);
    // A point on no monitor is answered with null, not with an error.
    EXPECT_TRUE(q["point_out"].contains("ok") && q["point_out"]["ok"].is_null());
    EXPECT_TRUE(q["cursor_position"]["ok"]["x"].is_number());
    EXPECT_TRUE(q["activity_name"].contains("ok") && q["activity_name"]["ok"].is_null());
    EXPECT_TRUE(q["scene_identifier"].contains("ok") && q["scene_identifier"]["ok"].is_null());
    EXPECT_EQ(q["other"]["err"], "window not found: no-such-window");

    release("size");
    auto sized = wait_for("sized");
    ASSERT_TRUE(sized);
    const json& s = (*sized)["sized"];
    EXPECT_EQ(s["inner_size"]["ok"], json({{"width", 900}, {"height", 700}}));
    EXPECT_EQ(s["is_maximized"]["ok"], false);
    // The page's answer may come before the window manager has changed the X11 state, so the state
    // is polled for up to five seconds.
    EXPECT_TRUE(bed::wait_until([&] { return !x.state(*window).maximized(); }, 5s));
    // The window manager may still place and frame the window: the page reads afresh until its
    // position and frame match what X11 shows.
    json measured;
    // Earlier measurements stay on the portal, so each round waits for its own number: round 3
    // takes the report with reading 3 and passes over 1 and 2. The page has to count its readings
    // in step with this variable.
    int reading = 0;
    // The rounds follow each other without a pause, since waiting for the page's report already
    // paces them.
    const bool matched = bed::wait_until(
        [&] {
            // One answer per round: with a standing answer the page would go on measuring by
            // itself, and its count would run ahead of `reading`.
            answer_once("window", "measure");
            ++reading;
            auto report = wait_report(portal, 10s, [&](const json& r) {
                return r.is_object() && r.contains("measured") &&
                       r["measured"]["reading"] == reading;
            });
            // X11 is read after the report has arrived. If the window moved between the two
            // readings they differ, and the next round compares afresh.
            client = x.client_geometry(*window);
            frame = x.frame_geometry(*window);
            if (!report || !client || !frame) {
                return false;
            }
            // Stored before the comparison, so a failure message shows the last reading that did
            // not match.
            measured = (*report)["measured"];
            return measured["inner_position"]["ok"] == json({{"x", client->x}, {"y", client->y}}) &&
                   measured["outer_size"]["ok"] ==
                       json({{"width", frame->width}, {"height", frame->height}});
        },
        15s, 0ms);
    // Both were last set inside the lambda and may be empty, while the message below dereferences
    // them.
    ASSERT_TRUE(client && frame);
    EXPECT_TRUE(matched) << measured << " against the client " << client->x << "," << client->y
                         << " and the frame " << frame->width << "x" << frame->height;
    EXPECT_EQ(client->width, 900);
    EXPECT_EQ(client->height, 700);

    // The window is not maximized at this point, so the toggle has to maximize it.
    answer_once("window", "toggle");
    auto toggled = wait_for("toggled");
    ASSERT_TRUE(toggled);
    EXPECT_TRUE((*toggled)["toggled"]["answer"].contains("ok"));
    EXPECT_EQ((*toggled)["toggled"]["is_maximized"]["ok"], true);
    EXPECT_TRUE(bed::wait_until([&] { return x.state(*window).maximized(); }, 5s));
}

TEST_F(CoreGroupsTest, WebviewGroupListsMeasuresAndTogglesTheInspector) {
    auto r = run_page("webview.js", "webview");
    ASSERT_TRUE(r);
    const json& w = (*r)["webview"];
    // The double braces make one object inside the array: a single web view that shares the label
    // of its window.
    EXPECT_EQ(w["list"]["ok"], json::array({{{"label", "main"}, {"window_label", "main"}}}));
    EXPECT_EQ(w["position"]["ok"], json({{"x", 0}, {"y", 0}}));
    // Without a menu bar the web view starts at 0, 0 and fills the whole inner area of the window.
    EXPECT_EQ(w["size"]["ok"], w["inner"]["ok"]);
    EXPECT_EQ(w["open"]["ok"], true) << w["open"];
    // "docked" and "undocked" are plain booleans from the page, not command outcomes, so they have
    // no "ok".
    EXPECT_EQ(w["docked"], true);
    EXPECT_EQ(w["close"]["ok"], false) << w["close"];
    EXPECT_EQ(w["undocked"], true);
}

TEST_F(CoreGroupsTest, ImageAndResourcesGroupsHoldImagesByHandle) {
    const std::string file = bed::bed_dir() + "/two-pixels.png";
    {
        // The inner block closes the stream, so the picture is completely on disk before the
        // program starts and the page asks for it.
        std::ofstream out(file, std::ios::binary);
        out << decode_base64(kPngBase64);
    }
    // The values are pasted between single quotes into JavaScript, so neither the texts nor the
    // path may contain a quote, a backslash or a line break.
    auto r = run_page("image.js", "image",
                      "const png = '" + kPngBase64 + "'; const wide = '" + kWidePngBase64 +
                          "'; const file = '" + file + "';");
    ASSERT_TRUE(r);
    const json& i = (*r)["image"];
    EXPECT_TRUE(i["raw"]["ok"].is_number_unsigned()) << i["raw"];
    EXPECT_EQ(i["raw_size"]["ok"], json({{"width", 2}, {"height", 1}}));
    // 2 × 1 pixels take 8 bytes, and the raw bytes must come back unchanged. The bad_length case
    // below passes 3 bytes.
    EXPECT_EQ(i["raw_rgba"]["ok"], json({1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(i["b64_rgba"]["ok"], kPngPixels) << i["b64_rgba"];
    EXPECT_EQ(i["arr_size"]["ok"], json({{"width", 2}, {"height", 1}}));
    EXPECT_EQ(i["file_rgba"]["ok"], kPngPixels) << i["file_rgba"];
    EXPECT_EQ(i["bad_length"]["err"],
              "invalid args 'rgba' for command 'image.new': expected width × height × 4 bytes, "
              "got 3");
    // rfind with position 0 tests for a prefix; the rest of the message is left open.
    EXPECT_EQ(i["bad_bytes"]["err"].get<std::string>().rfind("cannot decode the image", 0), 0u)
        << i["bad_bytes"];
    EXPECT_EQ(i["bad_base64"]["err"],
              "invalid args 'bytes' for command 'image.from_bytes': invalid base64 text");
    EXPECT_EQ(i["bad_byte"]["err"],
              "invalid args 'bytes' for command 'image.from_bytes': expected numbers from 0 to "
              "255");
    // The same limit of 2048 gives two messages: an encoded image of width 5000 fails while
    // decoding, a raw one is refused for its `width` argument.
    EXPECT_EQ(i["too_wide"]["err"], "cannot decode the image: image too large");
    EXPECT_EQ(i["too_wide_raw"]["err"],
              "invalid args 'width' for command 'image.new': expected 1 to 2048");
    EXPECT_EQ(i["no_file"]["err"].get<std::string>().rfind(
                  "cannot read the image /nonexistent/x.png: ", 0),
              0u)
        << i["no_file"];
    EXPECT_TRUE(i["close"].contains("ok"));
    // A closed handle is gone for reading and for closing alike. If the raw image had handle 5,
    // both messages would be "resource id 5 not found".
    const std::string gone =
        "resource id " + std::to_string(i["raw"]["ok"].get<int>()) + " not found";
    EXPECT_EQ(i["after_close"]["err"], gone);
    EXPECT_EQ(i["close_again"]["err"], gone);
    // This handle exists but holds something else, so the message differs from the one for a
    // closed handle.
    EXPECT_TRUE(i["not_an_image"]["err"].get<std::string>().find("is not an image") !=
                std::string::npos)
        << i["not_an_image"];
}

TEST_F(CoreGroupsTest, MenuGroupBuildsMenusAndChangesItems) {
    auto r = run_page("menu.js", "menu");
    ASSERT_TRUE(r);
    const json& m = (*r)["menu"];
    EXPECT_EQ(m["menu"]["id"], "root");
    // The size is asserted, not just expected, because the lines below index the array, and
    // reading past its end is undefined.
    ASSERT_EQ(m["items"]["ok"].size(), 4u) << m["items"];
    EXPECT_EQ(m["items"]["ok"][0]["kind"], "normal");
    EXPECT_EQ(m["items"]["ok"][0]["accelerator"], "Ctrl+O");
    EXPECT_EQ(m["items"]["ok"][1]["kind"], "separator");
    EXPECT_EQ(m["items"]["ok"][2]["kind"], "check");
    EXPECT_EQ(m["items"]["ok"][3]["kind"], "submenu");
    EXPECT_EQ(m["get_deep"]["ok"]["text"], "Deep");
    EXPECT_TRUE(m["get_none"].contains("ok") && m["get_none"]["ok"].is_null());
    EXPECT_EQ(m["text"]["ok"], "Open");
    EXPECT_EQ(m["text_after"]["ok"], "Open…");
    EXPECT_EQ(m["enabled"]["ok"], false);
    EXPECT_EQ(m["checked"]["ok"], true);
    EXPECT_EQ(m["check_normal"]["err"],
              "invalid args 'rid' for command 'menu.is_checked': expected a check item");
    EXPECT_TRUE(m["icon"].contains("ok")) << m["icon"];
    EXPECT_TRUE(m["icon_bad"]["err"].get<std::string>().find("is not an image") !=
                std::string::npos)
        << m["icon_bad"];
    EXPECT_TRUE(m["accel"].contains("ok")) << m["accel"];
    EXPECT_EQ(m["accel_bad"]["err"],
              "invalid args 'accelerator' for command 'menu.set_accelerator': not an "
              "accelerator: Hyper+");
    // A separator without an id is named by its handle.
    const json separator = m["items"]["ok"][1]["id"];
    // The handle is known only at run time, so the id is taken from the answer: an item with rid 7
    // must have the id "7". The lists of ids below reuse it.
    EXPECT_EQ(separator, std::to_string(m["items"]["ok"][1]["rid"].get<std::uint64_t>()));
    // Seven ids, which is the count that the refused insert below names in its message.
    EXPECT_EQ(m["ids"], json({"extra", "open", "ins", separator, "wrap", "more", "last"}));
    EXPECT_EQ(m["insert_far"]["err"],
              "invalid args 'position' for command 'menu.insert': beyond the end (7 items)");
    EXPECT_TRUE(m["remove"].contains("ok"));
    EXPECT_EQ(m["remove_again"]["err"], "the item is not in this menu");
    // With "extra" removed before and "open" removed here, 7 - 2 = 5 items stay. Past the end
    // remove_at answers null, whereas insert reports an error.
    EXPECT_EQ(m["remove_at"]["ok"]["id"], "open");
    EXPECT_TRUE(m["remove_at_far"].contains("ok") && m["remove_at_far"]["ok"].is_null());
    EXPECT_EQ(m["ids_after"], json({"ins", separator, "wrap", "more", "last"}));
    EXPECT_EQ(m["self"]["err"],
              "invalid args 'items' for command 'menu.append': a menu cannot hold itself");
    EXPECT_EQ(m["menu_as_item"]["err"],
              "invalid args 'items' for command 'menu.append': a menu cannot be an item; use a "
              "submenu");
    EXPECT_EQ(m["items_of_item"]["err"],
              "invalid args 'rid' for command 'menu.items': expected a menu or submenu");
    EXPECT_EQ(m["default_ids"], json({"file", "edit", "view", "window"}));
    EXPECT_EQ(m["default_copy"]["ok"]["kind"], "predefined");
    EXPECT_EQ(m["default_copy"]["ok"]["accelerator"], "Ctrl+C");
    EXPECT_TRUE(m["help"].contains("ok"));
    EXPECT_TRUE(m["windows"].contains("ok"));
    EXPECT_EQ(m["help_menu"]["err"],
              "invalid args 'rid' for command 'menu.set_as_help_menu': expected a submenu");
    EXPECT_EQ(m["unknown_kind"]["err"],
              "invalid args 'kind' for command 'menu.new': unknown kind radio");
    EXPECT_EQ(m["half_new"]["err"],
              "invalid args 'kind' for command 'menu.new': unknown kind radio");
    EXPECT_EQ(m["half_append"]["err"],
              "invalid args 'accelerator' for command 'menu.append': not an accelerator: Hyper+");
    EXPECT_EQ(m["half_insert"]["err"],
              "invalid args 'position' for command 'menu.insert': beyond the end (5 items)");
    // Calls that fail partway must leave nothing behind: no handle used up by items made before
    // the error, and the menu's ids the same as before the three refused calls.
    EXPECT_EQ(m["handles_spent"], 0);
    EXPECT_EQ(m["ids_kept"], m["ids_after"]);
    // Submenus can be nested, but not without end: the refusal has to come at level 17 and no
    // earlier or later.
    EXPECT_EQ(m["too_deep"], json({{"level", 17},
                                   {"err",
                                    "invalid args 'items' for command 'menu.append': menus "
                                    "nested too deeply"}}));
    EXPECT_TRUE(m["wide"].contains("ok")) << m["wide"];
    EXPECT_EQ(m["popup_far"]["err"],
              "invalid args 'at' for command 'menu.popup': expected {x, y} numbers");
}

// A window menu above the web view: its accelerator and a pop-up chosen with the keyboard
// reach the page as "menu-event".
TEST_F(CoreGroupsTest, WindowMenuAndPopupDeliverActivationsToThePage) {
    auto r = run_page("window-menu.js", "installed");
    ASSERT_TRUE(r);
    const json& installed = (*r)["installed"];
    EXPECT_TRUE(installed["answer"].contains("ok")) << installed;
    EXPECT_EQ(installed["before"]["y"], 0);
    // The height of the menu bar depends on theme and font, so the test asks for more than 10
    // pixels and not for an exact value.
    EXPECT_GT(installed["after"]["y"].get<int>(), 10) << installed;
    // The menu bar takes its height from the web view, not from the window.
    EXPECT_EQ(installed["size"]["height"].get<int>() + installed["after"]["y"].get<int>(),
              installed["inner"]["height"].get<int>());

    auto window = main_window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(x.send_key(*window, "ctrl+k"));
    auto event = wait_for("menu_event");
    ASSERT_TRUE(event);
    EXPECT_EQ((*event)["menu_event"], json({{"id", "hello"}}));

    // The "hello" event is still on the portal and has the same key, so without the reset the next
    // wait_for would return it again. The resets further down do the same for the later events.
    ASSERT_TRUE(portal.reset());
    ASSERT_TRUE(x.send_key(*window, "ctrl+j"));
    event = wait_for("menu_event");
    ASSERT_TRUE(event);
    EXPECT_EQ((*event)["menu_event"], json({{"id", "toggle"}}));
    release("check");
    auto checked = wait_for("checked");
    ASSERT_TRUE(checked);
    // Choosing a check item by its accelerator also flips its mark, which the page reads back
    // here.
    EXPECT_EQ((*checked)["checked"]["ok"], true) << *checked;

    ASSERT_TRUE(portal.reset());
    release("popup");
    auto popped = wait_for("popped");
    ASSERT_TRUE(popped);
    EXPECT_TRUE((*popped)["popped"].contains("ok")) << *popped;
    // The keys go to the menu once it is on screen.
    ASSERT_TRUE(x.wait_for_popup_menu(10s));
    // Without a window argument xdotool types into whatever holds the keyboard, here the open
    // menu; keys sent to the main window could miss it.
    bed::ProgramOptions xdotool;
    xdotool.binary = "xdotool";
    // The first Down selects the first item and the second Down the next one, so Return chooses
    // "second". The pop-up at the pointer gets one Down and yields "first".
    xdotool.arguments = {"key", "Down", "Down", "Return"};
    bed::Program keys(xdotool);
    EXPECT_EQ(keys.wait_exit(10s), 0);
    event = wait_for("menu_event");
    ASSERT_TRUE(event);
    EXPECT_EQ((*event)["menu_event"], json({{"id", "second"}}));

    ASSERT_TRUE(portal.reset());
    release("pointer");
    auto at_pointer = wait_for("at_pointer");
    ASSERT_TRUE(at_pointer);
    EXPECT_TRUE((*at_pointer)["at_pointer"].contains("ok")) << *at_pointer;
    ASSERT_TRUE(x.wait_for_popup_menu(10s));
    xdotool.arguments = {"key", "Down", "Return"};
    bed::Program first_key(xdotool);
    EXPECT_EQ(first_key.wait_exit(10s), 0);
    event = wait_for("menu_event");
    ASSERT_TRUE(event);
    EXPECT_EQ((*event)["menu_event"], json({{"id", "first"}}));

    // Closing the window with its menu bar ends the program normally.
    ASSERT_TRUE(x.close(*window));
    EXPECT_EQ(program->wait_exit(15s), 0);
}

TEST_F(CoreGroupsTest, TrayGroupMakesFindsAndRemovesIcons) {
    const std::string icons = bed::bed_dir() + "/tray-icons";
    auto r = run_page("tray.js", "tray", "const icons = '" + icons + "';");
    ASSERT_TRUE(r);
    const json& t = (*r)["tray"];
    EXPECT_EQ(t["tray"]["ok"]["id"], "main-tray") << t["tray"];
    EXPECT_EQ(t["duplicate"]["err"], "a tray icon with id main-tray already exists");
    // Looking an icon up by its id gives the handle it was made with, not a new one.
    EXPECT_EQ(t["get"]["ok"], t["tray"]["ok"]["rid"]);
    EXPECT_TRUE(t["get_none"].contains("ok") && t["get_none"]["ok"].is_null());
    // These calls are checked for success alone; the loop names the one that failed.
    for (const char* done : {"temp", "title", "tooltip", "hidden", "shown", "template", "left",
                             "show_left", "menu_none", "menu"}) {
        EXPECT_TRUE(t[done].contains("ok")) << done << ": " << t[done];
    }
    EXPECT_EQ(t["temp_relative"]["err"],
              "invalid args 'path' for command 'tray.set_temp_dir_path': expected an absolute "
              "path");
    EXPECT_TRUE(t["icon_path_bad"].contains("err"));
    // The picture was written into the chosen folder as a PNG.
    std::vector<std::string> pngs;
    for (const auto& entry : std::filesystem::directory_iterator(icons)) {
        pngs.push_back(entry.path().extension().string());
    }
    // Comparing the whole list also fixes the number of files: an older picture left in the folder
    // would fail the test.
    EXPECT_EQ(pngs, std::vector<std::string>{".png"});
    // The indicator library was opened for the first icon.
    EXPECT_TRUE(e2e::has_loaded(program->pid(), "libayatana-appindicator3.so"));

    release("remove");
    auto removed = wait_for("removed");
    ASSERT_TRUE(removed);
    const json& g = (*removed)["removed"];
    EXPECT_EQ(g["remove"]["ok"], true);
    // Removing an icon twice is no error: the second call answers false because there was nothing
    // left to remove. Changing the removed icon through its old handle does fail.
    EXPECT_EQ(g["remove_again"]["ok"], false);
    EXPECT_TRUE(g["get"]["ok"].is_null());
    EXPECT_TRUE(g["set"]["err"].get<std::string>().find("not found") != std::string::npos);
    EXPECT_TRUE(g["close"].contains("ok"));
    EXPECT_TRUE(g["second_get"].contains("ok") && g["second_get"]["ok"].is_null()) << g;
    // Removing the icon removes its picture.
    EXPECT_TRUE(std::filesystem::is_empty(icons));
    EXPECT_EQ(g["kept"]["ok"]["id"], "kept");

    // The program ends normally with a tray icon still up.
    auto window = main_window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(x.close(*window));
    EXPECT_EQ(program->wait_exit(15s), 0);
}

// One command of each group from a window labelled "talvo-game", which the capability does not
// cover: each is refused before any handler runs. The main window may still read it by label.
TEST_F(CoreGroupsTest, WindowOutsideTheCapabilityIsRefusedEveryGroup) {
    // The page for the second window is scripted before run_page, because the first page opens
    // that window once the program runs. Both pages report to the same portal.
    ASSERT_TRUE(serve_page(portal, "/other", "refused.js"));
    auto r = run_page("capability.js", "opened");
    ASSERT_TRUE(r);
    EXPECT_TRUE((*r)["opened"].contains("ok")) << *r;
    auto refused = wait_for("refused");
    ASSERT_TRUE(refused);
    const json& out = (*refused)["refused"];
    // Without the count, an empty or shortened report would pass the loop below with little or
    // nothing checked.
    EXPECT_EQ(out.size(), 14u);
    // The report uses the full command names as keys, so each expected message can be built from
    // its own key.
    for (const auto& [name, answer] : out.items()) {
        EXPECT_EQ(answer, json({{"err", refusal(name)}})) << name;
    }
    release("read");
    auto read = wait_for("read");
    ASSERT_TRUE(read);
    const json& q = (*read)["read"];
    EXPECT_EQ(q["list"]["ok"], json({"main", "talvo-game"}));
    EXPECT_EQ(q["other_maximized"]["ok"], false);
    EXPECT_TRUE(q["other_title"]["ok"].is_string());
    // Reading the other window by its label is allowed, but changing its size is refused with the
    // same text.
    EXPECT_EQ(q["set_size"]["err"], refusal("window.set_size"));

    // The application's menu becomes the menu bar of every window: both web views move down.
    auto app_menu = wait_for("app_menu");
    ASSERT_TRUE(app_menu);
    const json& a = (*app_menu)["app_menu"];
    EXPECT_TRUE(a["answer"].contains("ok")) << a;
    EXPECT_GT(a["main"]["ok"]["y"].get<int>(), 10) << a;
    EXPECT_GT(a["game"]["ok"]["y"].get<int>(), 10) << a;
}

// The theme follows GTK's dark preference (here from the user's GTK settings file).
TEST_F(CoreGroupsTest, ThemeFollowsTheDarkPreference) {
    // XDG_CONFIG_HOME must be set here; GTK 3 looks for the user's settings.ini in the gtk-3.0
    // folder below it.
    const std::filesystem::path folder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/gtk-3.0";
    std::filesystem::create_directories(folder);
    // The destructor removes the file even when an ASSERT leaves the test early. Otherwise the
    // programs of later tests would start with the dark preference too.
    struct RemoveAfter {
        std::filesystem::path file;
        ~RemoveAfter() { std::filesystem::remove(file); }
    } settings{folder / "settings.ini"};
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the program starts and GTK reads it.
    std::ofstream(settings.file) << "[Settings]\ngtk-application-prefer-dark-theme=1\n";
    auto r = run_page("theme.js", "theme");
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)["theme"], json({{"ok", "dark"}}));
}

}  // namespace

BED_TEST_MAIN()
