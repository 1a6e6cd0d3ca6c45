// URL parser throughput: each item is one parse followed by one serialisation (href).
//
//   url_bench [--urltestdata=PATH] [benchmark flags]
//
// The conformance inputs come from PATH, else from $URL_BENCH_DATA, else from the file named at
// build time. The portal set is 1,000 addresses generated here, shaped like the panel's own, on
// hosts that are nearly all distinct.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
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

// One host of a portal address. Most are distinct (a numbered label), so that the parser's small
// per-thread cache of international names rarely answers and the figure is the parser's own work;
// the panel's fixed hosts, addresses by number and international names all come up.
std::string generate_host(std::mt19937& random) {
    static const char* const kFixed[] = {
        "app.talvo.ir",
        "play.talvo.ir",
        "APP.Talvo.IR",
        "talvo.ir",
    };
    static const char* const kLabels[] = {"cdn", "static", "beta", "edge", "game", "m", "Media"};
    static const char* const kZones[] = {"talvo.ir", "eu.talvo.ir", "app.talvo.ir", "talvo.com"};
    static const char* const kInternational[] = {
        "\xd8\xaa\xd9\x84\xd9\x88",                                          // Persian
        "m\xc3\xbcnchen",                                                    // German
        "\xe6\x97\xa5\xe6\x9c\xac",                                          // Japanese
        "\xcf\x80\xce\xb1\xce\xb9\xcf\x87\xce\xbd\xce\xaf\xce\xb4\xce\xb9",  // Greek
        "xn--mgba3gch31f060k",                                               // already Punycode
    };
    auto pick = [&](auto& list) { return std::string(list[random() % std::size(list)]); };
    const std::string number = std::to_string(random() % 100000);
    switch (random() % 8) {
        case 0:
            return pick(kFixed);
        case 1:
        case 2:
            return pick(kInternational) + ".s" + number + "." + pick(kZones);
        case 3:
            return "10." + std::to_string(random() % 256) + "." + std::to_string(random() % 256) +
                   "." + std::to_string(random() % 256);
        case 4:
            return "[2001:db8::" + std::to_string(random() % 10000) + ":7]";
        default:
            return pick(kLabels) + number + "." + pick(kZones);
    }
}

// Addresses like https://app.talvo.ir/app/skyfold?standalone=1&sv=1.0.0.2: many hosts (see
// generate_host), paths of one to four segments, queries and fragments.
std::vector<Case> generate_portal_addresses() {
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
        address += generate_host(random);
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
