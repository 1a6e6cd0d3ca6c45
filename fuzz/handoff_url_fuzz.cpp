// Fuzzes the pieces of the session hand-off address: the reduction of the start address (from
// the command line) to a portal path, and the percent-encoding of the query values.
//
// - sanitize_next_path: the path begins with "/" and never with "//", and it is "/" or a tail of
//   the address (up to trailing white space), with a "/" put in front when the tail begins with
//   "?" or "#".
// - percent_encode: only unreserved bytes and well-formed "%XX" (uppercase hex); decoding gives
//   the input back; at most three times as long.
// - session_handoff_url: the input is split at its first NUL into ticket and next; the address
//   is the fixed prefix, then exactly the two encoded values, with no other "&", "?" or "#".

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_text.hpp"
#include "shared_signin/net.hpp"
#include "shared_signin/url.hpp"

namespace {

bool is_unreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

std::optional<unsigned> upper_hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<unsigned>(c - '0');
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<unsigned>(c - 'A' + 10);
    }
    return std::nullopt;
}

// Decodes `encoded`, refusing anything the encoder may not write.
std::string percent_decode_strict(std::string_view encoded, std::string_view input) {
    std::string out;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (is_unreserved(c)) {
            out += c;
            continue;
        }
        fuzz::check(c == '%', "encoded text holds a byte that is neither unreserved nor %", input);
        fuzz::check(i + 2 < encoded.size(), "truncated %XX", input);
        const auto high = upper_hex_value(encoded[i + 1]);
        const auto low = upper_hex_value(encoded[i + 2]);
        fuzz::check(high && low, "%XX without two uppercase hex digits", input);
        const auto byte = static_cast<char>((*high << 4) | *low);
        fuzz::check(!is_unreserved(byte), "an unreserved byte was percent-encoded", input);
        out += byte;
        i += 2;
    }
    return out;
}

void check_next_path(std::string_view address) {
    const std::string path = shared_signin::sanitize_next_path(address);
    fuzz::check(!path.empty() && path.front() == '/', "path does not begin with /", address);
    fuzz::check(path.size() < 2 || path[1] != '/', "path begins with //", address);
    if (path == "/") {
        return;
    }
    // Nothing is decoded or rewritten: the path is a tail of the address, perhaps behind a "/".
    const std::string_view tail = path.size() >= 2 && (path[1] == '?' || path[1] == '#')
                                      ? std::string_view(path).substr(1)
                                      : std::string_view(path);
    const std::size_t at = address.rfind(tail);
    fuzz::check(at != std::string_view::npos, "path is not taken from the address", address);
    // ...and it runs to the end of the address, but for trailing white space.
    for (std::size_t position = at + tail.size(); position < address.size();) {
        const fuzz::Decoded decoded = fuzz::decode_one(address, position);
        fuzz::check(decoded.valid && fuzz::is_white_space(decoded.code_point),
                    "path stops before the end of the address", address);
        position += decoded.length;
    }
}

void check_percent_encode(std::string_view text) {
    const std::string encoded = shared_signin::percent_encode(text);
    fuzz::check(encoded.size() <= 3 * text.size(), "encoding more than three times as long", text);
    fuzz::check(percent_decode_strict(encoded, text) == text, "encoding does not decode back",
                text);
}

void check_handoff_url(std::string_view input) {
    const std::size_t split = input.find('\0');
    const std::string_view ticket = input.substr(0, split);
    const std::string_view next =
        split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
    const std::string address = shared_signin::session_handoff_url(ticket, next);
    const std::string prefix = std::string(shared_signin::PORTAL_BASE) + "/api/sso/session?ticket=";
    fuzz::check(address.starts_with(prefix), "hand-off address has the wrong prefix", input);
    const std::string_view query = std::string_view(address).substr(prefix.size());
    fuzz::check(query.find_first_of("?#") == std::string_view::npos, "extra ? or # in the query",
                input);
    const std::size_t separator = query.find("&next=");
    fuzz::check(separator != std::string_view::npos, "no &next= in the address", input);
    fuzz::check(query.find('&', separator + 1) == std::string_view::npos, "extra & in the query",
                input);
    fuzz::check(percent_decode_strict(query.substr(0, separator), input) == ticket,
                "ticket does not read back", input);
    fuzz::check(percent_decode_strict(query.substr(separator + 6), input) == next,
                "next does not read back", input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    check_next_path(input);
    check_percent_encode(input);
    check_handoff_url(input);
    return 0;
}
