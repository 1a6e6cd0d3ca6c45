#pragma once

// Windows: a GTK 3 window holding one WebKitGTK web view, looked up by label.
//
// `Window` is a cheap, copyable handle. Every operation may be called from any thread: off the
// main thread it is posted to the main thread and waited for. Once the window is gone every
// operation fails with "window closed" (and `with_webview` is not run).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "desk/core/result.hpp"
#include "desk/url/url.hpp"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GtkWindow GtkWindow;

namespace desk {

// What a window opens: an external address, or a page of the embedded assets (a path such as
// "index.html", served on the framework's own origin).
struct ExternalUrl {
    url::Url url;
};
struct AppPage {
    std::string path;
};
using WindowUrl = std::variant<ExternalUrl, AppPage>;

enum class Maximized { No, Yes };
enum class Visible { No, Yes };
enum class Focus { No, Yes };
enum class Resizable { No, Yes };
enum class Decorations { Off, On };
enum class Fullscreen { Off, On };

// A raw RGBA image: width × height pixels, 4 bytes each (red, green, blue, alpha), rows top down.
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string rgba;
};

struct LogicalSize {
    double width = 0;
    double height = 0;
};
struct LogicalPosition {
    double x = 0;
    double y = 0;
};

// Which documents of a window an initialization script runs in: the top-level one only, or
// every frame's as well (child frames of any origin).
enum class ScriptFrames { TopOnly, All };

struct InitializationScript {
    // A plain text is a script for the top-level document.
    InitializationScript(std::string source_text, ScriptFrames in_frames = ScriptFrames::TopOnly)
        : source(std::move(source_text)), frames(in_frames) {}
    std::string source;
    ScriptFrames frames = ScriptFrames::TopOnly;
};

struct WindowOptions {
    std::string label;
    WindowUrl url = AppPage{"index.html"};
    std::string title;
    LogicalSize inner_size{800, 600};
    std::optional<LogicalSize> min_inner_size;
    std::optional<LogicalSize> max_inner_size;
    Maximized maximized = Maximized::No;
    Visible visible = Visible::Yes;
    Focus focused = Focus::Yes;
    Resizable resizable = Resizable::Yes;
    Decorations decorations = Decorations::On;
    // The window's own icon; without one it gets the description's default window icon.
    std::optional<RgbaImage> icon;
    // Scripts injected at document start, in order, before the page's own; the framework's page
    // interface comes first and reaches the top-level document only.
    std::vector<InitializationScript> initialization_scripts;
};

struct WindowEvent {
    enum class Kind { Focused, Moved, Resized, CloseRequested, Destroyed };
    Kind kind;
    bool focused = false;  // for Focused: true when focus was gained
};

class Window {
  public:
    const std::string& label() const;

    // The address of the document the window's web view shows: a load in progress does not
    // change it, and a page shown in place of a failed address has its own.
    Result<std::string> url() const;

    Result<void> show() const;
    Result<void> hide() const;
    Result<void> set_focus() const;
    Result<void> close() const;
    Result<void> maximize() const;
    Result<void> unmaximize() const;
    Result<void> minimize() const;
    Result<void> set_fullscreen(Fullscreen state) const;
    Result<void> set_decorations(Decorations state) const;
    Result<void> set_size(LogicalSize inner) const;
    Result<void> set_min_size(std::optional<LogicalSize> inner) const;
    Result<void> center() const;
    Result<void> set_title(std::string title) const;
    Result<void> navigate(const url::Url& address) const;
    // Clears every kind of website data of the web view's data manager (cookies, storage, cache)
    // and waits for the answer. It blocks, so it fails on the main thread; there, use
    // clear_browsing_data_then.
    Result<void> clear_browsing_data() const;
    // Starts the same clearing and returns at once; `done` runs later on the main thread with
    // its outcome. Fails (and `done` never runs) when the window is already gone.
    Result<void> clear_browsing_data_then(std::function<void(Result<void>)> done) const;

    // State queries (main-thread reads of GTK state).
    Result<bool> is_maximized() const;
    Result<bool> is_fullscreen() const;
    Result<bool> is_visible() const;
    Result<bool> is_decorated() const;
    Result<bool> is_focused() const;
    Result<LogicalSize> inner_size() const;

    // Runs `closure` on the main thread with the platform web view / window. Posted; does not
    // wait. Fails when the window is already gone or the request cannot be queued.
    Result<void> with_webview(std::function<void(WebKitWebView*)> closure) const;
    Result<void> with_gtk_window(std::function<void(GtkWindow*)> closure) const;

    // Registers a listener for the window's events; called on the main thread.
    void on_event(std::function<void(const WindowEvent&)> listener) const;

    bool operator==(const Window& other) const { return impl_ == other.impl_; }

    struct Impl;
    explicit Window(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
    const std::shared_ptr<Impl>& impl() const { return impl_; }

  private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace desk
