/*
 * Keeps brotli-compressed files in an ordered map from path to bytes and decompresses one when it
 * is asked for. A lookup goes from the map through the streaming decoder, and nothing decompressed
 * is kept, so a second read of the same key does the work again. The outcome has three forms: the
 * bytes, an empty optional for an unknown key, or an error that names the key. The MIME lookup is
 * separate from the store and needs nothing but the text of the key.
 */
#include "desk/assets/asset_store.hpp"

#include <brotli/decode.h>

#include <array>
#include <cstdint>
#include <memory>
#include <utility>

namespace desk {

namespace {

// Streaming decompression: the decompressed size is not stored with the entry, and a damaged
// entry must end with an error rather than an unbounded allocation.
Result<std::string> brotli_decompress(std::string_view compressed) {
    // The decoder is a C object; its destroy function as the deleter frees it on the error returns
    // as well as on success.
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!state) {
        return fail("brotli: out of memory");
    }
    std::string out;
    std::array<std::uint8_t, 16384> buffer{};
    std::size_t available_in = compressed.size();
    auto next_in = reinterpret_cast<const std::uint8_t*>(compressed.data());
    for (;;) {
        // The decoder moves next_in and available_in forward itself, so they carry over between
        // passes, while the output window starts afresh at the full 16384 bytes.
        std::size_t available_out = buffer.size();
        std::uint8_t* next_out = buffer.data();
        BrotliDecoderResult result = BrotliDecoderDecompressStream(
            state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        // available_out is the space left over: if 384 remains, 16000 bytes were written. They are
        // appended before the result is looked at, because the final pass can deliver bytes too.
        out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
        switch (result) {
            case BROTLI_DECODER_RESULT_SUCCESS:
                if (available_in != 0) {
                    return fail("brotli: trailing bytes after the stream");
                }
                return out;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
                continue;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
                // The whole input was offered from the first pass, so a decoder that wants more
                // has met a stream that was cut short.
                return fail("brotli: truncated stream");
            case BROTLI_DECODER_RESULT_ERROR:
            default:
                return fail(std::string("brotli: ") +
                            BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get())));
        }
    }
}

// Looks for the dot in the last path segment, so "/dir.d/noext" has no extension. A leading dot
// does not count either: "/.hidden" gives an empty view, while "/a.tar.gz" gives "gz". The result
// points into `key` and is valid as long as its characters are.
std::string_view extension_of(std::string_view key) {
    auto slash = key.rfind('/');
    auto name = slash == std::string_view::npos ? key : key.substr(slash + 1);
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return {};
    }
    return name.substr(dot + 1);
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Adding a key a second time replaces its bytes. They are copied here but not checked, so a
// damaged entry shows up in get().
void AssetStore::add(std::string key, std::string_view brotli_bytes) {
    entries_.insert_or_assign(std::move(key), std::string(brotli_bytes));
}

Result<std::optional<std::string>> AssetStore::get(std::string_view key) const {
    auto it = entries_.find(key);
    if (it == entries_.end()) {
        return std::optional<std::string>{};
    }
    auto bytes = brotli_decompress(it->second);
    if (!bytes) {
        return fail("asset " + std::string(key) + ": " + bytes.error().message);
    }
    return std::optional<std::string>(std::move(bytes).value());
}

// The map is ordered, so the keys come out sorted, not in the order they were added.
std::vector<std::string> AssetStore::keys() const {
    std::vector<std::string> keys;
    keys.reserve(entries_.size());
    for (const auto& [key, bytes] : entries_) {
        keys.push_back(key);
    }
    return keys;
}

std::string_view mime_type_for(std::string_view key) {
    static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
        {"html", "text/html"},       {"htm", "text/html"},       {"js", "text/javascript"},
        {"mjs", "text/javascript"},  {"css", "text/css"},        {"json", "application/json"},
        {"map", "application/json"}, {"svg", "image/svg+xml"},   {"png", "image/png"},
        {"jpg", "image/jpeg"},       {"jpeg", "image/jpeg"},     {"gif", "image/gif"},
        {"webp", "image/webp"},      {"ico", "image/x-icon"},    {"wasm", "application/wasm"},
        {"woff", "font/woff"},       {"woff2", "font/woff2"},    {"ttf", "font/ttf"},
        {"otf", "font/otf"},         {"txt", "text/plain"},      {"xml", "application/xml"},
        {"mp3", "audio/mpeg"},       {"wav", "audio/wav"},       {"mp4", "video/mp4"},
        {"webm", "video/webm"},      {"pdf", "application/pdf"},
    };
    // No row has an empty extension, so a key without one falls through to the binary default.
    auto extension = extension_of(key);
    for (const auto& [ext, type] : kTypes) {
        if (equals_ignoring_ascii_case(ext, extension)) {
            return type;
        }
    }
    return "application/octet-stream";
}

}  // namespace desk
