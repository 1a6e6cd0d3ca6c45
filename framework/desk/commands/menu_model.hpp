#pragma once

// Menus as data, rendered into GTK menu shells. Pages build and change a tree of nodes (menus,
// submenus and items, each held by handle); every place the tree is shown (a window's menu bar,
// a pop-up, a tray icon's menu) is a view that is rebuilt from the tree whenever it changes, so
// one item may appear in several places at once.

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desk/app/app.hpp"
#include "desk/commands/image_resource.hpp"
#include "desk/commands/resource_table.hpp"
#include "desk/glib/glib_ptr.hpp"

namespace desk::commands {

// The event a page receives when the user activates one of its items: {"id": item id}.
inline constexpr std::string_view kMenuEvent = "menu-event";

enum class MenuKind { Menu, Submenu, Normal, Check, Separator, Predefined };

// Items whose action the framework performs itself (the default menu is made of them).
enum class PredefinedAction {
    CloseWindow,
    Quit,
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
    SelectAll,
    Minimize,
    Maximize,
    Fullscreen,
};

struct Accelerator {
    guint key = 0;
    GdkModifierType modifiers = GdkModifierType(0);
};

// Levels of submenus below a menu, at most. Every tree stays this shallow, so walking one can
// neither overflow the stack nor take long.
inline constexpr int kMaxMenuDepth = 16;

class MenuNode : public Resource {
  public:
    ~MenuNode() override;

    MenuKind kind = MenuKind::Normal;
    std::string item_id;
    std::string text;
    bool enabled = true;
    bool checked = false;
    std::string accelerator_text;
    std::optional<Accelerator> accelerator;
    std::shared_ptr<Image> icon;
    PredefinedAction action = PredefinedAction::Quit;
    // Changed only through insert_items and remove_item_at, which keep `parents` in step.
    std::vector<std::shared_ptr<MenuNode>> children;
    // The containers holding this node, once per place; they own it, so plain pointers do.
    std::vector<MenuNode*> parents;

    bool holds_items() const { return kind == MenuKind::Menu || kind == MenuKind::Submenu; }
};

// Puts `items` into `container` before `position` (at most its size). Fails, changing nothing,
// when an item is or holds the container ("a menu cannot hold itself") or the tree would nest
// deeper than kMaxMenuDepth ("menus nested too deeply").
Result<void, std::string> insert_items(MenuNode& container, std::size_t position,
                                       const std::vector<std::shared_ptr<MenuNode>>& items);
// Takes the item at `position` out of `container`.
std::shared_ptr<MenuNode> remove_item_at(MenuNode& container, std::size_t position);

std::string_view kind_name(MenuKind kind);
std::optional<MenuKind> kind_by_name(std::string_view name);
std::optional<PredefinedAction> action_by_name(std::string_view name);
std::string_view action_name(PredefinedAction action);
std::string_view action_text(PredefinedAction action);

// "Ctrl+Shift+Q", "CmdOrCtrl+O", "F11" or GTK's own "<Control>q".
std::optional<Accelerator> parse_accelerator(std::string_view text);

// The first node with `item_id` below `node` (depth first), or null.
std::shared_ptr<MenuNode> find_item(const MenuNode& node, std::string_view item_id);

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
