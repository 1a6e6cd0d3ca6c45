#pragma once

// The desktop's light or dark preference as GTK sees it: the explicit dark-theme preference,
// or a theme whose name says "dark" (Adwaita-dark, Yaru-dark ...).

#include <gtk/gtk.h>

#include <string>

#include "desk/glib/glib_ptr.hpp"

namespace desk::commands {

inline std::string current_theme() {
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) {
        return "light";
    }
    gboolean prefer_dark = FALSE;
    gchar* raw_name = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
                 &raw_name, nullptr);
    glib::CharPtr name(raw_name);
    if (prefer_dark) {
        return "dark";
    }
    glib::CharPtr folded(g_utf8_casefold(name ? name.get() : "", -1));
    return g_strrstr(folded.get(), "dark") ? "dark" : "light";
}

}  // namespace desk::commands
