// URL parser throughput: each item is one parse followed by one serialisation (href).
//
//   url_bench [--urltestdata=PATH] [benchmark flags]
//
// The conformance inputs come from PATH, else from $URL_BENCH_DATA, else from the file named at
// build time. The portal set is 1,000 addresses generated here, shaped like the panel's own.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "desk/url/url.hpp"

namespace {

struct Case {
    std::string input;
    std::optional<desk::url::Url> base;
};

std::string data_path = URL_BENCH_DEFAULT_DATA;

std::vector<Case> load_conformance_inputs() {
    std::vector<Case> cases;
    std::ifstream file(data_path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    const auto data = nlohmann::json::parse(text.str(), nullptr, false);
    if (!data.is_array()) {
        return cases;
    }
    for (const auto& test : data) {
        if (!test.is_object() || !test.contains("input")) {
            continue;
        }
        Case item{test["input"].get<std::string>(), std::nullopt};
        if (test.contains("base") && test["base"].is_string()) {
            item.base = desk::url::parse(test["base"].get<std::string>());
            if (!item.base) {
                continue;  // a failing base is not a parse of the input
            }
        }
        cases.push_back(std::move(item));
    }
    return cases;
}

// Addresses like https://app.talvo.ir/app/skyfold?standalone=1&sv=1.0.0.2: a few hosts and
// subdomains (some international), paths of one to four segments, queries and fragments.
std::vector<Case> generate_portal_addresses() {
    static const char* const kHosts[] = {
        "app.talvo.ir",
        "play.talvo.ir",
        "APP.Talvo.IR",
        "cdn.eu.talvo.ir",
        "static.talvo.ir",
        "talvo.ir",
        "beta.app.talvo.ir",
        "xn--mgba3gch31f060k.com",
        "\xd8\xaa\xd9\x84\xd9\x88.\xd8\xa7\xdb\x8c\xd8\xb1\xd8\xa7\xd9\x86",  // Persian label
        "m\xc3\xbcnchen.talvo.ir",
        "[2001:db8::7]",
        "127.0.0.1",
    };
    static const char* const kSegments[] = {
        "app",   "skyfold",    "api",     "auth",     "refresh", "sso",    "session",
        "games", "battle",     "profile", "settings", "static",  "js",     "main.3f9a1c.js",
        "img",   "avatar.png", "..",      "lobby",    "%D8%A7",  "league",
    };
    static const char* const kQueries[] = {
        "standalone=1&sv=1.0.0.2",
        "next=%2Fapp%2Fskyfold&ticket=9f8e7d6c5b4a",
        "page=2",
        "q=talvo game",
        "lang=fa&theme=dark",
        "utm_source=desktop&utm_medium=shell",
    };
    static const char* const kFragments[] = {"top", "section-2", "/route/inner", "tab=3"};
    std::mt19937 random(20240601);
    auto pick = [&](auto& list) { return list[random() % (sizeof list / sizeof list[0])]; };
    std::vector<Case> cases;
    cases.reserve(1000);
    for (int i = 0; i < 1000; ++i) {
        std::string address = (random() % 8 == 0) ? "http://" : "https://";
        address += pick(kHosts);
        if (random() % 10 == 0) {
            address += random() % 2 ? ":443" : ":8443";
        }
        const int segments = 1 + static_cast<int>(random() % 4);
        for (int s = 0; s < segments; ++s) {
            address += "/";
            address += pick(kSegments);
        }
        if (random() % 4 != 0) {
            address += "?";
            address += pick(kQueries);
        }
        if (random() % 5 == 0) {
            address += "#";
            address += pick(kFragments);
        }
        cases.push_back({std::move(address), std::nullopt});
    }
    return cases;
}

void run(benchmark::State& state, const std::vector<Case>& cases) {
    if (cases.empty()) {
        state.SkipWithError("no inputs (is the urltestdata.json path right?)");
        return;
    }
    std::size_t bytes = 0;
    for (const auto& item : cases) {
        bytes += item.input.size();
    }
    for (auto _ : state) {
        for (const auto& item : cases) {
            auto url = desk::url::parse(item.input, item.base ? &*item.base : nullptr);
            if (url) {
                std::string href = url->href();
                benchmark::DoNotOptimize(href.data());
            }
            benchmark::DoNotOptimize(url);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * cases.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_UrlTestDataInputs(benchmark::State& state) {
    static const std::vector<Case> cases = load_conformance_inputs();
    run(state, cases);
}

void BM_PortalAddresses(benchmark::State& state) {
    static const std::vector<Case> cases = generate_portal_addresses();
    run(state, cases);
}

BENCHMARK(BM_UrlTestDataInputs);
BENCHMARK(BM_PortalAddresses);

}  // namespace

int main(int argc, char** argv) {
    if (const char* env = std::getenv("URL_BENCH_DATA"); env != nullptr && *env != '\0') {
        data_path = env;
    }
    // Take our own flag out before Google Benchmark reads the rest.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--urltestdata=", 0) == 0) {
            data_path = arg.substr(14);
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
