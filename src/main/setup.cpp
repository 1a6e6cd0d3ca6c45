#include "main/setup.hpp"

#include <memory>

#include "main/offline/offline_page.hpp"
#include "main/page_scripts/page_scripts.hpp"
#include "main/startup.hpp"
#include "main/update/self_update.hpp"
#include "signin/startup_decision.hpp"
#include "signin/watch.hpp"

namespace talvo {

bool is_web_address(const std::string& address) {
    return address.size() >= 4 && address.compare(0, 4, "http") == 0;
}

desk::Result<void> setup_app(BootCapture boot, BootLanguageLookup& boot_language, desk::App& app) {
    // The update slot exists before any page can call a command; one already managed stays.
    if (!app.state<UpdateSlot>()) {
        app.manage(std::make_shared<UpdateSlot>());
    }

    // The sign-in decision ends, its lock released, before the main window exists.
    const std::string first_address = decide_start_address(boot.start_address);

    // A web first address opens as itself; anything else opens the embedded stub page.
    desk::WindowUrl window_url = desk::AppPage{"index.html"};
    if (is_web_address(first_address)) {
        auto parsed = desk::url::parse(first_address);
        if (!parsed) {
            return desk::fail("invalid start address");
        }
        window_url = desk::ExternalUrl{std::move(*parsed)};
    }

    const std::string language = boot_language.result();

    // The boot variables come from the start address, never the hand-off, and stay in the
    // top-level document; the bridge also runs in child frames, where it only offers
    // __tlScopeTarget.
    desk::WindowOptions options;
    options.label = "main";
    options.url = std::move(window_url);
    options.title = boot.title;
    options.inner_size = kMainWindowSize;
    options.min_inner_size = kMainWindowMinSize;
    options.maximized = desk::Maximized::Yes;
    options.visible = desk::Visible::Yes;
    options.initialization_scripts = {boot_variables(boot.start_address, language),
                                      {bridge_script(), desk::ScriptFrames::All}};
    auto window = app.build_window(std::move(options));
    if (!window) {
        return desk::unexpected(std::move(window).error());
    }

    // The offline page, for a web start address only; queued to run after the hook returns.
    if (is_web_address(boot.start_address)) {
        OfflinePageContext context{window_title(), boot.start_address};
        (void)window->with_webview([context = std::move(context)](WebKitWebView* view) mutable {
            configure_webview(view, std::move(context));
        });
    }

    // The signed-out-elsewhere watch comes last, once the window and its handlers exist.
    return install_signout_watch(app, *window, boot.start_address);
}

}  // namespace talvo
