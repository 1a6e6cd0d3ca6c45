/*
 * Reads a test page below tests/pages in the source folder into a string, and reports a missing or
 * unopenable file as a std::runtime_error that names the full path.
 */
#include "bed/page_files.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "bed/paths.hpp"

namespace bed {

std::string page_file(std::string_view relative) {
    const auto path = std::filesystem::path(source_dir()) / "tests" / "pages" / relative;
    // A folder opens and reads as nothing at all: only a regular file counts.
    std::error_code error;
    // The overload with an error code does not throw filesystem_error, so callers meet one
    // exception type.
    if (!std::filesystem::is_regular_file(path, error)) {
        throw std::runtime_error("no page file " + path.string() +
                                 (error ? ": " + error.message() : std::string()));
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot open the page file " + path.string() + ": " +
                                 std::strerror(errno));
    }
    // An empty page gives an empty string, not an error.
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        throw std::runtime_error("cannot read the page file " + path.string());
    }
    return text;
}

}  // namespace bed
