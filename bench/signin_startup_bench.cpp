// decide_start_address with no stored record, inside the test bed (real gnome-keyring on a
// private session bus, no portal request since there is nothing to hand over). Target: under
// 5 ms. The first call of a process pays for the connection to the Secret Service, which is
// what a real start-up pays; it is timed on its own, then the steady state. Each first-call
// benchmark needs a process of its own (select it with --benchmark_filter):
//   FirstCallNoRecord          the decision alone pays the connection;
//   FirstCallAfterWarmUp       the warm-up was started 50 ms before (start-up spends about
//                              100 ms on GTK, WebKit and the manifest between the two points).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "bed/main.hpp"
#include "bed/paths.hpp"
#include "signin/startup_decision.hpp"
#include "signin/store_warmup.hpp"

namespace {

const std::string kPanel = "https://app.talvo.ir/app/skyfold?standalone=1&sv=1.0.0.2";

// The decision writes one log line per call; the benchmark's own output stays readable.
class QuietStderr {
  public:
    QuietStderr() : saved_(::dup(STDERR_FILENO)) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDERR_FILENO);
        ::close(null);
    }
    ~QuietStderr() {
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }

  private:
    int saved_;
};

void BM_DecideStartFirstCallNoRecord(benchmark::State& state) {
    QuietStderr quiet;
    for (auto _ : state) {
        benchmark::DoNotOptimize(talvo::decide_start_address(kPanel));
    }
}
BENCHMARK(BM_DecideStartFirstCallNoRecord)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DecideStartFirstCallAfterWarmUp(benchmark::State& state) {
    QuietStderr quiet;
    talvo::warm_up_signin_store();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (auto _ : state) {
        benchmark::DoNotOptimize(talvo::decide_start_address(kPanel));
    }
}
BENCHMARK(BM_DecideStartFirstCallAfterWarmUp)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DecideStartNoRecord(benchmark::State& state) {
    QuietStderr quiet;
    for (auto _ : state) {
        benchmark::DoNotOptimize(talvo::decide_start_address(kPanel));
    }
}
BENCHMARK(BM_DecideStartNoRecord)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    ::bed::reexec_inside(argc, argv, ::bed::Parts::keyring);
    const std::string dir = ::bed::bed_dir() + "/signin-bench";
    ::setenv("TALVO_SIGNIN_DIR", dir.c_str(), 1);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
