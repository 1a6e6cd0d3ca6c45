/*
 * Pins down the rules behind the window commands: how a requested size is brought into range, how
 * a label is filtered, and which operation names are known. Sizes and labels run as tables with
 * one test per row, while the operation names share a single test. The functions are called
 * directly with plain values, and no test here creates a window.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "main/windows/window_commands.hpp"

namespace talvo {
namespace {

struct SizeCase {
    const char* name;
    // Points at one of two limit sets, whose defaults agree but whose lower bounds differ.
    const SizeLimits* limits;
    std::optional<double> width;
    std::optional<double> height;
    WindowSize expected;
};

void PrintTo(const SizeCase& c, std::ostream* out) {
    *out << c.name;
}

class ClampWindowSize : public testing::TestWithParam<SizeCase> {};

TEST_P(ClampWindowSize, KeepsDefaultsAndBounds) {
    const auto& c = GetParam();
    EXPECT_EQ(clamp_window_size(*c.limits, c.width, c.height), c.expected);
}

// Width and height are handled apart: 9000 with no height gives 7680 by 800, one clamped and one
// default. The bounds themselves pass, fractions are not rounded, and 320 by 240 stays as it is
// under kWindowCtlSize but rises to 480 by 360 under kFurtherWindowSize.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ClampWindowSize,
    testing::Values(
        SizeCase{"ctl_defaults", &kWindowCtlSize, std::nullopt, std::nullopt, {1280, 800}},
        SizeCase{"ctl_too_narrow_too_tall", &kWindowCtlSize, 100, 5000, {320, 4320}},
        SizeCase{"ctl_lower_bounds_pass", &kWindowCtlSize, 320, 240, {320, 240}},
        SizeCase{"ctl_upper_bounds_pass", &kWindowCtlSize, 7680, 4320, {7680, 4320}},
        SizeCase{"ctl_negative_width", &kWindowCtlSize, -5, 600, {320, 600}},
        SizeCase{"ctl_width_only", &kWindowCtlSize, 9000, std::nullopt, {7680, 800}},
        SizeCase{"ctl_fraction_passes", &kWindowCtlSize, 640.5, 480.25, {640.5, 480.25}},
        SizeCase{"further_defaults", &kFurtherWindowSize, std::nullopt, std::nullopt, {1280, 800}},
        SizeCase{"further_too_small", &kFurtherWindowSize, 200, 100, {480, 360}},
        SizeCase{"further_ctl_minimum_is_too_small", &kFurtherWindowSize, 320, 240, {480, 360}},
        SizeCase{"further_too_big", &kFurtherWindowSize, 1e9, 1e9, {7680, 4320}}),
    [](const auto& info) { return std::string(info.param.name); });

struct LabelCase {
    const char* name;
    // No label at all and a label without one allowed character both end as talvo-game.
    std::optional<std::string> label;
    std::string expected;
};

void PrintTo(const LabelCase& c, std::ostream* out) {
    *out << c.name;
}

class FurtherWindowLabel : public testing::TestWithParam<LabelCase> {};

TEST_P(FurtherWindowLabel, FiltersToTheLabelSet) {
    EXPECT_EQ(further_window_label(GetParam().label), GetParam().expected);
}

// Characters are dropped before the length is cut to 48: ten marks and fifty b give 48 b, where
// cutting first would leave only 38. Dropped characters are not replaced, so private game! becomes
// privategame.
INSTANTIATE_TEST_SUITE_P(
    Labels, FurtherWindowLabel,
    testing::Values(LabelCase{"not_given", std::nullopt, "talvo-game"},
                    LabelCase{"kept_as_is", "talvo-battle-1", "talvo-battle-1"},
                    LabelCase{"two_words_and_mark", "private game!", "privategame"},
                    LabelCase{"case_kept", "Private_Room-2", "Private_Room-2"},
                    LabelCase{"sixty_allowed_keep_48", std::string(60, 'a'), std::string(48, 'a')},
                    LabelCase{"dropped_do_not_count", std::string(10, '!') + std::string(50, 'b'),
                              std::string(48, 'b')},
                    LabelCase{"none_allowed", "!!! ...", "talvo-game"},
                    LabelCase{"empty", "", "talvo-game"},
                    LabelCase{"non_ascii_only", "\xd8\xaa\xd8\xa7\xd9\x84", "talvo-game"},
                    LabelCase{"non_ascii_dropped", "ta\xd8\xaalvo", "talvo"},
                    LabelCase{"main_passes", "main", "main"}),
    [](const auto& info) { return std::string(info.param.name); });

// Comparing the returned optional with a plain value also fails when it is empty, so these lines
// need no separate check for a value.
TEST(WindowOp, MatchesTheSevenNamesExactly) {
    EXPECT_EQ(parse_window_op("size"), WindowOp::Size);
    EXPECT_EQ(parse_window_op("close"), WindowOp::Close);
    EXPECT_EQ(parse_window_op("front"), WindowOp::Front);
    EXPECT_EQ(parse_window_op("framed"), WindowOp::Framed);
    EXPECT_EQ(parse_window_op("frameless"), WindowOp::Frameless);
    EXPECT_EQ(parse_window_op("maximize"), WindowOp::Maximize);
    EXPECT_EQ(parse_window_op("fullscreen"), WindowOp::Fullscreen);
    // The near misses differ by case, a trailing space, an added letter or a missing one, so
    // prefix matching or case folding in the parser would fail here.
    for (const char* other : {"Size", "minimize", "", "size ", "sizes", "frame", "FULLSCREEN",
                              "unmaximize", "restore"}) {
        EXPECT_FALSE(parse_window_op(other)) << other;
    }
}

}  // namespace
}  // namespace talvo
