#pragma once

// The URL Pattern tokenizer: splits a pattern string into tokens.
// https://urlpattern.spec.whatwg.org/#tokenizing
//
// Strings are UTF-8 throughout. Callers pass valid UTF-8 (see `to_scalar_value_string`); token
// indices are byte offsets into the input, which is all the constructor string parser needs to
// cut component strings out of it.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "desk/core/result.hpp"
#include "desk/urlpattern/urlpattern.hpp"

namespace desk::urlpattern {

// https://urlpattern.spec.whatwg.org/#token-type
enum class TokenType {
    Open,
    Close,
    Regexp,
    Name,
    Char,
    EscapedChar,
    OtherModifier,
    Asterisk,
    End,
    InvalidChar,
};

// https://urlpattern.spec.whatwg.org/#token
struct Token {
    TokenType type = TokenType::InvalidChar;
    std::size_t index = 0;  // byte offset of the token's first code point
    std::string value;
};

using TokenList = std::vector<Token>;

// https://urlpattern.spec.whatwg.org/#tokenize-policy
enum class TokenizePolicy { Strict, Lenient };

// https://urlpattern.spec.whatwg.org/#tokenize
Result<TokenList, PatternError> tokenize(std::string_view input, TokenizePolicy policy);

// https://urlpattern.spec.whatwg.org/#is-a-valid-name-code-point
bool is_a_valid_name_code_point(char32_t code_point, bool first);

// The Standard works on USVStrings: bytes that are not valid UTF-8 become U+FFFD here, once, at
// the API edge, so everything below may assume valid UTF-8.
std::string to_scalar_value_string(std::string_view input);

// Decodes the code point at `pos` of valid UTF-8 and advances `pos` past it.
char32_t decode_code_point(std::string_view input, std::size_t& pos);
void append_code_point(std::string& out, char32_t code_point);

}  // namespace desk::urlpattern
