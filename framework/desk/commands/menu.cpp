// The menu group: menus and items held by handle, changed by the page, shown as a window's menu
// bar, as a pop-up, or in a tray icon. Activating an item sends the page the event "menu-event"
// with {"id": the item's id}; the default menu's items act by themselves.

#include <cmath>

#include "desk/commands/group_support.hpp"
#include "desk/commands/groups.hpp"
#include "desk/commands/image_resource.hpp"
#include "desk/commands/menu_view.hpp"
#include "desk/commands/resource_table.hpp"

namespace desk::commands {

namespace {

using NodePtr = std::shared_ptr<MenuNode>;
// Nesting of descriptions inside one call: an entry at depth 16 is still read and one at depth 17
// is refused. The limit stops the recursion itself, before insert_items gets to measure the
// finished tree.
constexpr int kMaxDescriptorDepth = 16;
// Key of the object data on the toplevel window that marks it as already having a bar; menu_bar_of
// reads it first and sets it last.
constexpr const char* kMenuBarKey = "desk-menu-bar";

// The key can be changed because remove takes two nodes, the menu under "rid" and the item under
// "item".
Result<NodePtr> node_arg(const Invocation& call, std::string_view key = "rid") {
    return resource_arg<MenuNode>(call, key, "a menu or menu item");
}

// For commands that work on a list of children: other kinds are refused here, so the callers use
// node->children without a further check.
Result<NodePtr> container_arg(const Invocation& call) {
    DESK_TRY(node, node_arg(call));
    if (!node->holds_items()) {
        return unexpected(call.arguments().error("rid", "expected a menu or submenu"));
    }
    return node;
}

// Menus and separators have no text, state, icon or accelerator, which is why describe leaves
// those keys out for the same two kinds. Submenus and predefined items pass, so a page can rename
// or disable them too.
Result<NodePtr> item_arg(const Invocation& call) {
    DESK_TRY(node, node_arg(call));
    if (node->kind == MenuKind::Menu || node->kind == MenuKind::Separator) {
        return unexpected(call.arguments().error(
            "rid",
            std::string("a ") + std::string(kind_name(node->kind)) + " has no such property"));
    }
    return node;
}

// The keys depend on the kind, and a submenu gets both groups: its text and state as an item, and
// "items" as a container. "items" is a count, so a submenu with three children reports 3;
// menu.items lists the children themselves.
Json describe(const MenuNode& node) {
    Json out{{"rid", node.id()}, {"id", node.item_id}, {"kind", kind_name(node.kind)}};
    if (node.kind != MenuKind::Menu && node.kind != MenuKind::Separator) {
        out["text"] = node.text;
        out["enabled"] = node.enabled;
        // An item without an accelerator or icon still carries the key, with null as its value.
        out["accelerator"] = node.accelerator ? Json(node.accelerator_text) : Json(nullptr);
        out["icon"] = node.icon ? Json(node.icon->id()) : Json(nullptr);
    }
    if (node.kind == MenuKind::Check) {
        out["checked"] = node.checked;
    }
    if (node.kind == MenuKind::Predefined) {
        out["action"] = action_name(node.action);
    }
    if (node.holds_items()) {
        out["items"] = node.children.size();
    }
    return out;
}

// The parsed accelerator and the text the page gave are set and cleared together, since describe
// reports the text only while the parsed form is set. No text and empty text both clear; a text
// that is refused leaves the node as it was.
Result<void> set_accelerator_text(const Arguments& args, MenuNode& node,
                                  const std::optional<std::string>& text) {
    if (!text || text->empty()) {
        node.accelerator.reset();
        node.accelerator_text.clear();
        return {};
    }
    auto parsed = parse_accelerator(*text);
    // Both checks are needed: parse_accelerator passes a longer key name it doesn't know through
    // unchanged, so "Ctrl+Foo" parses with the key "Foo" and only gdk_accelerator can turn it
    // down.
    if (!parsed || !gdk_accelerator(*parsed)) {
        return unexpected(args.error("accelerator", "not an accelerator: " + *text));
    }
    node.accelerator = *parsed;
    node.accelerator_text = *text;
    return {};
}

// Nodes that one menu description makes. They get their handles only once the whole
// description has been read, so a description that fails part-way leaves nothing behind.
class NewNodes {
  public:
    // node_from_description calls this after a node's own items are done, which gives the
    // inner-first order that register_all follows.
    void add(NodePtr node) { nodes_.push_back(std::move(node)); }
    // Hands every node its handle, inner nodes first; a node without an id gets its handle's.
    void register_all(ResourceTable& table) {
        for (const auto& node : nodes_) {
            // The handle exists only from here on, so an id derived from it can't be filled in any
            // earlier: a node that gets handle 7 and has no id becomes "7".
            const ResourceId handle = table.add(node);
            if (node->item_id.empty()) {
                // Every item gets an id, so that its activation can name it.
                node->item_id = std::to_string(handle);
            }
        }
        // The table has the nodes now; emptying the list keeps a second call from registering them
        // again.
        nodes_.clear();
    }

  private:
    std::vector<NodePtr> nodes_;
};

// Declared ahead because the two functions call each other: a description holds a list of items,
// and a list holds descriptions.
Result<NodePtr> node_from_description(const Invocation& call, const Arguments& description,
                                      int depth, std::optional<MenuKind> default_kind,
                                      NewNodes& made);

// The items of a list: handles of existing items or descriptions of new ones.
Result<std::vector<NodePtr>> items_from(const Invocation& call, const Json& list, int depth,
                                        NewNodes& made) {
    const Arguments args = call.arguments();
    if (!list.is_array()) {
        return unexpected(args.error("items", "expected an array"));
    }
    std::vector<NodePtr> items;
    for (const auto& entry : list) {
        // A negative number or a fraction is not unsigned, so it falls through to the object check
        // below and is refused there.
        if (entry.is_number_unsigned()) {
            auto found = resource_table(call.app()).get(entry.get<std::uint64_t>());
            // The table also holds other resources, such as images; the handle of one of those
            // casts to null and gets the error below.
            auto node = std::dynamic_pointer_cast<MenuNode>(found);
            if (!node) {
                return unexpected(args.error(
                    "items",
                    "no menu item with handle " + std::to_string(entry.get<std::uint64_t>())));
            }
            items.push_back(std::move(node));
            continue;
        }
        if (!entry.is_object()) {
            return unexpected(args.error("items", "expected item handles or item descriptions"));
        }
        // Entries get no default kind, so their keys decide: {"text": "Open"} becomes a normal
        // item and {"text": "File", "items": []} a submenu. Each level adds one to the depth.
        DESK_TRY(node, node_from_description(call, Arguments(call.command(), entry), depth + 1,
                                             std::nullopt, made));
        items.push_back(std::move(node));
    }
    // Checked after the loop because a menu can come in either way, by its handle or as {"kind":
    // "menu"}. The same handle may stand in the list twice; nothing here removes duplicates.
    for (const auto& item : items) {
        if (item->kind == MenuKind::Menu) {
            return unexpected(args.error("items", "a menu cannot be an item; use a submenu"));
        }
    }
    return items;
}

// Builds one node and, through items_from, everything below it. The result has no handle, and
// perhaps no id, until the caller runs made.register_all.
Result<NodePtr> node_from_description(const Invocation& call, const Arguments& description,
                                      int depth, std::optional<MenuKind> default_kind,
                                      NewNodes& made) {
    if (depth > kMaxDescriptorDepth) {
        return unexpected(description.error("items", "menus nested too deeply"));
    }
    auto node = std::make_shared<MenuNode>();
    DESK_TRY(kind_text, description.optional_string("kind"));
    DESK_TRY(predefined, description.optional_string("predefined"));
    // The first source that is present decides: "kind", then "predefined", then the caller's
    // default, then "items", then "checked". So menu.new with {"predefined": "copy"} makes a
    // predefined item, while menu.new with {"checked": true} still makes a menu, because its
    // default comes before "checked".
    if (kind_text) {
        auto kind = kind_by_name(*kind_text);
        if (!kind) {
            return unexpected(description.error("kind", "unknown kind " + *kind_text));
        }
        node->kind = *kind;
    } else if (predefined) {
        node->kind = MenuKind::Predefined;
    } else if (default_kind) {
        node->kind = *default_kind;
    } else if (description.json().contains("items")) {
        node->kind = MenuKind::Submenu;
    } else if (description.json().contains("checked")) {
        node->kind = MenuKind::Check;
    } else {
        node->kind = MenuKind::Normal;
    }
    // {"kind": "predefined"} without an action name is refused here. The action supplies a first
    // text and id, for example "Select All" and "select_all", which the description's own "text"
    // and "id" replace below; this block therefore has to come before them.
    if (node->kind == MenuKind::Predefined) {
        auto action = predefined ? action_by_name(*predefined) : std::nullopt;
        if (!action) {
            return unexpected(description.error(
                "predefined", "unknown predefined item " + predefined.value_or("")));
        }
        node->action = *action;
        node->text = std::string(action_text(*action));
        node->item_id = std::string(action_name(*action));
    }
    DESK_TRY(id, description.optional_string("id"));
    DESK_TRY(text, description.optional_string("text"));
    DESK_TRY(enabled, description.optional_boolean("enabled"));
    DESK_TRY(checked, description.optional_boolean("checked"));
    DESK_TRY(accelerator, description.optional_string("accelerator"));
    // An empty "id" is taken as given and also wipes the id of a predefined action; register_all
    // then puts the handle in its place.
    if (id) {
        node->item_id = *id;
    }
    if (text) {
        node->text = *text;
    }
    // A description that doesn't mention these makes an enabled, unchecked item.
    node->enabled = enabled.value_or(true);
    node->checked = checked.value_or(false);
    DESK_TRY(set_accelerator_text(description, *node, accelerator));
    DESK_TRY(icon, description.find("icon"));
    if (icon) {
        // Only an unsigned number is looked up. Other values become null, fail the cast just like
        // the handle of something that isn't an image, and end in the error below.
        auto found = icon->is_number_unsigned()
                         ? resource_table(call.app()).get(icon->get<std::uint64_t>())
                         : nullptr;
        node->icon = std::dynamic_pointer_cast<Image>(found);
        if (!node->icon) {
            return unexpected(description.error("icon", "expected an image handle"));
        }
    }
    DESK_TRY(items, description.find("items"));
    if (items) {
        if (!node->holds_items()) {
            return unexpected(description.error("items", "only menus and submenus hold items"));
        }
        // The whole list is read before the node takes any of it, so a bad entry in the middle
        // never leaves a partly filled node.
        DESK_TRY(children, items_from(call, *items, depth, made));
        // The node is new and has no parents yet, so this measures the tree from the node
        // downwards, including existing submenus given by handle. The check runs again with each
        // enclosing node as the recursion returns.
        if (auto inserted = insert_items(*node, 0, children); !inserted) {
            return unexpected(description.error("items", inserted.error().message));
        }
    }
    // Reached only when everything above succeeded, and after the items have added themselves.
    made.add(node);
    return node;
}

// Makes the nodes that `description` describes and registers them, or none of them.
Answer new_menu(const Invocation& call, const Json& description,
                std::optional<MenuKind> default_kind) {
    // When the description fails, this list is dropped along with the nodes in it. If such a node
    // had already taken in existing items, ~MenuNode removes it from their parents, so they are as
    // they were before the call.
    NewNodes made;
    DESK_TRY(node, node_from_description(call, Arguments(call.command(), description), 0,
                                         default_kind, made));
    made.register_all(resource_table(call.app()));
    // Both values are complete only after register_all: the handle comes from the table, and a
    // missing id from the handle.
    return Json{{"rid", node->id()}, {"id", node->item_id}};
}

Answer menu_new(const Invocation& call) {
    // The arguments as a whole are the menu's description here, not a value under one of their
    // keys.
    if (!call.args().is_object()) {
        return unexpected(call.arguments().error("args", "arguments must be a JSON object"));
    }
    // Without a kind (or a predefined action) menu.new makes a menu.
    return new_menu(call, call.args(), MenuKind::Menu);
}

// Takes the same way as a page's description, so the same rules apply: the four submenus have no
// "kind" and get it from "items", the predefined items take their text and id from the action, and
// the separators get their handles as ids. Each call builds a new tree, so two default menus hold
// different nodes with equal ids such as "file".
Answer create_default(const Invocation& call) {
    const Json description = {
        {"kind", "menu"},
        {"id", "default"},
        {"items",
         {{{"text", "&File"},
           {"id", "file"},
           {"items",
            {{{"predefined", "close_window"}, {"accelerator", "Ctrl+W"}},
             {{"kind", "separator"}},
             {{"predefined", "quit"}, {"accelerator", "Ctrl+Q"}}}}},
          {{"text", "&Edit"},
           {"id", "edit"},
           {"items",
            {{{"predefined", "undo"}, {"accelerator", "Ctrl+Z"}},
             {{"predefined", "redo"}, {"accelerator", "Ctrl+Shift+Z"}},
             {{"kind", "separator"}},
             {{"predefined", "cut"}, {"accelerator", "Ctrl+X"}},
             {{"predefined", "copy"}, {"accelerator", "Ctrl+C"}},
             {{"predefined", "paste"}, {"accelerator", "Ctrl+V"}},
             {{"kind", "separator"}},
             {{"predefined", "select_all"}, {"accelerator", "Ctrl+A"}}}}},
          {{"text", "&View"},
           {"id", "view"},
           {"items", {{{"predefined", "fullscreen"}, {"accelerator", "F11"}}}}},
          {{"text", "&Window"},
           {"id", "window"},
           {"items", {{{"predefined", "minimize"}}, {{"predefined", "maximize"}}}}}}}};
    // The description names its own kind, so no default is needed.
    return new_menu(call, description, std::nullopt);
}

// Where new items go: a fixed place, the end (kAppend), or the "position" argument (nullopt).
constexpr std::size_t kAppend = static_cast<std::size_t>(-1);

// Everything that can fail comes first: the list is read, the position checked and the items
// linked in, and only then are handles given out. A refused call leaves the menu unchanged.
Answer insert_at(const Invocation& call, std::optional<std::size_t> fixed_position) {
    DESK_TRY(menu, container_arg(call));
    DESK_TRY(list, call.arguments().find("items"));
    if (!list) {
        return unexpected(call.arguments().error("items", "missing required key items"));
    }
    NewNodes made;
    // The list counts as depth 0, so the descriptions in it start at depth 1, like the items of a
    // new menu.
    DESK_TRY(items, items_from(call, *list, 0, made));
    std::size_t position = fixed_position.value_or(0);
    // The end can only be worked out now that the menu is known. kAppend must not reach
    // insert_items, which uses the position as it is.
    if (position == kAppend) {
        position = menu->children.size();
    }
    if (!fixed_position) {
        DESK_TRY(given, call.u64_arg("position"));
        // The position may equal the size: in a menu of three items, 3 appends and 4 is refused.
        // The comparison is made on the 64-bit value, before it is converted.
        if (given > menu->children.size()) {
            return unexpected(call.arguments().error(
                "position",
                "beyond the end (" + std::to_string(menu->children.size()) + " items)"));
        }
        position = static_cast<std::size_t>(given);
    }
    if (auto inserted = insert_items(*menu, position, items); !inserted) {
        return unexpected(call.arguments().error("items", inserted.error().message));
    }
    // Comes after the insertion, so refused items get no handles, and before the refresh, so items
    // without an id have one by the time the views are brought up to date.
    made.register_all(resource_table(call.app()));
    refresh_menu_views(call.app());
    return Json(nullptr);
}

// Items are compared by identity, not by id. If the item stands in the menu twice, the first one
// goes. Its handle isn't touched here, so the page can insert the item again.
Answer remove(const Invocation& call) {
    DESK_TRY(menu, container_arg(call));
    DESK_TRY(item, node_arg(call, "item"));
    auto it = std::find(menu->children.begin(), menu->children.end(), item);
    if (it == menu->children.end()) {
        return fail("the item is not in this menu");
    }
    remove_item_at(*menu, std::size_t(it - menu->children.begin()));
    refresh_menu_views(call.app());
    return Json(nullptr);
}

Answer remove_at(const Invocation& call) {
    DESK_TRY(menu, container_arg(call));
    DESK_TRY(position, call.u64_arg("position"));
    // Unlike insert_at, a position past the end is no error: with two items, position 2 answers
    // null.
    if (position >= menu->children.size()) {
        return Json(nullptr);
    }
    // Holding the pointer keeps the node alive for describe after the menu has let go of it.
    NodePtr removed = remove_item_at(*menu, std::size_t(position));
    refresh_menu_views(call.app());
    return describe(*removed);
}

// Lists the direct children in menu order; the contents of a submenu need a call with the
// submenu's own handle.
Answer items(const Invocation& call) {
    DESK_TRY(menu, container_arg(call));
    Json list = Json::array();
    for (const auto& child : menu->children) {
        list.push_back(describe(*child));
    }
    return list;
}

Answer get(const Invocation& call) {
    DESK_TRY(menu, container_arg(call));
    DESK_TRY(id, call.string_arg("id"));
    // Searches the submenus as well, but not the menu's own id. An id that isn't found answers
    // null rather than an error.
    auto found = find_item(*menu, id);
    return found ? describe(*found) : Json(nullptr);
}

Answer text(const Invocation& call) {
    DESK_TRY(item, item_arg(call));
    return Json(item->text);
}

Answer set_text(const Invocation& call) {
    DESK_TRY(item, item_arg(call));
    DESK_TRY(value, call.string_arg("text"));
    // The text is kept as the page wrote it, "&" marks included, so menu.text gives back the same
    // string.
    item->text = std::move(value);
    // One node can stand in several menus and be shown in several places, so the refresh is asked
    // for the whole app and not for a single menu.
    refresh_menu_views(call.app());
    return Json(nullptr);
}

Answer is_enabled(const Invocation& call) {
    DESK_TRY(item, item_arg(call));
    return Json(item->enabled);
}

Answer set_enabled(const Invocation& call) {
    DESK_TRY(item, item_arg(call));
    DESK_TRY(value, call.bool_arg("enabled"));
    item->enabled = value;
    refresh_menu_views(call.app());
    return Json(nullptr);
}

// Goes to node_arg directly because the test for Check is already stricter than the one in
// item_arg.
Result<NodePtr> check_arg(const Invocation& call) {
    DESK_TRY(item, node_arg(call));
    if (item->kind != MenuKind::Check) {
        return unexpected(call.arguments().error("rid", "expected a check item"));
    }
    return item;
}

Answer is_checked(const Invocation& call) {
    DESK_TRY(item, check_arg(call));
    return Json(item->checked);
}

Answer set_checked(const Invocation& call) {
    DESK_TRY(item, check_arg(call));
    DESK_TRY(value, call.bool_arg("checked"));
    item->checked = value;
    refresh_menu_views(call.app());
    return Json(nullptr);
}

Answer set_icon(const Invocation& call) {
    DESK_TRY(item, item_arg(call));
    DESK_TRY(icon, optional_image_arg(call, "icon"));
    item->icon = std::move(icon);
    refresh_menu_views(call.app());
    return Json(nullptr);
}

Answer set_accelerator(const Invocation& call) {
    DESK_TRY(item, item_arg(call));
    DESK_TRY(value, call.optional_string_arg("accelerator"));
    // A text that isn't an accelerator returns here, with the old accelerator kept and no refresh.
    DESK_TRY(set_accelerator_text(call.arguments(), *item, value));
    refresh_menu_views(call.app());
    return Json(nullptr);
}

// Puts a menu bar above the web view, once per window: the window's only child becomes a
// vertical box holding the bar and the web view.
GtkMenuShell* menu_bar_of(WebKitWebView* webview) {
    // Needs a web view that already sits in a window. For a widget without a window, the toplevel
    // is simply its topmost ancestor, which the check below turns into null.
    GtkWidget* view = GTK_WIDGET(webview);
    GtkWidget* toplevel = gtk_widget_get_toplevel(view);
    if (!GTK_IS_WINDOW(toplevel)) {
        return nullptr;
    }
    // A second call has to stop here, or the web view would be moved again, into another box with
    // a second bar.
    if (auto* bar =
            static_cast<GtkMenuShell*>(g_object_get_data(G_OBJECT(toplevel), kMenuBarKey))) {
        return bar;
    }
    GtkWidget* parent = gtk_widget_get_parent(view);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* bar = gtk_menu_bar_new();
    // gtk_container_remove drops the container's reference, which may be the last one; this
    // reference keeps the web view alive until the box has taken it.
    g_object_ref(view);
    gtk_container_remove(GTK_CONTAINER(parent), view);
    // The bar keeps its natural height, and the web view expands into the rest.
    gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), view, TRUE, TRUE, 0);
    g_object_unref(view);
    // Possible only after the web view was taken out, as a GtkWindow holds a single child.
    gtk_container_add(GTK_CONTAINER(parent), box);
    gtk_widget_show_all(box);
    // A widget that leaves its window loses the keyboard focus, so the page gets it back here.
    gtk_widget_grab_focus(view);
    // The pointer is stored without a reference; the box owns the bar.
    g_object_set_data(G_OBJECT(toplevel), kMenuBarKey, bar);
    // The window's accelerators for its menu, made once with the bar.
    GtkAccelGroup* group = gtk_accel_group_new();
    // The window takes its own reference to the group. The one from gtk_accel_group_new goes to
    // the bar in the next statement and is released together with the bar.
    gtk_window_add_accel_group(GTK_WINDOW(toplevel), group);
    g_object_set_data_full(G_OBJECT(bar), "desk-menu-accelerators", group, g_object_unref);
    return GTK_MENU_SHELL(bar);
}

void install_in_window(const App& app, WebKitWebView* webview, const Window& window,
                       const NodePtr& menu) {
    GtkMenuShell* bar = menu_bar_of(webview);
    if (!bar) {
        return;
    }
    // menu_bar_of stores the group whenever it makes a bar, so a bar found there has one.
    auto* group =
        static_cast<GtkAccelGroup*>(g_object_get_data(G_OBJECT(bar), "desk-menu-accelerators"));
    show_menu(app, bar, menu, MenuTarget{window.label()}, group);
}

// Registered without answering, so a bad handle has to be rejected here; the answer of the lambda
// goes to with_target_webview.
void set_as_window_menu(const Invocation& call) {
    auto menu = container_arg(call);
    if (!menu) {
        return call.reject(std::move(menu).error());
    }
    // The lambda gets its own copies of the app and the node pointer, so it doesn't depend on the
    // locals of this function.
    NodePtr root = *menu;
    App app = call.app();
    with_target_webview(call, [app, root](WebKitWebView* webview, const Window& window) -> Answer {
        install_in_window(app, webview, window, root);
        return Json(nullptr);
    });
}

// Linux has no application-wide menu bar: the application's menu becomes the menu bar of every
// open window.
void set_as_app_menu(const Invocation& call) {
    auto menu = container_arg(call);
    if (!menu) {
        return call.reject(std::move(menu).error());
    }
    NodePtr root = *menu;
    App app = call.app();
    // Covers the windows that are open at the time of the call.
    for (const auto& window : app.windows()) {
        Window target = window;
        (void)window.with_webview([app, root, target](WebKitWebView* webview) {
            install_in_window(app, webview, target, root);
        });
    }
    // The page is answered whatever came of the single windows, whose results are dropped above.
    call.resolve(nullptr);
}

// The help and windows menus are roles a macOS menu bar gives to submenus; GTK has none, so the
// submenu is only checked and stays where it is.
Answer set_as_role_menu(const Invocation& call) {
    DESK_TRY(menu, node_arg(call));
    if (menu->kind != MenuKind::Submenu) {
        return unexpected(call.arguments().error("rid", "expected a submenu"));
    }
    return Json(nullptr);
}

// Runs once from the main loop. The reference taken in on_popup_deactivate keeps the pointer valid
// until this runs and during the destroy, so it is released last.
gboolean destroy_popup_later(gpointer menu) {
    gtk_widget_destroy(GTK_WIDGET(menu));
    g_object_unref(menu);
    return G_SOURCE_REMOVE;
}

void on_popup_deactivate(GtkMenuShell* menu, gpointer) {
    guarded("on_popup_deactivate", [&] {
        // The activated item's handler runs after the menu deactivates: destroy it afterwards.
        g_idle_add(destroy_popup_later, g_object_ref(menu));
    });
}

// A command has no input event to pop a menu up for; GTK wants one (for the pointer and the
// grab), so the pop-up gets a button press of the seat's pointer on the window, made now.
GdkEvent* synthetic_trigger(GdkWindow* window) {
    // The caller owns the event and has to free it with gdk_event_free.
    GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
    // The event owns a reference to its window, which gdk_event_free releases; without the extra
    // reference here, the window would lose one that it needs.
    event->button.window = GDK_WINDOW(g_object_ref(window));
    event->button.time = GDK_CURRENT_TIME;
    // Button 3 is the secondary button, the one that usually opens a context menu.
    event->button.button = 3;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
    // A display may have no seat, and a seat no pointer; the event then goes out without a device
    // and with its coordinates at zero.
    if (GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr) {
        gdk_event_set_device(event, pointer);
        double x = 0, y = 0;
        gdk_window_get_device_position_double(window, pointer, &x, &y, nullptr);
        event->button.x = x;
        event->button.y = y;
    }
    return event;
}

// The corner "at" names, within ±1,000,000 pixels: it becomes a GdkRectangle of ints.
Result<std::optional<std::pair<double, double>>> popup_corner_arg(const Invocation& call) {
    // Tells three cases apart: an error for a bad "at", an empty optional when there is none,
    // which makes popup use the pointer, and otherwise the two coordinates.
    const Arguments args = call.arguments();
    DESK_TRY(at, args.find("at"));
    if (!at) {
        return std::optional<std::pair<double, double>>();
    }
    auto coordinate = [at](const char* key) -> std::optional<double> {
        // An "at" that isn't an object counts as having no keys, so 5 or [1, 2] gets the same
        // error as {"x": 1}.
        auto it = at->is_object() ? at->find(key) : at->end();
        // The range is checked while the value is still a double, because converting one that
        // doesn't fit an int is undefined. The limit itself passes: 1000000 is accepted, 1000001
        // is not.
        if (it == at->end() || !it->is_number() || std::abs(it->get<double>()) > 1e6) {
            return std::nullopt;
        }
        return it->get<double>();
    };
    auto x = coordinate("x"), y = coordinate("y");
    if (!x || !y) {
        return unexpected(args.error("at", "expected {x, y} numbers"));
    }
    return std::optional<std::pair<double, double>>(std::pair{*x, *y});
}

// Pops the menu up at the pointer, or with its top-left corner at {x, y} (logical pixels of
// the web view) when "at" is given.
void popup(const Invocation& call) {
    // Both arguments are checked before any window is looked up, so a bad call opens nothing.
    auto menu = container_arg(call);
    if (!menu) {
        return call.reject(std::move(menu).error());
    }
    auto corner = popup_corner_arg(call);
    if (!corner) {
        return call.reject(std::move(corner).error());
    }
    const auto point = *corner;
    NodePtr root = *menu;
    App app = call.app();
    with_target_webview(
        call, [app, root, point](WebKitWebView* webview, const Window& window) -> Answer {
            GtkWidget* view = GTK_WIDGET(webview);
            GtkWidget* toplevel = gtk_widget_get_toplevel(view);
            GdkWindow* gdk_window = gtk_widget_get_window(toplevel);
            // A window that was never realized has no GdkWindow, and one that is hidden isn't
            // mapped; in both cases there is nothing to place the menu on.
            if (!gdk_window || !gtk_widget_get_mapped(toplevel)) {
                return fail(std::string("the window is not shown"));
            }
            GtkWidget* shell = gtk_menu_new();
            // A GtkMenu lives in a toplevel of its own; attaching it ties it to the window it was
            // opened for.
            gtk_menu_attach_to_widget(GTK_MENU(shell), toplevel, nullptr);
            // The shell is filled before it pops up. It gets no accelerator group, unlike the menu
            // bar.
            show_menu(app, GTK_MENU_SHELL(shell), root, MenuTarget{window.label()}, nullptr);
            g_signal_connect(shell, "deactivate", G_CALLBACK(on_popup_deactivate), nullptr);
            GdkEvent* trigger = synthetic_trigger(gdk_window);
            if (point) {
                int dx = 0, dy = 0;
                // Turns the web view's origin into window coordinates. With a bar 30 pixels high
                // above the view, dx is 0 and dy is 30, so "at" {10, 20} lands at (10, 50) in the
                // window. Fractions are cut off.
                gtk_widget_translate_coordinates(view, toplevel, 0, 0, &dx, &dy);
                GdkRectangle rect{dx + int(point->first), dy + int(point->second), 1, 1};
                // With north-west for both anchors, the menu's top-left corner meets the top-left
                // corner of the one-pixel rectangle.
                gtk_menu_popup_at_rect(GTK_MENU(shell), gdk_window, &rect, GDK_GRAVITY_NORTH_WEST,
                                       GDK_GRAVITY_NORTH_WEST, trigger);
            } else {
                gtk_menu_popup_at_pointer(GTK_MENU(shell), trigger);
            }
            // The pop-up functions only read the event, so it is still ours to free.
            gdk_event_free(trigger);
            return Json(nullptr);
        });
}

}  // namespace

// Commands that return an Answer are wrapped in answering, which turns it into the reply. popup,
// set_as_app_menu and set_as_window_menu are added as they are, because they take the call and see
// to the reply themselves.
void add_menu_group(Registry& registry) {
    registry.add("menu.new", answering(menu_new));
    registry.add("menu.create_default", answering(create_default));
    registry.add("menu.append", answering([](const Invocation& call) -> Answer {
                     return insert_at(call, kAppend);
                 }));
    registry.add("menu.prepend", answering([](const Invocation& call) -> Answer {
                     return insert_at(call, std::size_t(0));
                 }));
    // The only one of the three insertions that reads the "position" argument.
    registry.add("menu.insert", answering([](const Invocation& call) -> Answer {
                     return insert_at(call, std::nullopt);
                 }));
    registry.add("menu.remove", answering(remove));
    registry.add("menu.remove_at", answering(remove_at));
    registry.add("menu.items", answering(items));
    registry.add("menu.get", answering(get));
    registry.add("menu.popup", popup);
    registry.add("menu.text", answering(text));
    registry.add("menu.set_text", answering(set_text));
    registry.add("menu.is_enabled", answering(is_enabled));
    registry.add("menu.set_enabled", answering(set_enabled));
    registry.add("menu.is_checked", answering(is_checked));
    registry.add("menu.set_checked", answering(set_checked));
    registry.add("menu.set_icon", answering(set_icon));
    registry.add("menu.set_accelerator", answering(set_accelerator));
    registry.add("menu.set_as_app_menu", set_as_app_menu);
    registry.add("menu.set_as_window_menu", set_as_window_menu);
    registry.add("menu.set_as_help_menu", answering(set_as_role_menu));
    registry.add("menu.set_as_windows_menu", answering(set_as_role_menu));
}

}  // namespace desk::commands
