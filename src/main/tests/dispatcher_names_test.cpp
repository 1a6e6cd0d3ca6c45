#include <gtest/gtest.h>

#include <set>
#include <string>

#include "main/dispatcher.hpp"

namespace talvo {
namespace {

TEST(DispatcherNames, EveryCommandMatchesItsOwnNameOnly) {
    std::set<Command> seen;
    for (const CommandName& entry : kCommandNames) {
        const auto matched = match_command(entry.name);
        ASSERT_TRUE(matched) << entry.name;
        EXPECT_EQ(*matched, entry.command) << entry.name;
        seen.insert(entry.command);
    }
    EXPECT_EQ(seen.size(), kCommandNames.size()) << "two names share a command";
}

TEST(DispatcherNames, TableIsOrderedByLengthWithinTheBounds) {
    std::size_t previous = 0;
    for (const CommandName& entry : kCommandNames) {
        EXPECT_GE(entry.name.size(), previous) << entry.name;
        EXPECT_GE(entry.name.size(), kShortestCommandName);
        EXPECT_LE(entry.name.size(), kLongestCommandName);
        previous = entry.name.size();
    }
}

class NotACommand : public testing::TestWithParam<std::string> {};

TEST_P(NotACommand, IsNotHandled) {
    EXPECT_FALSE(match_command(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Names, NotACommand,
                         testing::Values("TTS_STOP",           // letter case
                                         "Talvo_gate_open",    // one letter's case
                                         "talvo_gate_open ",   // trailing blank
                                         " talvo_gate_open",   // leading blank
                                         "talvo_gate",         // proper prefix (first ten bytes)
                                         "talvo_gate_opener",  // longer
                                         "talvo_signin_forget_her",    // prefix of the longest
                                         "talvo_signin_forget_here_",  // 25 bytes
                                         "tts_sto",                    // 7 bytes
                                         "", "x",                      // far too short
                                         std::string(1000, 'a'),       // far too long
                                         "yelt_devtools",              // permission-only names
                                         "yelt_private_window", "yelt_set_options",
                                         "window.is_maximized",         // a framework group command
                                         std::string("tts_stop\0", 9),  // embedded NUL
                                         "tts_st\xc3\xb6p"));  // same length, non-ASCII byte

}  // namespace
}  // namespace talvo
