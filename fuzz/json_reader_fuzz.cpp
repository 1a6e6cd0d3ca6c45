// libFuzzer target for the command channel's JSON reader: a differential test against
// nlohmann::json::parse. Both must accept the same texts and build the same value (same types at
// every level, floats bit for bit). Any difference aborts, so the fuzzer reports it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "desk/core/json_reader.hpp"
#include "desk/core/tests/json_identical.hpp"

namespace {

using desk::json::Json;

using desk::json::test_support::identical;

[[noreturn]] void differ(const char* what, std::string_view text) {
    std::fprintf(stderr, "json reader differs from nlohmann: %s\ninput (%zu bytes): %.*s\n", what,
                 text.size(), static_cast<int>(text.size()), text.data());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto got = desk::json::read(text);
    const Json expected = Json::parse(text.begin(), text.end(), nullptr, false);
    if (expected.is_discarded()) {
        if (got) {
            differ("the reader accepts what nlohmann refuses", text);
        }
        return 0;
    }
    if (!got) {
        differ("the reader refuses what nlohmann accepts", text);
    }
    if (!identical(*got, expected)) {
        differ("the values differ", text);
    }
    return 0;
}
