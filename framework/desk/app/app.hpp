#pragma once

// The application: description, event loop on the main thread, managed state, windows by label,
// events to pages, the task runtime and the exit request.
//
// `App` is a cheap, copyable handle that may be used from any thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include <nlohmann/json.hpp>

#include "desk/access/access.hpp"
#include "desk/app/command_registry.hpp"
#include "desk/app/invocation.hpp"
#include "desk/app/window.hpp"
#include "desk/assets/asset_store.hpp"
#include "desk/core/result.hpp"
#include "desk/tasks/runtime.hpp"

namespace desk {

struct SemVer {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::string pre_release;
    std::string build;
    static Result<SemVer> parse(std::string_view text);
    std::string to_string() const;
};

struct PackageInfo {
    std::string name;
    SemVer version;
    std::string authors;
    std::string description;
    std::string build_name;
};

enum class PageInterface { Off, On };

// What the application tells the framework about itself. Built once, read-only afterwards.
struct AppDescription {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::optional<std::string> publisher;
    std::vector<std::string> bundle_icons;
    PageInterface global_page_interface = PageInterface::Off;
    PackageInfo package;
    RgbaImage default_window_icon;
    AssetStore assets;
    access::ManifestTable permissions;
    access::ResolvedTables tables;
};

// The framework's version, reported to pages.
std::string_view framework_version();

class App {
  public:
    const AppDescription& description() const;

    // Managed state, one value per type. `manage` returns false (and keeps the old value) when a
    // value of that type is already managed.
    template <class T>
    bool manage(std::shared_ptr<T> value) const {
        return manage_erased(std::type_index(typeid(T)), std::move(value));
    }
    template <class T>
    std::shared_ptr<T> state() const {
        return std::static_pointer_cast<T>(state_erased(std::type_index(typeid(T))));
    }

    std::optional<Window> get_window(std::string_view label) const;
    std::vector<Window> windows() const;

    // Builds a window with its web view. From another thread it is posted to the main thread and
    // waited for.
    Result<Window> build_window(WindowOptions options) const;

    // Events to pages: to every web view, or to the web views of one window label.
    Result<void> emit(std::string_view event, const Json& payload) const;
    Result<void> emit_to(std::string_view label, std::string_view event, const Json& payload) const;
    // Broadcast with a payload given as JSON text, delivered exactly as written (key order kept).
    Result<void> emit_json_text(std::string_view event, std::string_view payload_json) const;

    // Posts `closure` to the main thread; false when the loop can no longer be reached.
    bool post(std::function<void()> closure) const;
    static bool on_main_thread();

    tasks::Runtime& tasks() const;

    // Ends the event loop; the process then exits with `code`. Thread-safe.
    void exit(int code) const;

    struct Impl;
    explicit App(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
    const std::shared_ptr<Impl>& impl() const { return impl_; }

  private:
    bool manage_erased(std::type_index type, std::shared_ptr<void> value) const;
    std::shared_ptr<void> state_erased(std::type_index type) const;
    std::shared_ptr<Impl> impl_;
};

// Application commands that reach the application: return true when the name was one of its
// own (it has answered, or a task it started will); false makes the framework answer with its
// not-found refusal.
using InvokeHandler = std::function<bool(const Invocation&)>;
using SetupHook = std::function<Result<void>(App&)>;
using ToolkitReadyHook = std::function<void()>;

class AppBuilder {
  public:
    AppBuilder();  // makes the process's invoke key from getrandom(2)
    AppBuilder& invoke_handler(InvokeHandler handler);
    AppBuilder& setup(SetupHook hook);
    // Adds command groups (for the framework's own: desk::commands::add_core_groups); a name
    // added twice keeps the later handler.
    AppBuilder& command_groups(CommandGroups groups);
    // Runs on the main thread right after the toolkit is initialised and before the web engine
    // is set up. The toolkit's initialisation changes process-wide state (the locale, the
    // environment), so work that the application starts on other threads belongs here: it then
    // overlaps the engine's set-up without racing that initialisation.
    AppBuilder& toolkit_ready(ToolkitReadyHook hook);

    // Builds the application and runs its event loop on the calling (main) thread until the last
    // window closes or `App::exit` is called; gives the exit code. A failure to build gives the
    // error. A failing set-up hook prints the framework's set-up failure report and gives 101.
    Result<int> run(AppDescription description);

  private:
    std::string key_;
    InvokeHandler handler_;
    SetupHook setup_;
    std::vector<CommandGroups> groups_;
    ToolkitReadyHook toolkit_ready_;
};

}  // namespace desk
