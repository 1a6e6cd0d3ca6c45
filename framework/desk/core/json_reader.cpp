#include "desk/core/json_reader.hpp"

#include <locale.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace desk::json {
namespace {

#if !defined(__SSE2__)
constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// Marks, in the high bit of each byte, the bytes of `word` that end a plain run inside a string:
// '"', '\\', control characters and every byte of a multi-byte UTF-8 sequence. The lowest marked
// byte is always a real one (the borrow of a subtraction only spoils bytes above a real hit),
// which is all the scan needs.
inline std::uint64_t special_bytes(std::uint64_t word) {
    const std::uint64_t quote = word ^ (kOnes * '"');
    const std::uint64_t backslash = word ^ (kOnes * '\\');
    return (((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) |
            (word - kOnes * 0x20) | word) &
           kHighBits;
}
#endif

inline bool is_special(unsigned char c) {
    return c == '"' || c == '\\' || c < 0x20 || c >= 0x80;
}

// The first special byte in [at, end), or end.
const char* find_special(const char* at, const char* end) {
#if defined(__SSE2__)
    // 32 bytes a step: a byte is special when it is '"' or '\\', or when, read as signed, it is
    // below 0x20 (control characters, and every byte of 0x80 and above).
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    auto hits = [&](const char* from) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i special = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
            _mm_cmplt_epi8(bytes, space));
        return static_cast<unsigned>(_mm_movemask_epi8(special));
    };
    while (end - at >= 32) {
        const unsigned first = hits(at);
        const unsigned second = hits(at + 16);
        if ((first | second) != 0) {
            return at + std::countr_zero(first | (second << 16));
        }
        at += 32;
    }
#else
    if constexpr (std::endian::native == std::endian::little) {
        while (end - at >= 16) {
            std::uint64_t first, second;
            std::memcpy(&first, at, 8);
            std::memcpy(&second, at + 8, 8);
            const std::uint64_t hits_first = special_bytes(first);
            const std::uint64_t hits_second = special_bytes(second);
            if ((hits_first | hits_second) != 0) {
                if (hits_first != 0) {
                    return at + std::countr_zero(hits_first) / 8;
                }
                return at + 8 + std::countr_zero(hits_second) / 8;
            }
            at += 16;
        }
    }
#endif
    while (at < end && !is_special(static_cast<unsigned char>(*at))) {
        ++at;
    }
    return at;
}

inline bool in_range(unsigned char c, unsigned char low, unsigned char high) {
    return c >= low && c <= high;
}

// The length of the well-formed UTF-8 sequence at `at` (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF), or 0.
std::size_t utf8_sequence_length(const char* at, const char* end) {
    const auto* s = reinterpret_cast<const unsigned char*>(at);
    const std::size_t left = static_cast<std::size_t>(end - at);
    const unsigned char lead = s[0];
    auto tail = [&](std::size_t i) { return i < left && in_range(s[i], 0x80, 0xBF); };
    if (in_range(lead, 0xC2, 0xDF)) {
        return tail(1) ? 2 : 0;
    }
    if (in_range(lead, 0xE0, 0xEF)) {
        const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
        return left > 1 && in_range(s[1], low, high) && tail(2) ? 3 : 0;
    }
    if (in_range(lead, 0xF0, 0xF4)) {
        const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
        return left > 1 && in_range(s[1], low, high) && tail(2) && tail(3) ? 4 : 0;
    }
    return 0;
}

void append_utf8(std::string& out, char32_t code_point) {
    if (code_point < 0x80) {
        out.push_back(static_cast<char>(code_point));
    } else if (code_point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else if (code_point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    }
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

inline bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// strtod in the "C" locale: the process's locale (GTK sets it from the environment) may use
// another decimal separator.
double c_locale_strtod(const char* text) {
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return strtod_l(text, nullptr, c_locale);
}

class Reader {
  public:
    explicit Reader(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

    Result<Json, ReadError> document() {
        // A leading byte order mark is skipped; a partial one is an error.
        if (at_ < end_ && static_cast<unsigned char>(*at_) == 0xEF) {
            if (end_ - at_ < 3 || static_cast<unsigned char>(at_[1]) != 0xBB ||
                static_cast<unsigned char>(at_[2]) != 0xBF) {
                return unexpected(ReadError::Syntax);
            }
            at_ += 3;
        }
        Json root;
        if (!values(root)) {
            return unexpected(ReadError::Syntax);
        }
        skip_whitespace();
        // Like nlohmann's reader, a NUL byte after the value ends the text.
        if (at_ != end_ && *at_ != '\0') {
            return unexpected(ReadError::Syntax);
        }
        return root;
    }

  private:
    void skip_whitespace() {
        while (at_ < end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) {
            ++at_;
        }
    }

    bool next_is(char c) {
        skip_whitespace();
        if (at_ < end_ && *at_ == c) {
            ++at_;
            return true;
        }
        return false;
    }

    // The next member's key and colon; answers where its value goes.
    Json* member_slot(Json::object_t& members) {
        skip_whitespace();
        if (at_ == end_ || *at_ != '"') {
            return nullptr;
        }
        std::string key;
        if (!string(key) || !next_is(':')) {
            return nullptr;
        }
        // A repeated key keeps its last value, as nlohmann's parser does.
        return &members.insert_or_assign(std::move(key), Json()).first->second;
    }

    // The value at `root`, with every nested array and object. Open containers are kept on a
    // heap stack, not in recursion, so any depth that fits in memory is read. A container's
    // address stays put while it is open: its parent only grows after it has closed.
    bool values(Json& root) {
        std::vector<Json*> open;
        Json* slot = &root;
        for (;;) {
            skip_whitespace();
            if (at_ == end_) {
                return false;
            }
            bool complete = true;
            switch (*at_) {
                case '{':
                    ++at_;
                    *slot = Json(Json::value_t::object);
                    if (!next_is('}')) {
                        open.push_back(slot);
                        slot = member_slot(*slot->get_ptr<Json::object_t*>());
                        if (!slot) {
                            return false;
                        }
                        complete = false;
                    }
                    break;
                case '[':
                    ++at_;
                    *slot = Json(Json::value_t::array);
                    if (!next_is(']')) {
                        open.push_back(slot);
                        auto& elements = *slot->get_ptr<Json::array_t*>();
                        slot = &elements.emplace_back();
                        complete = false;
                    }
                    break;
                default:
                    if (!scalar(*slot)) {
                        return false;
                    }
            }
            if (!complete) {
                continue;
            }
            // The value is whole: close what ends here, or find where the next value goes.
            for (slot = nullptr; !open.empty() && !slot;) {
                Json& container = *open.back();
                if (auto* elements = container.get_ptr<Json::array_t*>()) {
                    if (next_is(',')) {
                        slot = &elements->emplace_back();
                    } else if (next_is(']')) {
                        open.pop_back();
                    } else {
                        return false;
                    }
                } else if (next_is(',')) {
                    slot = member_slot(*container.get_ptr<Json::object_t*>());
                    if (!slot) {
                        return false;
                    }
                } else if (next_is('}')) {
                    open.pop_back();
                } else {
                    return false;
                }
            }
            if (!slot) {
                return true;
            }
        }
    }

    bool scalar(Json& out) {
        switch (*at_) {
            case '"': {
                std::string text;
                if (!string(text)) {
                    return false;
                }
                out = Json(std::move(text));
                return true;
            }
            case 't':
                return literal("true", Json(true), out);
            case 'f':
                return literal("false", Json(false), out);
            case 'n':
                return literal("null", Json(nullptr), out);
            default:
                return number(out);
        }
    }

    bool literal(std::string_view word, Json literal_value, Json& out) {
        if (static_cast<std::size_t>(end_ - at_) < word.size() ||
            std::memcmp(at_, word.data(), word.size()) != 0) {
            return false;
        }
        at_ += word.size();
        out = std::move(literal_value);
        return true;
    }

    // At the opening quote. Plain runs are appended whole; the common string without escapes is
    // a single copy out of the text.
    bool string(std::string& out) {
        ++at_;
        const char* run = at_;
        for (;;) {
            at_ = find_special(at_, end_);
            if (at_ == end_) {
                return false;
            }
            const auto c = static_cast<unsigned char>(*at_);
            if (c == '"') {
                out.append(run, at_);
                ++at_;
                return true;
            }
            if (c == '\\') {
                out.append(run, at_);
                if (!escape(out)) {
                    return false;
                }
                run = at_;
                continue;
            }
            if (c < 0x20) {
                return false;
            }
            // Multi-byte UTF-8: checked, and kept in the run.
            do {
                const std::size_t length = utf8_sequence_length(at_, end_);
                if (length == 0) {
                    return false;
                }
                at_ += length;
            } while (at_ < end_ && static_cast<unsigned char>(*at_) >= 0x80);
        }
    }

    // Four hex digits after "\u", or -1.
    long hex_quad() {
        if (end_ - at_ < 4) {
            return -1;
        }
        long code = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hex_value(at_[i]);
            if (digit < 0) {
                return -1;
            }
            code = code * 16 + digit;
        }
        at_ += 4;
        return code;
    }

    // At the backslash.
    bool escape(std::string& out) {
        ++at_;
        if (at_ == end_) {
            return false;
        }
        const char kind = *at_++;
        switch (kind) {
            case '"':
            case '\\':
            case '/':
                out.push_back(kind);
                return true;
            case 'b':
                out.push_back('\b');
                return true;
            case 'f':
                out.push_back('\f');
                return true;
            case 'n':
                out.push_back('\n');
                return true;
            case 'r':
                out.push_back('\r');
                return true;
            case 't':
                out.push_back('\t');
                return true;
            case 'u':
                break;
            default:
                return false;
        }
        const long code = hex_quad();
        if (code < 0) {
            return false;
        }
        if (code >= 0xDC00 && code <= 0xDFFF) {
            return false;  // a low surrogate without its high one
        }
        if (code >= 0xD800 && code <= 0xDBFF) {
            // A high surrogate must be followed by an escaped low one.
            if (end_ - at_ < 2 || at_[0] != '\\' || at_[1] != 'u') {
                return false;
            }
            at_ += 2;
            const long low = hex_quad();
            if (low < 0xDC00 || low > 0xDFFF) {
                return false;
            }
            append_utf8(out,
                        0x10000 + ((char32_t(code) - 0xD800) << 10) + (char32_t(low) - 0xDC00));
            return true;
        }
        append_utf8(out, char32_t(code));
        return true;
    }

    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?  Integers that fit 64 bits stay integers
    // (unsigned when not negative); everything else is a finite double.
    bool number(Json& out) {
        const char* start = at_;
        const bool negative = *at_ == '-';
        if (negative) {
            ++at_;
        }
        if (at_ == end_ || !is_digit(*at_)) {
            return false;
        }
        std::uint64_t magnitude = 0;
        bool overflow = false;
        if (*at_ == '0') {
            ++at_;
        } else {
            while (at_ < end_ && is_digit(*at_)) {
                const auto digit = static_cast<std::uint64_t>(*at_ - '0');
                if (magnitude > (UINT64_MAX - digit) / 10) {
                    overflow = true;
                }
                magnitude = magnitude * 10 + digit;
                ++at_;
            }
        }
        bool integral = true;
        if (at_ < end_ && *at_ == '.') {
            ++at_;
            if (at_ == end_ || !is_digit(*at_)) {
                return false;
            }
            while (at_ < end_ && is_digit(*at_)) {
                ++at_;
            }
            integral = false;
        }
        if (at_ < end_ && (*at_ == 'e' || *at_ == 'E')) {
            ++at_;
            if (at_ < end_ && (*at_ == '+' || *at_ == '-')) {
                ++at_;
            }
            if (at_ == end_ || !is_digit(*at_)) {
                return false;
            }
            while (at_ < end_ && is_digit(*at_)) {
                ++at_;
            }
            integral = false;
        }
        if (integral && !overflow) {
            if (!negative) {
                out = Json(magnitude);
                return true;
            }
            if (magnitude <= std::uint64_t(INT64_MAX)) {
                out = Json(-static_cast<std::int64_t>(magnitude));
                return true;
            }
            if (magnitude == std::uint64_t(INT64_MAX) + 1) {
                out = Json(INT64_MIN);
                return true;
            }
        }
        double parsed = 0;
        const auto [end, error] = std::from_chars(start, at_, parsed);
        if (error == std::errc::result_out_of_range) {
            // Overflow is refused below; underflow gives what strtod gives (zero or subnormal).
            parsed = c_locale_strtod(std::string(start, at_).c_str());
        } else if (error != std::errc() || end != at_) {
            return false;
        }
        if (!std::isfinite(parsed)) {
            return false;
        }
        out = Json(parsed);
        return true;
    }

    const char* at_;
    const char* end_;
};

}  // namespace

Result<Json, ReadError> read(std::string_view text) {
    return Reader(text).document();
}

}  // namespace desk::json
