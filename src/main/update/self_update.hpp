#pragma once

// Self-update: the page hands down an installer in base64 pieces, the shell stores it in a
// private folder under the temporary directory, starts it and then exits.
//
// The commands work on an UpdateSlot and report through callbacks, so that everything but the
// event and the exit request runs without the framework; the event's adapter sits at the end of
// this header, the exit request in installer_exit.hpp.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "desk/app/app.hpp"
#include "desk/core/result.hpp"
#include "desk/core/unique_fd.hpp"
#include "main/process/child_process.hpp"
#include "main/update/piece_writer.hpp"
#include "main/update/poisonable_mutex.hpp"

namespace talvo {

inline constexpr std::string_view UPDATE_FOLDER = "talvo-update";
inline constexpr std::string_view UPDATE_PROGRESS_EVENT = "talvo://update-progress";
inline constexpr std::chrono::milliseconds INSTALLER_EXIT_DELAY{900};

struct UpdateDownload {
    std::string path;            // the installer file, in the system's own bytes
    std::uint64_t total = 0;     // announced size; 0 when not announced
    std::uint64_t received = 0;  // bytes appended so far
};

// The one download record of the process, managed state of the application.
struct UpdateSlot {
    PoisonableMutex<std::optional<UpdateDownload>> download;
    // Set once the program's end after an installer start is on its way.
    std::atomic<bool> exit_armed{false};
    // Appends the pieces to the file off the main thread. Last, so that it has finished its
    // writes before the record goes.
    PieceWriter writer;
};

struct UpdateProgress {
    std::uint64_t received = 0;
    std::uint64_t total = 0;
    std::int32_t percent = -1;  // -1 without an announced total, else 0 to 100
};

using ProgressEmitter = std::function<void(const UpdateProgress&)>;
using ChunkAnswer = std::function<void(desk::Result<std::uint64_t>)>;
// Called once the installer has been started; the application schedules its end from it.
using InstallerStarted = std::function<void()>;

// The commands run on the main thread. A piece is decoded there and written by the slot's
// writer; `begin` and `install` first wait for the pieces still on their way, so each command
// sees the ones called before it complete.

// Names the file, creates it empty and (re)fills the slot; answers the file's path.
desk::Result<std::string> talvo_update_begin(UpdateSlot& slot, std::string_view filename,
                                             std::optional<std::uint64_t> total);

// Appends one base64 piece: `answer` gets the new count of received bytes once the piece is on
// disk, after `emit` has reported the progress, on the main thread and in the order of the
// calls. A piece refused before writing (bad base64, no download) is answered before this
// returns. After a failed write every later piece of the download fails the same way, so that
// none lands at the wrong place in the file; a new `begin` starts over.
void talvo_update_chunk(UpdateSlot& slot, std::string_view data, ProgressEmitter emit,
                        ChunkAnswer answer);

// Checks the download and starts the installer without waiting for it; answers the path.
desk::Result<std::string> talvo_update_install(UpdateSlot& slot, const InstallerStarted& started);

// ---- Rules, apart from the file system --------------------------------------------------------

// -1 without a total; else received / total in percent, halves away from zero, at most 100.
std::int32_t update_percent(std::uint64_t received, std::uint64_t total);

// {"received":…,"total":…,"percent":…}, compact, keys in that order.
std::string update_progress_text(const UpdateProgress& progress);

// The private folder "talvo-update" under the temporary directory, opened: created with mode
// 0700 when missing, tightened to 0700 when others may write into it, and refused when it is a
// link or another user's (the temporary directory is shared between users). Files in it are
// made relative to `fd`.
struct UpdateFolder {
    desk::UniqueFd fd;
    std::string path;
};
desk::Result<UpdateFolder> prepare_update_folder();

// How the installer at `path` is started, chosen by its lower-cased file name.
ChildCommand installer_start_command(const std::string& path);

// Text of a path for the page: bytes that are not valid UTF-8 become U+FFFD.
std::string path_text(std::string_view path);

// ---- Framework adapters -----------------------------------------------------------------------

// Broadcasts the progress to every web view of the application.
inline desk::Result<void> emit_update_progress(const desk::App& app,
                                               const UpdateProgress& progress) {
    // As text, so that the keys keep their order.
    return app.emit_json_text(UPDATE_PROGRESS_EVENT, update_progress_text(progress));
}

}  // namespace talvo
