// Fuzzes the writer that puts shell values (addresses, languages: partly outside input) into the
// page scripts as JavaScript string literals.
//
// The first byte picks the context (plain script or inside an HTML <script> element); the rest
// is the value. For valid UTF-8 the literal must be one double-quoted string with no raw line
// terminator, quote, backslash or control character, no "<" in the HTML context, only escapes
// that JavaScript reads the way the small decoder below does, and it must read back as the
// value. Ill-formed UTF-8 must be refused at its first bad byte; the never-failing variant must
// write the value with each ill-formed sequence read as U+FFFD.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "desk/core/text.hpp"
#include "fuzz_text.hpp"
#include "main/page_scripts/page_scripts.hpp"

namespace {

using talvo::ScriptContext;

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Reads `literal` as a JavaScript string literal limited to the escapes the writer may use, and
// checks every character that stands raw in it. Aborts on anything else.
std::string read_literal(std::string_view literal, ScriptContext context, std::string_view input) {
    fuzz::check(literal.size() >= 2 && literal.front() == '"' && literal.back() == '"',
                "literal is not enclosed in double quotes", input);
    const std::string_view body = literal.substr(1, literal.size() - 2);
    fuzz::check(fuzz::is_valid_utf8(body), "literal is not valid UTF-8", input);
    std::string value;
    std::size_t position = 0;
    while (position < body.size()) {
        const fuzz::Decoded decoded = fuzz::decode_one(body, position);
        const char32_t c = decoded.code_point;
        if (c != U'\\') {
            fuzz::check(c != U'\n' && c != U'\r' && c != 0x2028 && c != 0x2029,
                        "raw line terminator in the literal", input);
            fuzz::check(c != U'"', "raw double quote in the literal", input);
            fuzz::check(c >= 0x20 && (c < 0x7F || c > 0x9F), "raw control character in the literal",
                        input);
            fuzz::check(context != ScriptContext::HtmlScriptElement || c != U'<',
                        "raw \"<\" in an HTML script literal", input);
            value.append(body.substr(position, decoded.length));
            position += decoded.length;
            continue;
        }
        ++position;
        fuzz::check(position < body.size(), "literal ends in a lone backslash", input);
        const char escaped = body[position++];
        switch (escaped) {
            case '"':
                value += '"';
                break;
            case '\\':
                value += '\\';
                break;
            case 't':
                value += '\t';
                break;
            case 'r':
                value += '\r';
                break;
            case 'n':
                value += '\n';
                break;
            case '0':
                // "\0" followed by a digit is a legacy octal escape (an error in strict code).
                fuzz::check(position >= body.size() || body[position] < '0' || body[position] > '9',
                            "\\0 followed by a digit", input);
                value += '\0';
                break;
            case 'u': {
                fuzz::check(position < body.size() && body[position] == '{', "\\u without braces",
                            input);
                ++position;
                char32_t code_point = 0;
                std::size_t digits = 0;
                while (position < body.size() && is_hex_digit(body[position])) {
                    const char h = body[position++];
                    const unsigned nibble =
                        h <= '9' ? h - '0' : (h <= 'F' ? h - 'A' + 10 : h - 'a' + 10);
                    code_point = code_point * 16 + nibble;
                    fuzz::check(++digits <= 6 && code_point <= 0x10FFFF, "\\u{...} beyond U+10FFFF",
                                input);
                }
                fuzz::check(digits > 0 && position < body.size() && body[position] == '}',
                            "malformed \\u{...}", input);
                ++position;
                fuzz::check(code_point < 0xD800 || code_point > 0xDFFF, "\\u{...} of a surrogate",
                            input);
                fuzz::append_utf8(value, code_point);
                break;
            }
            default:
                fuzz::fail("escape the reader does not know", input);
        }
    }
    return value;
}

// Each maximal ill-formed subpart becomes one U+FFFD.
std::string reference_valid_utf8(std::string_view text) {
    std::string out;
    for (std::size_t position = 0; position < text.size();) {
        const fuzz::Decoded decoded = fuzz::decode_one(text, position);
        if (decoded.valid) {
            out.append(text.substr(position, decoded.length));
        } else {
            out += "\xEF\xBF\xBD";
        }
        position += decoded.length;
    }
    return out;
}

std::optional<std::size_t> first_bad_byte(std::string_view text) {
    for (std::size_t position = 0; position < text.size();) {
        const fuzz::Decoded decoded = fuzz::decode_one(text, position);
        if (!decoded.valid) {
            return position;
        }
        position += decoded.length;
    }
    return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const ScriptContext context =
        (data[0] & 1) != 0 ? ScriptContext::HtmlScriptElement : ScriptContext::PlainScript;
    const std::string_view value(reinterpret_cast<const char*>(data + 1), size - 1);

    const auto written = talvo::write_script_value(value, context);
    if (const auto bad = first_bad_byte(value)) {
        fuzz::check(!written, "ill-formed UTF-8 was written", value);
        fuzz::check(written.error().message ==
                        "script value: not valid UTF-8 at byte " + std::to_string(*bad),
                    "refusal names the wrong byte", value);
    } else {
        fuzz::check(written.has_value(), "valid UTF-8 was refused", value);
        fuzz::check(read_literal(*written, context, value) == value,
                    "literal does not read back as the value", value);
    }

    const std::string repaired = reference_valid_utf8(value);
    fuzz::check(desk::text::to_valid_utf8(value) == repaired,
                "repair differs from U+FFFD per subpart", value);
    const std::string text = talvo::write_script_text(value, context);
    fuzz::check(read_literal(text, context, value) == repaired,
                "never-failing literal does not read back as the repaired value", value);
    return 0;
}
