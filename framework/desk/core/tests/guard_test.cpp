// The early return in both forms and the one place exceptions stop.

#include "desk/core/guard.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "desk/core/result.hpp"

namespace {

desk::Result<int> number(bool ok) {
    if (!ok) {
        return desk::fail("no number");
    }
    return 4;
}

desk::Result<void> check(bool ok) {
    if (!ok) {
        return desk::fail("check failed");
    }
    return {};
}

// Counts in `reached` how many of the two early returns were passed, so a test can tell where the
// function left, not only that it failed. With both flags true, it unwraps 4 and returns 8.
desk::Result<int> twice(bool number_ok, bool check_ok, int& reached) {
    DESK_TRY(value, number(number_ok));
    ++reached;
    DESK_TRY(check(check_ok));
    ++reached;
    return value * 2;
}

TEST(DeskTry, UnwrapsValuesAndChecksVoidResults) {
    struct Case {
        bool number_ok, check_ok;
        int reached;
        std::string error;  // empty: the value 8
    };
    // The second case leaves before the first increment, the third between the two, so each error
    // must come from its own step.
    const Case cases[] = {
        {true, true, 2, ""},
        {false, true, 0, "no number"},
        {true, false, 1, "check failed"},
    };
    for (const auto& c : cases) {
        int reached = 0;
        auto result = twice(c.number_ok, c.check_ok, reached);
        EXPECT_EQ(reached, c.reached);
        if (c.error.empty()) {
            // Must stop the test here: dereferencing a failed Result trips its assert.
            ASSERT_TRUE(result);
            EXPECT_EQ(*result, 8);
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().message, c.error);
        }
    }
}

std::vector<std::string> g_reports;

// Being noexcept, it would end the process if the push_back threw.
void record(std::string_view where, std::string_view what) noexcept {
    g_reports.push_back(std::string(where) + ": " + std::string(what));
}

TEST(Guarded, ReportsWhatItStopsAndTellsTheCaller) {
    desk::set_fault_sink(record);
    g_reports.clear();
    bool ran = false;
    EXPECT_TRUE(desk::guarded("quiet", [&] { ran = true; }));
    EXPECT_TRUE(ran);
    EXPECT_FALSE(desk::guarded("callback", [] { throw std::runtime_error("boom"); }));
    // An int has no what(), so the report carries a fixed text instead.
    EXPECT_FALSE(desk::guarded("thread", [] { throw 42; }));
    // Takes `record` out again, so that later faults do not add to g_reports.
    desk::set_fault_sink(nullptr);
    EXPECT_EQ(g_reports,
              (std::vector<std::string>{"callback: boom", "thread: an exception of unknown type"}));
}

}  // namespace
