// Uncontended device lock and one sign-out marker read, on tmpfs (XDG_RUNTIME_DIR or /dev/shm).
// Target: median under 100 µs each; each runs nine repetitions and reports mean, median and
// spread.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "shared_signin/lock.hpp"
#include "shared_signin/marker.hpp"

namespace {

// Times the device lock and the sign-out marker, each in a directory of its own that is removed
// after the loop. The process id in the name keeps benchmark processes running side by side from
// contending for one lock. An unset or empty XDG_RUNTIME_DIR falls back to /dev/shm.
std::filesystem::path tmpfs_dir(const char* name) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::filesystem::path base = runtime && *runtime ? runtime : "/dev/shm";
    return base / (std::string(name) + "-" + std::to_string(::getpid()));
}

void BM_DeviceLockAcquireRelease(benchmark::State& state) {
    const auto dir = tmpfs_dir("signin-bench-lock");
    for (auto _ : state) {
        auto lock = shared_signin::acquire_device_lock(dir, shared_signin::LOCK_TIMEOUT);
        if (!lock) {
            state.SkipWithError("lock not obtained");
            // Leaves the loop rather than the function, so the directory is still removed.
            break;
        }
        // Released within the same iteration, so the next acquire does not wait for this one.
        shared_signin::release_device_lock(*lock);
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_DeviceLockAcquireRelease)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

void BM_ReadSignedOutAt(benchmark::State& state) {
    const auto dir = tmpfs_dir("signin-bench-marker");
    // Written before the loop, so only reads are timed.
    shared_signin::write_signed_out_at(dir);
    for (auto _ : state) {
        benchmark::DoNotOptimize(shared_signin::read_signed_out_at(dir));
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ReadSignedOutAt)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
