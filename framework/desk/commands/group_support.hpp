#pragma once

// Pieces the core command groups share: the handler wrapper that answers from a result, the
// target window of a call, and main-thread access to its GTK window and web view.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "desk/app/app.hpp"
#include "desk/app/invocation.hpp"
#include "desk/app/window.hpp"
#include "desk/commands/registry.hpp"

namespace desk::commands {

using Answer = Result<Json>;
using SyncCommand = Answer (*)(const Invocation&);

// A handler that answers with what `command` gives.
inline Handler answering(SyncCommand command) {
    return [command](const Invocation& call) { run_command(call, command); };
}

// The window a call is about: the one its "label" argument names, or the calling window.
inline Result<Window> target_window(const Invocation& call) {
    DESK_TRY(label, call.optional_string_arg("label"));
    if (!label) {
        return call.calling_window();
    }
    auto window = call.app().get_window(*label);
    if (!window) {
        return fail("window not found: " + *label);
    }
    return *window;
}

namespace detail {
// Rejects the call when the closure that should answer it is dropped unrun (the window went
// away first); after an answer the rejection is ignored.
struct PendingAnswer {
    explicit PendingAnswer(Invocation c) : call(std::move(c)) {}
    PendingAnswer(const PendingAnswer&) = delete;
    PendingAnswer& operator=(const PendingAnswer&) = delete;
    ~PendingAnswer() { call.reject("window closed"); }
    Invocation call;
};
}  // namespace detail

using GtkWindowQuery = std::function<Answer(GtkWindow*, const Window&)>;
using WebViewQuery = std::function<Answer(WebKitWebView*, const Window&)>;

// Answers the call from `query`, run on the main thread with the target window's GtkWindow.
inline void with_target_gtk_window(const Invocation& call, GtkWindowQuery query) {
    auto window = target_window(call);
    if (!window) {
        return call.reject(std::move(window).error());
    }
    auto pending = std::make_shared<detail::PendingAnswer>(call);
    Window target = *window;
    auto posted = target.with_gtk_window([pending, target,
                                          query = std::move(query)](GtkWindow* gtk_window) {
        run_command(pending->call, [&](const Invocation&) { return query(gtk_window, target); });
    });
    if (!posted) {
        call.reject(posted.error());
    }
}

// The same with the target window's web view.
inline void with_target_webview(const Invocation& call, WebViewQuery query) {
    auto window = target_window(call);
    if (!window) {
        return call.reject(std::move(window).error());
    }
    auto pending = std::make_shared<detail::PendingAnswer>(call);
    Window target = *window;
    auto posted =
        target.with_webview([pending, target, query = std::move(query)](WebKitWebView* webview) {
            run_command(pending->call, [&](const Invocation&) { return query(webview, target); });
        });
    if (!posted) {
        call.reject(posted.error());
    }
}

}  // namespace desk::commands
