/*
 * Draws menu trees as GTK widgets and turns activations of those widgets into page events or
 * built-in actions. show_menu records a shell with its tree, target and accelerator group in a
 * list kept in the app's state, and fill_shell and build_item then call each other down the tree
 * to make the widgets. refresh_menu_views repeats that pass for the recorded shells, so a change
 * to a node shows only after it has run. A pass destroys the old widgets, so anything that must
 * outlast it, such as a check mark, has to live in the node. Activations come back through
 * on_activate, which reaches node and app by weak pointers.
 */
#include "desk/commands/menu_view.hpp"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <vector>

#include "desk/commands/image_resource.hpp"
#include "desk/core/guard.hpp"
#include "desk/glib/glib_ptr.hpp"

namespace desk::commands {

namespace {

// One shell and what is needed to fill it again. The view holds a reference to the shell, so the
// shell's address cannot be reused while the view is listed and show_menu may compare plain
// pointers. An empty `shell` marks a view whose widget is gone.
struct MenuView {
    glib::ObjectPtr<GtkMenuShell> shell;
    std::shared_ptr<MenuNode> root;
    MenuTarget target;
    glib::ObjectPtr<GtkAccelGroup> accelerators;
    gulong destroy_handler = 0;

    ~MenuView() {
        // The handler was given this view's address, so it must go before the view does. After
        // on_shell_destroy both fields are cleared and nothing is left to disconnect.
        if (shell && destroy_handler) {
            g_signal_handler_disconnect(shell.get(), destroy_handler);
        }
    }
};

class MenuViews {
  public:
    // Held by pointer because the "destroy" handler keeps the address of its view: the vector may
    // move its elements as it grows, but the views stay where they are.
    std::vector<std::unique_ptr<MenuView>> views;
};

// The list is made on first use and then read back from the app's state, so later calls with the
// same app find the same one.
MenuViews& views_of(const App& app) {
    if (auto views = app.state<MenuViews>()) {
        return *views;
    }
    app.manage(std::make_shared<MenuViews>());
    return *app.state<MenuViews>();
}

// What an item's activation needs, owned by its signal connection.
struct Activation {
    // Weak, so that a widget still on screen keeps neither a removed node nor the app alive.
    // on_activate does nothing once either is gone.
    std::weak_ptr<MenuNode> node;
    std::weak_ptr<App::Impl> app;
    MenuTarget target;
};

// Runs when GLib drops the signal connection, which includes the destruction of the item, so a
// rebuild frees the activations of the items it replaces.
void delete_activation(gpointer data, GClosure*) {
    delete static_cast<Activation*>(data);
}

// The window is looked up by label at the moment of activation, not when the menu is built. No
// label, or a label without a window, gives nothing, and the window actions then do nothing.
std::optional<Window> target_window_of(const App& app, const MenuTarget& target) {
    if (!target.window_label) {
        return std::nullopt;
    }
    return app.get_window(*target.window_label);
}

void run_editing_command(const std::optional<Window>& window, const char* command) {
    if (!window) {
        return;
    }
    // The callback captures its own copy of the name, so it does not depend on how long `command`
    // stays valid.
    std::string name(command);
    (void)window->with_webview([name](WebKitWebView* webview) {
        webkit_web_view_execute_editing_command(webview, name.c_str());
    });
}

// Quit is the one action that works without a window; the others need the view to be bound to one.
// Results are dropped, as a menu has nowhere to report a failure.
void perform(const App& app, const MenuTarget& target, PredefinedAction action) {
    auto window = target_window_of(app, target);
    switch (action) {
        case PredefinedAction::Quit:
            app.exit(0);
            return;
        case PredefinedAction::CloseWindow:
            if (window) {
                (void)window->close();
            }
            return;
        case PredefinedAction::Minimize:
            if (window) {
                (void)window->minimize();
            }
            return;
        case PredefinedAction::Maximize:
            if (window) {
                // Maximize and Fullscreen act as toggles. If the state cannot be read it counts as
                // off, so the window is then maximized or made fullscreen.
                auto maximized = window->is_maximized();
                (void)(maximized && *maximized ? window->unmaximize() : window->maximize());
            }
            return;
        case PredefinedAction::Fullscreen:
            if (window) {
                auto full = window->is_fullscreen();
                (void)window->set_fullscreen(full && *full ? Fullscreen::Off : Fullscreen::On);
            }
            return;
        case PredefinedAction::Undo:
            return run_editing_command(window, WEBKIT_EDITING_COMMAND_UNDO);
        case PredefinedAction::Redo:
            return run_editing_command(window, WEBKIT_EDITING_COMMAND_REDO);
        case PredefinedAction::Cut:
            return run_editing_command(window, WEBKIT_EDITING_COMMAND_CUT);
        case PredefinedAction::Copy:
            return run_editing_command(window, WEBKIT_EDITING_COMMAND_COPY);
        case PredefinedAction::Paste:
            return run_editing_command(window, WEBKIT_EDITING_COMMAND_PASTE);
        case PredefinedAction::SelectAll:
            return run_editing_command(window, WEBKIT_EDITING_COMMAND_SELECT_ALL);
    }
}

gboolean refresh_later(gpointer data) {
    guarded("refresh_later", [&] {
        // Takes over the weak pointer allocated in on_activate, so it is freed even when the app
        // has gone before the idle call runs.
        std::unique_ptr<std::weak_ptr<App::Impl>> app(static_cast<std::weak_ptr<App::Impl>*>(data));
        if (auto core = app->lock()) {
            refresh_menu_views(App(core));
        }
    });
    return G_SOURCE_REMOVE;
}

void on_activate(GtkMenuItem* item, gpointer data) {
    guarded("on_activate", [&] {
        auto* activation = static_cast<Activation*>(data);
        // These locks keep node and app alive to the end of the handler, whatever the calls below
        // release.
        auto node = activation->node.lock();
        auto core = activation->app.lock();
        if (!node || !core) {
            return;
        }
        App app(core);
        if (node->kind == MenuKind::Check) {
            // GTK has toggled the item already; the other views follow from the model, rebuilt
            // after this signal (rebuilding now would destroy the item that is emitting).
            node->checked = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)) != FALSE;
            g_idle_add(refresh_later, new std::weak_ptr<App::Impl>(core));
        }
        // Predefined items stop here: the framework acts and the page gets no event. Check items
        // go on, with the new state already in the node when the event is sent.
        if (node->kind == MenuKind::Predefined) {
            return perform(app, activation->target, node->action);
        }
        Json payload{{"id", node->item_id}};
        if (activation->target.window_label) {
            (void)app.emit_to(*activation->target.window_label, kMenuEvent, payload);
        } else {
            (void)app.emit(kMenuEvent, payload);
        }
    });
}

// Items one view shows at most: shared submenus could otherwise multiply into millions.
constexpr int kMaxShownItems = 4000;

void fill_shell(const App& app, GtkMenuShell* shell, const MenuNode& parent,
                const MenuTarget& target, GtkAccelGroup* accelerators, int depth, int& budget);

// Makes the widget for one node and, for a submenu, everything below it. The widget is returned
// without an owner; appending it to a shell gives it one.
GtkWidget* build_item(const App& app, const std::shared_ptr<MenuNode>& node,
                      const MenuTarget& target, GtkAccelGroup* accelerators, int depth,
                      int& budget) {
    // Separators leave early: they have no label, icon, key or handler.
    if (node->kind == MenuKind::Separator) {
        return gtk_separator_menu_item_new();
    }
    GtkWidget* item =
        node->kind == MenuKind::Check ? gtk_check_menu_item_new() : gtk_menu_item_new();
    if (node->kind == MenuKind::Check) {
        // Set before the activate handler exists: set_active emits "activate".
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), node->checked);
    }
    // A menu item holds a single child, so icon and label share a box, which takes the place of
    // GTK's own label.
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    if (node->icon) {
        auto pixbuf = node->icon->pixbuf();
        if (pixbuf) {
            // Scaling returns a new reference, adopted here and released at the end of the block;
            // the image widget holds its own.
            auto scaled = glib::ObjectPtr<GdkPixbuf>::adopt(
                gdk_pixbuf_scale_simple(pixbuf.get(), 16, 16, GDK_INTERP_BILINEAR));
            gtk_box_pack_start(GTK_BOX(box), gtk_image_new_from_pixbuf(scaled.get()), FALSE, FALSE,
                               0);
        }
    }
    GtkWidget* label = gtk_accel_label_new("");
    gtk_label_set_text_with_mnemonic(GTK_LABEL(label), gtk_mnemonic(node->text).c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_widget_set_hexpand(label, TRUE);
    gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), item);
    // The key text is shown even without an accelerator group, but only a group makes the key
    // work. Submenus show their key and never bind it, since they have no activate handler here.
    if (auto keys = node->accelerator ? gdk_accelerator(*node->accelerator) : std::nullopt) {
        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), keys->key, keys->modifiers);
        if (accelerators && node->kind != MenuKind::Submenu) {
            gtk_widget_add_accelerator(item, "activate", accelerators, keys->key, keys->modifiers,
                                       GTK_ACCEL_VISIBLE);
        }
    }
    gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(item), box);
    gtk_widget_set_sensitive(item, node->enabled);
    if (node->kind == MenuKind::Submenu) {
        GtkWidget* submenu = gtk_menu_new();
        if (accelerators) {
            gtk_menu_set_accel_group(GTK_MENU(submenu), accelerators);
        }
        // Filled one level deeper with the same `budget`, so items in submenus count against the
        // limit of the whole view.
        fill_shell(app, GTK_MENU_SHELL(submenu), *node, target, accelerators, depth + 1, budget);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
    } else {
        g_signal_connect_data(item, "activate", G_CALLBACK(on_activate),
                              new Activation{node, app.impl(), target}, delete_activation,
                              GConnectFlags(0));
    }
    return item;
}

void fill_shell(const App& app, GtkMenuShell* shell, const MenuNode& parent,
                const MenuTarget& target, GtkAccelGroup* accelerators, int depth, int& budget) {
    // The list is a copy made by GTK, so destroying children while walking it is fine. Only the
    // list itself is freed afterwards.
    GList* old = gtk_container_get_children(GTK_CONTAINER(shell));
    for (GList* entry = old; entry; entry = entry->next) {
        gtk_widget_destroy(GTK_WIDGET(entry->data));
    }
    g_list_free(old);
    // The root is filled at depth 0, so submenus down to depth 16 get items and a deeper one stays
    // empty. This bounds the recursion even for a tree that was not kept shallow.
    if (depth > kMaxMenuDepth) {
        return;
    }
    for (const auto& child : parent.children) {
        // `budget` is shared by reference across the recursion. With 1 left, a submenu entry is
        // still made and takes the last unit, its own contents stay empty, and the loops above
        // stop too.
        if (budget <= 0) {
            break;
        }
        --budget;
        gtk_menu_shell_append(shell, build_item(app, child, target, accelerators, depth, budget));
    }
    gtk_widget_show_all(GTK_WIDGET(shell));
}

// Only marks the view as dead. It stays in the list until the next refresh_menu_views, so this
// handler never alters the vector while a loop may be going over it.
void on_shell_destroy(GtkWidget*, gpointer data) {
    guarded("on_shell_destroy", [&] {
        auto* view = static_cast<MenuView*>(data);
        view->destroy_handler = 0;
        view->shell.reset();
    });
}

}  // namespace

std::optional<GdkAccelerator> gdk_accelerator(const Accelerator& accelerator) {
    GdkAccelerator keys;
    // A one-byte key goes by its character, because GDK's names for signs differ from the signs:
    // "+" is called "plus". Longer keys such as "F11" are looked up by name.
    if (accelerator.key.size() == 1) {
        keys.key = gdk_unicode_to_keyval(static_cast<unsigned char>(accelerator.key[0]));
    } else {
        keys.key = gdk_keyval_from_name(accelerator.key.c_str());
    }
    if (keys.key == 0 || keys.key == GDK_KEY_VoidSymbol) {
        return std::nullopt;
    }
    // The masks are combined bit by bit: Control (4) and Shift (1) together give 5.
    unsigned bits = 0;
    if (accelerator.has(Modifier::Control)) {
        bits |= GDK_CONTROL_MASK;
    }
    if (accelerator.has(Modifier::Shift)) {
        bits |= GDK_SHIFT_MASK;
    }
    if (accelerator.has(Modifier::Alt)) {
        bits |= GDK_MOD1_MASK;
    }
    if (accelerator.has(Modifier::Super)) {
        bits |= GDK_SUPER_MASK;
    }
    keys.modifiers = GdkModifierType(bits);
    return keys;
}

void show_menu(const App& app, GtkMenuShell* shell, std::shared_ptr<MenuNode> root,
               MenuTarget target, GtkAccelGroup* accelerators) {
    auto& views = views_of(app).views;
    // Showing another menu in a known shell replaces the contents of its view. A second view for
    // the same shell would make the two overwrite each other at every refresh.
    auto existing = std::find_if(views.begin(), views.end(),
                                 [shell](const auto& view) { return view->shell.get() == shell; });
    MenuView* view = nullptr;
    if (existing != views.end()) {
        view = existing->get();
    } else {
        auto made = std::make_unique<MenuView>();
        made->shell = glib::ObjectPtr<GtkMenuShell>::retain(shell);
        made->destroy_handler =
            g_signal_connect(shell, "destroy", G_CALLBACK(on_shell_destroy), made.get());
        view = made.get();
        views.push_back(std::move(made));
    }
    view->root = std::move(root);
    view->target = std::move(target);
    view->accelerators = glib::ObjectPtr<GtkAccelGroup>::retain(accelerators);
    int budget = kMaxShownItems;
    fill_shell(app, shell, *view->root, view->target, view->accelerators.get(), 0, budget);
}

void refresh_menu_views(const App& app) {
    auto& views = views_of(app).views;
    // Dead views must go first, as the loop below passes each shell to GTK without a check.
    std::erase_if(views, [](const auto& view) { return !view->shell; });
    for (const auto& view : views) {
        // The limit starts afresh for each view, so a large menu in one place does not cut short
        // another.
        int budget = kMaxShownItems;
        fill_shell(app, view->shell.get(), *view->root, view->target, view->accelerators.get(), 0,
                   budget);
    }
}

}  // namespace desk::commands
