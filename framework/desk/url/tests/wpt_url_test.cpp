// Runs a web-platform-tests URL data file against the parser.
//
//   wpt_url_test <urltestdata.json>            every case: parse input against base, compare
//   wpt_url_test <toascii.json> --toascii      "https://" + input + "/x" must give the host
//
// One line per failing case, then "N passed, N failed"; the exit code is 1 when any failed.

#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>

#include "desk/url/url.hpp"

namespace {

using nlohmann::json;

// Loads the whole data file as one JSON array, then hands each object in it to the runner chosen
// by the mode. Both runners parse an address, compare what comes back with the values in the case
// and record one result in a shared tally. Failures are counted and printed in a single helper, so
// the runners add only passes themselves.
enum class Mode { UrlTestData, ToAscii };

// Passed by reference through a run. Array entries that are not objects count in neither field.
struct Tally {
    int passed = 0;
    int failed = 0;
};

// JSON escapes keep control characters and odd bytes readable in the report.
std::string quoted(const std::string& text) {
    // The replace handler matters because a strict dump throws on invalid UTF-8; here such bytes
    // come out as U+FFFD.
    return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

void report_failure(Tally& tally, const json& test, const std::string& why) {
    ++tally.failed;
    std::cout << "FAIL " << quoted(test.value("input", std::string{}));
    if (test.contains("base") && test["base"].is_string()) {
        std::cout << " base " << quoted(test["base"].get<std::string>());
    }
    std::cout << ": " << why << "\n";
}

void run_url_case(Tally& tally, const json& test) {
    const auto input = test.at("input").get<std::string>();
    std::optional<desk::url::Url> url;
    // A null base is treated like a missing one, and the input must then parse on its own.
    if (test.contains("base") && test["base"].is_string()) {
        url = desk::url::parse(input, test["base"].get<std::string>());
    } else {
        url = desk::url::parse(input);
    }
    // Cases without a "failure" key are expected to parse.
    if (test.value("failure", false)) {
        if (url) {
            report_failure(tally, test, "expected failure, got " + quoted(url->href()));
        } else {
            ++tally.passed;
        }
        return;
    }
    if (!url) {
        report_failure(tally, test, "expected " + quoted(test.value("href", "")) + ", got failure");
        return;
    }
    const std::pair<const char*, std::string> actual[] = {
        {"href", url->href()},       {"protocol", url->protocol()},  {"username", url->username},
        {"password", url->password}, {"host", url->host_and_port()}, {"hostname", url->hostname()},
        {"port", url->port_text()},  {"pathname", url->pathname()},  {"search", url->search()},
        {"hash", url->hash()},       {"origin", url->origin()},
    };
    std::string mismatches;
    for (const auto& [key, value] : actual) {
        // Keys the case leaves out are not compared, so a case without "origin" can still pass.
        if (!test.contains(key)) {
            continue;
        }
        const auto expected = test[key].get<std::string>();
        if (expected != value) {
            // Differences are gathered first, so a case with a wrong host and a wrong port still
            // gives one line and one failure.
            mismatches += std::string(mismatches.empty() ? "" : "; ") + key + " expected " +
                          quoted(expected) + ", got " + quoted(value);
        }
    }
    if (mismatches.empty()) {
        ++tally.passed;
    } else {
        report_failure(tally, test, mismatches);
    }
}

void run_toascii_case(Tally& tally, const json& test) {
    const auto input = test.at("input").get<std::string>();
    const auto url = desk::url::parse("https://" + input + "/x");
    // A null output means the host must be refused. The key has to be present, as operator[] on a
    // const object cannot add it.
    if (test["output"].is_null()) {
        if (url) {
            report_failure(tally, test, "expected failure, got host " + quoted(url->hostname()));
        } else {
            ++tally.passed;
        }
        return;
    }
    const auto expected = test["output"].get<std::string>();
    if (!url) {
        report_failure(tally, test, "expected " + quoted(expected) + ", got failure");
    } else if (url->host_and_port() != expected || url->hostname() != expected ||
               url->pathname() != "/x") {
        report_failure(tally, test,
                       "expected " + quoted(expected) + ", got " + quoted(url->host_and_port()));
    } else {
        ++tally.passed;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: wpt_url_test <data.json> [--toascii]\n";
        return 2;
    }
    // Any other second argument leaves the default mode in place.
    const Mode mode =
        argc > 2 && std::string(argv[2]) == "--toascii" ? Mode::ToAscii : Mode::UrlTestData;
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::cerr << "cannot open " << argv[1] << "\n";
        return 2;
    }
    std::stringstream text;
    text << file.rdbuf();
    // With exceptions turned off, malformed text yields a discarded value, which the next check
    // catches.
    const json data = json::parse(text.str(), nullptr, false);
    if (data.is_discarded() || !data.is_array()) {
        std::cerr << argv[1] << ": not a JSON array of test cases\n";
        return 2;
    }
    Tally tally;
    for (const auto& test : data) {
        // String entries are comments.
        if (!test.is_object()) {
            continue;
        }
        if (mode == Mode::ToAscii) {
            run_toascii_case(tally, test);
        } else {
            run_url_case(tally, test);
        }
    }
    std::cout << tally.passed << " passed, " << tally.failed << " failed\n";
    // An empty array exits with 0; usage, file and JSON errors have already returned 2.
    return tally.failed == 0 ? 0 : 1;
}
