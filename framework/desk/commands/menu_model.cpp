#include "desk/commands/menu_model.hpp"
#include "desk/core/guard.hpp"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <set>

namespace desk::commands {

namespace {

struct KindName {
    std::string_view name;
    MenuKind kind;
};
constexpr std::array<KindName, 6> kKinds{{
    {"menu", MenuKind::Menu},
    {"submenu", MenuKind::Submenu},
    {"normal", MenuKind::Normal},
    {"check", MenuKind::Check},
    {"separator", MenuKind::Separator},
    {"predefined", MenuKind::Predefined},
}};

struct ActionName {
    std::string_view name;
    std::string_view text;
    PredefinedAction action;
};
constexpr std::array<ActionName, 11> kActions{{
    {"close_window", "Close Window", PredefinedAction::CloseWindow},
    {"quit", "Quit", PredefinedAction::Quit},
    {"undo", "Undo", PredefinedAction::Undo},
    {"redo", "Redo", PredefinedAction::Redo},
    {"cut", "Cut", PredefinedAction::Cut},
    {"copy", "Copy", PredefinedAction::Copy},
    {"paste", "Paste", PredefinedAction::Paste},
    {"select_all", "Select All", PredefinedAction::SelectAll},
    {"minimize", "Minimize", PredefinedAction::Minimize},
    {"maximize", "Maximize", PredefinedAction::Maximize},
    {"fullscreen", "Toggle Full Screen", PredefinedAction::Fullscreen},
}};

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// Key names pages write, in GDK's spelling.
guint key_by_name(std::string_view name) {
    if (name.size() == 1) {
        return gdk_unicode_to_keyval(
            static_cast<guint32>(std::tolower(static_cast<unsigned char>(name[0]))));
    }
    const std::string folded = lower(name);
    static const std::array<std::pair<std::string_view, std::string_view>, 12> kAliases{{
        {"plus", "plus"},
        {"space", "space"},
        {"enter", "Return"},
        {"return", "Return"},
        {"esc", "Escape"},
        {"escape", "Escape"},
        {"backspace", "BackSpace"},
        {"delete", "Delete"},
        {"tab", "Tab"},
        {"pageup", "Page_Up"},
        {"pagedown", "Page_Down"},
        {"minus", "minus"},
    }};
    for (const auto& [alias, gdk_name] : kAliases) {
        if (folded == alias) {
            return gdk_keyval_from_name(std::string(gdk_name).c_str());
        }
    }
    return gdk_keyval_from_name(std::string(name).c_str());
}

// ---- views ------------------------------------------------------------------------------

struct MenuView {
    glib::ObjectPtr<GtkMenuShell> shell;
    std::shared_ptr<MenuNode> root;
    MenuTarget target;
    glib::ObjectPtr<GtkAccelGroup> accelerators;
    gulong destroy_handler = 0;

    ~MenuView() {
        if (shell && destroy_handler) {
            g_signal_handler_disconnect(shell.get(), destroy_handler);
        }
    }
};

class MenuViews {
  public:
    std::vector<std::unique_ptr<MenuView>> views;
};

MenuViews& views_of(const App& app) {
    if (auto views = app.state<MenuViews>()) {
        return *views;
    }
    app.manage(std::make_shared<MenuViews>());
    return *app.state<MenuViews>();
}

// What an item's activation needs, owned by its signal connection.
struct Activation {
    std::weak_ptr<MenuNode> node;
    std::weak_ptr<App::Impl> app;
    MenuTarget target;
};

void delete_activation(gpointer data, GClosure*) {
    delete static_cast<Activation*>(data);
}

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
    std::string name(command);
    (void)window->with_webview([name](WebKitWebView* webview) {
        webkit_web_view_execute_editing_command(webview, name.c_str());
    });
}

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

// "&File" marks its mnemonic the portable way; GTK marks it with "_".
std::string gtk_mnemonic(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&') {
                out += '&';
                ++i;
            } else {
                out += '_';
            }
        } else if (c == '_') {
            out += "__";
        } else {
            out += c;
        }
    }
    return out;
}

// Items one view shows at most: shared submenus could otherwise multiply into millions.
constexpr int kMaxShownItems = 4000;

void fill_shell(const App& app, GtkMenuShell* shell, const MenuNode& parent,
                const MenuTarget& target, GtkAccelGroup* accelerators, int depth, int& budget);

GtkWidget* build_item(const App& app, const std::shared_ptr<MenuNode>& node,
                      const MenuTarget& target, GtkAccelGroup* accelerators, int depth,
                      int& budget) {
    if (node->kind == MenuKind::Separator) {
        return gtk_separator_menu_item_new();
    }
    GtkWidget* item =
        node->kind == MenuKind::Check ? gtk_check_menu_item_new() : gtk_menu_item_new();
    if (node->kind == MenuKind::Check) {
        // Set before the activate handler exists: set_active emits "activate".
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), node->checked);
    }
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    if (node->icon) {
        auto pixbuf = node->icon->pixbuf();
        if (pixbuf) {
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
    if (node->accelerator) {
        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), node->accelerator->key,
                                  node->accelerator->modifiers);
        if (accelerators && node->kind != MenuKind::Submenu) {
            gtk_widget_add_accelerator(item, "activate", accelerators, node->accelerator->key,
                                       node->accelerator->modifiers, GTK_ACCEL_VISIBLE);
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
    GList* old = gtk_container_get_children(GTK_CONTAINER(shell));
    for (GList* entry = old; entry; entry = entry->next) {
        gtk_widget_destroy(GTK_WIDGET(entry->data));
    }
    g_list_free(old);
    if (depth > kMaxMenuDepth) {
        return;
    }
    for (const auto& child : parent.children) {
        if (budget <= 0) {
            break;
        }
        --budget;
        gtk_menu_shell_append(shell, build_item(app, child, target, accelerators, depth, budget));
    }
    gtk_widget_show_all(GTK_WIDGET(shell));
}

void on_shell_destroy(GtkWidget*, gpointer data) {
    guarded("on_shell_destroy", [&] {
        auto* view = static_cast<MenuView*>(data);
        view->destroy_handler = 0;
        view->shell.reset();
    });
}

}  // namespace

std::string_view kind_name(MenuKind kind) {
    for (const auto& entry : kKinds) {
        if (entry.kind == kind) {
            return entry.name;
        }
    }
    return "";
}

std::optional<MenuKind> kind_by_name(std::string_view name) {
    for (const auto& entry : kKinds) {
        if (entry.name == name) {
            return entry.kind;
        }
    }
    return std::nullopt;
}

std::optional<PredefinedAction> action_by_name(std::string_view name) {
    for (const auto& entry : kActions) {
        if (entry.name == name) {
            return entry.action;
        }
    }
    return std::nullopt;
}

std::string_view action_name(PredefinedAction action) {
    for (const auto& entry : kActions) {
        if (entry.action == action) {
            return entry.name;
        }
    }
    return "";
}

std::string_view action_text(PredefinedAction action) {
    for (const auto& entry : kActions) {
        if (entry.action == action) {
            return entry.text;
        }
    }
    return "";
}

std::optional<Accelerator> parse_accelerator(std::string_view text) {
    Accelerator parsed;
    if (text.find('<') != std::string_view::npos) {
        std::string gtk_form(text);
        gtk_accelerator_parse(gtk_form.c_str(), &parsed.key, &parsed.modifiers);
    } else {
        std::size_t start = 0;
        while (true) {
            std::size_t plus = text.find('+', start);
            // A "+" at the very end is the key itself ("Ctrl++").
            if (plus == text.size() - 1 && plus == start) {
                plus = std::string_view::npos;
            }
            std::string_view part = text.substr(
                start, plus == std::string_view::npos ? std::string_view::npos : plus - start);
            if (plus == std::string_view::npos) {
                parsed.key = part.empty() ? 0 : key_by_name(part);
                break;
            }
            const std::string modifier = lower(part);
            if (modifier == "ctrl" || modifier == "control" || modifier == "cmdorctrl" ||
                modifier == "commandorcontrol" || modifier == "cmd" || modifier == "command") {
                parsed.modifiers = GdkModifierType(parsed.modifiers | GDK_CONTROL_MASK);
            } else if (modifier == "shift") {
                parsed.modifiers = GdkModifierType(parsed.modifiers | GDK_SHIFT_MASK);
            } else if (modifier == "alt" || modifier == "option") {
                parsed.modifiers = GdkModifierType(parsed.modifiers | GDK_MOD1_MASK);
            } else if (modifier == "super" || modifier == "meta") {
                parsed.modifiers = GdkModifierType(parsed.modifiers | GDK_SUPER_MASK);
            } else {
                return std::nullopt;
            }
            start = plus + 1;
        }
    }
    if (parsed.key == 0 || parsed.key == GDK_KEY_VoidSymbol) {
        return std::nullopt;
    }
    return parsed;
}

MenuNode::~MenuNode() {
    for (const auto& child : children) {
        auto& up = child->parents;
        if (auto it = std::find(up.begin(), up.end(), this); it != up.end()) {
            up.erase(it);
        }
    }
}

namespace {

// Levels below `node` (0 for a leaf). Shared nodes are measured once.
int height(const MenuNode& node, std::map<const MenuNode*, int>& memo) {
    if (auto it = memo.find(&node); it != memo.end()) {
        return it->second;
    }
    int below = 0;
    for (const auto& child : node.children) {
        below = std::max(below, 1 + height(*child, memo));
    }
    return memo[&node] = below;
}

// Levels above `node` on its longest way up to a root.
int depth(const MenuNode& node, std::map<const MenuNode*, int>& memo) {
    if (auto it = memo.find(&node); it != memo.end()) {
        return it->second;
    }
    int above = 0;
    for (const MenuNode* parent : node.parents) {
        above = std::max(above, 1 + depth(*parent, memo));
    }
    return memo[&node] = above;
}

bool holds(const MenuNode& node, const MenuNode* target, std::set<const MenuNode*>& seen) {
    if (&node == target) {
        return true;
    }
    if (!seen.insert(&node).second) {
        return false;
    }
    return std::any_of(node.children.begin(), node.children.end(),
                       [&](const auto& child) { return holds(*child, target, seen); });
}

std::shared_ptr<MenuNode> find_below(const MenuNode& node, std::string_view item_id,
                                     std::set<const MenuNode*>& seen) {
    if (!seen.insert(&node).second) {
        return nullptr;
    }
    for (const auto& child : node.children) {
        if (child->item_id == item_id) {
            return child;
        }
        if (auto below = find_below(*child, item_id, seen)) {
            return below;
        }
    }
    return nullptr;
}

}  // namespace

Result<void> insert_items(MenuNode& container, std::size_t position,
                          const std::vector<std::shared_ptr<MenuNode>>& items) {
    std::map<const MenuNode*, int> heights, depths;
    const int above = depth(container, depths);
    for (const auto& item : items) {
        std::set<const MenuNode*> seen;
        if (holds(*item, &container, seen)) {
            return fail(std::string("a menu cannot hold itself"));
        }
        if (above + 1 + height(*item, heights) > kMaxMenuDepth) {
            return fail(std::string("menus nested too deeply"));
        }
    }
    container.children.insert(container.children.begin() + std::ptrdiff_t(position), items.begin(),
                              items.end());
    for (const auto& item : items) {
        item->parents.push_back(&container);
    }
    return {};
}

std::shared_ptr<MenuNode> remove_item_at(MenuNode& container, std::size_t position) {
    auto removed = container.children[position];
    container.children.erase(container.children.begin() + std::ptrdiff_t(position));
    auto& up = removed->parents;
    if (auto it = std::find(up.begin(), up.end(), &container); it != up.end()) {
        up.erase(it);
    }
    return removed;
}

std::shared_ptr<MenuNode> find_item(const MenuNode& node, std::string_view item_id) {
    std::set<const MenuNode*> seen;
    return find_below(node, item_id, seen);
}

void show_menu(const App& app, GtkMenuShell* shell, std::shared_ptr<MenuNode> root,
               MenuTarget target, GtkAccelGroup* accelerators) {
    auto& views = views_of(app).views;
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
    std::erase_if(views, [](const auto& view) { return !view->shell; });
    for (const auto& view : views) {
        int budget = kMaxShownItems;
        fill_shell(app, view->shell.get(), *view->root, view->target, view->accelerators.get(), 0,
                   budget);
    }
}

}  // namespace desk::commands
