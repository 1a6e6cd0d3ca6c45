/*
 * Cuts a UTF-8 pattern string into tokens in one pass from left to right, and holds the UTF-8
 * helpers this needs. Raw input is meant to go through to_scalar_value_string first, because the
 * decoder trusts lead bytes and does not check continuation bytes. The main loop looks at one code
 * point, reads ahead if the construct needs it, and then adds one token, which is also what moves
 * the position on. So each branch must add a token or return an error, or the loop would not
 * advance. On bad syntax the strict policy ends with an error, while the lenient one records an
 * invalid token and goes on after it.
 */
#include "desk/urlpattern/tokenizer.hpp"

#include <unicode/uchar.h>

namespace desk::urlpattern {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// https://urlpattern.spec.whatwg.org/#tokenizer
struct Tokenizer {
    // A view of the caller's string, which must outlive the tokenizer. Token values are copies and
    // do not depend on it.
    std::string_view input;
    TokenizePolicy policy = TokenizePolicy::Strict;
    TokenList token_list;
    // Start of the token being read. Only add_a_token changes it, so look-ahead leaves it alone
    // and error offsets refer to the token's start.
    std::size_t index = 0;
    // The byte after the last code point decoded. It moves freely during look-ahead and may be
    // past the end of the token that gets added.
    std::size_t next_index = 0;
    char32_t code_point = 0;

    // https://urlpattern.spec.whatwg.org/#get-the-next-code-point
    void get_the_next_code_point() {
        // 1-2. Read the code point at next index and step past it.
        code_point = decode_code_point(input, next_index);
    }

    // https://urlpattern.spec.whatwg.org/#seek-and-get-the-next-code-point
    void seek_and_get_the_next_code_point(std::size_t at) {
        // The offset must be below the input's length, since the decoder reads the byte there
        // without a check.
        next_index = at;
        get_the_next_code_point();
    }

    // https://urlpattern.spec.whatwg.org/#add-a-token
    void add_a_token(TokenType type, std::size_t next_position, std::size_t value_position,
                     std::size_t value_length) {
        // 1-5. Record the token with the current index and the value's substring.
        token_list.push_back(
            Token{type, index, std::string(input.substr(value_position, value_length))});
        // 6. Move the index on.
        index = next_position;
    }

    // https://urlpattern.spec.whatwg.org/#add-a-token-with-default-length
    void add_a_token_with_default_length(TokenType type, std::size_t next_position,
                                         std::size_t value_position) {
        // The value runs up to the next position but may start after the token does: ":id" at
        // offset 0 has value position 1 and next position 3, giving "id" with index 0.
        add_a_token(type, next_position, value_position, next_position - value_position);
    }

    // https://urlpattern.spec.whatwg.org/#add-a-token-with-default-position-and-length
    void add_a_token_with_default_position_and_length(TokenType type) {
        // Takes the text from index to next_index, so it fits single code point tokens whose
        // branch has not read ahead.
        add_a_token_with_default_length(type, next_index, index);
    }

    // https://urlpattern.spec.whatwg.org/#process-a-tokenizing-error
    Result<void, PatternError> process_a_tokenizing_error(std::size_t next_position,
                                                          std::size_t value_position) {
        // 1. Strict: throw.
        if (policy == TokenizePolicy::Strict) {
            return unexpected(
                PatternError{"invalid pattern syntax at offset " + std::to_string(value_position)});
        }
        // 2-3. Lenient: an invalid-char token.
        add_a_token_with_default_length(TokenType::InvalidChar, next_position, value_position);
        // Success tells the caller to carry on: index now stands at next_position, and scanning
        // resumes there.
        return {};
    }
};

bool is_ascii(char32_t c) {
    return c < 0x80;
}

}  // namespace

std::string to_scalar_value_string(std::string_view input) {
    // The Encoding Standard's UTF-8 decoder: each byte that cannot continue a sequence ends it
    // with one U+FFFD and is read again.
    std::string out;
    // Only a first estimate: one bad byte becomes the three bytes of U+FFFD, so the output can be
    // longer than the input.
    out.reserve(input.size());
    std::size_t i = 0;
    while (i < input.size()) {
        const auto b = static_cast<unsigned char>(input[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        std::size_t needed = 0;
        unsigned char lower = 0x80;
        unsigned char upper = 0xBF;
        // Leads C0, C1 and above F4, as well as stray continuation bytes, match no branch and are
        // replaced one at a time.
        if (b >= 0xC2 && b <= 0xDF) {
            needed = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            needed = 2;
            // The first continuation byte has a narrower range after some leads: E0 needs A0 or
            // more to rule out overlong forms, and ED allows at most 9F to rule out surrogates.
            lower = b == 0xE0 ? 0xA0 : 0x80;
            upper = b == 0xED ? 0x9F : 0xBF;
        } else if (b >= 0xF0 && b <= 0xF4) {
            needed = 3;
            // After F0 a byte below 90 would be an overlong form, and after F4 one above 8F would
            // go past U+10FFFF.
            lower = b == 0xF0 ? 0x90 : 0x80;
            upper = b == 0xF4 ? 0x8F : 0xBF;
        } else {
            append_code_point(out, kReplacement);
            ++i;
            continue;
        }
        std::size_t seen = 0;
        bool valid = true;
        while (seen < needed) {
            const std::size_t at = i + 1 + seen;
            if (at >= input.size()) {
                valid = false;
                break;
            }
            const auto c = static_cast<unsigned char>(input[at]);
            if (c < lower || c > upper) {
                valid = false;
                break;
            }
            // The narrowed range holds for the first continuation byte only; later ones may be
            // anything from 80 to BF.
            lower = 0x80;
            upper = 0xBF;
            ++seen;
        }
        if (valid) {
            out.append(input.substr(i, needed + 1));
        } else {
            append_code_point(out, kReplacement);
        }
        // Skips the lead and the continuation bytes accepted so far, but not the byte that broke
        // the sequence. E2 82 41 stops with seen at 1, gives one U+FFFD, and moves on by two, so
        // the 41 is read again as "A". For a valid sequence seen equals needed, and the step
        // covers all of it.
        i += seen + 1;
    }
    return out;
}

// Needs pos below the input's length.
char32_t decode_code_point(std::string_view input, std::size_t& pos) {
    const auto b0 = static_cast<unsigned char>(input[pos]);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    std::size_t length = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : 2;
    // A sequence that would run past the end uses up the rest of the input, so a caller's loop
    // still ends and no byte beyond the view is read.
    if (pos + length > input.size()) {
        pos = input.size();
        return kReplacement;
    }
    // The lead gives its low 5, 4 or 3 bits and each further byte adds 6. For E2 82 AC the value
    // goes from 0x2 to 0x82 to 0x20AC.
    char32_t cp = length == 2 ? (b0 & 0x1F) : length == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (std::size_t k = 1; k < length; ++k) {
        cp = (cp << 6) | (static_cast<unsigned char>(input[pos + k]) & 0x3F);
    }
    pos += length;
    return cp;
}

// The reverse of decode_code_point. U+00E9 takes the two-byte form: 0xE9 >> 6 is 3, giving C3, and
// the low six bits, 0x29, give A9. The value is not checked for being a surrogate or out of range.
void append_code_point(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// https://urlpattern.spec.whatwg.org/#is-a-valid-name-code-point
bool is_a_valid_name_code_point(char32_t code_point, bool first) {
    const auto c = static_cast<UChar32>(code_point);
    // 1. IdentifierStart: ID_Start, "$" and "_".
    if (first) {
        // "_" has to be named here because it lacks ID_Start; it does have ID_Continue, so the
        // later rule can leave it out. Digits continue a name but cannot start one, so ":a1" holds
        // a name and ":1" does not.
        return c == '$' || c == '_' || u_hasBinaryProperty(c, UCHAR_ID_START);
    }
    // 2. IdentifierPart: ID_Continue, "$", ZWNJ and ZWJ.
    return c == '$' || c == 0x200C || c == 0x200D || u_hasBinaryProperty(c, UCHAR_ID_CONTINUE);
}

// https://urlpattern.spec.whatwg.org/#tokenize
Result<TokenList, PatternError> tokenize(std::string_view input, TokenizePolicy policy) {
    // 1-3. A new tokenizer over input with policy.
    Tokenizer t;
    t.input = input;
    t.policy = policy;
    const std::size_t length = input.size();
#define RETURN_IF_ERROR(expr)                   \
    do {                                        \
        auto result_ = (expr);                  \
        if (!result_) {                         \
            return unexpected(result_.error()); \
        }                                       \
    } while (false)
    // 4. While index is less than the input's length:
    while (t.index < length) {
        // 4.1. Seek and get the next code point.
        t.seek_and_get_the_next_code_point(t.index);
        // 4.2. "*": asterisk.
        if (t.code_point == '*') {
            t.add_a_token_with_default_position_and_length(TokenType::Asterisk);
            continue;
        }
        // 4.3. "+" or "?": other-modifier.
        if (t.code_point == '+' || t.code_point == '?') {
            t.add_a_token_with_default_position_and_length(TokenType::OtherModifier);
            continue;
        }
        // 4.4. "\": escaped-char, or an error at the end of input.
        if (t.code_point == '\\') {
            // Nothing follows the backslash, so decoding another code point would read past the
            // end. Under the lenient policy the invalid token is the backslash itself, and the
            // loop ends.
            if (t.next_index >= length) {
                RETURN_IF_ERROR(t.process_a_tokenizing_error(t.next_index, t.index));
                continue;
            }
            // The value starts after the backslash while the token's index still points at it, so
            // a consumer sees just the escaped code point.
            const std::size_t escaped_index = t.next_index;
            t.get_the_next_code_point();
            t.add_a_token_with_default_length(TokenType::EscapedChar, t.next_index, escaped_index);
            continue;
        }
        // 4.5. "{": open.
        if (t.code_point == '{') {
            t.add_a_token_with_default_position_and_length(TokenType::Open);
            continue;
        }
        // 4.6. "}": close.
        if (t.code_point == '}') {
            t.add_a_token_with_default_position_and_length(TokenType::Close);
            continue;
        }
        // 4.7. ":": a name made of identifier code points.
        if (t.code_point == ':') {
            // End of the name accepted so far. It moves only after a code point has passed the
            // check, so the one that ends the name is left for the next token. In "/:id/" it goes
            // from 2 to 4, and the final "/" is read again.
            std::size_t name_position = t.next_index;
            const std::size_t name_start = name_position;
            while (name_position < length) {
                t.seek_and_get_the_next_code_point(name_position);
                const bool first_code_point = name_position == name_start;
                if (!is_a_valid_name_code_point(t.code_point, first_code_point)) {
                    break;
                }
                name_position = t.next_index;
            }
            // No code point was accepted, as in ":/" or a ":" at the end. The lenient policy makes
            // the ":" alone invalid and resumes right after it.
            if (name_position <= name_start) {
                RETURN_IF_ERROR(t.process_a_tokenizing_error(name_start, t.index));
                continue;
            }
            t.add_a_token_with_default_length(TokenType::Name, name_position, name_start);
            continue;
        }
        // 4.8. "(": a regexp group, balanced, ASCII only, inner groups non-capturing.
        if (t.code_point == '(') {
            std::size_t depth = 1;
            std::size_t regexp_position = t.next_index;
            const std::size_t regexp_start = regexp_position;
            // A break leaves only the inner loop, so this flag tells the code after it that an
            // invalid token has already been added.
            bool error = false;
            while (regexp_position < length) {
                t.seek_and_get_the_next_code_point(regexp_position);
                if (!is_ascii(t.code_point)) {
                    // In lenient mode the invalid token covers just the "(", since the next
                    // position is regexp_start. The text of the group is then scanned again as
                    // ordinary pattern text.
                    RETURN_IF_ERROR(t.process_a_tokenizing_error(regexp_start, t.index));
                    error = true;
                    break;
                }
                // A "?" is refused only as the group's very first code point; later it is an
                // ordinary part of the expression.
                if (regexp_position == regexp_start && t.code_point == '?') {
                    RETURN_IF_ERROR(t.process_a_tokenizing_error(regexp_start, t.index));
                    error = true;
                    break;
                }
                if (t.code_point == '\\') {
                    if (regexp_position == length - 1) {
                        RETURN_IF_ERROR(t.process_a_tokenizing_error(regexp_start, t.index));
                        error = true;
                        break;
                    }
                    // The escaped code point is consumed together with its backslash, so "\)" does
                    // not close the group and "\(" does not open an inner one.
                    t.get_the_next_code_point();
                    if (!is_ascii(t.code_point)) {
                        RETURN_IF_ERROR(t.process_a_tokenizing_error(regexp_start, t.index));
                        error = true;
                        break;
                    }
                    regexp_position = t.next_index;
                    continue;
                }
                if (t.code_point == ')') {
                    --depth;
                    if (depth == 0) {
                        // Moves past the closing parenthesis, which is why the length below takes
                        // one off again.
                        regexp_position = t.next_index;
                        break;
                    }
                } else if (t.code_point == '(') {
                    ++depth;
                    if (regexp_position == length - 1) {
                        RETURN_IF_ERROR(t.process_a_tokenizing_error(regexp_start, t.index));
                        error = true;
                        break;
                    }
                    // Remembers the place after the inner "(" so that the look at the next code
                    // point can be undone.
                    const std::size_t temporary_position = t.next_index;
                    t.get_the_next_code_point();
                    // An inner "(" must be followed by "?": "(a(?:b))" is accepted and "(a(b))" is
                    // an error.
                    if (t.code_point != '?') {
                        RETURN_IF_ERROR(t.process_a_tokenizing_error(regexp_start, t.index));
                        error = true;
                        break;
                    }
                    t.next_index = temporary_position;
                }
                regexp_position = t.next_index;
            }
            if (error) {
                continue;
            }
            // The input ended before the parentheses balanced, as in "(a".
            if (depth != 0) {
                RETURN_IF_ERROR(t.process_a_tokenizing_error(regexp_start, t.index));
                continue;
            }
            // For "(a+)b" the start is 1 and the position 4, so the length is 2 and the value
            // "a+". Scanning goes on at 4, with the "b". A length of zero, from "()", is an error.
            const std::size_t regexp_length = regexp_position - regexp_start - 1;
            if (regexp_length == 0) {
                RETURN_IF_ERROR(t.process_a_tokenizing_error(regexp_start, t.index));
                continue;
            }
            t.add_a_token(TokenType::Regexp, regexp_position, regexp_start, regexp_length);
            continue;
        }
        // 4.9. Anything else: char.
        t.add_a_token_with_default_position_and_length(TokenType::Char);
    }
#undef RETURN_IF_ERROR
    // 5. The end token.
    t.add_a_token_with_default_length(TokenType::End, t.index, t.index);
    // 6. Return the token list.
    return std::move(t.token_list);
}

}  // namespace desk::urlpattern
