/*
 * Gets a test program to run inside the bed. A process that finds no DESK_BED marker replaces
 * itself with the bed script, handing over its own path and arguments. With the marker set, or
 * when tests are only being listed, GoogleTest is initialised right here instead.
 */
#include "bed/main.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "bed/paths.hpp"

namespace bed {
namespace {

constexpr int kBedFailed = 125;

// An empty DESK_BED counts as not set.
bool inside_bed() {
    const char* marker = std::getenv("DESK_BED");
    return marker != nullptr && *marker != '\0';
}

bool only_listing(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]).starts_with("--gtest_list_tests")) {
            return true;
        }
    }
    return false;
}

// The link gives the real file even when argv[0] is a bare name found through PATH, which
// absolute() would wrongly place in the current folder.
std::string own_executable(const char* argv0) {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        return path.string();
    }
    return std::filesystem::absolute(argv0, error).string();
}

[[noreturn]] void exec_through_bed(int argc, char** argv, Parts parts) {
    std::vector<std::string> arguments{bed_script()};
    if (!has(parts, Parts::x)) {
        arguments.emplace_back("--no-x");
    }
    if (!has(parts, Parts::keyring)) {
        arguments.emplace_back("--no-keyring");
    }
    if (!has(parts, Parts::portal)) {
        arguments.emplace_back("--no-portal");
    }
    arguments.emplace_back("--");
    arguments.push_back(own_executable(argv[0]));
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
    }
    // These pointers reach into `arguments`, so they are taken only once it has stopped growing.
    std::vector<char*> raw;
    for (auto& argument : arguments) {
        raw.push_back(argument.data());
    }
    raw.push_back(nullptr);
    // execv discards whatever is still buffered.
    std::cout.flush();
    execv(raw[0], raw.data());
    std::cerr << "bed: cannot run " << bed_script() << ": " << std::strerror(errno) << '\n';
    std::exit(kBedFailed);
}

}  // namespace

void reexec_inside(int& argc, char** argv, Parts parts) {
    if (!inside_bed() && !only_listing(argc, argv)) {
        exec_through_bed(argc, argv, parts);
    }
    testing::InitGoogleTest(&argc, argv);
}

}  // namespace bed
