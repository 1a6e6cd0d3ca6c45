// Matching a compiled capability pattern against the parsed address of the calling page: the
// access check does this on every command call, so it must stay well under a microsecond.

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "desk/core/compiler_quirks.hpp"
#include "desk/url/url.hpp"
#include "desk/urlpattern/urlpattern.hpp"

namespace {

using desk::urlpattern::URLPattern;
using desk::urlpattern::URLPatternInit;
using desk::urlpattern::URLPatternInput;

URLPattern capability(const char* hostname) {
    URLPatternInit init;
    init.protocol = "https";
    init.hostname = hostname;
    init.port = "";
    DESK_GCC12_BOGUS_RESTRICT(init.pathname = "*";)
    DESK_GCC12_BOGUS_RESTRICT(init.search = "*";)
    DESK_GCC12_BOGUS_RESTRICT(init.hash = "*";)
    auto pattern = URLPattern::create(init);
    if (!pattern) {
        std::abort();
    }
    return std::move(pattern).value();
}

desk::url::Url parsed(const char* address) {
    auto url = desk::url::parse(address);
    if (!url) {
        std::abort();
    }
    return std::move(*url);
}

void BM_CapabilityMatchSubdomain(benchmark::State& state) {
    const URLPattern pattern = capability("*.talvo.ir");
    const desk::url::Url url = parsed("https://app.talvo.ir/panel/games/42?tab=scores#top");
    for (auto _ : state) {
        benchmark::DoNotOptimize(pattern.test(url));
    }
}
BENCHMARK(BM_CapabilityMatchSubdomain);

void BM_CapabilityMatchOrigin(benchmark::State& state) {
    const URLPattern pattern = capability("app.talvo.ir");
    const desk::url::Url url = parsed("https://app.talvo.ir/panel/games/42?tab=scores#top");
    for (auto _ : state) {
        benchmark::DoNotOptimize(pattern.test(url));
    }
}
BENCHMARK(BM_CapabilityMatchOrigin);

void BM_CapabilityRefuseOtherPort(benchmark::State& state) {
    const URLPattern pattern = capability("*.talvo.ir");
    const desk::url::Url url = parsed("https://app.talvo.ir:8443/panel");
    for (auto _ : state) {
        benchmark::DoNotOptimize(pattern.test(url));
    }
}
BENCHMARK(BM_CapabilityRefuseOtherPort);

// For comparison: a pattern with a regexp group goes through PCRE2 (JIT).
void BM_RegexpGroupMatch(benchmark::State& state) {
    auto pattern = URLPattern::create("https://:sub.talvo.ir/games/:id(\\d+)", std::nullopt);
    if (!pattern) {
        std::abort();
    }
    const desk::url::Url url = parsed("https://app.talvo.ir/games/42");
    for (auto _ : state) {
        benchmark::DoNotOptimize(pattern->test(url));
    }
}
BENCHMARK(BM_RegexpGroupMatch);

// The Standard's match from a string (parse, then all eight components with results).
void BM_ExecFromString(benchmark::State& state) {
    const URLPattern pattern = capability("*.talvo.ir");
    const URLPatternInput input{std::string("https://app.talvo.ir/panel/games/42?tab=scores")};
    for (auto _ : state) {
        benchmark::DoNotOptimize(pattern.exec(input));
    }
}
BENCHMARK(BM_ExecFromString);

}  // namespace

BENCHMARK_MAIN();
