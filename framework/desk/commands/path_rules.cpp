/*
 * Computes with POSIX paths as plain text and maps directory names and numbers to folders. Nothing
 * here touches the file system: links are not followed, and a path need not exist. normalize is
 * the centre, as join, resolve and directory_path build a raw string and leave "." and ".." and
 * doubled slashes to it. directory_path works on folders gathered by the caller, where an empty
 * string means that the system has no such folder.
 */
#include "desk/commands/path_rules.hpp"

#include <array>
#include <cmath>
#include <utility>
#include "desk/core/compiler_quirks.hpp"

namespace desk::commands::paths {

namespace {

// Cuts at each slash and keeps empty pieces: "/a/" gives "", "a" and "". The pieces point into
// `path`, which must outlive them.
std::vector<std::string_view> split_components(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // `<=` lets the loop run once more when the path ends in a slash, giving the last empty piece;
    // an empty path gives one empty piece.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string_view strip_trailing_separators(std::string_view path) {
    // Stops at one character so that the root survives: "a//" becomes "a", but "//" becomes "/".
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    return path;
}

std::string join_under(const std::string& base, std::string_view child) {
    // Without this check a missing base would turn "fonts" into "/fonts", a real path in the wrong
    // place. Empty stays empty and ends as an error in directory_path.
    if (base.empty()) {
        return {};
    }
    return normalize(base + "/" + std::string(child));
}

// The order of the table matters: directory_name answers with the first match, so "temp" has to
// stay ahead of "tmp" and "app_log" ahead of "log".
struct NamedDirectory {
    std::string_view name;
    BaseDirectory directory;
};

// Every name a page may use; the first of each directory is its canonical name.
constexpr std::array<NamedDirectory, 38> kNames{{
    {"audio", BaseDirectory::Audio},
    {"music", BaseDirectory::Audio},
    {"cache", BaseDirectory::Cache},
    {"config", BaseDirectory::Config},
    {"data", BaseDirectory::Data},
    {"local_data", BaseDirectory::LocalData},
    {"localData", BaseDirectory::LocalData},
    {"document", BaseDirectory::Document},
    {"documents", BaseDirectory::Document},
    {"download", BaseDirectory::Download},
    {"downloads", BaseDirectory::Download},
    {"picture", BaseDirectory::Picture},
    {"pictures", BaseDirectory::Picture},
    {"public", BaseDirectory::Public},
    {"video", BaseDirectory::Video},
    {"videos", BaseDirectory::Video},
    {"resource", BaseDirectory::Resource},
    {"temp", BaseDirectory::Temp},
    {"app_config", BaseDirectory::AppConfig},
    {"appConfig", BaseDirectory::AppConfig},
    {"app_data", BaseDirectory::AppData},
    {"appData", BaseDirectory::AppData},
    {"app_local_data", BaseDirectory::AppLocalData},
    {"appLocalData", BaseDirectory::AppLocalData},
    {"app_cache", BaseDirectory::AppCache},
    {"appCache", BaseDirectory::AppCache},
    {"app_log", BaseDirectory::AppLog},
    {"appLog", BaseDirectory::AppLog},
    {"desktop", BaseDirectory::Desktop},
    {"executable", BaseDirectory::Executable},
    {"font", BaseDirectory::Font},
    {"fonts", BaseDirectory::Font},
    {"home", BaseDirectory::Home},
    {"runtime", BaseDirectory::Runtime},
    {"template", BaseDirectory::Template},
    {"templates", BaseDirectory::Template},
    {"tmp", BaseDirectory::Temp},
    {"log", BaseDirectory::AppLog},
}};

}  // namespace

bool is_absolute(std::string_view path) {
    return !path.empty() && path.front() == '/';
}

// Resolves "." and ".." by text alone and keeps one trailing slash if there was any. "/a/../../b/"
// keeps "a", drops it at the first "..", ignores the second at the root, and ends as "/b/".
std::string normalize(std::string_view path) {
    if (path.empty()) {
        return ".";
    }
    const bool absolute = is_absolute(path);
    const bool trailing = path.back() == '/';
    std::vector<std::string_view> kept;
    for (std::string_view part : split_components(path)) {
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            // A ".." removes the name before it, but never another "..": "../../a" has to stay as
            // it is, because what lies above the start is unknown. In an absolute path there is
            // nothing above the root, so it is dropped.
            if (!kept.empty() && kept.back() != "..") {
                kept.pop_back();
            } else if (!absolute) {
                kept.push_back(part);
            }
            continue;
        }
        kept.push_back(part);
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) {
            out += '/';
        }
        out += kept[i];
    }
    // Only a relative path can come out empty, as in "a/..", and that means the current directory.
    if (out.empty()) {
        DESK_GCC12_BOGUS_RESTRICT(out = ".";)
    }
    // The root already ends in a slash and must not get a second one. `out` is not empty at this
    // point, so back() is valid.
    if (trailing && out.back() != '/') {
        out += '/';
    }
    return out;
}

// Empty parts are skipped, so they cannot put a slash in front and make a relative path absolute.
// An absolute part does not start over, unlike in resolve: "a" and "/b" give "a/b". With no parts
// left the result is ".".
std::string join(const std::vector<std::string>& parts) {
    std::string joined;
    for (const auto& part : parts) {
        if (part.empty()) {
            continue;
        }
        if (!joined.empty()) {
            joined += '/';
        }
        joined += part;
    }
    return normalize(joined);
}

std::string resolve(const std::vector<std::string>& parts, std::string_view cwd) {
    std::string resolved;
    // Goes from right to left and stops at the first absolute part, since whatever stands before
    // it has no effect. "/a", "/b", "c" builds "c", then "/b/c", and never reads "/a".
    for (auto it = parts.rbegin(); it != parts.rend() && !is_absolute(resolved); ++it) {
        if (it->empty()) {
            continue;
        }
        resolved = resolved.empty() ? *it : *it + "/" + resolved;
    }
    if (!is_absolute(resolved)) {
        // Still relative after all parts, so the working directory goes in front, or stands alone
        // if no part had any text. The result is absolute only if `cwd` is.
        resolved = resolved.empty() ? std::string(cwd) : std::string(cwd) + "/" + resolved;
    }
    std::string out = normalize(resolved);
    // Unlike normalize, resolve gives no trailing slash, except for the root itself.
    if (out.size() > 1 && out.back() == '/') {
        out.pop_back();
    }
    return out;
}

std::string dirname(std::string_view path) {
    if (path.empty()) {
        return ".";
    }
    // Trailing slashes do not count as a level: "/a/b/" is treated as "/a/b" and gives "/a".
    std::string_view trimmed = strip_trailing_separators(path);
    std::size_t slash = trimmed.rfind('/');
    if (slash == std::string_view::npos) {
        return ".";
    }
    std::string_view head = strip_trailing_separators(trimmed.substr(0, slash));
    // The only slash was the leading one, as in "/a" or "/", so the parent is the root.
    if (head.empty()) {
        return "/";
    }
    // "//x" keeps one root separator.
    return head.find_first_not_of('/') == std::string_view::npos ? "/" : std::string(head);
}

std::string basename(std::string_view path, std::string_view suffix) {
    std::string_view trimmed = strip_trailing_separators(path);
    if (trimmed == "/") {
        return "";
    }
    std::size_t slash = trimmed.rfind('/');
    std::string_view base = slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
    // The suffix is cut only when something remains: "b.txt" without ".txt" is "b", but a file
    // named ".txt" keeps its name.
    if (!suffix.empty() && base.size() > suffix.size() &&
        base.substr(base.size() - suffix.size()) == suffix) {
        base.remove_suffix(suffix.size());
    }
    return std::string(base);
}

std::string extname(std::string_view path) {
    const std::string base = basename(path);
    // Needed because the last dot of ".." is at position 1, which the test below would take for an
    // extension.
    if (base == "..") {
        return "";
    }
    std::size_t dot = base.rfind('.');
    // A leading dot marks a hidden file, not an extension: ".profile" gives "", while "a.tar.gz"
    // gives ".gz" and "a." gives ".".
    if (dot == std::string::npos || dot == 0) {
        return "";
    }
    return base.substr(dot);
}

std::optional<BaseDirectory> directory_by_name(std::string_view name) {
    for (const auto& entry : kNames) {
        if (entry.name == name) {
            return entry.directory;
        }
    }
    return std::nullopt;
}

std::optional<BaseDirectory> directory_by_number(double number) {
    // The checks come before the cast because converting a double that does not fit an int is
    // undefined. 2.5, 0, NaN and infinity are all turned down.
    if (!std::isfinite(number) || number != std::floor(number) || number < 1 ||
        number > kLastBaseDirectory) {
        return std::nullopt;
    }
    return static_cast<BaseDirectory>(static_cast<int>(number));
}

std::string_view directory_name(BaseDirectory directory) {
    for (const auto& entry : kNames) {
        if (entry.directory == directory) {
            return entry.name;
        }
    }
    return "";
}

Result<std::string> directory_path(BaseDirectory directory, const PlatformDirectories& platform,
                                   std::string_view identifier) {
    // The identifier must be a single folder name. An empty one, "." or one with a slash or ".."
    // would lead to the base itself or elsewhere, so the result is empty and the directory is
    // reported as unavailable.
    auto app_folder = [&](const std::string& base) -> std::string {
        if (identifier.empty() || identifier.find('/') != std::string_view::npos ||
            identifier == "." || identifier == "..") {
            return {};
        }
        return join_under(base, identifier);
    };
    std::string path;
    switch (directory) {
        case BaseDirectory::Audio:
            path = platform.music;
            break;
        case BaseDirectory::Cache:
            path = platform.cache;
            break;
        case BaseDirectory::Config:
            path = platform.config;
            break;
        case BaseDirectory::Data:
        case BaseDirectory::LocalData:
            path = platform.data;
            break;
        case BaseDirectory::Document:
            path = platform.documents;
            break;
        case BaseDirectory::Download:
            path = platform.downloads;
            break;
        case BaseDirectory::Picture:
            path = platform.pictures;
            break;
        case BaseDirectory::Public:
            path = platform.public_share;
            break;
        case BaseDirectory::Video:
            path = platform.videos;
            break;
        // Resources are looked for beside the running program, whereas Executable below means the
        // user's own folder for programs.
        case BaseDirectory::Resource:
            path = platform.executable_dir;
            break;
        case BaseDirectory::Temp:
            path = platform.temp;
            break;
        case BaseDirectory::AppConfig:
            path = app_folder(platform.config);
            break;
        case BaseDirectory::AppData:
        case BaseDirectory::AppLocalData:
            path = app_folder(platform.data);
            break;
        case BaseDirectory::AppCache:
            path = app_folder(platform.cache);
            break;
        case BaseDirectory::AppLog: {
            // With data in "/home/u/.local/share" and the identifier "org.example.app", logs go to
            // "/home/u/.local/share/org.example.app/logs".
            std::string app = app_folder(platform.data);
            path = app.empty() ? "" : join_under(app, "logs");
            break;
        }
        case BaseDirectory::Desktop:
            path = platform.desktop;
            break;
        case BaseDirectory::Executable:
            path = join_under(platform.home, ".local/bin");
            break;
        case BaseDirectory::Font:
            path = join_under(platform.data, "fonts");
            break;
        case BaseDirectory::Home:
            path = platform.home;
            break;
        case BaseDirectory::Runtime:
            path = platform.runtime;
            break;
        case BaseDirectory::Template:
            path = platform.templates;
            break;
    }
    // Covers every case above at once: folders the system lacks, unusable identifiers, and
    // relative values, which would otherwise depend on the working directory.
    if (path.empty() || !is_absolute(path)) {
        return fail("the " + std::string(directory_name(directory)) +
                    " directory is not available on this system");
    }
    return normalize(path);
}

}  // namespace desk::commands::paths
