#include <gtest/gtest.h>

#include "main/update/tests/base64_encode.hpp"

#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "main/update/self_update.hpp"
#include "scratch/dir.hpp"
#include "scratch/scoped_env.hpp"
#include "scratch/stand_in_path.hpp"

namespace talvo {
namespace {

namespace fs = std::filesystem;

// ---- Rules ------------------------------------------------------------------------------------

struct PercentCase {
    std::uint64_t received;
    std::uint64_t total;
    std::int32_t expected;
};

class UpdatePercent : public testing::TestWithParam<PercentCase> {};

TEST_P(UpdatePercent, RoundsHalvesUpAndCapsAt100) {
    const auto& c = GetParam();
    EXPECT_EQ(update_percent(c.received, c.total), c.expected) << c.received << " of " << c.total;
}

INSTANTIATE_TEST_SUITE_P(Percent, UpdatePercent,
                         testing::Values(PercentCase{199, 200, 100},  // 99.5 rounds up
                                         PercentCase{1, 200, 1},      // 0.5 rounds up
                                         PercentCase{1, 201, 0},      // 0.4975
                                         PercentCase{0, 200, 0}, PercentCase{100, 200, 50},
                                         PercentCase{250, 200, 100},  // more than announced
                                         PercentCase{0, 0, -1}, PercentCase{12345, 0, -1},
                                         PercentCase{UINT64_MAX, 1, 100}));

TEST(UpdateProgressText, IsCompactInKeyOrder) {
    EXPECT_EQ(update_progress_text({199, 200, 100}),
              "{\"received\":199,\"total\":200,\"percent\":100}");
    EXPECT_EQ(update_progress_text({5, 0, -1}), "{\"received\":5,\"total\":0,\"percent\":-1}");
    EXPECT_EQ(update_progress_text({UINT64_MAX, UINT64_MAX, 100}),
              "{\"received\":18446744073709551615,\"total\":18446744073709551615,"
              "\"percent\":100}");
}

TEST(UpdatePathText, ReplacesBytesThatAreNotUtf8) {
    EXPECT_EQ(path_text("/tmp/talvo-update/a.deb"), "/tmp/talvo-update/a.deb");
    EXPECT_EQ(path_text("/tmp/\xd8\xaa/a.deb"), "/tmp/\xd8\xaa/a.deb");
    EXPECT_EQ(path_text("/tmp/\xff/a"), "/tmp/\xef\xbf\xbd/a");
    EXPECT_EQ(path_text("/tmp/\xd8/a"), "/tmp/\xef\xbf\xbd/a");                      // cut sequence
    EXPECT_EQ(path_text("/\xc0\xaf"), "/\xef\xbf\xbd\xef\xbf\xbd");                  // overlong
    EXPECT_EQ(path_text("/\xed\xa0\x80"), "/\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");  // surrogate
}

TEST(InstallerStartCommand, IsChosenByTheLowerCasedSuffix) {
    const ChildCommand exe = installer_start_command("/t/talvo-update/Setup.EXE");
    EXPECT_EQ(exe.program, "cmd");
    EXPECT_EQ(exe.arguments,
              (std::vector<std::string>{"/C", "start", "", "/t/talvo-update/Setup.EXE", "/S",
                                        "/UPDATE", "/R"}));
    EXPECT_EQ(exe.creation, WindowsCreation::NoWindow);
    EXPECT_EQ(installer_start_command("/t/a.msi").program, "cmd");

    const ChildCommand image = installer_start_command("/t/Skyfold.AppImage");
    EXPECT_EQ(image.program, "/t/Skyfold.AppImage");
    EXPECT_TRUE(image.arguments.empty());

    const ChildCommand deb = installer_start_command("/t/skyfold.deb");
    EXPECT_EQ(deb.program, "xdg-open");
    EXPECT_EQ(deb.arguments, std::vector<std::string>{"/t/skyfold.deb"});

    for (const ChildCommand& command : {exe, image, deb}) {
        EXPECT_EQ(command.streams.input, StreamSetup::Inherit);
        EXPECT_EQ(command.streams.output, StreamSetup::Null);
        EXPECT_EQ(command.streams.error, StreamSetup::Null);
    }
}

// ---- The commands on a private temporary directory -------------------------------------------

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

bool wait_for_file(const fs::path& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// TMPDIR points at a fresh folder, PATH at a folder of stand-ins only.
class SelfUpdate : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::create_directories(tmp_));
        emit_ = [this](const UpdateProgress& progress) { events_.push_back(progress); };
        started_ = [this] { ++exits_scheduled_; };
    }
    fs::path folder() const { return tmp_ / "talvo-update"; }

    std::string begin(std::string_view filename, std::optional<std::uint64_t> total) {
        auto path = talvo_update_begin(slot_, filename, total);
        EXPECT_TRUE(path) << path.error().message;
        return path ? *path : std::string();
    }

    // One piece, answered once it is written, as the main loop would answer it.
    desk::Result<std::uint64_t> chunk(std::string_view data) {
        std::optional<desk::Result<std::uint64_t>> answer;
        talvo_update_chunk(slot_, data, emit_,
                           [&answer](auto result) { answer = std::move(result); });
        slot_.writer.drain();
        EXPECT_TRUE(answer) << "the piece was not answered";
        return answer ? std::move(*answer) : desk::fail("no answer");
    }

    std::optional<UpdateDownload> record() {
        auto guard = slot_.download.lock();
        EXPECT_TRUE(guard);
        return guard ? **guard : std::nullopt;
    }

    void poison() {
        try {
            auto guard = slot_.download.lock();
            ASSERT_TRUE(guard);
            throw std::runtime_error("holder fails");
        } catch (const std::runtime_error&) {
        }
    }

    scratch::Dir root_{"talvo-update-test"};
    const fs::path tmp_ = root_ / "tmp";
    scratch::StandInPath stand_ins_{scratch::Search::only_stand_ins};
    scratch::ScopedEnv tmpdir_{"TMPDIR", tmp_.string()};
    UpdateSlot slot_;
    std::vector<UpdateProgress> events_;
    int exits_scheduled_ = 0;
    ProgressEmitter emit_;
    InstallerStarted started_;
};

TEST_F(SelfUpdate, AppImageIsStoredPrivatelyStartedAndTheExitScheduled) {
    const fs::path marker = root_ / "installer-ran";
    const std::string installer = "#!/bin/sh\nprintf '%s' \"$0\" > '" + marker.string() + "'\n";
    const std::string path = begin("../x/Setup Tool.AppImage", installer.size());
    EXPECT_EQ(path, (folder() / "SetupTool.AppImage").string());

    struct stat info {};
    ASSERT_EQ(::lstat(folder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);

    // Split into pieces with blanks and line breaks between the symbols.
    const std::string encoded = test_support::base64_encode(installer);
    const std::size_t half = encoded.size() / 8 * 4;
    std::string first = encoded.substr(0, half);
    first.insert(first.size() / 2, " \r\n\t");
    auto received = chunk(first);
    ASSERT_TRUE(received) << received.error().message;
    received = chunk(encoded.substr(half) + "\n");
    ASSERT_TRUE(received) << received.error().message;
    EXPECT_EQ(*received, installer.size());
    EXPECT_EQ(read_file(path), installer);
    ASSERT_EQ(events_.size(), 2u);
    EXPECT_EQ(events_.back().received, installer.size());
    EXPECT_EQ(events_.back().total, installer.size());
    EXPECT_EQ(events_.back().percent, 100);
    EXPECT_EQ(events_.front().percent, update_percent(events_.front().received, installer.size()));

    auto installed = talvo_update_install(slot_, started_);
    ASSERT_TRUE(installed) << installed.error().message;
    EXPECT_EQ(*installed, path);
    EXPECT_EQ(exits_scheduled_, 1);
    ASSERT_TRUE(wait_for_file(marker));
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_NE(info.st_mode & S_IXUSR, 0u);
    // The record stays: a second install starts the installer once more.
    EXPECT_TRUE(record());
    fs::remove(marker);
    ASSERT_TRUE(talvo_update_install(slot_, started_));
    EXPECT_EQ(exits_scheduled_, 2);
    EXPECT_TRUE(wait_for_file(marker));
}

TEST_F(SelfUpdate, PiecesOnTheirWayLandAndAnswerInOrder) {
    const std::string path = begin("a.deb", 9);
    std::vector<std::string> answers;
    for (const char* piece : {"abc", "def", "ghi"}) {
        talvo_update_chunk(slot_, test_support::base64_encode(piece), emit_, [&](auto received) {
            answers.push_back(received ? std::to_string(*received) : received.error().message);
        });
    }
    // No answer comes from the writer's thread: only the main thread gives them.
    EXPECT_TRUE(answers.empty());
    slot_.writer.drain();
    EXPECT_EQ(answers, (std::vector<std::string>{"3", "6", "9"}));
    EXPECT_EQ(read_file(path), "abcdefghi");
    ASSERT_EQ(events_.size(), 3u);
    EXPECT_EQ(events_[0].received, 3u);
    EXPECT_EQ(events_[2].percent, 100);
}

TEST_F(SelfUpdate, MainLoopAnswersAWrittenPiece) {
    begin("a.deb", std::nullopt);
    std::optional<desk::Result<std::uint64_t>> answer;
    talvo_update_chunk(slot_, test_support::base64_encode("abc"), emit_,
                       [&answer](auto received) { answer = std::move(received); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!answer && std::chrono::steady_clock::now() < deadline) {
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    ASSERT_TRUE(answer);
    ASSERT_TRUE(*answer) << answer->error().message;
    EXPECT_EQ(**answer, 3u);
}

TEST_F(SelfUpdate, BeginAndInstallWaitForThePiecesBeforeThem) {
    const std::string path = begin("a.AppImage", std::nullopt);
    std::vector<std::uint64_t> answers;
    const auto note = [&answers](auto received) { answers.push_back(received.value_or(0)); };
    talvo_update_chunk(slot_, test_support::base64_encode("abc"), emit_, note);
    // The same name again: the earlier piece is counted before the file is cut.
    EXPECT_EQ(begin("a.AppImage", std::nullopt), path);
    EXPECT_EQ(answers, std::vector<std::uint64_t>{3});
    EXPECT_EQ(read_file(path), "");

    const std::string script = "#!/bin/sh\n";
    talvo_update_chunk(slot_, test_support::base64_encode(script), emit_, note);
    auto installed = talvo_update_install(slot_, started_);
    ASSERT_TRUE(installed) << installed.error().message;
    EXPECT_EQ(answers, (std::vector<std::uint64_t>{3, script.size()}));
}

// Files of this process may grow to `bytes` only while it lives; the signal that the kernel
// sends for a longer write is ignored, so the write fails with EFBIG.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, old_handler_);
    }

  private:
    rlimit saved_{};
    sighandler_t old_handler_;
};

TEST_F(SelfUpdate, FailedWriteFailsTheLaterPiecesUntilANewBegin) {
    const std::string path = begin("a.deb", std::nullopt);
    ASSERT_TRUE(chunk(test_support::base64_encode("abc")));
    std::vector<std::string> answers;
    {
        const FileSizeLimit limit(4);
        for (const char* piece : {"defg", "hi"}) {
            talvo_update_chunk(slot_, test_support::base64_encode(piece), emit_,
                               [&](auto received) {
                                   answers.push_back(received ? "ok" : received.error().message);
                               });
        }
        slot_.writer.drain();
    }
    // The piece behind the failed one is not written after the gap it would leave.
    EXPECT_EQ(answers, (std::vector<std::string>{"File too large", "File too large"}));
    EXPECT_EQ(read_file(path).substr(0, 3), "abc");
    EXPECT_LE(read_file(path).size(), 4u);
    EXPECT_EQ(record()->received, 3u);
    auto later = chunk(test_support::base64_encode("xyz"));
    ASSERT_FALSE(later);
    EXPECT_EQ(later.error().message, "File too large");
    EXPECT_EQ(events_.size(), 1u);

    const std::string again = begin("b.deb", std::nullopt);
    auto fresh = chunk(test_support::base64_encode("xyz"));
    ASSERT_TRUE(fresh) << fresh.error().message;
    EXPECT_EQ(*fresh, 3u);
    EXPECT_EQ(read_file(again), "xyz");
}

TEST_F(SelfUpdate, DebIsHandedToXdgOpen) {
    const fs::path log = root_ / "xdg-open.log";
    stand_ins_.add("xdg-open", "printf '[%s]' \"$@\" > '" + log.string() + "'\n");
    const std::string path = begin("C:\\Downloads\\skyfold_2.0_amd64.deb", std::nullopt);
    ASSERT_TRUE(chunk(test_support::base64_encode("!<arch>\n")));
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_EQ(events_[0].total, 0u);
    EXPECT_EQ(events_[0].percent, -1);
    ASSERT_TRUE(talvo_update_install(slot_, started_));  // no total: no size-mismatch test
    ASSERT_TRUE(wait_for_file(log));
    std::string logged;
    for (int i = 0; i < 100 && logged.empty(); ++i) {
        logged = read_file(log);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(logged, "[" + path + "]");
}

TEST_F(SelfUpdate, ExeCannotStartOnThisSystem) {
    const std::string path = begin("C:\\Users\\me\\Downloads\\Skyfold Setup.EXE", std::nullopt);
    EXPECT_EQ(path, (folder() / "SkyfoldSetup.EXE").string());
    ASSERT_TRUE(chunk(test_support::base64_encode("MZ")));
    auto installed = talvo_update_install(slot_, started_);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().message, "Failed to start installer: No such file or directory");
    EXPECT_EQ(exits_scheduled_, 0);
    EXPECT_TRUE(record());
}

TEST_F(SelfUpdate, BadNamesAndKindsLeaveTheSlotAsItWas) {
    const std::string path = begin("first.deb", 3);
    for (const char* filename : {"....", "dir/", "", "\xd8\xaa\xd8\xa7"}) {
        auto refused = talvo_update_begin(slot_, filename, 1);
        ASSERT_FALSE(refused) << filename;
        EXPECT_EQ(refused.error().message, "bad installer name") << filename;
    }
    for (const char* filename : {".exe", "setup.zip", "setup.exe.txt"}) {
        auto refused = talvo_update_begin(slot_, filename, 1);
        ASSERT_FALSE(refused) << filename;
        EXPECT_EQ(refused.error().message, "unsupported installer kind") << filename;
    }
    const auto kept = record();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->path, path);
    EXPECT_EQ(kept->total, 3u);
}

TEST_F(SelfUpdate, SecondBeginStartsOverAndLeavesTheFirstFile) {
    const std::string first = begin("one.deb", std::nullopt);
    ASSERT_TRUE(chunk(test_support::base64_encode("abc")));
    const std::string second = begin("two.deb", 10);
    const auto now = record();
    ASSERT_TRUE(now);
    EXPECT_EQ(now->path, second);
    EXPECT_EQ(now->received, 0u);
    EXPECT_EQ(now->total, 10u);
    EXPECT_EQ(read_file(first), "abc");
    EXPECT_EQ(read_file(second), "");
    // The same name again truncates.
    ASSERT_TRUE(chunk(test_support::base64_encode("xyz")));
    begin("two.deb", std::nullopt);
    EXPECT_EQ(read_file(second), "");
}

TEST_F(SelfUpdate, EmptySlotHasNoDownload) {
    auto piece = chunk(test_support::base64_encode("abc"));
    ASSERT_FALSE(piece);
    EXPECT_EQ(piece.error().message, "no download in progress");
    auto install = talvo_update_install(slot_, started_);
    ASSERT_FALSE(install);
    EXPECT_EQ(install.error().message, "no download in progress");
    EXPECT_TRUE(events_.empty());
}

TEST_F(SelfUpdate, BadBase64WritesNothing) {
    const std::string path = begin("a.deb", std::nullopt);
    ASSERT_TRUE(chunk(test_support::base64_encode("abc")));
    auto piece = chunk("YWJj-YWJj");
    ASSERT_FALSE(piece);
    EXPECT_EQ(piece.error().message, "bad base64");
    EXPECT_EQ(read_file(path), "abc");
    EXPECT_EQ(record()->received, 3u);
    EXPECT_EQ(events_.size(), 1u);
}

TEST_F(SelfUpdate, WhiteSpacePieceAppendsNothingButStillReports) {
    const std::string path = begin("a.deb", 6);
    ASSERT_TRUE(chunk(test_support::base64_encode("abc")));
    auto piece = chunk(" \r\n ");
    ASSERT_TRUE(piece);
    EXPECT_EQ(*piece, 3u);
    ASSERT_EQ(events_.size(), 2u);
    EXPECT_EQ(events_[1].received, 3u);
    EXPECT_EQ(events_[1].percent, 50);
    // An empty piece still opens the file: a file gone meanwhile fails it.
    fs::remove(path);
    auto gone = chunk("");
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().message, "No such file or directory");
    EXPECT_FALSE(fs::exists(path));  // appending never creates the file
    EXPECT_EQ(record()->received, 3u);
}

TEST_F(SelfUpdate, InstallChecksTheFileAndTheAnnouncedSize) {
    const std::string path = begin("a.deb", 3);
    auto install = talvo_update_install(slot_, started_);
    ASSERT_FALSE(install);
    EXPECT_EQ(install.error().message, "incomplete download");  // nothing received

    ASSERT_TRUE(chunk(test_support::base64_encode("ab")));
    std::ofstream(path, std::ios::app) << "zz";  // changed on disk behind the shell's back
    install = talvo_update_install(slot_, started_);
    ASSERT_FALSE(install);
    EXPECT_EQ(install.error().message, "incomplete download");

    begin("b.deb", 3);
    ASSERT_TRUE(chunk(test_support::base64_encode("abcd")));
    EXPECT_EQ(events_.back().percent, 100);  // more than announced
    install = talvo_update_install(slot_, started_);
    ASSERT_FALSE(install);
    EXPECT_EQ(install.error().message, "size mismatch");

    begin("c.deb", 3);
    ASSERT_TRUE(chunk(test_support::base64_encode("ab")));
    install = talvo_update_install(slot_, started_);
    ASSERT_FALSE(install);
    EXPECT_EQ(install.error().message, "size mismatch");
    EXPECT_EQ(exits_scheduled_, 0);
    EXPECT_EQ(record()->received, 2u);
}

TEST_F(SelfUpdate, PoisonedSlotRefusesEveryCommand) {
    begin("a.deb", std::nullopt);
    poison();
    auto began = talvo_update_begin(slot_, "b.deb", std::nullopt);
    ASSERT_FALSE(began);
    EXPECT_EQ(began.error().message, "state poisoned");
    EXPECT_TRUE(fs::exists(folder() / "b.deb"));  // the empty file stays
    auto piece = chunk(test_support::base64_encode("abc"));
    ASSERT_FALSE(piece);
    EXPECT_EQ(piece.error().message, "state poisoned");
    auto install = talvo_update_install(slot_, started_);
    ASSERT_FALSE(install);
    EXPECT_EQ(install.error().message, "state poisoned");
    EXPECT_TRUE(events_.empty());
}

TEST_F(SelfUpdate, FolderThatCannotBeCreatedLeavesTheRecord) {
    const std::string path = begin("a.deb", std::nullopt);
    fs::remove_all(folder());
    std::ofstream(folder()) << "a file where the folder should be";
    auto refused = talvo_update_begin(slot_, "b.deb", std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Not a directory");
    EXPECT_EQ(record()->path, path);

    // A temporary directory below a plain file cannot be created at all.
    std::ofstream(root_ / "plain-file") << "x";
    ::setenv("TMPDIR", (root_ / "plain-file" / "tmp").c_str(), 1);
    refused = talvo_update_begin(slot_, "b.deb", std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Not a directory");
    EXPECT_EQ(record()->path, path);
}

TEST_F(SelfUpdate, MissingTemporaryDirectoryIsCreated) {
    const fs::path nested = root_ / "new" / "tmp";
    ::setenv("TMPDIR", nested.c_str(), 1);
    EXPECT_EQ(begin("a.deb", std::nullopt), (nested / "talvo-update" / "a.deb").string());
}

TEST_F(SelfUpdate, FolderOpenToOthersIsTightenedAndUsed) {
    // Made by another program under a loose umask: still this user's own folder.
    // Others may read a 0755 folder, but not plant files: it stays as it is.
    const std::pair<mode_t, mode_t> kModes[] = {{0775, 0700}, {0777, 0700}, {0755, 0755}};
    for (const auto& [mode, after] : kModes) {
        fs::create_directories(folder());
        ASSERT_EQ(::chmod(folder().c_str(), mode), 0);
        EXPECT_TRUE(talvo_update_begin(slot_, "a.deb", std::nullopt)) << std::oct << mode;
        struct stat info {};
        ASSERT_EQ(::stat(folder().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, after) << std::oct << mode;
    }
}

TEST_F(SelfUpdate, InstallerNameThatIsNoRegularFileIsRefusedWithoutBlocking) {
    fs::create_directories(folder());
    ::chmod(folder().c_str(), 0700);
    // A FIFO without a reader, and one with a reader (which an open for writing would meet).
    ASSERT_EQ(::mkfifo((folder() / "a.deb").c_str(), 0600), 0);
    auto refused = talvo_update_begin(slot_, "a.deb", std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "No such device or address");
    const int reader = ::open((folder() / "a.deb").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    refused = talvo_update_begin(slot_, "a.deb", std::nullopt);
    ::close(reader);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "No such device or address");
    // A directory under the name.
    fs::create_directory(folder() / "b.deb");
    refused = talvo_update_begin(slot_, "b.deb", std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Is a directory");
    EXPECT_FALSE(record());
}

TEST_F(SelfUpdate, FolderOfAnotherUserIsRefused) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give the folder away";
    }
    fs::create_directory(folder());
    ::chmod(folder().c_str(), 0700);
    ASSERT_EQ(::chown(folder().c_str(), 65534, 65534), 0);
    auto refused = talvo_update_begin(slot_, "a.deb", std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("belongs to another user"), std::string::npos)
        << refused.error().message;
    EXPECT_TRUE(fs::is_empty(folder()));
}

TEST_F(SelfUpdate, PlantedSymbolicLinksAreNotFollowed) {
    // A link in place of the folder.
    const fs::path elsewhere = root_ / "elsewhere";
    fs::create_directory(elsewhere);
    ::chmod(elsewhere.c_str(), 0700);
    fs::create_directory_symlink(elsewhere, folder());
    auto refused = talvo_update_begin(slot_, "a.deb", std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("is a symbolic link"), std::string::npos)
        << refused.error().message;
    EXPECT_TRUE(fs::is_empty(elsewhere));
    fs::remove(folder());

    // A link in place of the installer file.
    const fs::path victim = root_ / "victim";
    std::ofstream(victim) << "keep me";
    fs::create_directory(folder());
    ::chmod(folder().c_str(), 0700);
    fs::create_symlink(victim, folder() / "a.deb");
    refused = talvo_update_begin(slot_, "a.deb", std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Too many levels of symbolic links");
    EXPECT_EQ(read_file(victim), "keep me");

    // A link swapped in after the file was created.
    const std::string path = begin("b.deb", std::nullopt);
    fs::remove(path);
    fs::create_symlink(victim, path);
    auto piece = chunk(test_support::base64_encode("evil"));
    ASSERT_FALSE(piece);
    EXPECT_EQ(read_file(victim), "keep me");
    EXPECT_EQ(record()->received, 0u);
    auto install = talvo_update_install(slot_, started_);
    ASSERT_FALSE(install);
    EXPECT_EQ(install.error().message, "incomplete download");
}

}  // namespace
}  // namespace talvo
