// The window group: reads of a window's GTK and window-manager state, the monitors, the
// pointer, and the maximize toggle. Positions and sizes are physical pixels: GTK's logical
// coordinates times the window's scale factor.

#include <cmath>

#include "desk/commands/group_support.hpp"
#include "desk/commands/groups.hpp"
#include "desk/commands/theme.hpp"

namespace desk::commands {

namespace {

Json position_json(int x, int y, int scale) {
    return Json{{"x", x * scale}, {"y", y * scale}};
}

Json size_json(int width, int height, int scale) {
    return Json{{"width", width * scale}, {"height", height * scale}};
}

Json monitor_json(GdkMonitor* monitor) {
    if (!monitor) {
        return Json(nullptr);
    }
    const int scale = gdk_monitor_get_scale_factor(monitor);
    GdkRectangle geometry{};
    GdkRectangle work{};
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &work);
    const char* model = gdk_monitor_get_model(monitor);
    return Json{{"name", model ? Json(model) : Json(nullptr)},
                {"position", position_json(geometry.x, geometry.y, scale)},
                {"size", size_json(geometry.width, geometry.height, scale)},
                {"work_area",
                 {{"position", position_json(work.x, work.y, scale)},
                  {"size", size_json(work.width, work.height, scale)}}},
                {"scale_factor", double(scale)}};
}

GdkDisplay* display_of(GtkWindow* window) {
    return gtk_widget_get_display(GTK_WIDGET(window));
}

GdkWindowState state_of(GtkWindow* window) {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    return gdk_window ? gdk_window_get_state(gdk_window) : GdkWindowState(0);
}

int scale_of(GtkWindow* window) {
    return gtk_widget_get_scale_factor(GTK_WIDGET(window));
}

// A window query as a registry handler.
Handler window_query(Answer (*query)(GtkWindow*)) {
    return [query](const Invocation& call) {
        with_target_gtk_window(call,
                               [query](GtkWindow* window, const Window&) { return query(window); });
    };
}

Handler state_flag(GdkWindowState flag) {
    return [flag](const Invocation& call) {
        with_target_gtk_window(call, [flag](GtkWindow* window, const Window&) -> Answer {
            return Json((state_of(window) & flag) != 0);
        });
    };
}

Answer title(GtkWindow* window) {
    const char* text = gtk_window_get_title(window);
    return Json(text ? text : "");
}

Answer theme(GtkWindow*) {
    return Json(current_theme());
}

Answer scale_factor(GtkWindow* window) {
    return Json(double(scale_of(window)));
}

// The client area's top-left corner on the screen.
Answer inner_position(GtkWindow* window) {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    int x = 0, y = 0;
    if (gdk_window) {
        gdk_window_get_origin(gdk_window, &x, &y);
    } else {
        gtk_window_get_position(window, &x, &y);
    }
    return position_json(x, y, scale_of(window));
}

// The window manager's frame's top-left corner.
Answer outer_position(GtkWindow* window) {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    if (!gdk_window) {
        return inner_position(window);
    }
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk_window, &frame);
    return position_json(frame.x, frame.y, scale_of(window));
}

Answer inner_size(GtkWindow* window) {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    int width = 0, height = 0;
    if (gdk_window) {
        width = gdk_window_get_width(gdk_window);
        height = gdk_window_get_height(gdk_window);
    } else {
        gtk_window_get_size(window, &width, &height);
    }
    return size_json(width, height, scale_of(window));
}

Answer outer_size(GtkWindow* window) {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    if (!gdk_window) {
        return inner_size(window);
    }
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk_window, &frame);
    return size_json(frame.width, frame.height, scale_of(window));
}

Answer is_closable(GtkWindow* window) {
    return Json(gtk_window_get_deletable(window) != FALSE);
}

Answer is_decorated(GtkWindow* window) {
    return Json(gtk_window_get_decorated(window) != FALSE);
}

Answer is_enabled(GtkWindow* window) {
    return Json(gtk_widget_get_sensitive(GTK_WIDGET(window)) != FALSE);
}

Answer is_focused(GtkWindow* window) {
    return Json(gtk_window_is_active(window) != FALSE);
}

// GTK has no separate maximize switch: a window that cannot be resized cannot be maximized.
Answer is_maximizable(GtkWindow* window) {
    return Json(gtk_window_get_resizable(window) != FALSE);
}

// GTK cannot take the minimize function away from a normal window; dialogs have none.
Answer is_minimizable(GtkWindow* window) {
    GdkWindowTypeHint hint = gtk_window_get_type_hint(window);
    return Json(hint == GDK_WINDOW_TYPE_HINT_NORMAL);
}

Answer is_resizable(GtkWindow* window) {
    return Json(gtk_window_get_resizable(window) != FALSE);
}

Answer is_visible(GtkWindow* window) {
    return Json(gtk_widget_get_visible(GTK_WIDGET(window)) != FALSE);
}

Answer current_monitor(GtkWindow* window) {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    if (!gdk_window) {
        return Json(nullptr);
    }
    return monitor_json(gdk_display_get_monitor_at_window(display_of(window), gdk_window));
}

Answer primary_monitor(GtkWindow* window) {
    return monitor_json(gdk_display_get_primary_monitor(display_of(window)));
}

Answer available_monitors(GtkWindow* window) {
    GdkDisplay* display = display_of(window);
    Json list = Json::array();
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
        list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
    }
    return list;
}

Answer cursor_position(GtkWindow* window) {
    GdkSeat* seat = gdk_display_get_default_seat(display_of(window));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) {
        return fail(std::string("no pointer device"));
    }
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    return position_json(x, y, scale_of(window));
}

Answer toggle_maximize(GtkWindow* window) {
    if (state_of(window) & GDK_WINDOW_STATE_MAXIMIZED) {
        gtk_window_unmaximize(window);
    } else {
        gtk_window_maximize(window);
    }
    return Json(nullptr);
}

// The point is physical screen pixels; the display's monitors are compared in their own
// physical pixels, so mixed scale factors still find the right one.
void monitor_from_point(const Invocation& call) {
    auto x = call.number_arg("x");
    if (!x) {
        return call.reject(std::move(x).error());
    }
    auto y = call.number_arg("y");
    if (!y) {
        return call.reject(std::move(y).error());
    }
    double px = *x, py = *y;
    with_target_gtk_window(call, [px, py](GtkWindow* window, const Window&) -> Answer {
        GdkDisplay* display = display_of(window);
        for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
            GdkMonitor* monitor = gdk_display_get_monitor(display, i);
            GdkRectangle g{};
            gdk_monitor_get_geometry(monitor, &g);
            const int s = gdk_monitor_get_scale_factor(monitor);
            if (px >= double(g.x) * s && px < double(g.x + g.width) * s && py >= double(g.y) * s &&
                py < double(g.y + g.height) * s) {
                return monitor_json(monitor);
            }
        }
        return Json(nullptr);
    });
}

void list(const Invocation& call) {
    Json labels = Json::array();
    for (const auto& window : call.app().windows()) {
        labels.push_back(window.label());
    }
    call.resolve(std::move(labels));
}

}  // namespace

void add_window_group(Registry& registry) {
    registry.add("window.list", list);
    registry.add("window.title", window_query(title));
    registry.add("window.theme", window_query(theme));
    registry.add("window.scale_factor", window_query(scale_factor));
    registry.add("window.inner_position", window_query(inner_position));
    registry.add("window.outer_position", window_query(outer_position));
    registry.add("window.inner_size", window_query(inner_size));
    registry.add("window.outer_size", window_query(outer_size));
    registry.add("window.is_always_on_top", state_flag(GDK_WINDOW_STATE_ABOVE));
    registry.add("window.is_closable", window_query(is_closable));
    registry.add("window.is_decorated", window_query(is_decorated));
    registry.add("window.is_enabled", window_query(is_enabled));
    registry.add("window.is_focused", window_query(is_focused));
    registry.add("window.is_fullscreen", state_flag(GDK_WINDOW_STATE_FULLSCREEN));
    registry.add("window.is_maximizable", window_query(is_maximizable));
    registry.add("window.is_maximized", state_flag(GDK_WINDOW_STATE_MAXIMIZED));
    registry.add("window.is_minimizable", window_query(is_minimizable));
    registry.add("window.is_minimized", state_flag(GDK_WINDOW_STATE_ICONIFIED));
    registry.add("window.is_resizable", window_query(is_resizable));
    registry.add("window.is_visible", window_query(is_visible));
    registry.add("window.current_monitor", window_query(current_monitor));
    registry.add("window.primary_monitor", window_query(primary_monitor));
    registry.add("window.available_monitors", window_query(available_monitors));
    registry.add("window.monitor_from_point", monitor_from_point);
    registry.add("window.cursor_position", window_query(cursor_position));
    // Android's activity and iOS's scene have no Linux counterpart: the documented empty value.
    registry.add("window.activity_name",
                 [](const Invocation& call) { call.resolve(Json(nullptr)); });
    registry.add("window.scene_identifier",
                 [](const Invocation& call) { call.resolve(Json(nullptr)); });
    registry.add("window.toggle_maximize", window_query(toggle_maximize));
}

}  // namespace desk::commands
