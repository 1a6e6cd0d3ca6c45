// Fuzzes the reduction of a page's file name to the name under which an installer is stored.
//
// An accepted name must be one plain file name: 1 to 128 bytes of ASCII letters, digits, "-",
// "." and "_", no separator, no NUL, no dot at either end (so never "." or ".." and never a
// hidden file), and joined to the update folder it must name a file directly inside it. It must
// also be exactly what a plain restatement of the rule below gives; a refusal must say
// "bad installer name" and happen exactly when that restatement is empty or too long.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz_text.hpp"
#include "main/update/installer_name.hpp"

namespace {

bool is_plain(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

// Last part after "/" or "\", plain characters only, dots trimmed at both ends.
std::string reference_name(std::string_view filename) {
    std::string last_part;
    for (const char c : filename) {
        if (c == '/' || c == '\\') {
            last_part.clear();
        } else {
            last_part += c;
        }
    }
    std::string kept;
    for (const char c : last_part) {
        if (is_plain(c)) {
            kept += c;
        }
    }
    while (!kept.empty() && kept.front() == '.') {
        kept.erase(0, 1);
    }
    while (!kept.empty() && kept.back() == '.') {
        kept.pop_back();
    }
    return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view filename(reinterpret_cast<const char*>(data), size);
    const auto name = talvo::sanitize_installer_name(filename);
    const std::string expected = reference_name(filename);

    if (!name) {
        fuzz::check(name.error().message == "bad installer name",
                    "refusal is not \"bad installer name\"", filename);
        fuzz::check(expected.empty() || expected.size() > talvo::MAX_INSTALLER_NAME,
                    "refused a name that the rule keeps", filename);
        return 0;
    }
    const std::string& text = *name;
    fuzz::check(!text.empty() && text.size() <= talvo::MAX_INSTALLER_NAME,
                "name is empty or longer than 128 bytes", filename);
    fuzz::check(text.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos,
                "name holds a separator or NUL", filename);
    fuzz::check(text.front() != '.' && text.back() != '.', "name begins or ends with a dot",
                filename);
    for (const char c : text) {
        fuzz::check(is_plain(c), "name holds a character outside the plain set", filename);
    }
    fuzz::check(text == expected, "name differs from the rule's result", filename);

    // Joined to the update folder, the name is one file directly inside it.
    const std::filesystem::path folder = "/tmp/talvo-update";
    const std::filesystem::path joined = folder / text;
    fuzz::check(joined.parent_path() == folder && joined.filename() == text,
                "joined path leaves the update folder", filename);
    fuzz::check(joined.lexically_normal() == joined, "joined path is not already normal", filename);

    // The suffix test reads the same name, whatever its letter case.
    fuzz::check(
        talvo::has_installer_suffix(text) == talvo::has_installer_suffix(talvo::ascii_lower(text)),
        "suffix test depends on letter case", filename);
    return 0;
}
