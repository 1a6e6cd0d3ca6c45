#include "main/update/installer_name.hpp"

namespace talvo {
namespace {

bool is_kept(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

}  // namespace

std::string ascii_lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

desk::Result<std::string> sanitize_installer_name(std::string_view filename) {
    // The last path part, whichever separator the page's system uses.
    const std::size_t separator = filename.find_last_of("/\\");
    if (separator != std::string_view::npos) {
        filename.remove_prefix(separator + 1);
    }
    // Only the plain characters, in order; bytes of non-ASCII characters never match.
    std::string name;
    name.reserve(filename.size());
    for (char c : filename) {
        if (is_kept(c)) {
            name.push_back(c);
        }
    }
    // No leading or trailing dots: no hidden file, no "." or "..".
    const std::size_t first = name.find_first_not_of('.');
    if (first == std::string::npos) {
        name.clear();
    } else {
        name = name.substr(first, name.find_last_not_of('.') - first + 1);
    }
    if (name.empty() || name.size() > MAX_INSTALLER_NAME) {
        return desk::fail("bad installer name");
    }
    return name;
}

bool has_installer_suffix(std::string_view name) {
    const std::string lower = ascii_lower(name);
    for (std::string_view suffix : INSTALLER_SUFFIXES) {
        if (lower.ends_with(suffix)) {
            return true;
        }
    }
    return false;
}

}  // namespace talvo
