#pragma once

// The embedded asset store: files the application ships inside its binary, kept brotli-compressed
// (RFC 7932) and decompressed on every read, served to the application's own origin.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desk/core/result.hpp"

namespace desk {

class AssetStore {
  public:
    // Adds an entry under `key` (a path beginning with "/", e.g. "/index.html") holding the
    // compressed bytes.
    void add(std::string key, std::string_view brotli_bytes);

    // The decompressed bytes under `key`; std::nullopt when there is no such entry; an error when
    // the entry does not decompress.
    Result<std::optional<std::string>> get(std::string_view key) const;

    std::vector<std::string> keys() const;
    // Content-security-policy hashes (none are used by this framework's applications so far).
    const std::vector<std::string>& csp_hashes() const { return csp_hashes_; }

  private:
    std::map<std::string, std::string, std::less<>> entries_;
    std::vector<std::string> csp_hashes_;
};

// The MIME type served for a key, by its extension.
std::string_view mime_type_for(std::string_view key);

}  // namespace desk
