#pragma once

// POSIX path arithmetic for the path group, kept free of GLib so it can be tested on its own.
// The rules follow the usual POSIX shell-tool semantics: "/" separates components, a leading "/"
// makes a path absolute, "." and ".." are resolved lexically (no file system look-ups).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desk/core/result.hpp"

namespace desk::commands::paths {

bool is_absolute(std::string_view path);

// Collapses repeated separators and resolves "." and ".." lexically. A trailing separator is
// kept; an empty path becomes ".". ".." above the root of an absolute path stays at the root.
std::string normalize(std::string_view path);

// Joins the non-empty parts with "/" and normalises; no parts (or only empty ones) give ".".
std::string join(const std::vector<std::string>& parts);

// Resolves the parts right to left until an absolute path is formed, prefixing `cwd` when none
// is; normalised, without a trailing separator (except the root).
std::string resolve(const std::vector<std::string>& parts, std::string_view cwd);

// The path without its last component: "/a/b" → "/a", "a" → ".", "/" → "/".
std::string dirname(std::string_view path);

// The last component, trailing separators ignored; `suffix` is removed from it when it ends with
// it and is not all of it.
std::string basename(std::string_view path, std::string_view suffix = {});

// The last component's extension from its last "." (".txt"); "" when it has none or its only
// dot leads it (".bashrc").
std::string extname(std::string_view path);

// The directories a page can ask for by name or number.
enum class BaseDirectory : std::uint8_t {
    Audio = 1,
    Cache,
    Config,
    Data,
    LocalData,
    Document,
    Download,
    Picture,
    Public,
    Video,
    Resource,
    Temp,
    AppConfig,
    AppData,
    AppLocalData,
    AppCache,
    AppLog,
    Desktop,
    Executable,
    Font,
    Home,
    Runtime,
    Template,
};
inline constexpr int kLastBaseDirectory = static_cast<int>(BaseDirectory::Template);

// "audio" or "music", "download" or "downloads", "app_data" or "appData" ... (see README).
std::optional<BaseDirectory> directory_by_name(std::string_view name);
std::optional<BaseDirectory> directory_by_number(double number);
std::string_view directory_name(BaseDirectory directory);

// What the platform reports; empty where it has nothing.
struct PlatformDirectories {
    std::string home, data, config, cache, runtime, temp, executable_dir;
    std::string desktop, documents, downloads, music, pictures, public_share, templates, videos;
};

// The folder of `directory`, with the application's folders under `identifier`. Fails with a
// message when the platform has no such folder.
Result<std::string> directory_path(BaseDirectory directory, const PlatformDirectories& platform,
                                   std::string_view identifier);

}  // namespace desk::commands::paths
