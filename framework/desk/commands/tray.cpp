// The tray group: status icons through libayatana-appindicator (StatusNotifierItem, or the
// XEmbed tray where no StatusNotifier host runs). An indicator shows a picture from a file, so
// images are written as PNG files into the icon's temporary directory. Indicators always open
// their menu on a click of either button, have no tooltip and no template images: those settings
// are accepted and kept, with no effect.

#include <glib/gstdio.h>
#include <libayatana-appindicator/app-indicator.h>

#include <map>

#include "desk/commands/group_support.hpp"
#include "desk/commands/groups.hpp"
#include "desk/commands/image_resource.hpp"
#include "desk/commands/indicator_library.hpp"
#include "desk/commands/menu_view.hpp"
#include "desk/commands/resource_table.hpp"

namespace desk::commands {

namespace {

// One status icon with its indicator, its GTK menu and the settings the page gave. Changing a
// field shows nothing by itself: show_icon, show_title and take_menu carry the values over to the
// indicator.
class TrayIcon : public Resource {
  public:
    ~TrayIcon() override {
        // Indicator and menu are still null when tray_new gives up on a bad icon argument.
        if (indicator) {
            // Passive takes the icon off the panel even if something else still holds a reference
            // to the indicator. It comes before the file is deleted, so a visible icon does not
            // lose its picture.
            app_indicator_set_status(indicator.get(), APP_INDICATOR_STATUS_PASSIVE);
        }
        forget_icon_file();
        if (menu) {
            // Destroying takes the menu apart even while the indicator holds its own reference to
            // it.
            gtk_widget_destroy(GTK_WIDGET(menu.get()));
        }
    }
    // Deletes only a file that show_icon wrote, not the one in icon_path, which belongs to the
    // page. With the name cleared, a second call does nothing.
    void forget_icon_file() {
        if (!written_icon.empty()) {
            g_remove(written_icon.c_str());
            written_icon.clear();
        }
    }

    std::string tray_id;
    glib::ObjectPtr<AppIndicator> indicator;
    glib::ObjectPtr<GtkMenu> menu;
    // Null when the page gave no menu.
    std::shared_ptr<MenuNode> menu_model;
    // At most one of icon_image and icon_path is set: take_icon clears the other.
    std::shared_ptr<Image> icon_image;
    std::string icon_path;     // a file the page named
    std::string written_icon;  // a file written from icon_image
    // Empty means default_temp_dir.
    std::string temp_dir;
    std::optional<std::string> title, tooltip;
    bool visible = true;
    bool icon_as_template = false;
    bool menu_on_left_click = true;
    unsigned icon_serial = 0;
};

// Tray icons by their id; the resource table owns them, so closing the handle removes the icon.
class TrayIcons {
  public:
    // Weak, so that the map does not keep an icon alive after its handle is closed. std::less<>
    // lets find take a string_view without building a string.
    std::map<std::string, std::weak_ptr<TrayIcon>, std::less<>> by_id;
};

TrayIcons& trays_of(const App& app) {
    if (auto trays = app.state<TrayIcons>()) {
        return *trays;
    }
    app.manage(std::make_shared<TrayIcons>());
    return *app.state<TrayIcons>();
}

// An icon closed through "resources.close" leaves an expired entry here. The look-up erases it,
// and the id counts as unused.
std::shared_ptr<TrayIcon> find_tray(const App& app, std::string_view id) {
    auto& trays = trays_of(app).by_id;
    auto it = trays.find(id);
    if (it == trays.end()) {
        return nullptr;
    }
    auto tray = it->second.lock();
    if (!tray) {
        trays.erase(it);
    }
    return tray;
}

Result<std::shared_ptr<TrayIcon>> tray_arg(const Invocation& call) {
    return resource_arg<TrayIcon>(call, "rid", "a tray icon");
}

// Where icon files go when the page has not chosen: the user's runtime folder, which only the
// user can read, else the temporary folder.
std::string default_temp_dir(const App& app) {
    // An empty variable counts as unset. With "/run/user/1000" and the identifier
    // "org.example.app" the folder is "/run/user/1000/org.example.app/tray-icons".
    const char* runtime = g_getenv("XDG_RUNTIME_DIR");
    const std::string base = runtime && *runtime ? runtime : g_get_tmp_dir();
    glib::CharPtr path(g_build_filename(base.c_str(), app.description().identifier.c_str(),
                                        "tray-icons", nullptr));
    return path.str();
}

// Brings the indicator in line with icon_image or icon_path. It needs the indicator and, for the
// file name, the handle, so tray_new calls it after both exist. When the folder or file cannot be
// written, the indicator keeps its previous picture and file.
Result<void> show_icon(const App& app, TrayIcon& tray) {
    if (tray.icon_image) {
        const std::string dir = tray.temp_dir.empty() ? default_temp_dir(app) : tray.temp_dir;
        // An existing folder also gives 0; the mode applies to the folders created here.
        if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) {
            return fail("cannot create the tray icon folder " + dir);
        }
        // A new name for every picture: indicator hosts cache pictures by name.
        const std::string name =
            "tray-" + std::to_string(tray.id()) + "-" + std::to_string(++tray.icon_serial) + ".png";
        // The second picture of the icon with handle 5 goes to "tray-5-2.png". The serial goes up
        // even when writing fails.
        glib::CharPtr file(g_build_filename(dir.c_str(), name.c_str(), nullptr));
        auto pixbuf = tray.icon_image->pixbuf();
        glib::ErrorPtr error;
        if (!pixbuf || !gdk_pixbuf_save(pixbuf.get(), file.get(), "png", error.out(), nullptr)) {
            return fail("cannot write the tray icon: " + error.message());
        }
        // The old file goes only once the new one is written, and before written_icon is
        // overwritten, which is the only record of its name.
        tray.forget_icon_file();
        tray.written_icon = file.str();
        app_indicator_set_icon_full(tray.indicator.get(), tray.written_icon.c_str(),
                                    tray.title.value_or("").c_str());
        return {};
    }
    tray.forget_icon_file();
    // Without a picture of its own the indicator shows the application's themed icon.
    const std::string& fallback =
        tray.icon_path.empty() ? app.description().identifier : tray.icon_path;
    app_indicator_set_icon_full(tray.indicator.get(), fallback.c_str(),
                                tray.title.value_or("").c_str());
    return {};
}

// "icon": an image handle or the path of an image file; null removes the picture.
Result<void> take_icon(const Invocation& call, TrayIcon& tray) {
    // Changes only the fields, and none of them on an error; the caller runs show_icon afterwards.
    DESK_TRY(value, call.optional_json_arg("icon"));
    if (!value) {
        tray.icon_image.reset();
        tray.icon_path.clear();
        return {};
    }
    if (value->is_string()) {
        const auto& path = value->get_ref<const std::string&>();
        // A folder or a missing file is refused, and so is a relative path, whose meaning would
        // depend on the working directory.
        if (!g_path_is_absolute(path.c_str()) ||
            !g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) {
            return unexpected(
                call.arguments().error("icon",
                                       "expected an image handle or an existing absolute "
                                       "file path"));
        }
        tray.icon_image.reset();
        tray.icon_path = path;
        return {};
    }
    // A value that is neither empty nor a string is left to optional_image_arg, which reads the
    // argument again by its key.
    DESK_TRY(image, optional_image_arg(call, "icon"));
    tray.icon_image = std::move(image);
    tray.icon_path.clear();
    return {};
}

// Unlike take_icon this also shows the change, so tray.menu has to exist. A bad argument returns
// before menu_model is touched.
Result<void> take_menu(const Invocation& call, TrayIcon& tray) {
    // Read here only to tell "no menu" from a handle; resource_arg then reads the same argument
    // and looks the handle up.
    DESK_TRY(id, call.optional_u64_arg("menu"));
    if (!id) {
        tray.menu_model.reset();
    } else {
        DESK_TRY(menu, resource_arg<MenuNode>(call, "menu", "a menu"));
        // Menu items are MenuNodes too, so a handle of the right type can still be one that holds
        // nothing.
        if (!menu->holds_items()) {
            return unexpected(call.arguments().error("menu", "expected a menu"));
        }
        tray.menu_model = std::move(menu);
    }
    // An indicator is only shown with a menu; an empty one stands in for none.
    auto empty = std::make_shared<MenuNode>();
    empty->kind = MenuKind::Menu;
    show_menu(call.app(), GTK_MENU_SHELL(tray.menu.get()),
              tray.menu_model ? tray.menu_model : empty, MenuTarget{}, nullptr);
    return {};
}

void show_title(TrayIcon& tray) {
    const std::string text = tray.title.value_or("");
    // The second text is the guide from which a panel can work out the label's width; here it is
    // the label itself.
    app_indicator_set_label(tray.indicator.get(), text.c_str(), text.c_str());
    app_indicator_set_title(tray.indicator.get(), text.c_str());
}

// Whether the folder exists is not checked, since show_icon creates it when a picture is written.
// Without a path the result is empty, which callers store as "".
Result<std::optional<std::string>> absolute_dir_arg(const Invocation& call) {
    DESK_TRY(path, call.optional_string_arg("path"));
    if (path && !g_path_is_absolute(path->c_str())) {
        return unexpected(call.arguments().error("path", "expected an absolute path"));
    }
    return path;
}

// Arguments other than the menu are read before the handle is given out, so until then a plain
// return is enough to give up. Later failures go through fail_new.
Answer tray_new(const Invocation& call) {
    // The indicator library is opened with the first icon (indicator_library.hpp).
    DESK_TRY(load_indicator_library());
    DESK_TRY(id, call.optional_string_arg("id"));
    // Only a living icon blocks the id; that of a closed one can be taken again.
    if (id && find_tray(call.app(), *id)) {
        return fail("a tray icon with id " + *id + " already exists");
    }
    DESK_TRY(title, call.optional_string_arg("title"));
    DESK_TRY(tooltip, call.optional_string_arg("tooltip"));
    DESK_TRY(temp_dir, absolute_dir_arg(call));
    DESK_TRY(as_template, call.optional_bool_arg("icon_as_template"));
    DESK_TRY(left_click, call.optional_bool_arg("menu_on_left_click"));

    auto tray = std::make_shared<TrayIcon>();
    tray->title = title;
    tray->tooltip = tooltip;
    tray->temp_dir = temp_dir.value_or("");
    tray->icon_as_template = as_template.value_or(false);
    tray->menu_on_left_click = left_click.value_or(true);
    if (auto taken = take_icon(call, *tray); !taken) {
        return unexpected(std::move(taken).error());
    }
    const ResourceId handle = resource_table(call.app()).add(tray);
    // Without an id from the page the handle serves as one: handle 7 gives "7". That is why the
    // icon enters the table first.
    tray->tray_id = id.value_or(std::to_string(handle));
    const std::string indicator_id = call.app().description().identifier + "-" + tray->tray_id;
    // app_indicator_new returns a reference the caller owns, while a new GTK widget starts with a
    // floating one; hence adopt here and sink for the menu. The icon name stays empty until
    // show_icon sets it.
    tray->indicator = glib::ObjectPtr<AppIndicator>::adopt(
        app_indicator_new(indicator_id.c_str(), "", APP_INDICATOR_CATEGORY_APPLICATION_STATUS));
    tray->menu = glib::ObjectPtr<GtkMenu>::sink(GTK_MENU(gtk_menu_new()));
    auto fail_new = [&](Error error) -> Answer {
        // Drops the table's reference; the local one goes when tray_new returns, and the
        // destructor then cleans up. by_id needs no undoing, as the icon is entered there last.
        resource_table(call.app()).remove(handle);
        return unexpected(std::move(error));
    };
    if (auto shown = take_menu(call, *tray); !shown) {
        return fail_new(std::move(shown).error());
    }
    app_indicator_set_menu(tray->indicator.get(), tray->menu.get());
    if (auto shown = show_icon(call.app(), *tray); !shown) {
        return fail_new(std::move(shown).error());
    }
    show_title(*tray);
    // Made active last, so the icon appears with its menu, picture and title in place.
    app_indicator_set_status(tray->indicator.get(), APP_INDICATOR_STATUS_ACTIVE);
    trays_of(call.app()).by_id[tray->tray_id] = tray;
    return Json{{"rid", handle}, {"id", tray->tray_id}};
}

Answer get_by_id(const Invocation& call) {
    DESK_TRY(id, call.string_arg("id"));
    auto tray = find_tray(call.app(), id);
    // An unknown id is an answer of null, not an error.
    return tray ? Json(tray->id()) : Json(nullptr);
}

Answer remove_by_id(const Invocation& call) {
    DESK_TRY(id, call.string_arg("id"));
    auto tray = find_tray(call.app(), id);
    if (!tray) {
        return Json(false);
    }
    trays_of(call.app()).by_id.erase(id);
    // `tray` still holds the icon here, so its id can be read; the icon leaves the panel when the
    // last reference goes.
    resource_table(call.app()).remove(tray->id());
    return Json(true);
}

Answer set_icon(const Invocation& call) {
    DESK_TRY(tray, tray_arg(call));
    if (auto taken = take_icon(call, *tray); !taken) {
        return unexpected(std::move(taken).error());
    }
    if (auto shown = show_icon(call.app(), *tray); !shown) {
        return unexpected(std::move(shown).error());
    }
    return Json(nullptr);
}

Answer set_menu(const Invocation& call) {
    DESK_TRY(tray, tray_arg(call));
    if (auto taken = take_menu(call, *tray); !taken) {
        return unexpected(std::move(taken).error());
    }
    return Json(nullptr);
}

Answer set_title(const Invocation& call) {
    DESK_TRY(tray, tray_arg(call));
    DESK_TRY(title, call.optional_string_arg("title"));
    tray->title = std::move(title);
    show_title(*tray);
    return Json(nullptr);
}

Answer set_tooltip(const Invocation& call) {
    DESK_TRY(tray, tray_arg(call));
    DESK_TRY(tooltip, call.optional_string_arg("tooltip"));
    tray->tooltip = std::move(tooltip);
    return Json(nullptr);
}

Answer set_visible(const Invocation& call) {
    DESK_TRY(tray, tray_arg(call));
    DESK_TRY(visible, call.bool_arg("visible"));
    tray->visible = visible;
    // Passive only hides the icon. Its handle, menu and picture file stay, so it can be shown
    // again without rebuilding.
    app_indicator_set_status(tray->indicator.get(),
                             visible ? APP_INDICATOR_STATUS_ACTIVE : APP_INDICATOR_STATUS_PASSIVE);
    return Json(nullptr);
}

Answer set_temp_dir_path(const Invocation& call) {
    DESK_TRY(tray, tray_arg(call));
    DESK_TRY(path, absolute_dir_arg(call));
    tray->temp_dir = path.value_or("");
    // The picture moves to the new folder at once.
    if (tray->icon_image) {
        // show_icon writes the picture into the new folder and then deletes the old file by its
        // full path. An icon from a page's own file or the theme has nothing to move.
        if (auto shown = show_icon(call.app(), *tray); !shown) {
            return unexpected(std::move(shown).error());
        }
    }
    return Json(nullptr);
}

Answer set_icon_as_template(const Invocation& call) {
    DESK_TRY(tray, tray_arg(call));
    DESK_TRY(as_template, call.bool_arg("as_template"));
    tray->icon_as_template = as_template;
    return Json(nullptr);
}

Answer set_menu_on_left_click(const Invocation& call) {
    DESK_TRY(tray, tray_arg(call));
    DESK_TRY(enabled, call.bool_arg("enabled"));
    tray->menu_on_left_click = enabled;
    return Json(nullptr);
}

}  // namespace

void add_tray_group(Registry& registry) {
    registry.add("tray.new", answering(tray_new));
    registry.add("tray.get_by_id", answering(get_by_id));
    registry.add("tray.remove_by_id", answering(remove_by_id));
    registry.add("tray.set_icon", answering(set_icon));
    registry.add("tray.set_icon_as_template", answering(set_icon_as_template));
    registry.add("tray.set_menu", answering(set_menu));
    registry.add("tray.set_title", answering(set_title));
    registry.add("tray.set_tooltip", answering(set_tooltip));
    registry.add("tray.set_visible", answering(set_visible));
    registry.add("tray.set_temp_dir_path", answering(set_temp_dir_path));
    // Two names for one handler, so a page can use either.
    registry.add("tray.set_show_menu_on_left_click", answering(set_menu_on_left_click));
    registry.add("tray.set_menu_on_left_click", answering(set_menu_on_left_click));
}

}  // namespace desk::commands
