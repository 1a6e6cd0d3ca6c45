#pragma once

// A window's shared core, behind the `Window` handle. Framework-internal. GTK and WebKit
// pointers are touched on the main thread only, and only while `alive`.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desk/app/app.hpp"
#include "desk/app/window.hpp"
#include "desk/glib/glib_ptr.hpp"

namespace desk {

inline constexpr const char* kWindowClosed = "window closed";

struct EventListener {
    std::string event;
    std::uint64_t id = 0;
    std::uint64_t document = 0;  // the document that registered it
};

// The window's committed document as the web process named it: a token made there per document
// and the address it had when it offered itself.
struct PageDocument {
    std::uint64_t token = 0;  // 0: none yet
    std::string address_text;
    std::optional<url::Url> address;
};

// An answer to a call that came in a batch, waiting to go back with the others.
struct QueuedAnswer {
    std::uint64_t document = 0;
    std::string entry;  // the call's number and its answer, as the channel sends them
};

struct Window::Impl {
    std::string label;
    std::weak_ptr<App::Impl> app;
    std::atomic<bool> alive{false};

    // Main thread only.
    GtkWindow* window = nullptr;
    WebKitWebView* webview = nullptr;
    glib::ObjectPtr<WebKitUserContentManager> content_manager;
    GdkWindowState window_state = GdkWindowState(0);
    Resizable resizable = Resizable::Yes;
    std::optional<LogicalSize> min_size;
    std::optional<LogicalSize> max_size;
    int last_x = 0, last_y = 0, last_width = 0, last_height = 0;
    // The inner size last asked of the window manager, until a configure event reports it.
    std::optional<std::pair<int, int>> requested_size;
    // A centring that waits for the window manager to apply a pending unmaximize or resize:
    // until `center_until` (monotonic µs) every configure re-centres; `center_timeout` makes the
    // last attempt when no configure comes.
    gint64 center_until = 0;
    guint center_timeout = 0;
    guint center_idle = 0;
    // Listener registrations of the current document, cleared when a new document commits.
    std::vector<EventListener> listeners;
    // The committed document whose calls are admitted, and the committed address whose document
    // has not offered itself yet.
    PageDocument document;
    std::optional<std::string> awaited_document;
    // Answers to batched calls, sent together once the main loop turns (`answers_source`).
    std::vector<QueuedAnswer> queued_answers;
    guint answers_source = 0;

    std::mutex event_mutex;
    std::vector<std::function<void(const WindowEvent&)>> event_listeners;

    void emit_window_event(const WindowEvent& event);
};

// Builds a window on the main thread.
Result<Window> build_window_on_main(const std::shared_ptr<App::Impl>& app, WindowOptions options);

// Converts raw RGBA to a pixbuf; null when the image is empty or malformed.

}  // namespace desk
