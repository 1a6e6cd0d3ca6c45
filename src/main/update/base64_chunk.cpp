#include "main/update/base64_chunk.hpp"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

// Room for every output byte plus the spare bytes that the wide stores of the fast paths write
// past their real ones.
constexpr std::size_t kStoreSlack = 8;

#if defined(__x86_64__)
// Runs of 32 plain symbols, 24 bytes each, with AVX2: classify each symbol by its two nibbles,
// translate it by a per-class offset, then pack four 6-bit values into three bytes. The method
// of Muła and Lemire, "Faster Base64 Encoding and Decoding Using AVX2 Instructions" (ACM TOW
// 2018, https://arxiv.org/abs/1704.00605). Stops before the first run that holds anything else
// (white space, "=", a bad byte) or that the input cannot fill; returns the symbols consumed.
// Each store writes 8 bytes past its 24, which the fast path's slack covers.
__attribute__((target("avx2"))) std::size_t decode_plain_runs_avx2(const unsigned char* read,
                                                                   std::size_t available,
                                                                   unsigned char* write) {
    // For each low nibble, the high-nibble classes in which it is not a symbol; for each high
    // nibble, its class. A symbol has no bit in common between the two.
    const __m256i invalid_by_low =
        _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                         0x1B, 0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                         0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m256i class_by_high =
        _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                         0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08,
                         0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    // What turns a symbol into its value, by high nibble ("/" takes the slot before "+"'s).
    const __m256i offset_by_class =
        _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 19, 4,
                         -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i slash = _mm256_set1_epi8(0x2F);  // also the nibble mask: bit 5 is ignored
    const __m256i pair_weights = _mm256_set1_epi32(0x01400140);
    const __m256i quad_weights = _mm256_set1_epi32(0x00011000);
    const __m256i three_of_four =
        _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6, 5, 4,
                         10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m256i close_gap = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);

    std::size_t consumed = 0;
    while (available - consumed >= 32) {
        const __m256i symbols =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(read + consumed));
        const __m256i high = _mm256_and_si256(_mm256_srli_epi32(symbols, 4), slash);
        const __m256i low = _mm256_and_si256(symbols, slash);
        if (!_mm256_testz_si256(_mm256_shuffle_epi8(invalid_by_low, low),
                                _mm256_shuffle_epi8(class_by_high, high))) {
            break;
        }
        const __m256i slot = _mm256_add_epi8(_mm256_cmpeq_epi8(symbols, slash), high);
        const __m256i values = _mm256_add_epi8(symbols, _mm256_shuffle_epi8(offset_by_class, slot));
        const __m256i pairs = _mm256_maddubs_epi16(values, pair_weights);
        const __m256i quads = _mm256_madd_epi16(pairs, quad_weights);
        const __m256i packed =
            _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(quads, three_of_four), close_gap);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(write), packed);
        write += 24;
        consumed += 32;
    }
    return consumed;
}

const bool kHasAvx2 = __builtin_cpu_supports("avx2");
#endif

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
#if defined(__x86_64__)
            if (kHasAvx2) {
                const std::size_t consumed =
                    decode_plain_runs_avx2(read, static_cast<std::size_t>(end - read), write);
                read += consumed;
                write += consumed / 4 * 3;
            }
#endif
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
