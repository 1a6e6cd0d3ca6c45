/*
 * Derives the sign-in directory from environment variables, so that programs started with the same
 * values meet in one place. The path is only computed here, not created.
 */
#include "shared_signin/dir.hpp"

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "desk/core/text.hpp"

namespace shared_signin {

namespace {

std::string_view env_value(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string_view{} : std::string_view{value};
}

std::filesystem::path system_temp_dir() {
    std::error_code error;
    auto dir = std::filesystem::temp_directory_path(error);
    if (error || dir.empty()) {
        return "/tmp";
    }
    return dir;
}

}  // namespace

std::uint32_t home_hash(std::string_view bytes) {
    std::uint32_t hash = 0x84222325u;
    for (const char ch : bytes) {
        // The cast keeps bytes above 0x7F from sign-extending into the upper hash bits. Unsigned
        // arithmetic wraps, which gives the mod 2^32.
        hash = (hash ^ static_cast<unsigned char>(ch)) * 0x1B3u;
    }
    return hash;
}

std::string signin_dir_name(std::string_view home) {
    // Eight digits and the NUL; an empty home gives "talvo-signin-84222325".
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(home_hash(home)));
    return std::string("talvo-signin-") + hex;
}

std::filesystem::path signin_dir() {
    if (const auto override_dir = env_value("TALVO_SIGNIN_DIR"); !override_dir.empty()) {
        return std::filesystem::path(std::string(override_dir));
    }
    const auto runtime_dir = env_value("XDG_RUNTIME_DIR");
    const std::filesystem::path base =
        runtime_dir.empty() ? system_temp_dir() : std::filesystem::path(std::string(runtime_dir));
    auto home = env_value("HOME");
    // A HOME that is not UTF-8 is hashed as empty, so it yields the same name as an unset one.
    if (!desk::text::is_valid_utf8(home)) {
        home = {};
    }
    return base / signin_dir_name(home);
}

}  // namespace shared_signin
