// Throughput of decoding the base64 pieces of an installer, in bytes of input per second.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>

#include "main/update/base64_chunk.hpp"

namespace {

// Measures base64 decoding on input made here: random_bytes gives repeatable data from a fixed
// seed, encode turns it into padded base64, and the benchmark decodes that same text in each
// iteration. A line_length of 0 means no line breaks.
std::string encode(const std::string& bytes, std::size_t line_length) {
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t column = 0;
    auto put = [&](char c) {
        out.push_back(c);
        // Padding passes through here too and counts towards the line.
        if (line_length != 0 && ++column == line_length) {
            out.push_back('\n');
            column = 0;
        }
    };
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The casts to unsigned keep a byte of 0x80 or more from sign-extending over its
        // neighbours. v stays within 24 bits, so v >> 18 needs no mask: "Man" is 0x4D616E and
        // gives 19, 22, 5, 46, or "TWFu".
        const std::uint32_t v = (std::uint8_t(bytes[i]) << 16) | (std::uint8_t(bytes[i + 1]) << 8) |
                                std::uint8_t(bytes[i + 2]);
        put(alphabet[v >> 18]);
        put(alphabet[(v >> 12) & 63]);
        put(alphabet[(v >> 6) & 63]);
        put(alphabet[v & 63]);
    }
    // One or two bytes are left over: "M" becomes "TQ==" and "Ma" becomes "TWE=".
    if (i < bytes.size()) {
        std::uint32_t v = std::uint8_t(bytes[i]) << 16;
        if (i + 1 < bytes.size()) {
            v |= std::uint8_t(bytes[i + 1]) << 8;
        }
        put(alphabet[v >> 18]);
        put(alphabet[(v >> 12) & 63]);
        put(i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=');
        put('=');
    }
    return out;
}

std::string random_bytes(std::size_t size) {
    std::mt19937_64 generator(42);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(generator());
    }
    return bytes;
}

// One 1 MiB piece of installer bytes, as the page sends it: plain, or with line breaks every
// 76 symbols (MIME style).
void BM_DecodePiece(benchmark::State& state) {
    // 1,048,576 bytes leave one over after the groups of three, so the text is 1,398,104 symbols
    // ending in "==". Breaks every 76 symbols add 18,396 bytes, which the throughput figure counts
    // as input.
    const std::string piece =
        encode(random_bytes(1 << 20), static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto decoded = talvo::decode_base64_chunk(piece);
        benchmark::DoNotOptimize(decoded);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(piece.size()));
}
BENCHMARK(BM_DecodePiece)->Arg(0)->Arg(76)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
