#include "main/setup.hpp"

#include <memory>

#include "main/boot_language.hpp"
#include "main/offline_page.hpp"
#include "main/page_scripts.hpp"
#include "main/self_update.hpp"
#include "main/startup.hpp"
#include "signin/startup_decision.hpp"
#include "signin/watch.hpp"

namespace talvo {

bool is_web_address(const std::string& address) {
    return address.size() >= 4 && address.compare(0, 4, "http") == 0;
}

desk::Result<void> setup_app(BootCapture boot, desk::App& app) {
    // 1. The update slot, unless one is already managed.
    if (!app.state<UpdateSlot>()) {
        app.manage(std::make_shared<UpdateSlot>());
    }

    // 2. The first address: the sign-in hand-off, or the start address.
    const std::string first_address = decide_start_address(boot.start_address);

    // 3. What the window opens.
    desk::WindowUrl window_url = desk::AppPage{"index.html"};
    if (is_web_address(first_address)) {
        auto parsed = desk::url::parse(first_address);
        if (!parsed) {
            return desk::fail("invalid start address");
        }
        window_url = desk::ExternalUrl{std::move(*parsed)};
    }

    // 4. The boot language.
    const std::string boot_language = read_boot_language(app.description());

    // 5. The main window, with the boot variables made from the start address.
    desk::WindowOptions options;
    options.label = "main";
    options.url = std::move(window_url);
    options.title = boot.title;
    options.inner_size = kMainWindowSize;
    options.min_inner_size = kMainWindowMinSize;
    options.maximized = desk::Maximized::Yes;
    options.visible = desk::Visible::Yes;
    options.initialization_scripts.push_back(
        boot_variables_script(boot.start_address, boot_language));
    auto window = app.build_window(std::move(options));
    if (!window) {
        return desk::unexpected(std::move(window).error());
    }

    // 6. The offline page, for a web start address; queued to run after the hook returns.
    if (is_web_address(boot.start_address)) {
        OfflinePageContext context{window_title(), boot.start_address};
        (void)window->with_webview([context = std::move(context)](WebKitWebView* view) mutable {
            configure_webview(view, std::move(context));
        });
    }

    // 7. The signed-out-elsewhere watch.
    return install_signout_watch(*window, boot.start_address);
}

}  // namespace talvo
