// Opening a library on first use: a missing library or function is an error that names it, and
// the answer, good or bad, is the same on every later call.

#include <gtest/gtest.h>

#include <cstring>

#include "desk/core/on_demand_library.hpp"

namespace {

TEST(OnDemandLibrary, GivesTheFunctionsOfALibraryThatIsThere) {
    desk::OnDemandLibrary libc("libc.so.6");
    ASSERT_TRUE(libc.load());
    auto length = libc.function<decltype(std::strlen)>("strlen");
    ASSERT_TRUE(length);
    EXPECT_EQ((*length)("four"), 4u);
}

TEST(OnDemandLibrary, AMissingLibraryIsAnErrorThatNamesItEveryTime) {
    desk::OnDemandLibrary missing("libdesk-no-such-library.so.1");
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto opened = missing.load();
        ASSERT_FALSE(opened);
        EXPECT_NE(
            std::move(opened).error().message.find("cannot load libdesk-no-such-library.so.1"),
            std::string::npos);
        auto symbol = missing.symbol("anything");
        ASSERT_FALSE(symbol);
        EXPECT_NE(std::move(symbol).error().message.find("libdesk-no-such-library.so.1"),
                  std::string::npos);
    }
}

TEST(OnDemandLibrary, AMissingFunctionIsAnErrorThatNamesIt) {
    desk::OnDemandLibrary libc("libc.so.6");
    auto symbol = libc.symbol("desk_no_such_function");
    ASSERT_FALSE(symbol);
    EXPECT_NE(std::move(symbol).error().message.find("libc.so.6 has no desk_no_such_function"),
              std::string::npos);
}

}  // namespace
