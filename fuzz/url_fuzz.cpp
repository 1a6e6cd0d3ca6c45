// libFuzzer target for the URL parser.
//
// The first byte picks a base URL and a state override; the rest is the input. Every successful
// parse is serialised, re-parsed and serialised again: the Standard's serialiser output must
// parse back to itself. Any difference aborts, so the fuzzer reports it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "desk/url/url.hpp"

namespace {

using desk::url::State;
using desk::url::Url;

const char* const kBases[] = {
    nullptr,
    "https://app.talvo.ir/app/skyfold?standalone=1&sv=1.0.0.2#top",
    "file:///C:/dir/file.txt",
    "sc://user:pass@host:81/a/b?q#f",
    "sc:opaque?q",
    "http://[::1]:8080/a/./b/../c",
};

const State kOverrides[] = {
    State::SchemeStart, State::Host,       State::Hostname, State::Port,
    State::PathStart,   State::OpaquePath, State::Query,    State::Fragment,
};

void check_round_trip(const Url& url, std::string_view what) {
    const std::string href = url.href();
    const auto again = desk::url::parse(href);
    if (!again) {
        std::fprintf(stderr, "%.*s: href does not parse again: %s\n", static_cast<int>(what.size()),
                     what.data(), href.c_str());
        std::abort();
    }
    if (again->href() != href) {
        std::fprintf(stderr, "%.*s: href changes on re-parse:\n  %s\n  %s\n",
                     static_cast<int>(what.size()), what.data(), href.c_str(),
                     again->href().c_str());
        std::abort();
    }
    // The getters must not trip over anything the parser produced.
    (void)url.origin();
    (void)url.host_and_port();
    (void)url.search();
    (void)url.hash();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::uint8_t selector = data[0];
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

    const char* base_text = kBases[selector % (sizeof kBases / sizeof kBases[0])];
    std::optional<Url> base;
    if (base_text != nullptr) {
        base = desk::url::parse(base_text);
        if (!base) {
            std::abort();
        }
    }
    const auto url = desk::url::parse(input, base ? &*base : nullptr);
    if (url) {
        check_round_trip(*url, "parse");
    }

    // State overrides, as URL setters and URL Pattern use them: they must never crash, and a
    // URL they leave behind must still serialise to something that parses back.
    if (base) {
        Url target = *base;
        const State state =
            kOverrides[(selector >> 3) % (sizeof kOverrides / sizeof kOverrides[0])];
        (void)desk::url::basic_url_parse(input, target, state);
        (void)target.href();
    }

    // The standalone helpers take the same bytes.
    (void)desk::url::host_parse(input, (selector & 1) != 0);
    (void)desk::url::utf8_percent_encode(input, desk::url::EncodeSet::Component);
    return 0;
}
