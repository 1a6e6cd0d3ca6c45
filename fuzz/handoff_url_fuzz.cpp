// Fuzzes the pieces of the session hand-off address: the reduction of the start address (from
// the command line) to a portal path, and the percent-encoding of the query values.
//
// - sanitize_next_path: the path begins with "/" and never with two slashes (a backslash counts
//   as one), holds no tab, CR or LF, and it is "/" or a tail of the address (up to trailing white
//   space) once tab, CR and LF are taken out, with a "/" put in front when the tail begins with
//   "?" or "#" and its first backslash perhaps written as "/".
// - percent_encode: only unreserved bytes and well-formed "%XX" (uppercase hex); decoding gives
//   the input back; at most three times as long.
// - session_handoff_url: the input is split at its first NUL into ticket and next; the address
//   is the fixed prefix, then exactly the two encoded values, with no other "&", "?" or "#".

#include <algorithm>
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

bool is_slash(char c) {
    return c == '/' || c == '\\';
}

bool is_tab_or_newline(char c) {
    return c == '\t' || c == '\n' || c == '\r';
}

// The address without its trailing white space, then without tab, CR and LF: what a path taken
// from it may be a tail of.
std::string path_source(std::string_view address) {
    std::size_t content_end = 0;
    for (std::size_t position = 0; position < address.size();) {
        const fuzz::Decoded decoded = fuzz::decode_one(address, position);
        position += decoded.length;
        if (!decoded.valid || !fuzz::is_white_space(decoded.code_point)) {
            content_end = position;
        }
    }
    std::string source;
    for (const char c : address.substr(0, content_end)) {
        if (!is_tab_or_newline(c)) {
            source += c;
        }
    }
    return source;
}

void check_next_path(std::string_view address) {
    const std::string path = shared_signin::sanitize_next_path(address);
    fuzz::check(!path.empty() && path.front() == '/', "path does not begin with /", address);
    fuzz::check(path.size() < 2 || !is_slash(path[1]), "path begins with two slashes", address);
    fuzz::check(std::none_of(path.begin(), path.end(), is_tab_or_newline),
                "path holds a tab, CR or LF", address);
    if (path == "/") {
        return;
    }
    // Nothing is decoded or rewritten: the path is a tail of the address, perhaps behind a "/"
    // or with a leading backslash written as "/", and it runs to the end of the address but for
    // trailing white space.
    const std::string source = path_source(address);
    const std::string_view rest = std::string_view(path).substr(1);
    const bool tail_as_is = std::string_view(source).ends_with(path);
    const bool behind_slash =
        (rest.front() == '?' || rest.front() == '#') && std::string_view(source).ends_with(rest);
    const bool from_backslash = source.size() > rest.size() &&
                                std::string_view(source).ends_with(rest) &&
                                source[source.size() - rest.size() - 1] == '\\';
    fuzz::check(tail_as_is || behind_slash || from_backslash, "path is not the tail of the address",
                address);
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
