/*
 * Tells where the bed's pieces lie: three paths are fixed at compile time, the other two are read
 * from the environment on every call and are empty when unset.
 */
#include "bed/paths.hpp"

#include <cstdlib>

namespace bed {
namespace {

std::string env_or_empty(const char* name) {
    // A std::string must not be built from null.
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

const std::string& bed_script() {
    static const std::string path = BED_SCRIPT_PATH;
    return path;
}

const std::string& product_binary() {
    static const std::string path = BED_PRODUCT_BINARY;
    return path;
}

const std::string& source_dir() {
    static const std::string path = BED_SOURCE_DIR;
    return path;
}

std::string pages_dir() {
    return env_or_empty("BED_PAGES");
}

std::string bed_dir() {
    return env_or_empty("BED_DIR");
}

}  // namespace bed
