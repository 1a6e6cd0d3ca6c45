// Feeds seed inputs to a fuzz target's LLVMFuzzerTestOneInput, one call per file, the way
// libFuzzer runs the files named on its command line. Builds without libFuzzer link a target's
// source with this driver, so that the test run sees a target that breaks on its own seeds.
//
//   <target>_replay PATH...      each PATH a seed file or a folder of seed files
//
// A broken property aborts inside the target (after printing it); the name of the seed being
// fed is printed first so the report says which one.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

// The seed files under `path`, sorted so that runs are repeatable; empty when there are none.
std::vector<fs::path> seed_files(const fs::path& path, std::error_code& error) {
    std::vector<fs::path> files;
    if (!fs::is_directory(path, error)) {
        if (!error && fs::is_regular_file(path, error)) {
            files.push_back(path);
        }
        return files;
    }
    for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file(error)) {
            files.push_back(it->path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

bool read_file(const fs::path& path, std::vector<std::uint8_t>& bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: " << argv[0] << " SEED_FILE_OR_FOLDER...\n";
        return 2;
    }
    std::size_t replayed = 0;
    for (int i = 1; i < argc; ++i) {
        std::error_code error;
        const std::vector<fs::path> files = seed_files(argv[i], error);
        if (error) {
            std::cerr << argv[i] << ": " << error.message() << "\n";
            return 2;
        }
        if (files.empty()) {
            std::cerr << argv[i] << ": no seed files\n";
            return 2;
        }
        for (const fs::path& file : files) {
            std::vector<std::uint8_t> bytes;
            if (!read_file(file, bytes)) {
                std::cerr << file.string() << ": cannot read\n";
                return 2;
            }
            std::cout << "replaying " << file.string() << std::endl;
            // libFuzzer never passes a null pointer, not even for an empty input.
            static const std::uint8_t kNothing = 0;
            LLVMFuzzerTestOneInput(bytes.empty() ? &kNothing : bytes.data(), bytes.size());
            ++replayed;
        }
    }
    std::cout << replayed << " seeds replayed\n";
    return 0;
}
