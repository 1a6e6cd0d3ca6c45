// Build-time helper: compresses one file with brotli at the best quality, so the program ships
// the stub page compressed. Usage: talvo_brotli_compress INPUT OUTPUT

#include <brotli/encode.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s INPUT OUTPUT\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The bound is 0 for inputs too large to bound; an empty input still needs a few bytes.
    const size_t bound = BrotliEncoderMaxCompressedSize(input.size());
    if (bound == 0 && !input.empty()) {
        std::fprintf(stderr, "%s is too large\n", argv[1]);
        return 1;
    }
    std::vector<uint8_t> output(bound + 16);
    size_t output_size = output.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                               input.size(), reinterpret_cast<const uint8_t*>(input.data()),
                               &output_size, output.data())) {
        std::fprintf(stderr, "cannot compress %s\n", argv[1]);
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(output.data()),
              static_cast<std::streamsize>(output_size));
    out.close();
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
