#include "main/platform/reg_query.hpp"

#include <glib.h>

#include <string>

namespace talvo::platform {

std::optional<std::string> reg_query(std::string_view key, std::string_view value_name) {
    std::string key_text(key);
    std::string value_text(value_name);
    char* argv[] = {const_cast<char*>("reg"), const_cast<char*>("query"), key_text.data(),
                    const_cast<char*>("/v"),  value_text.data(),          nullptr};
    gchar* out = nullptr;
    gchar* err = nullptr;
    GError* error = nullptr;
    // Without G_SPAWN_CHILD_INHERITS_STDIN the child's standard input is /dev/null.
    const gboolean started = g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                                          nullptr, &out, &err, nullptr, &error);
    g_free(err);
    if (!started) {
        g_clear_error(&error);
        g_free(out);
        return std::nullopt;
    }
    std::string result = out != nullptr ? out : "";
    g_free(out);
    return result;
}

}  // namespace talvo::platform
