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

// Helpers every test page gets: call() gives {ok: value} or {err: message}; go(name) waits
// until the test scripts /go/<name>, so that the test can look at the screen between steps.
const std::string kPrelude = R"JS(
const inv = (name, args) => window.__DESK__.core.invoke(name, args === undefined ? {} : args);
async function call(name, args) {
  try { return {ok: await inv(name, args)}; } catch (e) { return {err: String(e)}; }
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function until(test, ms) {
  const end = Date.now() + ms;
  while (Date.now() < end) { if (await test()) return true; await sleep(100); }
  return false;
}
async function go(name) {
  for (;;) {
    try { if ((await fetch('/go/' + name)).status === 200) return; } catch (e) {}
    await sleep(100);
  }
}
)JS";

std::string page_script(const std::string& body) {
    return kPrelude + "(async () => { try {\n" + body +
           "\n} catch (e) { report({fatal: String(e)}); } })();";
}

std::vector<bed::EnvChange> english() {
    return {{"LANG", "en_US.UTF-8"}, {"LC_ALL", std::nullopt}, {"LC_MESSAGES", std::nullopt}};
}

std::string refusal(const std::string& command) {
    return "command " + command + " not allowed on this window or page";
}

// A 2×1 PNG: an opaque red pixel and a half-transparent blue one.
const std::string kPngBase64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAYAAAD0In+"
    "KAAAADklEQVR4nGP4z8AAQg0AD3oDfnfpf5cAAAAASUVORK5CYII=";
const json kPngPixels = {255, 0, 0, 255, 0, 0, 255, 128};
// A 5000×1 PNG: wider than any image the framework takes (2048).
const std::string kWidePngBase64 =
    "iVBORw0KGgoAAAANSUhEUgAAE4gAAAABCAYAAAAyEUSIAAAAKklEQVR42u3BMQEAAADCoPVPbQ0PoAAAAAAAAAAAAAAA"
    "AAAAAAAAAAC4ME4hAAGT4lqRAAAAAElFTkSuQmCC";

std::string decode_base64(const std::string& text) {
    static const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        auto at = alphabet.find(c);
        if (at == std::string::npos) {
            break;
        }
        bits = (bits << 6) | unsigned(at);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(char((bits >> count) & 0xff));
        }
    }
    return out;
}

class CoreGroupsTest : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(portal.reset()); }

    // Serves `body` as the panel page, starts the program and waits for the report with `key`.
    std::optional<json> run_page(const std::string& body, const std::string& key,
                                 std::chrono::milliseconds timeout = 40s) {
        EXPECT_TRUE(serve_report_page(portal, "/app/skyfold", page_script(body)));
        program.emplace(std::vector<std::string>{}, english());
        EXPECT_TRUE(program->started()) << program->start_error();
        return wait_for(key, timeout);
    }
    std::optional<json> wait_for(const std::string& key, std::chrono::milliseconds timeout = 30s) {
        auto report = wait_report(portal, timeout, [&](const json& r) {
            return r.is_object() && (r.contains(key) || r.contains("fatal"));
        });
        if (report && report->contains("fatal")) {
            ADD_FAILURE() << "page failed: " << (*report)["fatal"];
            return std::nullopt;
        }
        if (!report && program) {
            ADD_FAILURE() << "no report " << key << "; stderr:\n" << program->stderr_text();
        }
        return report;
    }
    void release(const std::string& step) {
        ASSERT_TRUE(portal.script({{"path", "/go/" + step}, {"body", "{}"}}));
    }
    std::optional<bed::WindowId> main_window() {
        return x.wait_for_window_by_title("Skyfold", 20s);
    }

    bed::Portal portal;
    bed::X11 x;
    std::optional<bed::Program> program;
};

TEST_F(CoreGroupsTest, AppGroupDescribesTheApplication) {
    auto r = run_page(R"JS(
      const out = {};
      for (const c of ['name', 'version', 'identifier', 'framework_version', 'bundle_type',
                       'supports_multiple_windows']) out[c] = await call('app.' + c);
      out.listen = await call('app.register_listener', {event: 'theme-changed'});
      out.unlisten = await call('app.remove_listener', {event: 'theme-changed', id: out.listen.ok});
      out.unlisten_again = await call('app.remove_listener', {event: 'theme-changed', id: out.listen.ok});
      out.unknown_event = await call('app.register_listener', {event: 'no-such-event'});
      report({app: out});
    )JS",
                      "app");
    ASSERT_TRUE(r);
    const json& app = (*r)["app"];
    EXPECT_EQ(app["name"]["ok"], "Talvo-skyfold") << app;
    EXPECT_EQ(app["version"]["ok"], "1.0.0");
    EXPECT_EQ(app["identifier"]["ok"], "ir.talvo.desktop.skyfold");
    EXPECT_TRUE(app["framework_version"]["ok"].is_string());
    EXPECT_TRUE(app["bundle_type"].contains("ok") && app["bundle_type"]["ok"].is_null());
    EXPECT_EQ(app["supports_multiple_windows"]["ok"], true);
    EXPECT_TRUE(app["listen"]["ok"].is_number_unsigned()) << app["listen"];
    EXPECT_TRUE(app["unlisten"].contains("ok")) << app["unlisten"];
    EXPECT_TRUE(app["unlisten_again"].contains("err"));
    EXPECT_EQ(app["unknown_event"]["err"],
              "invalid args 'event' for command 'app.register_listener': unknown application "
              "event (known: theme-changed)");
}

TEST_F(CoreGroupsTest, PathGroupComputesPathsAndFindsTheBedsDirectories) {
    auto r = run_page(R"JS(
      const out = {};
      out.join = await call('path.join', {paths: ['/a', 'b', '../c']});
      out.normalize = await call('path.normalize', {path: 'a//b/./../c/'});
      out.resolve = await call('path.resolve', {paths: ['/x', 'y', '..', 'z']});
      out.dirname = await call('path.dirname', {path: '/a/b/c.txt'});
      out.basename = await call('path.basename', {path: '/a/b/c.txt', ext: '.txt'});
      out.extname = await call('path.extname', {path: '/a/b/c.tar.gz'});
      out.absolute = await call('path.is_absolute', {path: '/a'});
      out.relative = await call('path.is_absolute', {path: 'a'});
      out.home = await call('path.resolve_directory', {directory: 'home'});
      out.data = await call('path.resolve_directory', {directory: 'data'});
      out.app_data = await call('path.resolve_directory', {directory: 'app_data', path: 'x/y'});
      out.app_config_number = await call('path.resolve_directory', {directory: 13});
      out.temp = await call('path.resolve_directory', {directory: 'temp'});
      out.runtime = await call('path.resolve_directory', {directory: 'runtime'});
      out.unknown = await call('path.resolve_directory', {directory: 'nowhere'});
      out.missing = await call('path.basename', {});
      out.wrong_type = await call('path.join', {paths: 'a/b'});
      report({path: out});
    )JS",
                      "path");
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
    const std::string home = std::getenv("HOME");
    const std::string data =
        std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : home + "/.local/share";
    const std::string config =
        std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : home + "/.config";
    EXPECT_EQ(p["home"]["ok"], home);
    EXPECT_EQ(p["data"]["ok"], data);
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

TEST_F(CoreGroupsTest, WindowGroupReadsTheMainWindowAsX11ShowsIt) {
    auto r = run_page(R"JS(
      await until(async () => (await call('window.is_maximized')).ok === true, 15000);
      const q = {};
      for (const c of ['list', 'title', 'theme', 'scale_factor', 'inner_position', 'outer_position',
                       'inner_size', 'outer_size', 'is_always_on_top', 'is_closable', 'is_decorated',
                       'is_enabled', 'is_focused', 'is_fullscreen', 'is_maximizable', 'is_maximized',
                       'is_minimizable', 'is_minimized', 'is_resizable', 'is_visible',
                       'current_monitor', 'primary_monitor', 'available_monitors', 'cursor_position',
                       'activity_name', 'scene_identifier'])
        q[c] = await call('window.' + c);
      q.point_in = await call('window.monitor_from_point', {x: 100, y: 100});
      q.point_out = await call('window.monitor_from_point', {x: -5000, y: 100});
      q.other = await call('window.title', {label: 'no-such-window'});
      report({maximized: q});
      await go('size');
      await call('talvo_window_ctl', {op: 'size', width: 900, height: 700});
      await until(async () => {
        const s = (await call('window.inner_size')).ok;
        return s && s.width === 900 && s.height === 700;
      }, 15000);
      await sleep(300);
      report({sized: {inner_size: await call('window.inner_size'),
                      inner_position: await call('window.inner_position'),
                      outer_size: await call('window.outer_size'),
                      is_maximized: await call('window.is_maximized')}});
      await go('toggle');
      const toggled = await call('window.toggle_maximize');
      await until(async () => (await call('window.is_maximized')).ok === true, 15000);
      report({toggled: {answer: toggled, is_maximized: await call('window.is_maximized')}});
    )JS",
                      "maximized");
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
    EXPECT_EQ(q["is_focused"]["ok"], x.has_focus(*window));
    auto client = x.client_geometry(*window);
    auto frame = x.frame_geometry(*window);
    ASSERT_TRUE(client && frame);
    EXPECT_EQ(q["inner_size"]["ok"], json({{"width", client->width}, {"height", client->height}}));
    EXPECT_EQ(q["inner_position"]["ok"], json({{"x", client->x}, {"y", client->y}}));
    EXPECT_EQ(q["outer_size"]["ok"], json({{"width", frame->width}, {"height", frame->height}}));
    EXPECT_EQ(q["outer_position"]["ok"], json({{"x", frame->x}, {"y", frame->y}}));
    const json& monitor = q["primary_monitor"]["ok"];
    EXPECT_EQ(monitor["size"], json({{"width", 1920}, {"height", 1080}})) << monitor;
    EXPECT_EQ(monitor["position"], json({{"x", 0}, {"y", 0}}));
    EXPECT_EQ(monitor["scale_factor"], 1.0);
    EXPECT_TRUE(monitor["work_area"]["size"].is_object());
    EXPECT_EQ(q["current_monitor"]["ok"], monitor);
    EXPECT_EQ(q["available_monitors"]["ok"], json::array({monitor}));
    EXPECT_EQ(q["point_in"]["ok"], monitor);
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
    EXPECT_TRUE(bed::wait_until([&] { return !x.state(*window).maximized(); }, 5s));
    client = x.client_geometry(*window);
    frame = x.frame_geometry(*window);
    ASSERT_TRUE(client && frame);
    EXPECT_EQ(client->width, 900);
    EXPECT_EQ(client->height, 700);
    EXPECT_EQ(s["inner_position"]["ok"], json({{"x", client->x}, {"y", client->y}}));
    EXPECT_EQ(s["outer_size"]["ok"], json({{"width", frame->width}, {"height", frame->height}}));

    release("toggle");
    auto toggled = wait_for("toggled");
    ASSERT_TRUE(toggled);
    EXPECT_TRUE((*toggled)["toggled"]["answer"].contains("ok"));
    EXPECT_EQ((*toggled)["toggled"]["is_maximized"]["ok"], true);
    EXPECT_TRUE(bed::wait_until([&] { return x.state(*window).maximized(); }, 5s));
}

TEST_F(CoreGroupsTest, WebviewGroupListsMeasuresAndTogglesTheInspector) {
    auto r = run_page(R"JS(
      await until(async () => (await call('window.is_maximized')).ok === true, 15000);
      const out = {};
      out.list = await call('webview.list');
      out.position = await call('webview.position');
      out.size = await call('webview.size');
      out.inner = await call('window.inner_size');
      out.open = await call('webview.toggle_devtools');
      await sleep(500);
      out.close = await call('webview.toggle_devtools');
      report({webview: out});
    )JS",
                      "webview");
    ASSERT_TRUE(r);
    const json& w = (*r)["webview"];
    EXPECT_EQ(w["list"]["ok"], json::array({{{"label", "main"}, {"window_label", "main"}}}));
    EXPECT_EQ(w["position"]["ok"], json({{"x", 0}, {"y", 0}}));
    EXPECT_EQ(w["size"]["ok"], w["inner"]["ok"]);
    EXPECT_EQ(w["open"]["ok"], true) << w["open"];
    EXPECT_EQ(w["close"]["ok"], false) << w["close"];
}

TEST_F(CoreGroupsTest, ImageAndResourcesGroupsHoldImagesByHandle) {
    const std::string file = bed::bed_dir() + "/two-pixels.png";
    {
        std::ofstream out(file, std::ios::binary);
        out << decode_base64(kPngBase64);
    }
    auto r = run_page("const png = '" + kPngBase64 + "'; const wide = '" + kWidePngBase64 +
                          "'; const file = '" + file + "';" + R"JS(
      const out = {};
      const raw = await call('image.new', {rgba: [1, 2, 3, 4, 5, 6, 7, 8], width: 2, height: 1});
      out.raw = raw;
      out.raw_size = await call('image.size', {rid: raw.ok});
      out.raw_rgba = await call('image.rgba', {rid: raw.ok});
      const b64 = await call('image.from_bytes', {bytes: png});
      out.b64_rgba = await call('image.rgba', {rid: b64.ok});
      const bytes = Array.from(atob(png), (c) => c.charCodeAt(0));
      const arr = await call('image.from_bytes', {bytes: bytes});
      out.arr_size = await call('image.size', {rid: arr.ok});
      const fromFile = await call('image.from_path', {path: file});
      out.file_rgba = await call('image.rgba', {rid: fromFile.ok});
      out.bad_length = await call('image.new', {rgba: [1, 2, 3], width: 1, height: 1});
      out.bad_bytes = await call('image.from_bytes', {bytes: [1, 2, 3, 4]});
      out.bad_base64 = await call('image.from_bytes', {bytes: 'not base64!'});
      out.bad_byte = await call('image.from_bytes', {bytes: [256]});
      out.too_wide = await call('image.from_bytes', {bytes: wide});
      out.too_wide_raw = await call('image.new', {rgba: [], width: 5000, height: 1});
      out.no_file = await call('image.from_path', {path: '/nonexistent/x.png'});
      out.close = await call('resources.close', {rid: raw.ok});
      out.after_close = await call('image.size', {rid: raw.ok});
      out.close_again = await call('resources.close', {rid: raw.ok});
      const menu = await call('menu.new', {});
      out.not_an_image = await call('image.size', {rid: menu.ok.rid});
      report({image: out});
    )JS",
                      "image");
    ASSERT_TRUE(r);
    const json& i = (*r)["image"];
    EXPECT_TRUE(i["raw"]["ok"].is_number_unsigned()) << i["raw"];
    EXPECT_EQ(i["raw_size"]["ok"], json({{"width", 2}, {"height", 1}}));
    EXPECT_EQ(i["raw_rgba"]["ok"], json({1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(i["b64_rgba"]["ok"], kPngPixels) << i["b64_rgba"];
    EXPECT_EQ(i["arr_size"]["ok"], json({{"width", 2}, {"height", 1}}));
    EXPECT_EQ(i["file_rgba"]["ok"], kPngPixels) << i["file_rgba"];
    EXPECT_EQ(i["bad_length"]["err"],
              "invalid args 'rgba' for command 'image.new': expected width × height × 4 bytes, "
              "got 3");
    EXPECT_EQ(i["bad_bytes"]["err"].get<std::string>().rfind("cannot decode the image", 0), 0u)
        << i["bad_bytes"];
    EXPECT_EQ(i["bad_base64"]["err"],
              "invalid args 'bytes' for command 'image.from_bytes': invalid base64 text");
    EXPECT_EQ(i["bad_byte"]["err"],
              "invalid args 'bytes' for command 'image.from_bytes': expected numbers from 0 to "
              "255");
    EXPECT_EQ(i["too_wide"]["err"], "cannot decode the image: image too large");
    EXPECT_EQ(i["too_wide_raw"]["err"],
              "invalid args 'width' for command 'image.new': expected 1 to 2048");
    EXPECT_EQ(i["no_file"]["err"].get<std::string>().rfind(
                  "cannot read the image /nonexistent/x.png: ", 0),
              0u)
        << i["no_file"];
    EXPECT_TRUE(i["close"].contains("ok"));
    const std::string gone =
        "resource id " + std::to_string(i["raw"]["ok"].get<int>()) + " not found";
    EXPECT_EQ(i["after_close"]["err"], gone);
    EXPECT_EQ(i["close_again"]["err"], gone);
    EXPECT_TRUE(i["not_an_image"]["err"].get<std::string>().find("is not an image") !=
                std::string::npos)
        << i["not_an_image"];
}

TEST_F(CoreGroupsTest, MenuGroupBuildsMenusAndChangesItems) {
    auto r = run_page(R"JS(
      const out = {};
      const icon = (await call('image.new', {rgba: Array(16 * 16 * 4).fill(200), width: 16, height: 16})).ok;
      const menu = (await call('menu.new', {id: 'root', items: [
        {id: 'open', text: 'Open', accelerator: 'Ctrl+O'},
        {kind: 'separator'},
        {id: 'wrap', text: 'Wrap', checked: false},
        {id: 'more', text: 'More', items: [{id: 'deep', text: 'Deep'}]}]})).ok;
      out.menu = menu;
      out.items = await call('menu.items', {rid: menu.rid});
      const open = out.items.ok[0].rid, wrap = out.items.ok[2].rid, more = out.items.ok[3].rid;
      out.get_deep = await call('menu.get', {rid: menu.rid, id: 'deep'});
      out.get_none = await call('menu.get', {rid: menu.rid, id: 'nothing'});
      out.text = await call('menu.text', {rid: open});
      await call('menu.set_text', {rid: open, text: 'Open…'});
      out.text_after = await call('menu.text', {rid: open});
      await call('menu.set_enabled', {rid: open, enabled: false});
      out.enabled = await call('menu.is_enabled', {rid: open});
      await call('menu.set_checked', {rid: wrap, checked: true});
      out.checked = await call('menu.is_checked', {rid: wrap});
      out.check_normal = await call('menu.is_checked', {rid: open});
      out.icon = await call('menu.set_icon', {rid: open, icon: icon});
      out.icon_bad = await call('menu.set_icon', {rid: open, icon: menu.rid});
      out.accel = await call('menu.set_accelerator', {rid: open, accelerator: 'Ctrl+Shift+P'});
      out.accel_bad = await call('menu.set_accelerator', {rid: open, accelerator: 'Hyper+'});
      const extra = (await call('menu.new', {kind: 'normal', id: 'extra', text: 'Extra'})).ok;
      await call('menu.prepend', {rid: menu.rid, items: [extra.rid]});
      await call('menu.insert', {rid: menu.rid, items: [{id: 'ins', text: 'Inserted'}], position: 2});
      await call('menu.append', {rid: menu.rid, items: [{id: 'last', text: 'Last'}]});
      out.ids = (await call('menu.items', {rid: menu.rid})).ok.map((i) => i.id);
      out.insert_far = await call('menu.insert', {rid: menu.rid, items: [extra.rid], position: 99});
      out.remove = await call('menu.remove', {rid: menu.rid, item: extra.rid});
      out.remove_again = await call('menu.remove', {rid: menu.rid, item: extra.rid});
      out.remove_at = await call('menu.remove_at', {rid: menu.rid, position: 0});
      out.remove_at_far = await call('menu.remove_at', {rid: menu.rid, position: 99});
      out.ids_after = (await call('menu.items', {rid: menu.rid})).ok.map((i) => i.id);
      out.self = await call('menu.append', {rid: more, items: [more]});
      out.menu_as_item = await call('menu.append', {rid: more, items: [menu.rid]});
      out.items_of_item = await call('menu.items', {rid: open});
      const def = (await call('menu.create_default')).ok;
      out.default_ids = (await call('menu.items', {rid: def.rid})).ok.map((i) => i.id);
      out.default_copy = await call('menu.get', {rid: def.rid, id: 'copy'});
      out.help = await call('menu.set_as_help_menu', {rid: more});
      out.windows = await call('menu.set_as_windows_menu', {rid: more});
      out.help_menu = await call('menu.set_as_help_menu', {rid: menu.rid});
      out.unknown_kind = await call('menu.new', {kind: 'radio'});
      // Descriptions that fail part-way leave no node behind: no handle is spent on them.
      const before = (await call('menu.new', {kind: 'normal', text: 'before'})).ok.rid;
      out.half_new = await call('menu.new', {items: [
        {text: 'a'}, {text: 'b', items: [{text: 'c'}]}, {kind: 'radio'}]});
      out.half_append = await call('menu.append', {rid: menu.rid, items: [
        {text: 'd'}, {text: 'e', accelerator: 'Hyper+'}]});
      out.half_insert = await call('menu.insert', {rid: menu.rid, items: [{text: 'f'}], position: 99});
      const after = (await call('menu.new', {kind: 'normal', text: 'after'})).ok.rid;
      out.handles_spent = after - before - 1;
      out.ids_kept = (await call('menu.items', {rid: menu.rid})).ok.map((i) => i.id);
      let deep = (await call('menu.new', {kind: 'submenu', text: 'level 0'})).ok;
      for (let level = 1; level < 20 && !out.too_deep; level++) {
        const next = (await call('menu.new', {kind: 'submenu', text: 'level ' + level})).ok;
        const added = await call('menu.append', {rid: next.rid, items: [deep.rid]});
        if (added.err) out.too_deep = {level: level, err: added.err};
        deep = next;
      }
      // Each level holds the one below twice: 2^15 leaves if shown in full.
      let doubled = (await call('menu.new', {kind: 'normal', text: 'leaf'})).ok.rid;
      for (let level = 0; level < 15; level++)
        doubled = (await call('menu.new', {kind: 'submenu', text: 'x', items: [doubled, doubled]})).ok.rid;
      const wide = (await call('menu.new', {items: [doubled]})).ok;
      out.wide = await call('menu.set_as_window_menu', {rid: wide.rid});
      out.popup_far = await call('menu.popup', {rid: wide.rid, at: {x: 1e300, y: 0}});
      report({menu: out});
    )JS",
                      "menu");
    ASSERT_TRUE(r);
    const json& m = (*r)["menu"];
    EXPECT_EQ(m["menu"]["id"], "root");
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
    EXPECT_EQ(separator, std::to_string(m["items"]["ok"][1]["rid"].get<std::uint64_t>()));
    EXPECT_EQ(m["ids"], json({"extra", "open", "ins", separator, "wrap", "more", "last"}));
    EXPECT_EQ(m["insert_far"]["err"],
              "invalid args 'position' for command 'menu.insert': beyond the end (7 items)");
    EXPECT_TRUE(m["remove"].contains("ok"));
    EXPECT_EQ(m["remove_again"]["err"], "the item is not in this menu");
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
    EXPECT_EQ(m["handles_spent"], 0);
    EXPECT_EQ(m["ids_kept"], m["ids_after"]);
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
    auto r = run_page(R"JS(
      await until(async () => (await call('window.is_maximized')).ok === true, 15000);
      const events = [];
      await window.__DESK__.event.listen('menu-event', (e) => {
        events.push(e.payload);
        report({menu_event: e.payload, events: events});
      });
      const before = (await call('webview.position')).ok;
      const menu = (await call('menu.new', {items: [
        {id: 'file', text: '&File', items: [
          {id: 'hello', text: 'Hello', accelerator: 'Ctrl+K'},
          {id: 'toggle', text: 'Toggle', checked: false, accelerator: 'Ctrl+J'}]},
        {id: 'help', text: '&Help', items: [{id: 'about', text: 'About'}]}]})).ok;
      const installed = await call('menu.set_as_window_menu', {rid: menu.rid});
      await sleep(500);
      const after = (await call('webview.position')).ok;
      const toggle = (await call('menu.get', {rid: menu.rid, id: 'toggle'})).ok;
      report({installed: {answer: installed, before: before, after: after,
                          size: (await call('webview.size')).ok,
                          inner: (await call('window.inner_size')).ok}});
      await go('check');
      report({checked: await call('menu.is_checked', {rid: toggle.rid})});
      await go('popup');
      const popup = (await call('menu.new', {items: [{id: 'first', text: 'First'},
                                                     {id: 'second', text: 'Second'}]})).ok;
      report({popped: await call('menu.popup', {rid: popup.rid, at: {x: 40, y: 40}})});
      await go('pointer');
      report({at_pointer: await call('menu.popup', {rid: popup.rid})});
    )JS",
                      "installed");
    ASSERT_TRUE(r);
    const json& installed = (*r)["installed"];
    EXPECT_TRUE(installed["answer"].contains("ok")) << installed;
    EXPECT_EQ(installed["before"]["y"], 0);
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

    ASSERT_TRUE(portal.reset());
    ASSERT_TRUE(x.send_key(*window, "ctrl+j"));
    event = wait_for("menu_event");
    ASSERT_TRUE(event);
    EXPECT_EQ((*event)["menu_event"], json({{"id", "toggle"}}));
    release("check");
    auto checked = wait_for("checked");
    ASSERT_TRUE(checked);
    EXPECT_EQ((*checked)["checked"]["ok"], true) << *checked;

    ASSERT_TRUE(portal.reset());
    release("popup");
    auto popped = wait_for("popped");
    ASSERT_TRUE(popped);
    EXPECT_TRUE((*popped)["popped"].contains("ok")) << *popped;
    std::this_thread::sleep_for(500ms);
    bed::ProgramOptions xdotool;
    xdotool.binary = "xdotool";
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
    std::this_thread::sleep_for(500ms);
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
    auto r = run_page("const icons = '" + icons + "';" + R"JS(
      const out = {};
      const image = (await call('image.new', {rgba: Array(22 * 22 * 4).fill(90), width: 22, height: 22})).ok;
      const menu = (await call('menu.new', {items: [{id: 'show', text: 'Show'}]})).ok;
      const tray = await call('tray.new', {id: 'main-tray', icon: image, menu: menu.rid,
                                           title: 'Skyfold', tooltip: 'Skyfold tray'});
      out.tray = tray;
      const rid = tray.ok.rid;
      out.duplicate = await call('tray.new', {id: 'main-tray'});
      out.get = await call('tray.get_by_id', {id: 'main-tray'});
      out.get_none = await call('tray.get_by_id', {id: 'nope'});
      out.temp = await call('tray.set_temp_dir_path', {rid: rid, path: icons});
      out.temp_relative = await call('tray.set_temp_dir_path', {rid: rid, path: 'relative'});
      out.title = await call('tray.set_title', {rid: rid, title: 'New title'});
      out.tooltip = await call('tray.set_tooltip', {rid: rid, tooltip: 'Tip'});
      out.hidden = await call('tray.set_visible', {rid: rid, visible: false});
      out.shown = await call('tray.set_visible', {rid: rid, visible: true});
      out.template = await call('tray.set_icon_as_template', {rid: rid, as_template: true});
      out.left = await call('tray.set_menu_on_left_click', {rid: rid, enabled: false});
      out.show_left = await call('tray.set_show_menu_on_left_click', {rid: rid, enabled: true});
      out.menu_none = await call('tray.set_menu', {rid: rid, menu: null});
      out.menu = await call('tray.set_menu', {rid: rid, menu: menu.rid});
      out.icon_path_bad = await call('tray.set_icon', {rid: rid, icon: 'relative.png'});
      report({tray: out});
      await go('remove');
      const gone = {};
      gone.remove = await call('tray.remove_by_id', {id: 'main-tray'});
      gone.remove_again = await call('tray.remove_by_id', {id: 'main-tray'});
      gone.get = await call('tray.get_by_id', {id: 'main-tray'});
      gone.set = await call('tray.set_title', {rid: rid, title: 'x'});
      const second = (await call('tray.new', {})).ok;
      gone.second = second;
      gone.close = await call('resources.close', {rid: second.rid});
      gone.second_get = await call('tray.get_by_id', {id: second.id});
      gone.kept = await call('tray.new', {id: 'kept', icon: image, menu: menu.rid});
      report({removed: gone});
    )JS",
                      "tray");
    ASSERT_TRUE(r);
    const json& t = (*r)["tray"];
    EXPECT_EQ(t["tray"]["ok"]["id"], "main-tray") << t["tray"];
    EXPECT_EQ(t["duplicate"]["err"], "a tray icon with id main-tray already exists");
    EXPECT_EQ(t["get"]["ok"], t["tray"]["ok"]["rid"]);
    EXPECT_TRUE(t["get_none"].contains("ok") && t["get_none"]["ok"].is_null());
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
    EXPECT_EQ(pngs, std::vector<std::string>{".png"});
    // The indicator library was opened for the first icon.
    EXPECT_TRUE(e2e::has_loaded(program->pid(), "libayatana-appindicator3.so"));

    release("remove");
    auto removed = wait_for("removed");
    ASSERT_TRUE(removed);
    const json& g = (*removed)["removed"];
    EXPECT_EQ(g["remove"]["ok"], true);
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
    ASSERT_TRUE(serve_report_page(portal, "/other", page_script(R"JS(
      const out = {};
      for (const [name, args] of [
          ['window.is_maximized', {}], ['window.inner_size', {}], ['window.toggle_maximize', {}],
          ['app.name', {}], ['app.register_listener', {event: 'theme-changed'}],
          ['path.join', {paths: ['a']}], ['path.resolve_directory', {directory: 'home'}],
          ['webview.list', {}], ['webview.toggle_devtools', {}],
          ['image.new', {rgba: [0, 0, 0, 0], width: 1, height: 1}], ['resources.close', {rid: 1}],
          ['menu.new', {}], ['menu.set_as_window_menu', {rid: 1}], ['tray.new', {}]])
        out[name] = await call(name, args);
      report({refused: out});
    )JS")));
    auto r = run_page(R"JS(
      const opened = await call('talvo_open_window', {url: 'https://app.talvo.ir/other', label: 'talvo-game'});
      report({opened: opened});
      await go('read');
      report({read: {list: await call('window.list'),
                     other_maximized: await call('window.is_maximized', {label: 'talvo-game'}),
                     other_title: await call('window.title', {label: 'talvo-game'}),
                     set_size: await call('window.set_size', {width: 10, height: 10})}});
      const menu = (await call('menu.new', {items: [{text: 'Game', items: [{text: 'Quit'}]}]})).ok;
      const app_menu = await call('menu.set_as_app_menu', {rid: menu.rid});
      await sleep(500);
      report({app_menu: {answer: app_menu, main: await call('webview.position'),
                         game: await call('webview.position', {label: 'talvo-game'})}});
    )JS",
                      "opened");
    ASSERT_TRUE(r);
    EXPECT_TRUE((*r)["opened"].contains("ok")) << *r;
    auto refused = wait_for("refused");
    ASSERT_TRUE(refused);
    const json& out = (*refused)["refused"];
    EXPECT_EQ(out.size(), 14u);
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
    const std::filesystem::path folder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/gtk-3.0";
    std::filesystem::create_directories(folder);
    struct RemoveAfter {
        std::filesystem::path file;
        ~RemoveAfter() { std::filesystem::remove(file); }
    } settings{folder / "settings.ini"};
    std::ofstream(settings.file) << "[Settings]\ngtk-application-prefer-dark-theme=1\n";
    auto r = run_page("report({theme: await call('window.theme')});", "theme");
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)["theme"], json({{"ok", "dark"}}));
}

}  // namespace

BED_TEST_MAIN()
