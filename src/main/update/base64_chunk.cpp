#include "main/update/base64_chunk.hpp"

#include <array>
#include <cstdint>
#include <cstring>

namespace talvo {
namespace {

// Table entries: 0..63 are symbol values; the rest mark the bytes that need a decision.
constexpr std::uint8_t kSkip = 64;
constexpr std::uint8_t kPad = 65;
constexpr std::uint8_t kBad = 66;

constexpr std::array<std::uint8_t, 256> make_table() {
    std::array<std::uint8_t, 256> table{};
    for (auto& entry : table) {
        entry = kBad;
    }
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::uint8_t value = 0; value < 64; ++value) {
        table[static_cast<unsigned char>(alphabet[value])] = value;
    }
    table['\t'] = kSkip;
    table['\n'] = kSkip;
    table['\r'] = kSkip;
    table[' '] = kSkip;
    table['='] = kPad;
    return table;
}

constexpr std::array<std::uint8_t, 256> kTable = make_table();

// Room for every output byte plus the two spare bytes that the eight-byte store of the fast
// path writes past its six real ones.
constexpr std::size_t kStoreSlack = 8;

}  // namespace

desk::Result<std::string> decode_base64_chunk(std::string_view data) {
    std::string out;
    out.resize(data.size() / 4 * 3 + 3 + kStoreSlack);
    auto* write = reinterpret_cast<unsigned char*>(out.data());
    const auto* read = reinterpret_cast<const unsigned char*>(data.data());
    const auto* const end = read + data.size();

    std::uint32_t pending = 0;  // bits not yet written, right-aligned
    unsigned pending_bits = 0;
    while (read < end) {
        // Fast path: whenever no bits are pending, eight plain symbols in a row become six bytes
        // at once. Anything else (white space, "=", a bad byte, the tail) goes byte by byte.
        if (pending_bits == 0) {
            while (end - read >= 8) {
                const std::uint64_t v0 = kTable[read[0]], v1 = kTable[read[1]],
                                    v2 = kTable[read[2]], v3 = kTable[read[3]],
                                    v4 = kTable[read[4]], v5 = kTable[read[5]],
                                    v6 = kTable[read[6]], v7 = kTable[read[7]];
                if ((v0 | v1 | v2 | v3 | v4 | v5 | v6 | v7) >= 64) {
                    break;
                }
                const std::uint64_t bits = (v0 << 58) | (v1 << 52) | (v2 << 46) | (v3 << 40) |
                                           (v4 << 34) | (v5 << 28) | (v6 << 22) | (v7 << 16);
                const std::uint64_t big_endian = __builtin_bswap64(bits);
                std::memcpy(write, &big_endian, sizeof big_endian);
                write += 6;
                read += 8;
            }
            if (read == end) {
                break;
            }
        }
        const std::uint8_t value = kTable[*read++];
        if (value < 64) {
            pending = (pending << 6) | value;
            pending_bits += 6;
            if (pending_bits >= 8) {
                pending_bits -= 8;
                *write++ = static_cast<unsigned char>(pending >> pending_bits);
                pending &= (1u << pending_bits) - 1;
            }
        } else if (value == kSkip) {
            continue;
        } else if (value == kPad) {
            break;
        } else {
            return desk::fail("bad base64");
        }
    }
    out.resize(static_cast<std::size_t>(write - reinterpret_cast<unsigned char*>(out.data())));
    return out;
}

}  // namespace talvo
