// The webview group: each window holds one web view, labelled like its window. Positions are
// relative to the window's client area, sizes are the web view's allocation; both in physical
// pixels.

#include "desk/commands/group_support.hpp"
#include "desk/commands/groups.hpp"

namespace desk::commands {

namespace {

int scale_of(WebKitWebView* webview) {
    return gtk_widget_get_scale_factor(GTK_WIDGET(webview));
}

void list(const Invocation& call) {
    Json views = Json::array();
    for (const auto& window : call.app().windows()) {
        views.push_back(Json{{"label", window.label()}, {"window_label", window.label()}});
    }
    call.resolve(std::move(views));
}

void position(const Invocation& call) {
    with_target_webview(call, [](WebKitWebView* webview, const Window&) -> Answer {
        GtkWidget* view = GTK_WIDGET(webview);
        GtkWidget* toplevel = gtk_widget_get_toplevel(view);
        int x = 0, y = 0;
        if (toplevel && toplevel != view &&
            !gtk_widget_translate_coordinates(view, toplevel, 0, 0, &x, &y)) {
            x = y = 0;
        }
        const int scale = scale_of(webview);
        return Json{{"x", x * scale}, {"y", y * scale}};
    });
}

void size(const Invocation& call) {
    with_target_webview(call, [](WebKitWebView* webview, const Window&) -> Answer {
        GtkWidget* view = GTK_WIDGET(webview);
        const int scale = scale_of(webview);
        return Json{{"width", gtk_widget_get_allocated_width(view) * scale},
                    {"height", gtk_widget_get_allocated_height(view) * scale}};
    });
}

// Opens the inspector when it is closed and closes it when it is open; answers whether it is
// open afterwards. The developer extras are switched on for good the first time.
void toggle_devtools(const Invocation& call) {
    with_target_webview(call, [](WebKitWebView* webview, const Window&) -> Answer {
        WebKitSettings* settings = webkit_web_view_get_settings(webview);
        if (!webkit_settings_get_enable_developer_extras(settings)) {
            webkit_settings_set_enable_developer_extras(settings, TRUE);
        }
        WebKitWebInspector* inspector = webkit_web_view_get_inspector(webview);
        if (webkit_web_inspector_get_web_view(inspector) != nullptr) {
            webkit_web_inspector_close(inspector);
            return Json(false);
        }
        webkit_web_inspector_show(inspector);
        return Json(true);
    });
}

}  // namespace

void add_webview_group(Registry& registry) {
    registry.add("webview.list", list);
    registry.add("webview.position", position);
    registry.add("webview.size", size);
    registry.add("webview.toggle_devtools", toggle_devtools);
}

}  // namespace desk::commands
