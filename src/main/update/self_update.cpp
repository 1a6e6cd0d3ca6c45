#include "main/update/self_update.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "desk/core/errno_text.hpp"
#include "desk/core/private_dir.hpp"
#include "main/platform/cmd_start.hpp"
#include "main/update/base64_chunk.hpp"
#include "main/update/installer_name.hpp"

namespace talvo {
namespace {

using desk::errno_text;

// Closes a descriptor on every path.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

  private:
    int fd_;
};

// Opens without following a symbolic link in the last component and without leaking the
// descriptor into the children that the shell starts.
int open_no_follow(const std::string& path, int flags, mode_t mode = 0) {
    int fd;
    while ((fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode)) < 0 &&
           errno == EINTR) {
    }
    return fd;
}

// 0 or an errno value.
int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

std::string file_name_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::int32_t update_percent(std::uint64_t received, std::uint64_t total) {
    if (total == 0) {
        return -1;
    }
    const double percent =
        std::round(static_cast<double>(received) / static_cast<double>(total) * 100.0);
    return static_cast<std::int32_t>(std::min(percent, 100.0));
}

std::string update_progress_text(const UpdateProgress& progress) {
    char text[96];
    std::snprintf(text, sizeof text,
                  "{\"received\":%" PRIu64 ",\"total\":%" PRIu64 ",\"percent\":%" PRId32 "}",
                  progress.received, progress.total, progress.percent);
    return text;
}

std::string path_text(std::string_view path) {
    std::string text;
    text.reserve(path.size());
    std::size_t pos = 0;
    while (pos < path.size()) {
        const auto lead = static_cast<unsigned char>(path[pos]);
        std::size_t length = 0;
        char32_t minimum = 0;
        if (lead < 0x80) {
            length = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            minimum = 0x10000;
        }
        bool valid = length != 0 && pos + length <= path.size();
        char32_t value = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t i = 1; valid && i < length; ++i) {
            const auto next = static_cast<unsigned char>(path[pos + i]);
            valid = (next & 0xC0) == 0x80;
            value = (value << 6) | (next & 0x3F);
        }
        valid =
            valid && value >= minimum && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
        if (valid) {
            text.append(path.substr(pos, length));
            pos += length;
        } else {
            text.append("\xEF\xBF\xBD");  // U+FFFD for the one bad byte
            pos += 1;
        }
    }
    return text;
}

desk::Result<UpdateFolder> prepare_update_folder() {
    // TMPDIR or /tmp, like g_get_tmp_dir; a folder that TMPDIR names but that does not exist
    // yet is created below, together with its parents.
    const char* tmpdir = std::getenv("TMPDIR");
    const std::filesystem::path temporary = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
    std::error_code error;
    std::filesystem::create_directories(temporary, error);
    if (error) {
        return desk::fail(error.message());
    }
    // Whether new or found, the folder must be this user's own: anyone may create names in the
    // shared temporary directory, and an installer is about to be run from here.
    const std::filesystem::path folder = temporary / UPDATE_FOLDER;
    auto opened = desk::open_private_dir(folder, desk::DirCreation::CreateMissing);
    if (!opened) {
        const desk::PrivateDirError& refusal = opened.error();
        if (refusal.kind == desk::PrivateDirError::Kind::Refused) {
            return desk::fail("update folder refused: " + path_text(refusal.message));
        }
        return desk::fail(refusal.message);
    }
    return UpdateFolder{std::move(opened).value(), folder.string()};
}

desk::Result<std::string> talvo_update_begin(UpdateSlot& slot, std::string_view filename,
                                             std::optional<std::uint64_t> total) {
    // Pieces still on their way belong to the earlier call order: they land (or fail) first,
    // before the file could be cut.
    slot.writer.drain();
    DESK_TRY(name, sanitize_installer_name(filename));
    if (!has_installer_suffix(name)) {
        return desk::fail("unsupported installer kind");
    }
    // Folder and file come before the lock, so that a failure leaves an earlier record as is.
    DESK_TRY(folder, prepare_update_folder());
    std::string path = folder.path + "/" + name;
    {
        // Relative to the checked folder, so the name cannot be redirected; O_NONBLOCK so that a
        // FIFO planted under the name cannot block the main thread, and only a regular file
        // counts (for a FIFO or socket the system's text for "no such device", as an open of
        // one without a reader gives).
        int fd;
        while ((fd = ::openat(folder.fd.get(), name.c_str(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                              0666)) < 0 &&
               errno == EINTR) {
        }
        const FileDescriptor file(fd);
        if (!file.valid()) {
            return desk::fail(errno_text(errno));
        }
        struct stat info {};
        if (::fstat(file.get(), &info) != 0) {
            return desk::fail(errno_text(errno));
        }
        if (!S_ISREG(info.st_mode)) {
            return desk::fail(errno_text(S_ISDIR(info.st_mode) ? EISDIR : ENXIO));
        }
    }
    {
        auto record = slot.download.lock();
        if (!record) {
            return desk::fail("state poisoned");
        }
        **record = UpdateDownload{path, total.value_or(0), 0};
    }
    // A write that failed for the earlier download does not hold back this one.
    slot.writer.start_over();
    return path_text(path);
}

namespace {

// Appends one decoded piece to the installer file; runs on the slot's writer thread. Appending
// only: a file removed meanwhile is not created again.
desk::Result<void> append_piece(const std::string& path, std::string_view bytes) {
    const FileDescriptor file(open_no_follow(path, O_WRONLY | O_APPEND));
    if (!file.valid()) {
        return desk::fail(errno_text(errno));
    }
    if (const int failure = write_all(file.get(), bytes)) {
        return desk::fail(errno_text(failure));
    }
    return {};
}

// Counts a written piece into the record and reports it; main thread.
desk::Result<std::uint64_t> count_written_piece(UpdateSlot& slot, const std::string& path,
                                                std::uint64_t size, const ProgressEmitter& emit) {
    UpdateProgress progress;
    {
        auto record = slot.download.lock();
        if (!record) {
            return desk::fail("state poisoned");
        }
        std::optional<UpdateDownload>& download = **record;
        // The commands that replace the record wait for the pieces first, so this is the
        // piece's own download.
        if (!download || download->path != path) {
            return desk::fail("no download in progress");
        }
        download->received += size;
        progress.received = download->received;
        progress.total = download->total;
    }
    progress.percent = update_percent(progress.received, progress.total);
    if (emit) {
        emit(progress);
    }
    return progress.received;
}

}  // namespace

void talvo_update_chunk(UpdateSlot& slot, std::string_view data, ProgressEmitter emit,
                        ChunkAnswer answer) {
    auto bytes = decode_base64_chunk(data);
    if (!bytes) {
        answer(desk::unexpected(std::move(bytes).error()));
        return;
    }
    std::string path;
    {
        auto record = slot.download.lock();
        if (!record) {
            answer(desk::fail("state poisoned"));
            return;
        }
        const std::optional<UpdateDownload>& download = **record;
        if (!download) {
            answer(desk::fail("no download in progress"));
            return;
        }
        path = download->path;
    }
    const std::uint64_t size = bytes->size();
    slot.writer.submit([path, bytes = std::move(*bytes)] { return append_piece(path, bytes); },
                       [&slot, path, size, emit = std::move(emit),
                        answer = std::move(answer)](desk::Result<void> written) {
                           if (!written) {
                               answer(desk::unexpected(std::move(written).error()));
                               return;
                           }
                           answer(count_written_piece(slot, path, size, emit));
                       });
}

ChildCommand installer_start_command(const std::string& path) {
    const std::string name = ascii_lower(file_name_of(path));
    const ChildStreams streams{StreamSetup::Inherit, StreamSetup::Null, StreamSetup::Null};
    if (name.ends_with(".exe") || name.ends_with(".msi")) {
        return platform::cmd_start_command(path);
    }
    if (name.ends_with(".appimage")) {
        return ChildCommand{.program = path, .streams = streams};
    }
    return ChildCommand{.program = "xdg-open", .arguments = {path}, .streams = streams};
}

desk::Result<std::string> talvo_update_install(UpdateSlot& slot, const InstallerStarted& started) {
    slot.writer.drain();
    UpdateDownload download;
    {
        auto record = slot.download.lock();
        if (!record) {
            return desk::fail("state poisoned");
        }
        if (!**record) {
            return desk::fail("no download in progress");
        }
        download = ***record;
    }
    const ChildCommand command = installer_start_command(download.path);
    {
        const FileDescriptor file(open_no_follow(download.path, O_RDONLY));
        struct stat info {};
        if (!file.valid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
            info.st_size == 0 || static_cast<std::uint64_t>(info.st_size) != download.received) {
            return desk::fail("incomplete download");
        }
        if (download.total != 0 && download.total != download.received) {
            return desk::fail("size mismatch");
        }
        // The file was written without execute permission; an AppImage, started as the
        // program itself, runs only with it.
        const bool runs_itself = ascii_lower(file_name_of(download.path)).ends_with(".appimage");
        if (runs_itself && ::fchmod(file.get(), (info.st_mode & 07777) | S_IXUSR) != 0) {
            return desk::fail("Failed to start installer: " + errno_text(errno));
        }
    }
    auto child = start_child(command);
    if (!child) {
        return desk::fail("Failed to start installer: " + std::move(child).error().message);
    }
    child->release();
    if (started) {
        started();
    }
    return path_text(download.path);
}

}  // namespace talvo
