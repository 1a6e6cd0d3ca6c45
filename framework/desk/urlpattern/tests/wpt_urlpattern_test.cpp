// Runs the web-platform-tests URL Pattern data (urlpatterntestdata.json) against URLPattern,
// the way the browsers' test harness reads it: construction (or its error), the compiled
// component patterns, test() and exec() with their group results.
//
// Usage: wpt_urlpattern_test <urlpatterntestdata.json>
// Prints one line per failing case, then "N passed, N failed". Exits 0 exactly when the cases
// that fail are the known gaps listed below, so the list stays true in both directions.

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "desk/urlpattern/urlpattern.hpp"

using desk::urlpattern::IgnoreCase;
using desk::urlpattern::URLPattern;
using desk::urlpattern::URLPatternComponentResult;
using desk::urlpattern::URLPatternInit;
using desk::urlpattern::URLPatternInput;
using desk::urlpattern::URLPatternOptions;
using desk::urlpattern::URLPatternResult;
using nlohmann::json;

namespace {

// Cases that fail on purpose, found by their content (the data file gains and reorders cases
// from one version to the next) -> why they fail.
struct KnownGap {
    const char* pattern;  // the case's "pattern", as JSON
    const char* inputs;   // its "inputs", as JSON
    const char* why;
};
// Entries are compared as parsed JSON, so spacing and key order inside these strings do not
// matter. main reports an entry whose case now passes and one that no case in the data matches.
const KnownGap kKnownGaps[] = {
    // On "foobar", ECMAScript rejects an empty iteration of a quantified group ("(.*)?" after
    // "(.*)" took everything leaves group 1 undefined); PCRE2 accepts the empty iteration and
    // reports "".
    {R"([{"pathname": "*{}**?"}])", R"([{"pathname": "foobar"}])",
     "PCRE2 accepts an empty iteration of an optional group"},
};

// The known gap that `entry` is, if any.
const KnownGap* find_known_gap(const json& entry) {
    for (const KnownGap& gap : kKnownGaps) {
        // A case without the key yields JSON null here, which equals neither array, so it never
        // counts as a known gap.
        if (entry.value("pattern", json()) == json::parse(gap.pattern) &&
            entry.value("inputs", json()) == json::parse(gap.inputs)) {
            // The pointer goes into the static array, so it stays valid and can serve as the
            // entry's identity in main's set.
            return &gap;
        }
    }
    return nullptr;
}

// The order in which run_case checks components. It stops at the first mismatch, so this order
// also decides which one gets reported.
const char* const kComponents[] = {"protocol", "username", "password", "hostname",
                                   "port",     "pathname", "search",   "hash"};

// Maps a JSON key to its field, or null for an unknown key. to_init relies on the null to skip
// such keys; run_case dereferences the result unchecked, which holds because each name in
// kComponents has a branch here.
std::optional<std::string>* init_field(URLPatternInit& init, std::string_view name) {
    if (name == "protocol")
        return &init.protocol;
    if (name == "username")
        return &init.username;
    if (name == "password")
        return &init.password;
    if (name == "hostname")
        return &init.hostname;
    if (name == "port")
        return &init.port;
    if (name == "pathname")
        return &init.pathname;
    if (name == "search")
        return &init.search;
    if (name == "hash")
        return &init.hash;
    if (name == "baseURL")
        return &init.base_url;
    return nullptr;
}

// Copies just the known keys that hold strings. Other keys and non-string values are dropped
// without an error, so their fields keep their defaults, and an explicit "" still differs from a
// field that was not given.
URLPatternInit to_init(const json& object) {
    URLPatternInit init;
    for (const auto& [key, value] : object.items()) {
        if (auto* field = init_field(init, key); field && value.is_string()) {
            *field = value.get<std::string>();
        }
    }
    return init;
}

URLPatternOptions to_options(const json& object) {
    URLPatternOptions options;
    // contains() has to come first: operator[] on a const json must not be given a missing key.
    // contains() is also false for a value that is no object, so such a value yields the default
    // options.
    if (object.contains("ignoreCase") && object["ignoreCase"].is_boolean() &&
        object["ignoreCase"].get<bool>()) {
        options.ignore_case = IgnoreCase::Yes;
    }
    return options;
}

// new URLPattern(...pattern) with WebIDL's overload rules for these argument shapes.
desk::Result<URLPattern, desk::urlpattern::PatternError> construct(const json& args) {
    using desk::urlpattern::PatternError;
    if (args.empty()) {
        return URLPattern::create(URLPatternInit{});
    }
    const json& input = args[0];
    if (input.is_string()) {
        const std::string text = input.get<std::string>();
        if (args.size() == 1) {
            return URLPattern::create(text, std::nullopt);
        }
        // An object in second place selects the (input, options) overload, so no base URL is
        // passed on.
        if (args[1].is_object()) {
            if (args.size() > 2) {
                // (input, options, baseURL) fits no overload: the options string is no
                // dictionary.
                return desk::unexpected(PatternError{"options must be a dictionary"});
            }
            return URLPattern::create(text, std::nullopt, to_options(args[1]));
        }
        // Anything but a string here makes get() throw, which main reports as a malformed case.
        const std::string base = args[1].get<std::string>();
        const URLPatternOptions options =
            args.size() > 2 ? to_options(args[2]) : URLPatternOptions{};
        // The view points into the local string above, which lives until create() has returned.
        return URLPattern::create(text, std::string_view(base), options);
    }
    const URLPatternInit init = to_init(input);
    if (args.size() == 1) {
        return URLPattern::create(init);
    }
    if (args[1].is_string()) {
        // The Standard throws when an init comes with a separate base URL.
        return desk::unexpected(PatternError{"base URL with an init"});
    }
    // A second argument that is no string is read as the options; an init carries its base URL in
    // its own "baseURL" key.
    return URLPattern::create(init, to_options(args[1]));
}

// The arguments of one match. run_case builds them once and hands the same ones to test() and
// exec(), so the two answers can be compared.
struct Call {
    URLPatternInput input;
    std::optional<std::string> base;
};

// Starts from an empty init, so a case with no inputs is matched as if it had passed {}. A second
// input that is not a string leaves base unset.
Call to_call(const json& inputs) {
    Call call{URLPatternInit{}, std::nullopt};
    if (inputs.empty()) {
        return call;
    }
    if (inputs[0].is_string()) {
        call.input = inputs[0].get<std::string>();
    } else {
        call.input = to_init(inputs[0]);
    }
    if (inputs.size() > 1 && inputs[1].is_string()) {
        call.base = inputs[1].get<std::string>();
    }
    return call;
}

// The last return takes any name not tested above, so callers must pass a name from kComponents.
// The reference is used while the pattern is still alive.
const std::string& pattern_component(const URLPattern& pattern, std::string_view name) {
    if (name == "protocol")
        return pattern.protocol();
    if (name == "username")
        return pattern.username();
    if (name == "password")
        return pattern.password();
    if (name == "hostname")
        return pattern.hostname();
    if (name == "port")
        return pattern.port();
    if (name == "pathname")
        return pattern.pathname();
    if (name == "search")
        return pattern.search();
    return pattern.hash();
}

// Follows the same rule as pattern_component: names from kComponents only, with "hash" as the
// fall-through. The reference points into result.
const URLPatternComponentResult& result_component(const URLPatternResult& result,
                                                  std::string_view name) {
    if (name == "protocol")
        return result.protocol;
    if (name == "username")
        return result.username;
    if (name == "password")
        return result.password;
    if (name == "hostname")
        return result.hostname;
    if (name == "port")
        return result.port;
    if (name == "pathname")
        return result.pathname;
    if (name == "search")
        return result.search;
    return result.hash;
}

// new URL(base)[component] with the separators the harness strips off.
std::optional<std::string> base_url_component(const std::string& base, std::string_view name) {
    // A base that does not parse gives nullopt, which run_case turns into an expected "".
    auto url = desk::url::parse(base);
    if (!url) {
        return std::nullopt;
    }
    if (name == "protocol")
        return url->scheme;
    if (name == "hostname")
        return url->hostname();
    if (name == "port")
        return url->port_text();
    if (name == "pathname")
        return url->pathname();
    // A missing query and an empty one both read as "", since a component pattern has no way to
    // show the difference.
    if (name == "search")
        return url->query.value_or("");
    if (name == "hash")
        return url->fragment.value_or("");
    return std::nullopt;
}

// Tells whether the init names a component that comes before this one, in which case the base URL
// no longer supplies it. With {"hostname": "example.com"}, port, pathname, search and hash count
// as cut off, while protocol does not. Mere presence of the key counts, even with an empty value.
bool is_earlier_given(const json& init, std::string_view component) {
    static const std::map<std::string_view, std::vector<const char*>> kEarlier = {
        {"protocol", {}},
        {"hostname", {"protocol"}},
        {"port", {"protocol", "hostname"}},
        {"username", {}},
        {"password", {}},
        {"pathname", {"protocol", "hostname", "port"}},
        {"search", {"protocol", "hostname", "port", "pathname"}},
        {"hash", {"protocol", "hostname", "port", "pathname", "search"}},
    };
    // at() throws for a name that is not a key; the map covers all eight names in kComponents.
    for (const char* earlier : kEarlier.at(component)) {
        if (init.contains(earlier)) {
            return true;
        }
    }
    return false;
}

// Writes text as a JSON string literal, so quotes, control characters and empty values stay
// visible in a failure line.
std::string quote(const std::string& text) {
    return json(text).dump();
}

// Checks that four hex digits start at this offset, and is false when fewer than four characters
// remain. It has to succeed before hex4 is called.
bool is_hex4(std::string_view text, std::size_t at) {
    if (at + 4 > text.size()) {
        return false;
    }
    for (std::size_t i = at; i < at + 4; ++i) {
        // The cast matters because isxdigit is undefined for negative values, which a plain char
        // holding a non-ASCII byte can have.
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) {
            return false;
        }
    }
    return true;
}

// Needs a prior is_hex4 at the same offset: stoul would throw on text that does not start with a
// digit and stop early at a later non-digit.
unsigned hex4(std::string_view text, std::size_t at) {
    return static_cast<unsigned>(std::stoul(std::string(text.substr(at, 4)), nullptr, 16));
}

// The data holds lone surrogates ("\uD83D" alone), which JSON readers refuse. The browsers pass
// them to URLPattern as USVStrings, where each becomes U+FFFD; do the same before parsing.
std::string replace_lone_surrogates(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out.push_back(text[i]);
            continue;
        }
        if (text[i + 1] != 'u' || !is_hex4(text, i + 2)) {
            out.append(text.substr(i, 2));
            ++i;
            continue;
        }
        const unsigned unit = hex4(text, i + 2);
        // A high surrogate directly followed by an escaped low one is a valid pair of twelve
        // characters and is kept. The bound on i + 11 makes the reads at i + 6 and i + 7 valid,
        // and the short-circuit order keeps hex4 behind is_hex4.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 11 < text.size() + 0 && text[i + 6] == '\\' &&
            text[i + 7] == 'u' && is_hex4(text, i + 8) && hex4(text, i + 8) >= 0xDC00 &&
            hex4(text, i + 8) <= 0xDFFF) {
            out.append(text.substr(i, 12));
            // Eleven here and one from the loop's ++i step over the whole pair.
            i += 11;
            continue;
        }
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            out += "\\uFFFD";
        } else {
            out.append(text.substr(i, 6));
        }
        i += 5;
    }
    return out;
}

// Returns why the case fails, or nullopt when it passes.
std::optional<std::string> run_case(const json& entry) {
    const json& pattern_args = entry["pattern"];
    auto pattern = construct(pattern_args);
    // Without expected_obj an empty object is used, so each component is then checked against the
    // defaults worked out below.
    const json expected_obj = entry.value("expected_obj", json::object());
    if (expected_obj.is_string() && expected_obj.get<std::string>() == "error") {
        if (pattern) {
            return "construction succeeded, expected an error";
        }
        return std::nullopt;
    }
    if (!pattern) {
        return "construction failed: " + pattern.error().message;
    }

    // The compiled components, defaulted the way the harness does.
    std::optional<std::string> base_url;
    // An init's own "baseURL" wins over a string in second place. Read from the raw arguments,
    // because the expected values must not depend on the pattern under test.
    if (!pattern_args.empty() && pattern_args[0].is_object() &&
        pattern_args[0].contains("baseURL")) {
        base_url = pattern_args[0]["baseURL"].get<std::string>();
    } else if (pattern_args.size() > 1 && pattern_args[1].is_string()) {
        base_url = pattern_args[1].get<std::string>();
    }
    // Names components that must be exactly "" where the default would be something else. The list
    // is used again below for the expected groups.
    const json exactly_empty = entry.value("exactly_empty_components", json::array());
    const auto is_exactly_empty = [&](std::string_view component) {
        for (const auto& name : exactly_empty) {
            if (name.get<std::string>() == component) {
                return true;
            }
        }
        return false;
    };
    for (const char* component : kComponents) {
        std::string expected;
        if (expected_obj.contains(component)) {
            expected = expected_obj[component].get<std::string>();
        } else if (is_exactly_empty(component)) {
            expected = "";
        } else if (!pattern_args.empty() && pattern_args[0].is_object() &&
                   pattern_args[0].contains(component) &&
                   !pattern_args[0][component].get<std::string>().empty()) {
            // An empty string in the init does not reach this branch; it falls through to the
            // defaults below.
            expected = pattern_args[0][component].get<std::string>();
        } else if (!pattern_args.empty() && pattern_args[0].is_object() &&
                   is_earlier_given(pattern_args[0], component)) {
            expected = "*";
        } else if (base_url && std::string_view(component) != "username" &&
                   std::string_view(component) != "password") {
            // Username and password are kept out of this branch: they are not inherited from a
            // base URL and default to "*".
            expected = base_url_component(*base_url, component).value_or("");
        } else {
            expected = "*";
        }
        const std::string& actual = pattern_component(*pattern, component);
        if (actual != expected) {
            return std::string("pattern.") + component + " is " + quote(actual) + ", expected " +
                   quote(expected);
        }
    }

    const json inputs = entry.value("inputs", json::array());
    const Call call = to_call(inputs);
    // Three outcomes are told apart: the string "error" means the calls must fail, an object means
    // a match, and null or a missing key means no match.
    const json expected_match = entry.value("expected_match", json());
    // The result has two layers: its own truth value says that the call did not fail, and *tested
    // is the answer.
    auto tested = pattern->test(call.input, call.base);
    auto executed = pattern->exec(call.input, call.base);
    if (expected_match.is_string() && expected_match.get<std::string>() == "error") {
        // Both calls have to fail; one success is enough to fail the case.
        if (tested || executed) {
            return "matching succeeded, expected an error";
        }
        return std::nullopt;
    }
    if (!tested || !executed) {
        // error() is read from the call that failed; executed is asked only when tested holds a
        // value.
        return "matching failed: " + (tested ? executed.error().message : tested.error().message);
    }
    const bool expect_match = expected_match.is_object();
    if (*tested != expect_match) {
        return std::string("test() is ") + (*tested ? "true" : "false");
    }
    // exec() reports "no match" as an empty optional inside a successful result, so it must be
    // filled exactly when test() is true.
    if (executed->has_value() != expect_match) {
        return "exec() disagrees with test()";
    }
    if (!expect_match) {
        return std::nullopt;
    }
    // The first dereference opens the result, the second the optional; both were checked above.
    const URLPatternResult& result = **executed;

    // The inputs echo the arguments (or the expected ones).
    const json expected_inputs = expected_match.value("inputs", inputs);
    // With no arguments the expected list is empty, yet one entry is required, for the empty init
    // that to_call passes. The loop below then has nothing to compare.
    if (result.inputs.size() != std::max<std::size_t>(expected_inputs.size(), 1)) {
        return "exec().inputs has " + std::to_string(result.inputs.size()) + " entries";
    }
    for (std::size_t i = 0; i < expected_inputs.size(); ++i) {
        const URLPatternInput& input = result.inputs[i];
        const json& expected_input = expected_inputs[i];
        if (const auto* text = std::get_if<std::string>(&input)) {
            if (!expected_input.is_string() || *text != expected_input.get<std::string>()) {
                return "exec().inputs[" + std::to_string(i) + "] is " + quote(*text);
            }
            continue;
        }
        URLPatternInit actual_init = std::get<URLPatternInit>(input);
        const URLPatternInit expected_init = to_init(expected_input);
        // Compares the optionals themselves, so a field that is absent differs from one that is
        // "". baseURL is not in kComponents and is not compared.
        for (const char* component : kComponents) {
            // The const_cast is needed because init_field takes a mutable reference; the field is
            // only read through it.
            if (*init_field(actual_init, component) !=
                *init_field(const_cast<URLPatternInit&>(expected_init), component)) {
                return "exec().inputs[" + std::to_string(i) + "]." + component + " differs";
            }
        }
    }

    // Each component's input and groups.
    for (const char* component : kComponents) {
        json expected;
        if (expected_match.contains(component)) {
            expected = expected_match[component];
        } else {
            // A component the data leaves out is expected to have matched an empty input. Its "*"
            // pattern then captures "" as group "0", whereas an exactly empty pattern has no group
            // at all.
            expected = {{"input", ""}, {"groups", json::object()}};
            if (!is_exactly_empty(component)) {
                expected["groups"]["0"] = "";
            }
        }
        const URLPatternComponentResult& actual = result_component(result, component);
        if (actual.input != expected["input"].get<std::string>()) {
            return std::string("exec().") + component + ".input is " + quote(actual.input) +
                   ", expected " + quote(expected["input"].get<std::string>());
        }
        json actual_groups = json::object();
        for (const auto& [name, value] : actual.groups) {
            // A group that took no part in the match becomes JSON null, which does not equal "".
            // The listed known gap turns on this difference.
            actual_groups[name] = value ? json(*value) : json();
        }
        // Whole objects are compared, so an extra or missing group fails the case as well, while
        // their order does not matter.
        if (actual_groups != expected["groups"]) {
            return std::string("exec().") + component + ".groups is " + actual_groups.dump() +
                   ", expected " + expected["groups"].dump();
        }
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: wpt_urlpattern_test <urlpatterntestdata.json>\n";
        // Status 2 means the run could not start; 1 is kept for results that differ from the list
        // of known gaps.
        return 2;
    }
    std::ifstream file(argv[1]);
    if (!file) {
        std::cerr << "cannot open " << argv[1] << "\n";
        return 2;
    }
    std::stringstream raw;
    raw << file.rdbuf();
    json data;
    try {
        data = json::parse(replace_lone_surrogates(raw.str()));
    } catch (const json::exception& error) {
        std::cerr << "cannot read " << argv[1] << ": " << error.what() << "\n";
        return 2;
    }
    std::size_t passed = 0;
    std::size_t failed = 0;
    // Turns false on an unlisted failure, a listed case that passes, or a listed case that is not
    // in the data.
    bool as_listed = true;
    std::set<const KnownGap*> seen_gaps;
    // index counts the skipped comment entries too, so a printed number is the position in the
    // data array.
    for (std::size_t index = 0; index < data.size(); ++index) {
        const json& entry = data[index];
        if (!entry.is_object()) {
            continue;  // a comment
        }
        std::optional<std::string> failure;
        // An entry of an unexpected JSON shape counts as one failed case and does not end the run.
        // Only JSON exceptions are caught here.
        try {
            failure = run_case(entry);
        } catch (const json::exception& error) {
            failure = std::string("malformed case: ") + error.what();
        }
        // Looked up for passing cases too, since a listed case that passes must be reported.
        const KnownGap* gap = find_known_gap(entry);
        if (gap) {
            seen_gaps.insert(gap);
        }
        if (failure) {
            ++failed;
            std::cout << (gap ? "known gap " : "FAIL ") << index << " " << entry["pattern"].dump()
                      << ": " << *failure << "\n";
            // A known gap still adds to the failed count, but leaves as_listed as it was.
            as_listed = as_listed && gap;
        } else {
            ++passed;
            if (gap) {
                std::cout << "PASSES BUT LISTED AS KNOWN GAP " << index << " "
                          << entry["pattern"].dump() << "\n";
                as_listed = false;
            }
        }
    }
    // Finds entries that matched no case, for example after the data file changed that case's
    // pattern or inputs.
    for (const KnownGap& gap : kKnownGaps) {
        if (!seen_gaps.contains(&gap)) {
            std::cout << "KNOWN GAP NOT IN THE DATA " << gap.pattern << " on " << gap.inputs
                      << "\n";
            as_listed = false;
        }
    }
    std::cout << passed << " passed, " << failed << " failed\n";
    // The status follows the list and not the failed count: a run with the one listed gap as its
    // only failure prints "1 failed" and exits 0.
    return as_listed ? 0 : 1;
}
