#pragma once

// The name under which a downloaded installer is stored: the last part of what the page calls
// it, reduced to a safe file name, so that no file is ever written outside the update folder.

#include <cstddef>
#include <string>
#include <string_view>

#include "desk/core/result.hpp"

namespace talvo {

inline constexpr std::size_t MAX_INSTALLER_NAME = 128;

// The file kinds accepted, compared with the end of the ASCII-lower-cased name.
inline constexpr std::string_view INSTALLER_SUFFIXES[] = {".exe", ".msi", ".appimage", ".deb"};

// The part after the last "/" or "\", with only ASCII letters, digits, "-", "." and "_" kept and
// dots stripped at both ends. Empty or longer than MAX_INSTALLER_NAME: "bad installer name".
desk::Result<std::string> sanitize_installer_name(std::string_view filename);

std::string ascii_lower(std::string_view text);

// True when the ASCII-lower-cased name ends in one of INSTALLER_SUFFIXES.
bool has_installer_suffix(std::string_view name);

}  // namespace talvo
