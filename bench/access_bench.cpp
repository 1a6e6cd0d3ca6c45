// One access check on the application's real tables, as the channel runs it for every command:
// an admitted application command from "main" on the portal, an admitted framework command, a
// refused (misspelt) name, and a refused window label.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "desk/access/access.hpp"
#include "desk/url/url.hpp"
#include "manifest/app_manifest.hpp"

namespace {

// Times one access check per iteration against tables built from the embedded manifest. Each
// benchmark gives run_check a command, a window label and the number of grants it expects, and
// that number is confirmed before the timed loop starts. The tables sit in a function-local
// static, so the benchmarks share one instance, and a manifest that cannot be built ends the
// program.
const desk::AppDescription& description() {
    static const desk::AppDescription built = [] {
        auto result = talvo::application_manifest(talvo::embedded_assets());
        if (!result) {
            std::fprintf(stderr, "manifest: %s\n", result.error().message.c_str());
            std::abort();
        }
        return std::move(*result);
    }();
    return built;
}

desk::access::CallOrigin portal_origin() {
    auto address = desk::url::parse(std::string("https://") + TALVO_PORTAL_HOST +
                                    "/app/skyfold?standalone=1&sv=1.0.0.2");
    if (!address) {
        std::abort();
    }
    return desk::access::CallOrigin::remote(std::move(*address));
}

void run_check(benchmark::State& state, const char* command, const char* window,
               std::size_t expected_grants) {
    const auto& tables = description().tables;
    // Built once, before the loop, so parsing the address stays out of the measured time.
    const auto origin = portal_origin();
    // A refusal shows as an empty result, hence the 0 in the refused cases. On a mismatch nothing
    // is timed, so a changed manifest cannot pass for a change in speed.
    if (desk::access::check(tables, command, window, window, origin).size() != expected_grants) {
        state.SkipWithError("unexpected access decision");
        return;
    }
    for (auto _ : state) {
        auto admitted = desk::access::check(tables, command, window, window, origin);
        benchmark::DoNotOptimize(admitted.data());
    }
}

void BM_AdmittedAppCommand(benchmark::State& state) {
    run_check(state, "talvo_window_ctl", "main", 2);
}
void BM_AdmittedFrameworkCommand(benchmark::State& state) {
    run_check(state, "window.is_maximized", "main", 2);
}
void BM_RefusedName(benchmark::State& state) {
    // The last character is a capital I, not a small l, so the name has the admitted one's length
    // and differs only at its end.
    run_check(state, "talvo_window_ctI", "main", 0);
}
void BM_RefusedWindow(benchmark::State& state) {
    run_check(state, "talvo_window_ctl", "talvo-game", 0);
}

BENCHMARK(BM_AdmittedAppCommand);
BENCHMARK(BM_AdmittedFrameworkCommand);
BENCHMARK(BM_RefusedName);
BENCHMARK(BM_RefusedWindow);

}  // namespace

BENCHMARK_MAIN();
