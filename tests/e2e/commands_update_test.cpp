// Self-update through the real binary: the panel page hands an installer down in base64 pieces,
// follows the progress events, and has it started; the shell then exits with code 0.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "bed/main.hpp"
#include "bed/page_files.hpp"
#include "bed/wait.hpp"
#include "commands_driver.hpp"

namespace {

using namespace e2e;
using nlohmann::json;
namespace fs = std::filesystem;

// A little over 20 MiB, so that the last piece is a short one.
constexpr std::uint64_t kInstallerSize = 20u * 1024 * 1024 + 12345;
constexpr std::uint64_t kPieceSize = 1024 * 1024;
// The installer is a shell script that records its own path and argument count, followed by
// filler that the shell never reads (it stops at "exit").
const std::string kInstallerHeader =
    "#!/bin/sh\nprintf '%s %s' \"$0\" \"$#\" > \"$TMPDIR/installer-ran\"\nexit 0\n";

// The same bytes as the page's `installerBytes`.
std::string installer_bytes() {
    std::string bytes(kInstallerSize, '\0');
    bytes.replace(0, kInstallerHeader.size(), kInstallerHeader);
    for (std::uint64_t i = kInstallerHeader.size(); i < kInstallerSize; ++i) {
        const auto mixed = static_cast<std::uint32_t>(i) * 2654435761u;
        bytes[i] = static_cast<char>(((mixed >> 24) ^ i) & 0xFF);
    }
    return bytes;
}

// The page's helpers (tests/pages/update/helpers.js) in front of `body`.
std::string with_helpers(const std::string& body) {
    return bed::page_file("update/helpers.js") + body;
}

json outcome(const std::optional<json>& report) {
    if (!report) {
        return "no answer";
    }
    if (report->contains("error")) {
        return json{{"error", (*report)["error"]}};
    }
    return report->value("value", json("no value"));
}

json failed(const std::string& message) {
    return json{{"error", message}};
}

// The event text the shell must send: keys in this order, percent rounded half away from zero
// and capped at 100, -1 without a total.
std::string progress_text(std::uint64_t received, std::uint64_t total) {
    long percent = -1;
    if (total != 0) {
        percent =
            static_cast<long>(std::min<std::uint64_t>((200 * received + total) / (2 * total), 100));
    }
    return "{\"received\":" + std::to_string(received) + ",\"total\":" + std::to_string(total) +
           ",\"percent\":" + std::to_string(percent) + "}";
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class UpdateTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(portal.reset());
        const char* tmpdir = std::getenv("TMPDIR");
        ASSERT_NE(tmpdir, nullptr);
        temporary = tmpdir;
        folder = temporary / "talvo-update";
        ASSERT_TRUE(page.serve());
        program.emplace(std::vector<std::string>{},
                        std::vector<bed::EnvChange>{{"LANG", "en_US.UTF-8"}});
        ASSERT_TRUE(program->started()) << program->start_error();
        ASSERT_TRUE(page.wait_ready(30s)) << program->stderr_text();
    }

    json call(const std::string& name, const json& args) {
        return outcome(page.invoke(name, args));
    }

    enum class Sending { OneByOne, AtOnce };

    // Hands the test installer down in pieces of `piece` bytes (tests/pages/update/transfer.js):
    // the page's {path, answers, events}.
    json transfer(std::uint64_t piece, Sending sending) {
        const json constants = {{"header", kInstallerHeader},
                                {"size", kInstallerSize},
                                {"piece", piece},
                                {"atOnce", sending == Sending::AtOnce}};
        const auto sent = page.run(with_helpers("const c = " + constants.dump() + ";\n" +
                                                bed::page_file("update/transfer.js")),
                                   60s);
        EXPECT_TRUE(sent) << program->stderr_text();
        return sent ? outcome(sent) : json::object();
    }

    // Each piece's answer and progress event: the size received after it.
    static std::pair<json, std::vector<std::string>> expected_progress(std::uint64_t piece) {
        json answers = json::array();
        std::vector<std::string> events;
        for (std::uint64_t received = 0; received < kInstallerSize;) {
            received = std::min(received + piece, kInstallerSize);
            answers.push_back(received);
            events.push_back(progress_text(received, kInstallerSize));
        }
        return {answers, events};
    }

    bed::Portal portal;
    DrivenPage page{portal, "/app/skyfold"};
    std::optional<bed::Program> program;
    fs::path temporary;
    fs::path folder;
};

TEST_F(UpdateTest, InstallerHandedDownInPiecesRunsAndTheShellExitsWithZero) {
    const json result = transfer(kPieceSize, Sending::OneByOne);
    ASSERT_TRUE(result.contains("path")) << result.dump();

    // The name loses its folders and its blank; the file lies in the private update folder.
    const fs::path expected_path = folder / "SetupTool.AppImage";
    EXPECT_EQ(result["path"], expected_path.string());
    EXPECT_FALSE(fs::exists(temporary / "x"));
    struct stat folder_info {};
    ASSERT_EQ(::stat(folder.c_str(), &folder_info), 0);
    EXPECT_EQ(folder_info.st_mode & 0777, 0700u);

    const auto [answers, events] = expected_progress(kPieceSize);
    EXPECT_EQ(result["answers"], answers);
    EXPECT_EQ(result["events"].get<std::vector<std::string>>(), events);
    EXPECT_EQ(events.back(), "{\"received\":20983865,\"total\":20983865,\"percent\":100}");
    EXPECT_EQ(events.front(), "{\"received\":1048576,\"total\":20983865,\"percent\":5}");

    const std::string written = read_file(expected_path);
    ASSERT_EQ(written.size(), kInstallerSize);
    EXPECT_TRUE(written == installer_bytes()) << "the installer's bytes differ";

    const auto install = page.run(
        "return {path: await invoke('talvo_update_install', {}),"
        " at: Date.now()};");
    ASSERT_TRUE(install);
    const json installed = outcome(install);
    ASSERT_TRUE(installed.contains("at")) << installed.dump();
    EXPECT_EQ(installed["path"], expected_path.string());

    // The installer ran as the program itself, without arguments.
    const fs::path marker = temporary / "installer-ran";
    EXPECT_TRUE(bed::wait_until([&] { return !read_file(marker).empty(); }, 5s));
    EXPECT_EQ(read_file(marker), expected_path.string() + " 0");

    ASSERT_TRUE(bed::wait_until([&] { return !program->running(); }, 10s, 5ms));
    const auto exited_at = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
    EXPECT_EQ(program->wait_exit(5s), 0) << program->stderr_text();
    const long long delay = exited_at - installed["at"].get<long long>();
    RecordProperty("exit_delay_ms", std::to_string(delay));
    EXPECT_GE(delay, 800) << "the shell must give the installer its head start";
    EXPECT_LE(delay, 5000);
}

// Pieces sent without waiting leave the page together and are answered later, from the writer:
// each answer still reports the size after its own piece, and the file is whole.
TEST_F(UpdateTest, PiecesSentAtOnceAreWrittenAndAnsweredInOrder) {
    const json result = transfer(kPieceSize / 16, Sending::AtOnce);
    ASSERT_TRUE(result.contains("path")) << result.dump();
    const auto [answers, events] = expected_progress(kPieceSize / 16);
    EXPECT_EQ(result["answers"], answers);
    EXPECT_EQ(result["events"].get<std::vector<std::string>>(), events);
    const std::string written = read_file(folder / "SetupTool.AppImage");
    ASSERT_EQ(written.size(), kInstallerSize);
    EXPECT_TRUE(written == installer_bytes()) << "the installer's bytes differ";
}

// A small installer that notes each of its runs (tests/pages/update/small-install.js) handed
// down in front of `body`.
std::string after_small_install(const std::string& body) {
    return bed::page_file("update/small-install.js") + body;
}

long long now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

TEST_F(UpdateTest, SecondInstallDoesNotStackASecondExit) {
    const auto installs = page.run(after_small_install(bed::page_file("update/second-install.js")));
    ASSERT_TRUE(installs) << program->stderr_text();
    const json result = outcome(installs);
    ASSERT_TRUE(result.contains("firstAt")) << result.dump();
    EXPECT_EQ(result["first"], (folder / "small.AppImage").string());

    // Both installers ran; the program ends once, with 0, after the first one's head start.
    const fs::path runs = temporary / "installer-runs";
    EXPECT_TRUE(bed::wait_until([&] { return read_file(runs) == "ran\nran\n"; }, 5s))
        << read_file(runs);
    ASSERT_TRUE(bed::wait_until([&] { return !program->running(); }, 10s, 5ms));
    const long long exited_at = now_ms();
    EXPECT_EQ(program->wait_exit(5s), 0) << program->stderr_text();
    EXPECT_GE(exited_at - result["firstAt"].get<long long>(), 800);
}

TEST_F(UpdateTest, ClosingTheWindowBeforeTheExitEndsCleanly) {
    const auto closed =
        page.run(after_small_install(bed::page_file("update/close-after-install.js")));
    ASSERT_TRUE(closed) << program->stderr_text();
    ASSERT_TRUE(bed::wait_until([&] { return !program->running(); }, 10s, 5ms));
    EXPECT_EQ(program->wait_exit(5s), 0) << program->stderr_text();
    EXPECT_TRUE(
        bed::wait_until([&] { return read_file(temporary / "installer-runs") == "ran\n"; }, 5s));
}

TEST_F(UpdateTest, ProgressEventsFollowThePercentRules) {
    const auto run = [&](const std::string& file) {
        return outcome(page.run(with_helpers(bed::page_file("update/" + file))));
    };
    // Without a total every event says -1; an empty piece or one of white space only appends
    // nothing and still reports.
    EXPECT_EQ(run("progress-without-total.js"),
              (json{{"answers", {3, 7, 7, 7, 8}},
                    {"events",
                     {progress_text(3, 0), progress_text(7, 0), progress_text(7, 0),
                      progress_text(7, 0), progress_text(8, 0)}}}));
    EXPECT_EQ(progress_text(8, 0), "{\"received\":8,\"total\":0,\"percent\":-1}");
    EXPECT_EQ(read_file(folder / "tool.AppImage"), "ABCDEFGH");

    // 1 of 200 is 0.5 and rounds up; 199 of 200 gives 100 before the end; 1 of 201 gives 0; more
    // than announced stays at 100 and cannot be installed.
    EXPECT_EQ(run("progress-percent.js"),
              (json{{"install", {{"error", "size mismatch"}}},
                    {"events",
                     {"{\"received\":1,\"total\":200,\"percent\":1}",
                      "{\"received\":199,\"total\":200,\"percent\":100}",
                      "{\"received\":1,\"total\":201,\"percent\":0}",
                      "{\"received\":251,\"total\":201,\"percent\":100}"}}}));
    // The second begin started the file over.
    EXPECT_EQ(read_file(folder / "tool.AppImage"), std::string(251, 'x'));
    EXPECT_TRUE(program->running());
}

TEST_F(UpdateTest, FailuresAnswerTheirMessageAndLoseNothing) {
    const std::string bad_name = "bad installer name";
    const std::string unsupported = "unsupported installer kind";
    const std::string idle = "no download in progress";
    EXPECT_EQ(call("talvo_update_chunk", {{"data", "QUJD"}}), failed(idle));
    EXPECT_EQ(call("talvo_update_install", json::object()), failed(idle));
    EXPECT_EQ(call("talvo_update_begin", {{"filename", "setup.zip"}, {"total", 6}}),
              failed(unsupported));
    EXPECT_EQ(call("talvo_update_begin", {{"filename", ".exe"}}), failed(unsupported));
    EXPECT_EQ(call("talvo_update_begin", {{"filename", "..."}}), failed(bad_name));
    EXPECT_EQ(call("talvo_update_begin", {{"filename", "C:\\Downloads\\"}}), failed(bad_name));
    EXPECT_EQ(call("talvo_update_begin", {{"filename", std::string(126, 'a') + ".deb"}}),
              failed(bad_name));
    EXPECT_EQ(call("talvo_update_begin", {{"filename", "setup.exe"}, {"total", -1}}),
              failed("invalid args 'total' for command 'talvo_update_begin': "
                     "expected an unsigned 64-bit integer"));
    // Still nothing to append to.
    EXPECT_EQ(call("talvo_update_chunk", {{"data", "QUJD"}}), failed(idle));

    const std::string path = (folder / "SetupTool.AppImage").string();
    EXPECT_EQ(call("talvo_update_begin", {{"filename", "../x/Setup Tool.AppImage"}, {"total", 6}}),
              path);
    EXPECT_EQ(call("talvo_update_install", json::object()), failed("incomplete download"));
    EXPECT_EQ(call("talvo_update_chunk", {{"data", "QUJD"}}), 3);
    // The URL-safe alphabet and anything else outside the standard one fail before writing.
    for (const std::string data : {"QU*J", "QU-J", "QU_J", "QUJ\xc3\xa9"}) {
        SCOPED_TRACE(data);
        EXPECT_EQ(call("talvo_update_chunk", {{"data", data}}), failed("bad base64"));
    }
    EXPECT_EQ(call("talvo_update_install", json::object()), failed("size mismatch"));
    EXPECT_EQ(call("talvo_update_chunk", {{"data", "REVG"}}), 6);
    EXPECT_EQ(read_file(path), "ABCDEF");
    // Not a program that can start: the download stays, the shell keeps running.
    const json start = call("talvo_update_install", json::object());
    ASSERT_TRUE(start.contains("error")) << start.dump();
    RecordProperty("start_error", start["error"].get<std::string>());
    EXPECT_EQ(start["error"].get<std::string>().rfind("Failed to start installer: ", 0), 0u)
        << start.dump();
    EXPECT_EQ(call("talvo_update_chunk", {{"data", "R"}}), 6) << "a lone symbol yields nothing";
    EXPECT_FALSE(bed::wait_until([&] { return !program->running(); }, 1500ms));
}

}  // namespace

BED_TEST_MAIN()
