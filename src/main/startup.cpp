#include "main/startup.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

#include "desk/app/app.hpp"
#include "desk/commands/registry.hpp"
#include "desk/core/guard.hpp"
#include "desk/core/heap_policy.hpp"
#include "desk/url/url.hpp"
#include "main/dispatcher.hpp"
#include "main/panel.hpp"
#include "main/platform/ui_language.hpp"
#include "main/setup.hpp"
#include "main/windows/own_page.hpp"
#include "manifest/app_manifest.hpp"
#include "signin/cli_modes.hpp"
#include "signin/commands.hpp"
#include "signin/store_warmup.hpp"

namespace talvo {

SigninMode signin_mode(const std::vector<std::string>& args) {
    bool signout = false;
    bool state = false;
    for (const auto& arg : args) {
        signout = signout || arg == "--talvo-signout";
        state = state || arg == "--talvo-signin-state";
    }
    if (state) {
        return SigninMode::State;
    }
    return signout ? SigninMode::Signout : SigninMode::None;
}

std::string settle_start_address(const std::vector<std::string>& args) {
    if (args.size() < 2) {
        return PANEL_ADDRESS;
    }
    const std::string& candidate = args[1];
    const auto parsed = desk::url::parse(candidate);
    const auto panel = desk::url::parse(PANEL_ADDRESS);
    if (!parsed || !panel) {
        return PANEL_ADDRESS;
    }
    if (parsed->scheme != "https" || !parsed->host || parsed->host != panel->host) {
        return PANEL_ADDRESS;
    }
    return candidate;
}

std::string window_title() {
    return (platform::user_default_ui_language() & 0x3FF) == 0x29 ? "اسکایفولد" : "Skyfold";
}

bool set_env_one(const char* name) {
    return setenv(name, "1", 1) == 0;
}

namespace {

[[noreturn]] void stop_main_thread(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::_Exit(101);
}

constexpr std::size_t kManifestStack = 8 * 1024 * 1024;

struct ManifestJob {
    desk::AssetStore assets;
    std::optional<desk::Result<desk::AppDescription>> result;
};

void* build_manifest(void* raw) {
    auto* job = static_cast<ManifestJob*>(raw);
    if (auto fault = desk::catch_fault("the manifest thread", [&] {
            job->result.emplace(application_manifest(std::move(job->assets)));
            // Reading the manifests leaves this thread's heap full of holes; the main thread
            // waits meanwhile.
            desk::release_free_memory();
        })) {
        job->result.emplace(desk::fail(fault->message.value_or("manifest build ended abnormally")));
    }
    return nullptr;
}

// Builds the application description on its own thread with an 8 MiB stack and waits for it.
desk::AppDescription manifest_on_own_thread(desk::AssetStore assets) {
    ManifestJob job{std::move(assets), std::nullopt};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kManifestStack);
    pthread_t thread;
    const int started = pthread_create(&thread, &attr, build_manifest, &job);
    pthread_attr_destroy(&attr);
    if (started != 0) {
        stop_main_thread("failed to start the manifest thread");
    }
    pthread_join(thread, nullptr);
    if (!job.result || !*job.result) {
        stop_main_thread("failed to build the application manifest: " +
                         (job.result ? job.result->error().message : std::string("no result")));
    }
    return std::move(**job.result);
}

}  // namespace

void shell_main(int argc, char** argv) {
    // Nothing is read or written before the arguments are collected.
    std::vector<std::string> args(argv, argv + argc);

    // The sign-in flags come before anything else; both modes end the process.
    switch (signin_mode(args)) {
        case SigninMode::State:
            cli_signin_state();
        case SigninMode::Signout:
            cli_signout();
        case SigninMode::None:
            break;
    }

    // Environment defaults, kept when already set. No other thread exists yet: setenv must not
    // race a thread that reads the environment.
    for (const char* name : {"WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_DISABLE_COMPOSITING_MODE"}) {
        if (std::getenv(name) == nullptr && !set_env_one(name)) {
            stop_main_thread(std::string("failed to set ") + name);
        }
    }

    BootCapture boot{window_title(), settle_start_address(args)};
    args.clear();

    desk::AppBuilder builder;
    builder.invoke_handler(make_invoke_handler(
        DispatcherParts{signin_handlers({is_main_panel_window, PANEL_ADDRESS})}));
    builder.command_groups(desk::commands::add_core_groups);
    // The manifest is complete before the toolkit starts: run beside the toolkit's
    // initialisation, the manifest thread's locale and environment reads would race the
    // toolkit's setlocale and unsetenv.
    desk::AppDescription description = manifest_on_own_thread(embedded_assets());

    // "reg" runs while the toolkit, the web engine and the sign-in decision start; the set-up
    // hook collects its answer just before it builds the main window.
    auto boot_language = std::make_shared<BootLanguageLookup>(description);
    builder.setup([boot = std::move(boot), boot_language](desk::App& app) mutable {
        return setup_app(std::move(boot), *boot_language, app);
    });
    // The credential store's first connection is slow; it is made on its own thread while the
    // web engine starts, once the toolkit no longer changes the locale and the environment.
    builder.toolkit_ready([] { warm_up_signin_store(); });

    // The event loop ends the process.
    auto code = builder.run(std::move(description));
    if (!code) {
        stop_main_thread("error while running talvo desktop shell: " + code.error().message);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(*code);
}

}  // namespace talvo
