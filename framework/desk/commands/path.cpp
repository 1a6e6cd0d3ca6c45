// The path group: POSIX path arithmetic (path_rules) and the user's well-known directories as
// GLib reports them (XDG base and user directories).

#include <glib.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "desk/commands/group_support.hpp"
#include "desk/commands/groups.hpp"
#include "desk/commands/path_rules.hpp"

namespace desk::commands {

namespace {

// Reads the "paths" list for join and resolve. A missing key and a wrong type get different
// messages, and one element that is not a string rejects the whole list. An empty array is
// accepted: join then answers "." and resolve the working directory.
Result<std::vector<std::string>> paths_arg(const Invocation& call) {
    DESK_TRY(value, call.optional_json_arg("paths"));
    if (!value) {
        return unexpected(call.arguments().error("paths", "missing required key paths"));
    }
    if (!value->is_array()) {
        return unexpected(call.arguments().error("paths", "expected an array of strings"));
    }
    std::vector<std::string> parts;
    for (const auto& part : *value) {
        if (!part.is_string()) {
            return unexpected(call.arguments().error("paths", "expected an array of strings"));
        }
        parts.push_back(part.get<std::string>());
    }
    return parts;
}

// GLib may return null for a directory it does not know, and a std::string must not be built from
// null.
std::string text_or_empty(const char* text) {
    return text ? std::string(text) : std::string();
}

// GLib keeps ownership of the returned text, so it is copied here and not freed.
std::string special(GUserDirectory directory) {
    return text_or_empty(g_get_user_special_dir(directory));
}

// Follows the kernel's link to the running program. On failure the result is empty, which
// directory_path later reports as a directory that is not available.
std::string executable_folder() {
    std::error_code error;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : exe.parent_path().string();
}

// Gathers the folders anew for each call. An empty field means "not available"; directory_path
// turns it into an error, so nothing fails here.
paths::PlatformDirectories platform_directories() {
    paths::PlatformDirectories dirs;
    dirs.home = text_or_empty(g_get_home_dir());
    dirs.data = text_or_empty(g_get_user_data_dir());
    dirs.config = text_or_empty(g_get_user_config_dir());
    dirs.cache = text_or_empty(g_get_user_cache_dir());
    // GLib falls back to the cache folder when XDG_RUNTIME_DIR is unset; a runtime folder that
    // outlives the session is not one, so only the variable counts.
    const char* runtime = g_getenv("XDG_RUNTIME_DIR");
    // A variable that is set but empty counts as unset.
    dirs.runtime = runtime && *runtime ? std::string(runtime) : std::string();
    dirs.temp = text_or_empty(g_get_tmp_dir());
    dirs.executable_dir = executable_folder();
    // GLib answers the home folder for a user directory that is not configured; that is not
    // the directory the page asked for.
    auto user_dir = [&](GUserDirectory which) {
        // Compares with `dirs.home`, which must therefore be filled in before the first use of
        // this lambda. With a home of "/home/u", a music folder reported as "/home/u" becomes
        // empty, while "/home/u/Music" is kept.
        std::string path = special(which);
        return path == dirs.home ? std::string() : path;
    };
    dirs.desktop = user_dir(G_USER_DIRECTORY_DESKTOP);
    dirs.documents = user_dir(G_USER_DIRECTORY_DOCUMENTS);
    dirs.downloads = user_dir(G_USER_DIRECTORY_DOWNLOAD);
    dirs.music = user_dir(G_USER_DIRECTORY_MUSIC);
    dirs.pictures = user_dir(G_USER_DIRECTORY_PICTURES);
    dirs.public_share = user_dir(G_USER_DIRECTORY_PUBLIC_SHARE);
    dirs.templates = user_dir(G_USER_DIRECTORY_TEMPLATES);
    dirs.videos = user_dir(G_USER_DIRECTORY_VIDEOS);
    return dirs;
}

// Answers the path of a well-known directory, given by name or by number, with an optional "path"
// placed below it.
Answer resolve_directory(const Invocation& call) {
    DESK_TRY(value, call.optional_json_arg("directory"));
    DESK_TRY(child, call.optional_string_arg("path"));
    std::optional<paths::BaseDirectory> directory;
    // Numbers arrive as double so that directory_by_number can turn down fractions and values out
    // of range itself, instead of having them cut to an integer first.
    if (value && value->is_number()) {
        directory = paths::directory_by_number(value->get<double>());
    } else if (value && value->is_string()) {
        directory = paths::directory_by_name(value->get_ref<const std::string&>());
    } else {
        return unexpected(
            call.arguments().error("directory", value ? "expected a directory name or number"
                                                      : "missing required key directory"));
    }
    // The type was right but no directory matches, which gets its own message.
    if (!directory) {
        return unexpected(call.arguments().error("directory", "unknown directory"));
    }
    // The app's identifier is needed for the app's own folders; the others ignore it.
    DESK_TRY(base, paths::directory_path(*directory, platform_directories(),
                                         call.app().description().identifier));
    if (!child || child->empty()) {
        return Json(base);
    }
    // A leading slash in the child does not replace the base: "/home/u" and "/x" give "/home/u/x".
    return Json(paths::join({base, *child}));
}

Answer resolve(const Invocation& call) {
    DESK_TRY(parts, paths_arg(call));
    // The overload with an error code reports failure without throwing. The working directory is
    // read even when an absolute part makes it unneeded, so the command fails if that directory
    // has been removed.
    std::error_code error;
    auto cwd = std::filesystem::current_path(error);
    if (error) {
        return fail("cannot read the working directory: " + error.message());
    }
    return Json(paths::resolve(parts, cwd.string()));
}

Answer join(const Invocation& call) {
    DESK_TRY(parts, paths_arg(call));
    return Json(paths::join(parts));
}

Answer normalize(const Invocation& call) {
    DESK_TRY(path, call.string_arg("path"));
    return Json(paths::normalize(path));
}

Answer dirname(const Invocation& call) {
    DESK_TRY(path, call.string_arg("path"));
    return Json(paths::dirname(path));
}

Answer extname(const Invocation& call) {
    DESK_TRY(path, call.string_arg("path"));
    return Json(paths::extname(path));
}

Answer basename(const Invocation& call) {
    DESK_TRY(path, call.string_arg("path"));
    DESK_TRY(ext, call.optional_string_arg("ext"));
    // Without "ext" the suffix is empty and nothing is cut off.
    return Json(paths::basename(path, ext.value_or("")));
}

Answer is_absolute(const Invocation& call) {
    DESK_TRY(path, call.string_arg("path"));
    return Json(paths::is_absolute(path));
}

}  // namespace

// These names are how callers reach the commands, so renaming one breaks its callers. The handlers
// share one shape, a call in and an Answer out, and `answering` fits them to the registry.
void add_path_group(Registry& registry) {
    registry.add("path.resolve_directory", answering(resolve_directory));
    registry.add("path.resolve", answering(resolve));
    registry.add("path.normalize", answering(normalize));
    registry.add("path.join", answering(join));
    registry.add("path.dirname", answering(dirname));
    registry.add("path.extname", answering(extname));
    registry.add("path.basename", answering(basename));
    registry.add("path.is_absolute", answering(is_absolute));
}

}  // namespace desk::commands
