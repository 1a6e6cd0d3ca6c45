#pragma once

// Menus shown in GTK menu shells. Every place a menu tree is shown (a window's menu bar, a
// pop-up, a tray icon's menu) is a view that is rebuilt from the tree whenever it changes, so
// one item may appear in several places at once.

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "desk/app/app.hpp"
#include "desk/commands/menu_model.hpp"

namespace desk::commands {

// The event a page receives when the user activates one of its items: {"id": item id}.
inline constexpr std::string_view kMenuEvent = "menu-event";

// An accelerator as GDK names it: a key value and modifier bits.
struct GdkAccelerator {
    guint key = 0;
    GdkModifierType modifiers = GdkModifierType(0);
};

// The key value and modifiers, or nothing when GDK has no such key.
std::optional<GdkAccelerator> gdk_accelerator(const Accelerator& accelerator);

// Where activations of a view's items go: one window's web view, or every window.
struct MenuTarget {
    std::optional<std::string> window_label;
};

// Renders `root` into `shell` and keeps it current: the view is rebuilt by refresh_menu_views
// until the shell is destroyed. `accelerators` (may be null) gets the items' key bindings.
void show_menu(const App& app, GtkMenuShell* shell, std::shared_ptr<MenuNode> root,
               MenuTarget target, GtkAccelGroup* accelerators);
// Rebuilds every view after a change of any menu.
void refresh_menu_views(const App& app);

}  // namespace desk::commands
