/*
 * Checks the signed-out marker, a small text file holding one decimal number that records the
 * latest sign-out. A table of texts drives the parser alone, and the fixture tests then run the
 * reader and writer on a real file in a scratch directory. The reader gives 0 whenever there is no
 * usable value, while the writer must always leave a larger number than the one before. The last
 * tests put links, loose permissions and a FIFO in the way.
 */
#include "shared_signin/marker.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <limits>
#include <string>

#include "scratch/dir.hpp"
#include "shared_signin/context.hpp"

namespace shared_signin {
namespace {

// A value of nullopt means the text must be rejected, which the parser keeps apart from a valid 0.
struct ParseCase {
    std::string text;
    std::optional<std::int64_t> value;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ParseCase. PrintToString escapes line breaks and odd bytes in failure messages.
void PrintTo(const ParseCase& c, std::ostream* out) {
    *out << testing::PrintToString(c.text);
}

class ParseSignedOutAt : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseSignedOutAt, ReadsOneSignedDecimal) {
    EXPECT_EQ(parse_signed_out_at(GetParam().text), GetParam().value) << GetParam().text;
}

// The range edges differ by one: 9223372036854775807 is the largest int64 and passes, while
// 9223372036854775808 must be refused rather than wrapped or clamped. The literal before "9" is
// split because a hex escape takes in every hex digit that follows it.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseSignedOutAt,
    testing::Values(ParseCase{"1700000000123\n", 1700000000123}, ParseCase{" +42 ", 42},
                    ParseCase{"-5", -5}, ParseCase{"0", 0}, ParseCase{"007", 7},
                    ParseCase{"\xE2\x80\x83"
                              "9\xC2\xA0",
                              9},  // Unicode white space
                    ParseCase{"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
                    ParseCase{"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
                    ParseCase{"9223372036854775808", std::nullopt},
                    ParseCase{"-9223372036854775809", std::nullopt},
                    ParseCase{"99999999999999999999999", std::nullopt},
                    ParseCase{"12a", std::nullopt}, ParseCase{"1 2", std::nullopt},
                    ParseCase{"", std::nullopt}, ParseCase{" \n", std::nullopt},
                    ParseCase{"+", std::nullopt}, ParseCase{"-", std::nullopt},
                    ParseCase{"+-1", std::nullopt}, ParseCase{"0x10", std::nullopt},
                    ParseCase{"1.5", std::nullopt}, ParseCase{"\xD9\xA1", std::nullopt},
                    ParseCase{"1\xFF", std::nullopt}));

class Marker : public testing::Test {
  protected:
    std::filesystem::path marker() const { return dir_.path() / "signed-out-at"; }
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the next read.
    void write_text(const std::string& text) const { std::ofstream(marker()) << text; }
    std::string read_text() const {
        std::ifstream in(marker());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    scratch::Dir dir_{"signin-test"};
};

TEST_F(Marker, MissingReadsZero) {
    EXPECT_EQ(read_signed_out_at(dir_.path()), 0);
}

TEST_F(Marker, MissingDirectoryReadsZero) {
    EXPECT_EQ(read_signed_out_at(dir_.path() / "absent"), 0);
}

TEST_F(Marker, ReadsTheFile) {
    write_text("1700000000123\n");
    EXPECT_EQ(read_signed_out_at(dir_.path()), 1700000000123);
    write_text("12a\n");
    // Unparsable text reads as 0, just like a missing file.
    EXPECT_EQ(read_signed_out_at(dir_.path()), 0);
}

TEST_F(Marker, WriteCreatesThePrivateDirectoryAndANewlineTerminatedValue) {
    const auto dir = dir_.path() / "a" / "b";
    const auto before = now_ms();
    write_signed_out_at(dir);
    struct stat info {};
    ASSERT_EQ(::stat(dir.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    std::ifstream in(dir / "signed-out-at");
    const std::string text(std::istreambuf_iterator<char>(in), {});
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_GE(std::stoll(text), before);
    // Nothing but the marker is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
}

// Both writes may fall in the same millisecond, so the clock alone cannot satisfy the strict
// comparison.
TEST_F(Marker, EverySignOutGrowsTheValue) {
    write_signed_out_at(dir_.path());
    const auto first = read_signed_out_at(dir_.path());
    write_signed_out_at(dir_.path());
    const auto second = read_signed_out_at(dir_.path());
    EXPECT_GT(second, first);
}

TEST_F(Marker, ValueAheadOfTheClockGrowsByOne) {
    // 86,400,000 ms puts the stored value a day ahead. The clock is then smaller, and the writer
    // has to go from the old value to ahead + 1.
    const auto ahead = now_ms() + 86'400'000;
    write_text(std::to_string(ahead) + "\n");
    write_signed_out_at(dir_.path());
    EXPECT_EQ(read_text(), std::to_string(ahead + 1) + "\n");
}

TEST_F(Marker, PlantedLinkIsReplacedNotFollowed) {
    const auto target = dir_.path() / "victim";
    std::ofstream(target) << "keep\n";
    std::filesystem::create_symlink(target, marker());
    write_signed_out_at(dir_.path());
    EXPECT_FALSE(std::filesystem::is_symlink(marker()));
    EXPECT_GT(read_signed_out_at(dir_.path()), 0);
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep\n");
}

// Made by another program of the family under a loose umask: ours, so tightened and read, and a
// sign-out made elsewhere is followed.
TEST_F(Marker, DirectoryWritableByOthersIsTightenedAndRead) {
    for (const mode_t mode : {0777, 0775}) {
        // Resets the value for the second pass, since the first pass ends with a clock-based one.
        write_text("77\n");
        ASSERT_EQ(::chmod(dir_.path().c_str(), mode), 0);
        EXPECT_EQ(read_signed_out_at(dir_.path()), 77);
        struct stat info {};
        ASSERT_EQ(::stat(dir_.path().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        // The read has already tightened the mode to 0700, so it is loosened again to put the
        // writer to the same test.
        ASSERT_EQ(::chmod(dir_.path().c_str(), mode), 0);
        write_signed_out_at(dir_.path());
        EXPECT_GT(read_signed_out_at(dir_.path()), 77);
    }
}

TEST_F(Marker, DirectoryThatIsALinkIsNotUsed) {
    write_text("77\n");
    // The link sits beside the scratch directory, not in it, and so is removed by hand at the end.
    const auto link = dir_.path().parent_path() / (dir_.path().filename().string() + "-link");
    std::filesystem::create_directory_symlink(dir_.path(), link);
    EXPECT_EQ(read_signed_out_at(link), 0);
    write_signed_out_at(link);
    EXPECT_EQ(read_text(), "77\n");
    std::filesystem::remove(link);
}

// Opening a FIFO for reading normally waits for a writer. None exists here, so a plain blocking
// open would hang the test.
TEST_F(Marker, FifoUnderTheNameDoesNotBlock) {
    ASSERT_EQ(::mkfifo(marker().c_str(), 0600), 0);
    EXPECT_EQ(read_signed_out_at(dir_.path()), 0);
}

}  // namespace
}  // namespace shared_signin
