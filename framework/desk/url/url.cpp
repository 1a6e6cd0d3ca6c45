// The URL record, its serializers and the API's getters.
// https://url.spec.whatwg.org/#urls

#include <charconv>
#include <cstdint>
#include <cstring>

#include "desk/url/url.hpp"

namespace desk::url {

namespace {

void append_port(std::string& output, std::uint16_t port) {
    char digits[8];
    const auto result = std::to_chars(digits, digits + sizeof digits, port);
    output.append(digits, result.ptr);
}

// memcpy for the short pieces an address is made of, without a call for each: fixed-size
// copies of overlapping head and tail words cover every length up to 16.
inline void copy_bytes(char* destination, const char* source, std::size_t size) {
    if (size >= 8 && size <= 16) {
        std::uint64_t head;
        std::uint64_t tail;
        std::memcpy(&head, source, 8);
        std::memcpy(&tail, source + size - 8, 8);
        std::memcpy(destination, &head, 8);
        std::memcpy(destination + size - 8, &tail, 8);
    } else if (size >= 4 && size < 8) {
        std::uint32_t head;
        std::uint32_t tail;
        std::memcpy(&head, source, 4);
        std::memcpy(&tail, source + size - 4, 4);
        std::memcpy(destination, &head, 4);
        std::memcpy(destination + size - 4, &tail, 4);
    } else if (size < 4) {
        for (std::size_t i = 0; i < size; ++i) {
            destination[i] = source[i];
        }
    } else {
        std::memcpy(destination, source, size);
    }
}

std::size_t path_length(const Url& url) {
    if (url.has_opaque_path) {
        return url.opaque_path.size();
    }
    std::size_t length = url.path_segments.size();
    for (const auto& segment : url.path_segments) {
        length += segment.size();
    }
    return length;
}

// https://url.spec.whatwg.org/#url-path-serializer
void append_path(std::string& output, const Url& url) {
    // 1. If url has an opaque path, then return url's path.
    if (url.has_opaque_path) {
        output.append(url.opaque_path);
        return;
    }
    // 2. Let output be the empty string.
    // 3. For each segment of url's path: append U+002F (/) followed by segment to output.
    for (const auto& segment : url.path_segments) {
        output.push_back('/');
        output.append(segment);
    }
    // 4. Return output.
}

}  // namespace

// https://url.spec.whatwg.org/#special-scheme
bool is_special_scheme(std::string_view scheme) {
    switch (scheme.size()) {
        case 2:
            return scheme == "ws";
        case 3:
            return scheme == "ftp" || scheme == "wss";
        case 4:
            return scheme == "http" || scheme == "file";
        case 5:
            return scheme == "https";
        default:
            return false;
    }
}

// https://url.spec.whatwg.org/#default-port
std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") {
        return 80;
    }
    if (scheme == "https" || scheme == "wss") {
        return 443;
    }
    if (scheme == "ftp") {
        return 21;
    }
    return std::nullopt;
}

// https://url.spec.whatwg.org/#is-special
bool Url::is_special() const {
    return is_special_scheme(scheme);
}

// https://url.spec.whatwg.org/#concept-url-serializer
std::string Url::href() const {
    // The length is known in advance, so the text is written into one allocation of exactly
    // that size.
    std::size_t port_length = 0;
    if (host && port) {
        port_length = *port >= 10000  ? 5
                      : *port >= 1000 ? 4
                      : *port >= 100  ? 3
                      : *port >= 10   ? 2
                                      : 1;
    }
    const bool credentials = host && includes_credentials();
    const bool dot_slash =
        !host && !has_opaque_path && path_segments.size() > 1 && path_segments[0].empty();
    const std::size_t length =
        scheme.size() + 1 + (host ? 2 + host->size() + (port ? 1 + port_length : 0) : 0) +
        (credentials ? username.size() + (password.empty() ? 0 : 1 + password.size()) + 1 : 0) +
        (dot_slash ? 2 : 0) + path_length(*this) + (query ? 1 + query->size() : 0) +
        (fragment ? 1 + fragment->size() : 0);
    std::string output(length, '\0');
    char* out = output.data();
    auto put = [&out](std::string_view text) {
        copy_bytes(out, text.data(), text.size());
        out += text.size();
    };
    // 1. Let output be url's scheme and U+003A (:) concatenated.
    put(scheme);
    *out++ = ':';
    // 2. If url's host is non-null:
    if (host) {
        // 1. Append "//" to output.
        put("//");
        // 2. If url includes credentials, then: append url's username; if url's password is not
        //    the empty string, append U+003A (:), followed by url's password; append U+0040 (@).
        if (credentials) {
            put(username);
            if (!password.empty()) {
                *out++ = ':';
                put(password);
            }
            *out++ = '@';
        }
        // 3. Append url's host, serialized, to output.
        put(*host);
        // 4. If url's port is non-null, append U+003A (:) followed by url's port, serialized.
        if (port) {
            *out++ = ':';
            out = std::to_chars(out, out + port_length, *port).ptr;
        }
    }
    // 3. If url's host is null, url does not have an opaque path, url's path's size is greater
    //    than 1, and url's path[0] is the empty string, then append U+002F (/) followed by
    //    U+002E (.) to output.
    if (dot_slash) {
        put("/.");
    }
    // 4. Append the result of URL path serializing url to output.
    if (has_opaque_path) {
        put(opaque_path);
    } else {
        for (const auto& segment : path_segments) {
            *out++ = '/';
            put(segment);
        }
    }
    // 5. If url's query is non-null, append U+003F (?), followed by url's query, to output.
    if (query) {
        *out++ = '?';
        put(*query);
    }
    // 6. If exclude fragment is false and url's fragment is non-null, then append U+0023 (#),
    //    followed by url's fragment, to output.
    if (fragment) {
        *out++ = '#';
        put(*fragment);
    }
    // 7. Return output.
    return output;
}

// https://url.spec.whatwg.org/#dom-url-protocol
std::string Url::protocol() const {
    return scheme + ":";
}

// https://url.spec.whatwg.org/#dom-url-host
std::string Url::host_and_port() const {
    // 1. Let url be this's URL.
    // 2. If url's host is null, then return the empty string.
    if (!host) {
        return {};
    }
    // 3. If url's port is null, return url's host, serialized.
    std::string output = *host;
    if (!port) {
        return output;
    }
    // 4. Return url's host, serialized, followed by U+003A (:) and url's port, serialized.
    output.push_back(':');
    append_port(output, *port);
    return output;
}

// https://url.spec.whatwg.org/#dom-url-hostname
std::string Url::hostname() const {
    // 1. If this's URL's host is null, then return the empty string.
    // 2. Return this's URL's host, serialized.
    return host.value_or(std::string{});
}

// https://url.spec.whatwg.org/#dom-url-port
std::string Url::port_text() const {
    // 1. If this's URL's port is null, then return the empty string.
    // 2. Return this's URL's port, serialized.
    std::string output;
    if (port) {
        append_port(output, *port);
    }
    return output;
}

// https://url.spec.whatwg.org/#dom-url-pathname
std::string Url::pathname() const {
    // Return the result of URL path serializing this's URL.
    std::string output;
    output.reserve(path_length(*this));
    append_path(output, *this);
    return output;
}

// https://url.spec.whatwg.org/#dom-url-search
std::string Url::search() const {
    // 1. If this's URL's query is either null or the empty string, then return the empty string.
    if (!query || query->empty()) {
        return {};
    }
    // 2. Return U+003F (?), followed by this's URL's query.
    return "?" + *query;
}

// https://url.spec.whatwg.org/#dom-url-hash
std::string Url::hash() const {
    // 1. If this's URL's fragment is either null or the empty string, then return the empty
    //    string.
    if (!fragment || fragment->empty()) {
        return {};
    }
    // 2. Return U+0023 (#), followed by this's URL's fragment.
    return "#" + *fragment;
}

// https://url.spec.whatwg.org/#concept-url-origin, serialized by
// https://html.spec.whatwg.org/multipage/browsers.html#ascii-serialisation-of-an-origin
std::string Url::origin() const {
    // "blob": (a blob URL entry is never present here)
    if (scheme == "blob") {
        // 2. Let pathURL be the result of parsing the result of URL path serializing url.
        const auto path_url = basic_url_parse(pathname());
        // 3. If pathURL is failure, then return a new opaque origin.
        // 4. If pathURL's scheme is "http", "https", or "file", then return pathURL's origin.
        if (path_url && (path_url->scheme == "http" || path_url->scheme == "https" ||
                         path_url->scheme == "file")) {
            return path_url->origin();
        }
        // 5. Return a new opaque origin.
        return "null";
    }
    // "ftp", "http", "https", "ws", "wss": return the tuple origin (url's scheme, url's host,
    // url's port, null).
    if (scheme == "ftp" || scheme == "http" || scheme == "https" || scheme == "ws" ||
        scheme == "wss") {
        std::string output = scheme;
        output.append("://");
        output.append(host.value_or(std::string{}));
        if (port) {
            output.push_back(':');
            append_port(output, *port);
        }
        return output;
    }
    // "file" (left to the implementation: opaque, as browsers do) and otherwise: a new opaque
    // origin.
    return "null";
}

// https://url.spec.whatwg.org/#concept-url-parser
std::optional<Url> parse(std::string_view input, const Url* base) {
    // 1. Let url be the result of running the basic URL parser on input with base and encoding.
    // 2. If url is failure, return failure.
    // 3.-5. (Blob URL entries do not exist here.)
    // Invalid UTF-8 is repaired inside the basic URL parser.
    return basic_url_parse(input, base);
}

std::optional<Url> parse(std::string_view input, std::string_view base) {
    // https://url.spec.whatwg.org/#api-url-parser steps 1-2: parse the base first; a base that
    // fails makes the whole parse fail.
    const auto parsed_base = parse(base);
    if (!parsed_base) {
        return std::nullopt;
    }
    return parse(input, &*parsed_base);
}

}  // namespace desk::url
