// Fuzzes the strict record reader. Besides not crashing, every accepted text must be a valid
// record that the writer turns back into a text the reader reads the same, and that a general
// JSON parser accepts too.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shared_signin/record.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto record = shared_signin::read_record_text(text);
    if (!record) {
        return 0;
    }
    if (record->v != 1 || !shared_signin::is_valid_pair(record->user_id, record->refresh_token)) {
        std::abort();
    }
    if (!nlohmann::json::accept(text)) {
        std::abort();
    }
    const auto written = shared_signin::record_to_json(*record);
    if (shared_signin::read_record_text(written) != record) {
        std::abort();
    }
    return 0;
}
