#pragma once

// Brotli compression (RFC 7932) for building asset stores in tests. Kept out of the asset store
// itself, so that a program, which only reads its assets, never loads the encoder.

#include <string>
#include <string_view>

namespace desk {

// `bytes` compressed at the highest quality; empty when the encoder fails.
std::string brotli_compress(std::string_view bytes);

}  // namespace desk
