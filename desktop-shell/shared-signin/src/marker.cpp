#include "shared_signin/marker.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <utility>

#include "desk/core/private_dir.hpp"
#include "desk/core/text.hpp"
#include "desk/core/unique_fd.hpp"
#include "shared_signin/context.hpp"

namespace shared_signin {

namespace {

// A marker is one short number; anything much longer is not a marker.
constexpr std::size_t kMarkerReadLimit = 4096;

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::int64_t read_marker_file(int dir) {
    // O_NONBLOCK: a planted FIFO must not block the reader.
    desk::UniqueFd fd(::openat(dir, MARKER_FILE_NAME, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) {
        return 0;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return 0;
    }
    char buffer[kMarkerReadLimit + 1];
    std::size_t filled = 0;
    while (filled < sizeof buffer) {
        const ssize_t got = ::read(fd.get(), buffer + filled, sizeof buffer - filled);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return 0;
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    if (filled > kMarkerReadLimit) {
        return 0;
    }
    return parse_signed_out_at(std::string_view(buffer, filled)).value_or(0);
}

}  // namespace

std::optional<std::int64_t> parse_signed_out_at(std::string_view text) {
    if (!desk::text::is_valid_utf8(text)) {
        return std::nullopt;
    }
    text = desk::text::trim_white_space(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    for (const char ch : text) {
        if (ch < '0' || ch > '9') {
            return std::nullopt;
        }
    }
    // Parse the digits as a magnitude so that the signed 64-bit minimum is accepted.
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (!negative) {
        if (magnitude > kMax) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > kMax + 1) {
        return std::nullopt;
    }
    return magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min()
                                 : -static_cast<std::int64_t>(magnitude);
}

// A name for the new marker beside the old one, not guessable by others.
static std::string temporary_marker_name() {
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(generator()));
    return std::string(MARKER_FILE_NAME) + "." + suffix;
}

std::int64_t read_signed_out_at(const std::filesystem::path& dir) {
    const auto opened = desk::open_private_dir(dir, desk::DirCreation::MustExist);
    if (!opened) {
        return 0;
    }
    return read_marker_file(opened->get());
}

void write_signed_out_at(const std::filesystem::path& dir) {
    const auto opened = desk::open_private_dir(dir, desk::DirCreation::CreateMissing);
    if (!opened) {
        return;
    }
    const int dir_fd = opened->get();
    const std::int64_t previous = read_marker_file(dir_fd);
    const std::int64_t next =
        previous == std::numeric_limits<std::int64_t>::max() ? previous : previous + 1;
    const std::int64_t value = std::max(now_ms(), next);
    const std::string text = std::to_string(value) + "\n";

    // Written beside the marker and renamed over it: readers see the old or the new value,
    // never a torn one, and a link planted under the marker's name is replaced, not followed.
    std::string temp_name;
    desk::UniqueFd fd;
    for (int attempt = 0; attempt < 8 && !fd; ++attempt) {
        temp_name = temporary_marker_name();
        fd.reset(::openat(dir_fd, temp_name.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd && errno != EEXIST) {
            return;
        }
    }
    if (!fd) {
        return;
    }
    const bool written = write_all(fd.get(), text);
    const bool closed = ::close(fd.release()) == 0;
    if (!written || !closed ||
        ::renameat(dir_fd, temp_name.c_str(), dir_fd, MARKER_FILE_NAME) != 0) {
        ::unlinkat(dir_fd, temp_name.c_str(), 0);
    }
}

}  // namespace shared_signin
