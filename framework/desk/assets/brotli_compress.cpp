#include "desk/assets/brotli_compress.hpp"

#include <brotli/encode.h>

#include <cstdint>

namespace desk {

std::string brotli_compress(std::string_view bytes) {
    std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
    if (out.empty()) {
        out.resize(16);  // the bound is 0 only when the input is too large to say
    }
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                               bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                               &size, reinterpret_cast<std::uint8_t*>(out.data()))) {
        return {};
    }
    out.resize(size);
    return out;
}

}  // namespace desk
