#pragma once

// A private scratch folder for one test, removed with everything in it when the object goes
// away. Header-only and free of the test bed, so that plain unit tests can use it as well.

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace scratch {

enum class Mode { plain, executable };

class Dir {
  public:
    // A new folder "<prefix>.XXXXXX" under $TMPDIR (or /tmp), readable by this user only. Throws
    // std::runtime_error with the reason when the folder cannot be made: a test that goes on
    // without its folder would report something else than what went wrong.
    explicit Dir(std::string_view prefix = "test") {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" +
                              std::string(prefix) + ".XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a scratch folder " + pattern + ": " +
                                     std::strerror(errno));
        }
        path_ = pattern;
    }
    Dir(const Dir&) = delete;
    Dir& operator=(const Dir&) = delete;
    ~Dir() { remove_tree(path_); }

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const {
        return path_ / name;
    }

    // Writes `content` to `name` (a path inside the folder; missing folders on the way are
    // made) and returns the file's path. Throws std::runtime_error when the file cannot be
    // written.
    std::filesystem::path write(const std::filesystem::path& name, std::string_view content,
                                Mode mode = Mode::plain) const {
        const auto file = path_ / name;
        std::error_code error;
        std::filesystem::create_directories(file.parent_path(), error);
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.close();
        if (error || !out) {
            throw std::runtime_error("cannot write " + file.string());
        }
        if (mode == Mode::executable && ::chmod(file.c_str(), 0755) != 0) {
            throw std::runtime_error("cannot make " + file.string() +
                                     " executable: " + std::strerror(errno));
        }
        return file;
    }

  private:
    // Tests take rights away from folders on purpose; they are given back on the way down so
    // that nothing is left behind. A symbolic link is removed, never followed.
    static void remove_tree(const std::filesystem::path& root) {
        if (root.empty()) {
            return;
        }
        std::error_code ignored;
        open_up(root);
        std::filesystem::remove_all(root, ignored);
    }
    static void open_up(const std::filesystem::path& folder) {
        std::error_code error;
        if (!std::filesystem::is_directory(std::filesystem::symlink_status(folder, error))) {
            return;
        }
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, error);
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            open_up(it->path());
        }
    }

    std::filesystem::path path_;
};

}  // namespace scratch
