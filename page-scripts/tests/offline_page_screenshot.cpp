// Writes a PNG of the offline page as users see it (1280x800, title "Skyfold", status 12) for
// docs/offline-page.png. Not a test: run it by hand inside the test bed, from the source folder:
//   tests/bed/bed --no-keyring --no-portal
//       BUILD/page-scripts/tests/talvo_offline_page_screenshot docs/offline-page.png

#include <cairo.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "main/offline/offline_page.hpp"
#include "main/page_scripts/page_scripts.hpp"
#include "webview_harness.hpp"

namespace {

// The boot script, the page's retry address and the load's base address all take this one value,
// so the page is drawn as if opened from it.
constexpr char kStart[] = "https://app.talvo.ir/app/skyfold?standalone=1&sv=1.0.0.2";

struct Snapshot {
    bool done = false;
    cairo_surface_t* surface = nullptr;
};

// Called from the main loop while main waits. The finish call gives null on failure, but done is
// set either way so that the wait ends. The surface belongs to the caller, which destroys it.
void on_snapshot(GObject* source, GAsyncResult* result, gpointer data) {
    auto* snapshot = static_cast<Snapshot*>(data);
    snapshot->surface =
        webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
    snapshot->done = true;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace talvo;
    using testing_support::WebViewHarness;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    if (!testing_support::ensure_gtk()) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    testing_support::HarnessOptions options;
    options.user_scripts = {boot_variables_script(kStart, "")};
    // A navigation begun by the page itself would replace the document before it is drawn, so it
    // is blocked.
    options.page_navigations = testing_support::PageNavigations::record_and_block;
    options.width = 1280;
    options.height = 800;
    WebViewHarness harness(options);
    if (!harness.load_html(render_offline_page("Skyfold", 12, kStart), kStart)) {
        std::fprintf(stderr, "the page did not load\n");
        return 1;
    }
    WebViewHarness::spin_for(std::chrono::milliseconds(500));  // layout and paint
    Snapshot snapshot;
    webkit_web_view_get_snapshot(harness.view(), WEBKIT_SNAPSHOT_REGION_VISIBLE,
                                 WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr, on_snapshot, &snapshot);
    // The result of the wait can be ignored: a timeout and a failed snapshot both leave surface
    // null, which the next check catches.
    WebViewHarness::spin_until([&] { return snapshot.done; }, std::chrono::seconds(10));
    if (snapshot.surface == nullptr) {
        std::fprintf(stderr, "no snapshot\n");
        return 1;
    }
    // The PNG status decides the exit code: 0 when written, 1 when not. Wrong usage gives 2
    // instead.
    const cairo_status_t status = cairo_surface_write_to_png(snapshot.surface, argv[1]);
    std::printf("%dx%d -> %s (%s)\n", cairo_image_surface_get_width(snapshot.surface),
                cairo_image_surface_get_height(snapshot.surface), argv[1],
                cairo_status_to_string(status));
    cairo_surface_destroy(snapshot.surface);
    return status == CAIRO_STATUS_SUCCESS ? 0 : 1;
}
