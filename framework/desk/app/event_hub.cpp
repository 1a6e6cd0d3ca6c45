#include "desk/app/event_hub.hpp"

#include <algorithm>

#include "desk/app/app_impl.hpp"
#include "desk/app/invocation_impl.hpp"
#include "desk/app/window_impl.hpp"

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

Result<void> listen(const Window& window, std::string event, std::uint64_t id) {
    auto& impl = *window.impl();
    if (!impl.alive) {
        return fail(kWindowClosed);
    }
    impl.listeners.push_back({std::move(event), id});
    return {};
}

void unlisten(const Window& window, std::string_view event, std::uint64_t id) {
    auto& listeners = window.impl()->listeners;
    listeners.erase(std::remove_if(listeners.begin(), listeners.end(),
                                   [&](const EventListener& listener) {
                                       return listener.id == id && listener.event == event;
                                   }),
                    listeners.end());
}

}  // namespace desk::events

namespace desk {

// Main thread: evaluates the dispatch call in every listening document of the chosen windows.
void deliver_event(App::Impl& app, const std::optional<std::string>& label,
                   const std::string& event, const std::string& payload_text) {
    std::vector<std::shared_ptr<Window::Impl>> windows;
    {
        std::lock_guard lock(app.windows_mutex);
        windows = app.windows;
    }
    // The payload travels as a string literal parsed by the page: an object literal would give
    // "__proto__" keys their special meaning.
    std::string arguments = to_page_json(Json(event)) + "," + to_page_json(Json(payload_text));
    for (const auto& window : windows) {
        if (!window->alive || (label && window->label != *label)) {
            continue;
        }
        Json ids = Json::array();
        for (const auto& listener : window->listeners) {
            if (listener.event == event) {
                ids.push_back(listener.id);
            }
        }
        if (ids.empty()) {
            continue;
        }
        std::string script =
            "window.__DESK__&&window.__DESK__.__dispatch(" + arguments + "," + ids.dump() + ")";
        webkit_web_view_evaluate_javascript(window->webview, script.c_str(), -1, nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
    }
}

}  // namespace desk
