#include "desk/app/event_hub.hpp"

#include <algorithm>

#include "desk/app/app_impl.hpp"
#include "desk/app/invocation_impl.hpp"
#include "desk/app/window_impl.hpp"
#include "desk/webext/protocol.hpp"

namespace desk::events {

bool valid_event_name(std::string_view name) {
    if (name.empty()) {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '/' || c == ':' || c == '_';
    });
}

Result<void> listen(const Invocation& call, const Window& window, std::string event,
                    std::uint64_t id) {
    auto& impl = *window.impl();
    if (!impl.alive) {
        return fail(kWindowClosed);
    }
    const std::uint64_t document = call.impl()->document;
    if (document == 0 || document != impl.document.token) {
        return fail("the calling document is gone");
    }
    impl.listeners.push_back({std::move(event), id, document});
    return {};
}

void unlisten(const Invocation& call, const Window& window, std::string_view event,
              std::uint64_t id) {
    const std::uint64_t document = call.impl()->document;
    auto& listeners = window.impl()->listeners;
    std::erase_if(listeners, [&](const EventListener& listener) {
        return listener.id == id && listener.document == document && listener.event == event;
    });
}

}  // namespace desk::events

namespace desk {

// Main thread: sends the event to the committed document of each chosen window, for the
// listeners that document registered.
void deliver_event(App::Impl& app, const std::optional<std::string>& label,
                   const std::string& event, const std::string& payload_text) {
    std::vector<std::shared_ptr<Window::Impl>> windows;
    {
        std::lock_guard lock(app.windows_mutex);
        windows = app.windows;
    }
    for (const auto& window : windows) {
        if (!window->alive || (label && window->label != *label)) {
            continue;
        }
        const std::uint64_t document = window->document.token;
        std::vector<guint64> ids;
        for (const auto& listener : window->listeners) {
            if (listener.event == event && listener.document == document) {
                ids.push_back(listener.id);
            }
        }
        if (ids.empty() || document == 0) {
            continue;
        }
        // The payload travels as text that the page parses: an object literal would give
        // "__proto__" keys their special meaning.
        GVariant* id_list = g_variant_new_fixed_array(G_VARIANT_TYPE_UINT64, ids.data(), ids.size(),
                                                      sizeof(guint64));
        WebKitUserMessage* message = webkit_user_message_new(
            webext::kEventMessage, g_variant_new("(tss@at)", static_cast<guint64>(document),
                                                 event.c_str(), payload_text.c_str(), id_list));
        webkit_web_view_send_message_to_page(window->webview, message, nullptr, nullptr, nullptr);
    }
}

}  // namespace desk
