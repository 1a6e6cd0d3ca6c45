/*
 * Picks the folder of the web-process extension from the running executable's own path, then reads
 * the module there and compares its build id before handing the folder out. Every failure on the
 * way comes back as an error text, and the first one ends the search.
 */
#include "desk/app/web_extension.hpp"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

#include "desk/app/web_extension_paths.hpp"
#include "desk/webext/protocol.hpp"

namespace desk::webext {

namespace {

Result<std::filesystem::path> own_executable() {
    char buffer[PATH_MAX + 1];
    // readlink writes no terminating zero, so the path is built from the returned length.
    const ssize_t length = ::readlink("/proc/self/exe", buffer, PATH_MAX);
    if (length < 0) {
        return fail(std::string("cannot read the program's own path: ") + std::strerror(errno));
    }
    return std::filesystem::path(std::string(buffer, static_cast<std::size_t>(length)));
}

// The slash check stops a mere shared beginning: with root /a/build, /a/build/app lies below it
// but /a/build2/app does not.
bool lies_below(const std::filesystem::path& file, std::string_view root) {
    const std::string text = file.string();
    return !root.empty() && text.size() > root.size() && text.compare(0, root.size(), root) == 0 &&
           text[root.size()] == '/';
}

// The module carries its build id after a fixed prefix; it must be exactly ours.
Result<void> check_build(const std::filesystem::path& module) {
    std::ifstream in(module, std::ios::binary);
    if (!in) {
        return fail("the web-process extension is missing: " + module.string());
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return fail("the web-process extension cannot be read: " + module.string());
    }
    // The id runs from the prefix to the next zero byte and is compared whole, so a longer id that
    // starts with ours is refused.
    const auto at = bytes.find(kBuildMarkPrefix);
    if (at != std::string::npos) {
        const auto start = at + kBuildMarkPrefix.size();
        const auto end = bytes.find('\0', start);
        if (end != std::string::npos &&
            std::string_view(bytes).substr(start, end - start) == std::string_view(kBuildId)) {
            return {};
        }
    }
    return fail("the web-process extension " + module.string() +
                " belongs to another build of the program");
}

}  // namespace

Result<std::string> locate_module_dir() {
    DESK_TRY(executable, own_executable());
    std::filesystem::path dir;
    if (lies_below(executable, kBuildRoot)) {
        dir = kBuildModuleDir;
    } else {
        dir = executable.parent_path() / kInstalledModuleDir;
        std::error_code error;
        // Only tidies the path; on an error the plain form is kept and check_build decides.
        auto normal = std::filesystem::weakly_canonical(dir, error);
        if (!error) {
            dir = normal;
        }
    }
    if (auto checked = check_build(dir / kModuleFileName); !checked) {
        return fail(checked.error().message);
    }
    return dir.string();
}

}  // namespace desk::webext
