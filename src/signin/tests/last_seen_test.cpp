// The claim of a newer sign-out marker: the focus handler and the watcher thread may meet the
// same marker at once, and only one of them may clear the browsing data and navigate.

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cstdint>
#include <thread>
#include <vector>

#include "signin/last_seen.hpp"

namespace {

TEST(ClaimNewerMarker, OnlyANewerValueIsClaimedAndTheValueNeverDrops) {
    std::atomic<std::int64_t> seen{100};
    EXPECT_FALSE(talvo::claim_newer_marker(seen, 100));
    EXPECT_FALSE(talvo::claim_newer_marker(seen, 99));
    EXPECT_FALSE(talvo::claim_newer_marker(seen, 0));
    EXPECT_EQ(seen.load(), 100);
    EXPECT_TRUE(talvo::claim_newer_marker(seen, 101));
    EXPECT_EQ(seen.load(), 101);
    EXPECT_FALSE(talvo::claim_newer_marker(seen, 101));
}

TEST(ClaimNewerMarker, ChecksThatMeetTheSameMarkerReactOnce) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 2000;
    std::atomic<std::int64_t> seen{0};
    std::atomic<int> claims{0};
    std::barrier start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (std::int64_t round = 1; round <= kRounds; ++round) {
                start.arrive_and_wait();
                if (talvo::claim_newer_marker(seen, round)) {
                    claims.fetch_add(1);
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(claims.load(), kRounds);
    EXPECT_EQ(seen.load(), kRounds);
}

}  // namespace
