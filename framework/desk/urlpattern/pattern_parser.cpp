/*
 * Turns a URL pattern string into a list of parts, then turns such a list into either an anchored
 * regular expression with its group names or a pattern string again. Parsing tokenizes the whole
 * input first, then walks the tokens with one index, collecting literal text in a buffer that is
 * encoded and flushed before a group is appended, so parts keep their input order. Wildcard parts
 * are stored with an empty value, and both generators rebuild their expression from the options. A
 * part list must therefore be used with the same options it was parsed with. The first error from
 * the tokenizer, the encoding callback or the parser ends the parse.
 */
#include "desk/urlpattern/pattern_parser.hpp"

#include <optional>
#include <unordered_set>

#include "desk/core/compiler_quirks.hpp"
#include "desk/urlpattern/tokenizer.hpp"

namespace desk::urlpattern {

namespace {

// https://urlpattern.spec.whatwg.org/#full-wildcard-regexp-value
constexpr std::string_view kFullWildcardRegexpValue = ".*";

// https://urlpattern.spec.whatwg.org/#pattern-parser
struct PatternParser {
    // The consume methods hand out pointers into this list, so it must not change once parsing has
    // begun.
    TokenList token_list;
    // Must be set before a part is added, since it is called without a null check. Groups without
    // a prefix or suffix still pass it empty text, so the callback has to accept that.
    EncodingCallback encoding_callback = nullptr;
    // Derived once from the options. It is both the default expression of a bare ":id" and the
    // value that explicit regexps are compared with.
    std::string segment_wildcard_regexp;
    PartList part_list;
    // Literal text not yet encoded. Consecutive characters gather here so that "abc" becomes one
    // fixed-text part instead of three.
    std::string pending_fixed_value;
    std::size_t index = 0;
    // Advances only for groups without a name: in ":a(x)(y)" the first group is "a" and the second
    // is "0".
    std::size_t next_numeric_name = 0;
    // The names of the parts so far, so that the duplicate check stays linear on long input.
    std::unordered_set<std::string> names;

    // https://urlpattern.spec.whatwg.org/#try-to-consume-a-token
    const Token* try_to_consume_a_token(TokenType type) {
        // 1-5. Take the next token when it has this type.
        const Token& next_token = token_list[index];
        // A mismatch leaves the index alone, which lets callers try one type after another. There
        // is no bounds check, so the index must be inside the list. End is requested only in the
        // last step of the parse loop, so earlier attempts stop at a trailing End token instead of
        // passing it.
        if (next_token.type != type) {
            return nullptr;
        }
        ++index;
        return &next_token;
    }

    // https://urlpattern.spec.whatwg.org/#try-to-consume-a-modifier-token
    const Token* try_to_consume_a_modifier_token() {
        // 1-2. "?" or "+".
        if (const Token* token = try_to_consume_a_token(TokenType::OtherModifier)) {
            return token;
        }
        // 3-4. Or "*".
        return try_to_consume_a_token(TokenType::Asterisk);
    }

    // https://urlpattern.spec.whatwg.org/#try-to-consume-a-regexp-or-wildcard-token
    const Token* try_to_consume_a_regexp_or_wildcard_token(const Token* name_token) {
        // 1. A regexp token.
        const Token* token = try_to_consume_a_token(TokenType::Regexp);
        // 2. Without a name, "*" stands for a wildcard group.
        if (name_token == nullptr && token == nullptr) {
            // After a name, "*" is left for the modifier step: ":id*" is a repeated group, while a
            // lone "*" is a wildcard and "**" is a wildcard with a modifier.
            token = try_to_consume_a_token(TokenType::Asterisk);
        }
        // 3. Return it.
        return token;
    }

    // https://urlpattern.spec.whatwg.org/#consume-a-required-token
    Result<const Token*, PatternError> consume_a_required_token(TokenType type) {
        // 1-3. Missing: throw.
        const Token* result = try_to_consume_a_token(type);
        if (result == nullptr) {
            // The failed attempt did not move the index, so the token quoted here is the one found
            // in place of the required one.
            return unexpected(
                PatternError{"unexpected \"" + token_list[index].value + "\" at offset " +
                             std::to_string(token_list[index].index) + " in pattern"});
        }
        return result;
    }

    // https://urlpattern.spec.whatwg.org/#consume-text
    std::string consume_text() {
        // 1. Let result be the empty string.
        std::string result;
        // 2. Append every char or escaped-char token's value.
        while (true) {
            // Plain and escaped characters may alternate, so both types are tried on each round.
            // If the first token is neither, the result is empty and nothing is consumed.
            const Token* token = try_to_consume_a_token(TokenType::Char);
            if (token == nullptr) {
                token = try_to_consume_a_token(TokenType::EscapedChar);
            }
            if (token == nullptr) {
                break;
            }
            result += token->value;
        }
        // 3. Return result.
        return result;
    }

    // https://urlpattern.spec.whatwg.org/#maybe-add-a-part-from-the-pending-fixed-value
    Result<void, PatternError> maybe_add_a_part_from_the_pending_fixed_value() {
        // 1. Nothing pending: return.
        if (pending_fixed_value.empty()) {
            // This makes repeated flushes harmless and keeps empty fixed-text parts out of the
            // list when two groups touch.
            return {};
        }
        // 2. Encode it.
        auto encoded_value = encoding_callback(pending_fixed_value);
        if (!encoded_value) {
            return unexpected(std::move(encoded_value).error());
        }
        // 3. Clear it.
        pending_fixed_value.clear();
        // 4-5. Append a fixed-text part.
        Part part;
        part.type = PartType::FixedText;
        part.value = std::move(*encoded_value);
        part.modifier = PartModifier::None;
        part_list.push_back(std::move(part));
        return {};
    }

    // https://urlpattern.spec.whatwg.org/#is-a-duplicate-name
    bool is_a_duplicate_name(const std::string& name) const {
        // 1-2. Any part with that name (fixed-text parts have none).
        return names.count(name) != 0;
    }

    // https://urlpattern.spec.whatwg.org/#add-a-part
    Result<void, PatternError> add_a_part(const std::string& prefix, const Token* name_token,
                                          const Token* regexp_or_wildcard_token,
                                          const std::string& suffix, const Token* modifier_token) {
        // 1-2. The modifier.
        PartModifier modifier = PartModifier::None;
        // A null token means no modifier. "*" arrives here as an Asterisk token, "?" and "+" as
        // OtherModifier tokens.
        if (modifier_token != nullptr) {
            if (modifier_token->value == "?") {
                modifier = PartModifier::Optional;
            } else if (modifier_token->value == "*") {
                modifier = PartModifier::ZeroOrMore;
            } else if (modifier_token->value == "+") {
                modifier = PartModifier::OneOrMore;
            }
        }
        // 3. A "{foo}" grouping: plain text joins the pending fixed value.
        if (name_token == nullptr && regexp_or_wildcard_token == nullptr &&
            modifier == PartModifier::None) {
            // "{foo}bar" thus yields the single part "foobar". The suffix can be ignored because
            // consume_text has already taken all the text between the braces as the prefix.
            pending_fixed_value += prefix;
            return {};
        }
        // 4. Flush the pending fixed value.
        if (auto flushed = maybe_add_a_part_from_the_pending_fixed_value(); !flushed) {
            // Must happen before any append below, or text that stood before this group would land
            // after it.
            return flushed;
        }
        // 5. A "{foo}?" grouping: fixed text with a modifier.
        if (name_token == nullptr && regexp_or_wildcard_token == nullptr) {
            // "{}?" adds no part of its own, but the flush above has already happened: "a{}?b"
            // gives the two parts "a" and "b".
            if (prefix.empty()) {
                return {};
            }
            auto encoded_value = encoding_callback(prefix);
            if (!encoded_value) {
                return unexpected(std::move(encoded_value).error());
            }
            Part part;
            part.type = PartType::FixedText;
            part.value = std::move(*encoded_value);
            part.modifier = modifier;
            part_list.push_back(std::move(part));
            return {};
        }
        // 6-8. The regular expression of the group.
        std::string regexp_value;
        // A name without an expression, as in ":id", matches one segment.
        if (regexp_or_wildcard_token == nullptr) {
            regexp_value = segment_wildcard_regexp;
        } else if (regexp_or_wildcard_token->type == TokenType::Asterisk) {
            regexp_value = kFullWildcardRegexpValue;
        } else {
            regexp_value = regexp_or_wildcard_token->value;
        }
        // 9-11. Its type; a regexp equal to a wildcard's is that wildcard.
        PartType type = PartType::Regexp;
        // With "/" as the delimiter, ":id([^\/]+?)" becomes the same part as ":id", and "(.*)" the
        // same as "*". The value is cleared because the type alone now carries the meaning.
        if (regexp_value == segment_wildcard_regexp) {
            type = PartType::SegmentWildcard;
            regexp_value.clear();
        } else if (regexp_value == kFullWildcardRegexpValue) {
            type = PartType::FullWildcard;
            regexp_value.clear();
        }
        // 12-14. The name: given, or the next number.
        std::string name;
        if (name_token != nullptr) {
            // A given name wins even when an expression follows, and the counter stays where it
            // is. One of these two branches runs for any group that gets this far, as groups with
            // neither token returned earlier.
            name = name_token->value;
        } else if (regexp_or_wildcard_token != nullptr) {
            name = std::to_string(next_numeric_name);
            ++next_numeric_name;
        }
        // 15. Duplicate names: throw.
        if (is_a_duplicate_name(name)) {
            // "/:id/:id" fails here on its second group.
            return unexpected(PatternError{"duplicate group name \"" + name + "\""});
        }
        // 16-17. Encode prefix and suffix.
        auto encoded_prefix = encoding_callback(prefix);
        if (!encoded_prefix) {
            return unexpected(std::move(encoded_prefix).error());
        }
        // Prefix and suffix are encoded separately because the generators place them on either
        // side of the captured value.
        auto encoded_suffix = encoding_callback(suffix);
        if (!encoded_suffix) {
            return unexpected(std::move(encoded_suffix).error());
        }
        // 18-19. Append the part.
        Part part;
        part.type = type;
        part.value = std::move(regexp_value);
        part.modifier = modifier;
        // Has to come before the move on the next line, after which the content of name is
        // unspecified.
        names.insert(name);
        part.name = std::move(name);
        part.prefix = std::move(*encoded_prefix);
        part.suffix = std::move(*encoded_suffix);
        part_list.push_back(std::move(part));
        return {};
    }
};

// https://urlpattern.spec.whatwg.org/#convert-a-modifier-to-a-string
std::string_view convert_a_modifier_to_a_string(PartModifier modifier) {
    switch (modifier) {
        case PartModifier::ZeroOrMore:
            // The views returned here refer to string literals, so they stay valid for the whole
            // run of the program.
            return "*";
        case PartModifier::Optional:
            return "?";
        case PartModifier::OneOrMore:
            return "+";
        case PartModifier::None:
            break;
    }
    return "";
}

// Applied to the first character of a part's name, this tells numbered groups such as "0" from
// those named in the pattern. The plain comparison does not depend on the locale and accepts
// negative char values.
bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

// The text must not be empty; callers check that first.
char32_t first_code_point(std::string_view text) {
    std::size_t pos = 0;
    return decode_code_point(text, pos);
}

char32_t last_code_point(std::string_view text) {
    // The text must not be empty, because size() - 1 would wrap around to a huge index.
    std::size_t start = text.size() - 1;
    // UTF-8 continuation bytes have the form 10xxxxxx, so the loop steps back to the lead byte.
    // For "é" (C3 A9), A9 & C0 is 80 and is skipped, while C3 & C0 is C0 and ends the loop. The
    // start > 0 test bounds the walk on malformed text.
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
        --start;
    }
    return first_code_point(text.substr(start));
}

}  // namespace

// With no prefix code point, a character before a group always stays fixed text. With no
// delimiter, the segment wildcard becomes "[^]+?", which in ECMAScript syntax matches any
// characters.
Options default_options() {
    return Options{"", "", IgnoreCase::No};
}
// Segments end at dots, but a dot before a group is not drawn into it: in "a.:b?" the dot stays
// required.
Options hostname_options() {
    return Options{".", "", IgnoreCase::No};
}
// "/" both ends a segment and serves as a group's prefix, so in "/a/:b?" the second slash is
// optional together with the group.
Options pathname_options() {
    return Options{"/", "/", IgnoreCase::No};
}

// https://urlpattern.spec.whatwg.org/#parse-a-pattern-string
Result<PartList, PatternError> parse_a_pattern_string(std::string_view input,
                                                      const Options& options,
                                                      EncodingCallback encoding_callback) {
    // 1. A new pattern parser.
    PatternParser parser;
    parser.encoding_callback = encoding_callback;
    parser.segment_wildcard_regexp = generate_a_segment_wildcard_regexp(options);
    // 2. Tokenize strictly.
    auto tokens = tokenize(input, TokenizePolicy::Strict);
    if (!tokens) {
        return unexpected(std::move(tokens).error());
    }
    // Moved in before the first token is consumed, so the token pointers taken below refer to the
    // parser's own list.
    parser.token_list = std::move(*tokens);
    // 3. While the index is inside the token list:
    while (parser.index < parser.token_list.size()) {
        // 3.1-3.3. <prefix char><name><regexp or wildcard>.
        const Token* char_token = parser.try_to_consume_a_token(TokenType::Char);
        // The character before is already consumed at this point, although it may prove to be
        // ordinary text. In that case char_token is picked up again as fixed text further down.
        const Token* name_token = parser.try_to_consume_a_token(TokenType::Name);
        const Token* regexp_or_wildcard_token =
            parser.try_to_consume_a_regexp_or_wildcard_token(name_token);
        // 3.4. A matching group: add its part right away.
        if (name_token != nullptr || regexp_or_wildcard_token != nullptr) {
            std::string prefix;
            if (char_token != nullptr) {
                prefix = char_token->value;
            }
            // Only the prefix code point may belong to the group. For a pathname "/a:id", the "a"
            // joins the pending "/" and the group gets no prefix; for "/:id" the slash stays with
            // the group.
            if (!prefix.empty() && prefix != options.prefix_code_point) {
                parser.pending_fixed_value += prefix;
                prefix.clear();
            }
            // Writes out the text in front of the group, including a character just rejected as
            // prefix. The flush inside add_a_part then finds nothing pending.
            if (auto flushed = parser.maybe_add_a_part_from_the_pending_fixed_value(); !flushed) {
                return unexpected(std::move(flushed).error());
            }
            const Token* modifier_token = parser.try_to_consume_a_modifier_token();
            if (auto added = parser.add_a_part(prefix, name_token, regexp_or_wildcard_token, "",
                                               modifier_token);
                !added) {
                return unexpected(std::move(added).error());
            }
            continue;
        }
        // 3.5-3.7. Otherwise buffer fixed text.
        const Token* fixed_token = char_token;
        // An escaped character is looked for only here, after the group check, so it cannot become
        // a prefix: in "\/:id?" the slash stays required.
        if (fixed_token == nullptr) {
            fixed_token = parser.try_to_consume_a_token(TokenType::EscapedChar);
        }
        if (fixed_token != nullptr) {
            parser.pending_fixed_value += fixed_token->value;
            continue;
        }
        // 3.8-3.9. <open><prefix><name><regexp><suffix><close><modifier>.
        if (parser.try_to_consume_a_token(TokenType::Open) != nullptr) {
            // Inside braces any text may be the prefix, not just the prefix code point. In
            // "{ab:id}?" the "ab" is optional along with the group.
            std::string prefix = parser.consume_text();
            name_token = parser.try_to_consume_a_token(TokenType::Name);
            regexp_or_wildcard_token = parser.try_to_consume_a_regexp_or_wildcard_token(name_token);
            std::string suffix = parser.consume_text();
            // Braces do not nest, and a modifier belongs after them: "{a{b}}" fails at the second
            // "{", and "{:id?}" fails at "?".
            if (auto close = parser.consume_a_required_token(TokenType::Close); !close) {
                return unexpected(std::move(close).error());
            }
            const Token* modifier_token = parser.try_to_consume_a_modifier_token();
            if (auto added = parser.add_a_part(prefix, name_token, regexp_or_wildcard_token, suffix,
                                               modifier_token);
                !added) {
                return unexpected(std::move(added).error());
            }
            continue;
        }
        // 3.10. Flush the pending fixed value.
        if (auto flushed = parser.maybe_add_a_part_from_the_pending_fixed_value(); !flushed) {
            return unexpected(std::move(flushed).error());
        }
        // 3.11. Only the end may follow.
        if (auto end = parser.consume_a_required_token(TokenType::End); !end) {
            // A modifier with no group before it ends up here: "a+" buffers "a", finds no use for
            // "+" and reports it as unexpected. By contrast, "a*" parses, because "*" is taken as
            // a wildcard group. Consuming the End token moves the index past it, which ends the
            // loop.
            return unexpected(std::move(end).error());
        }
    }
    // 4. Return the part list.
    return std::move(parser.part_list);
}

// https://urlpattern.spec.whatwg.org/#generate-a-segment-wildcard-regexp
std::string generate_a_segment_wildcard_regexp(const Options& options) {
    // 1-4. "[^" + escaped delimiter + "]+?".
    return "[^" + escape_a_regexp_string(options.delimiter_code_point) + "]+?";
}

// https://urlpattern.spec.whatwg.org/#escape-a-regexp-string
std::string escape_a_regexp_string(std::string_view input) {
    // 1-4. Backslash before every regexp syntax character.
    std::string result;
    // Only a lower bound, as each escaped character adds one byte.
    result.reserve(input.size());
    for (char c : input) {
        switch (c) {
            case '.':
            case '+':
            case '*':
            case '?':
            case '^':
            case '$':
            case '{':
            case '}':
            case '(':
            case ')':
            case '[':
            case ']':
            case '|':
            case '/':
            case '\\':
                // The character itself follows after the switch, so "a.b" becomes "a\.b". Working
                // on bytes does not split UTF-8 sequences, because the escaped characters are all
                // ASCII.
                result.push_back('\\');
                break;
            default:
                break;
        }
        result.push_back(c);
    }
    // 5. Return result.
    return result;
}

// https://urlpattern.spec.whatwg.org/#escape-a-pattern-string
std::string escape_a_pattern_string(std::string_view input) {
    // 1-4. Backslash before every pattern syntax character.
    std::string result;
    result.reserve(input.size());
    for (char c : input) {
        switch (c) {
            case '+':
            case '*':
            case '?':
            case ':':
            case '{':
            case '}':
            case '(':
            case ')':
            case '\\':
                // This set differs from the regexp one: ":" starts a name and needs escaping here,
                // while "." and "/" are plain text in a pattern.
                result.push_back('\\');
                break;
            default:
                break;
        }
        result.push_back(c);
    }
    // 5. Return result.
    return result;
}

// https://urlpattern.spec.whatwg.org/#generate-a-regular-expression-and-name-list
std::pair<std::string, std::vector<std::string>> generate_a_regular_expression_and_name_list(
    const PartList& part_list, const Options& options) {
    // 1-2. Start the expression and the name list.
    std::string result = "^";
    // One capturing parenthesis is written below for each name added, in the same order. Other
    // parentheses added here must stay non-capturing, or names and captures would no longer line
    // up.
    std::vector<std::string> name_list;
    // 3. For each part:
    for (const Part& part : part_list) {
        // 3.1. Fixed text, with an optional non-capturing group for a modifier.
        if (part.type == PartType::FixedText) {
            if (part.modifier == PartModifier::None) {
                result += escape_a_regexp_string(part.value);
            } else {
                // The group makes the modifier cover the whole text: "{foo}?" gives "(?:foo)?",
                // whereas "foo?" would make only the last "o" optional.
                result += "(?:";
                result += escape_a_regexp_string(part.value);
                result += ")";
                result += convert_a_modifier_to_a_string(part.modifier);
            }
            continue;
        }
        // 3.2-3.3. A group: record its name.
        name_list.push_back(part.name);
        // 3.4-3.6. Its regular expression.
        std::string regexp_value = part.value;
        // Wildcard parts carry an empty value, so their expression has to be supplied again here.
        if (part.type == PartType::SegmentWildcard) {
            regexp_value = generate_a_segment_wildcard_regexp(options);
        } else if (part.type == PartType::FullWildcard) {
            regexp_value = kFullWildcardRegexpValue;
        }
        // 3.7. No prefix or suffix.
        if (part.prefix.empty() && part.suffix.empty()) {
            if (part.modifier == PartModifier::None || part.modifier == PartModifier::Optional) {
                result += "(" + regexp_value + ")";
                result += convert_a_modifier_to_a_string(part.modifier);
            } else {
                // The repetition sits inside the capture, so the capture spans all the repeats.
                // "(x)+" would keep only the last one.
                result += "((?:" + regexp_value + ")";
                result += convert_a_modifier_to_a_string(part.modifier);
                result += ")";
            }
            continue;
        }
        // 3.8. Not repeating, with a prefix or suffix.
        if (part.modifier == PartModifier::None || part.modifier == PartModifier::Optional) {
            // The capture leaves out prefix and suffix, while the modifier covers them. For a
            // pathname, "/:id?" gives "(?:\/([^\/]+?))?".
            result += "(?:" + escape_a_regexp_string(part.prefix) + "(" + regexp_value + ")" +
                      escape_a_regexp_string(part.suffix) + ")";
            result += convert_a_modifier_to_a_string(part.modifier);
            continue;
        }
        // 3.9-3.22. Repeating, with a prefix or suffix.
        result += "(?:" + escape_a_regexp_string(part.prefix);
        // One match, then any number of further matches, each preceded by the separator. With X as
        // the segment expression, "/:p+" gives "(?:\/((?:X)(?:\/(?:X))*))", so "/a/b" captures
        // "a/b" without the leading slash.
        result += "((?:" + regexp_value + ")(?:";
        // Suffix before prefix, because between two repeats the end of one item comes before the
        // start of the next.
        result += escape_a_regexp_string(part.suffix);
        result += escape_a_regexp_string(part.prefix);
        result += "(?:" + regexp_value + "))*)";
        result += escape_a_regexp_string(part.suffix);
        result += ")";
        // The expression built so far needs at least one item, which already fits "+". "*" must
        // also accept none.
        if (part.modifier == PartModifier::ZeroOrMore) {
            result += "?";
        }
    }
    // 4-5. Anchor the end and return.
    result += "$";
    return {std::move(result), std::move(name_list)};
}

// https://urlpattern.spec.whatwg.org/#generate-a-pattern-string
std::string generate_a_pattern_string(const PartList& part_list, const Options& options) {
    // 1. Let result be the empty string.
    std::string result;
    // 2-3. For each index of the part list:
    for (std::size_t index = 0; index < part_list.size(); ++index) {
        // 3.1-3.3. The part and its neighbours.
        const Part& part = part_list[index];
        const Part* previous_part = index > 0 ? &part_list[index - 1] : nullptr;
        const Part* next_part = index + 1 < part_list.size() ? &part_list[index + 1] : nullptr;
        // 3.4. Fixed text.
        if (part.type == PartType::FixedText) {
            if (part.modifier == PartModifier::None) {
                // The value was encoded during parsing, so only pattern syntax needs handling
                // here.
                result += escape_a_pattern_string(part.value);
                continue;
            }
            // Without braces, the modifier would not apply to the text as a whole.
            DESK_GCC12_BOGUS_RESTRICT(result += "{" + escape_a_pattern_string(part.value) + "}";)
            result += convert_a_modifier_to_a_string(part.modifier);
            continue;
        }
        // 3.5. Named by the author, or numbered.
        const bool custom_name = !part.name.empty() && !is_ascii_digit(part.name[0]);
        // 3.6. Braces needed around a suffix or a prefix other than the prefix code point.
        bool needs_grouping = !part.suffix.empty() ||
                              (!part.prefix.empty() && part.prefix != options.prefix_code_point);
        // 3.7. A plain named group followed by text that could continue the name.
        if (!needs_grouping && custom_name && part.type == PartType::SegmentWildcard &&
            part.modifier == PartModifier::None && next_part != nullptr &&
            next_part->prefix.empty() && next_part->suffix.empty()) {
            // ":id" followed by the text "bar" would read back as the name "idbar", so it is
            // written "{:id}bar".
            if (next_part->type == PartType::FixedText) {
                needs_grouping =
                    !next_part->value.empty() &&
                    is_a_valid_name_code_point(first_code_point(next_part->value), false);
            } else {
                // A numbered group can be written as a parenthesized expression, which right after
                // ":id" would be taken as that name's own expression. The result is "{:id}(x)"
                // instead of ":id(x)". A named neighbour needs no braces, as its ":" ends the
                // name.
                needs_grouping = !next_part->name.empty() && is_ascii_digit(next_part->name[0]);
            }
        }
        // 3.8. No prefix, after fixed text that ends with the prefix code point.
        if (!needs_grouping && part.prefix.empty() && previous_part != nullptr &&
            previous_part->type == PartType::FixedText && !previous_part->value.empty() &&
            !options.prefix_code_point.empty() &&
            last_code_point(previous_part->value) ==
                static_cast<unsigned char>(options.prefix_code_point[0])) {
            // Without braces, the slash at the end of the text would be read back as the group's
            // prefix. Fixed text "/a/" followed by an unprefixed "id" is therefore written
            // "/a/{:id}".
            needs_grouping = true;
        }
        // 3.9-3.11. Open the group and write the prefix and name.
        if (needs_grouping) {
            result += "{";
        }
        result += escape_a_pattern_string(part.prefix);
        if (custom_name) {
            result += ":" + part.name;
        }
        // 3.12-3.14. The group's expression.
        if (part.type == PartType::Regexp) {
            // The expression is written back unescaped, since parsing also stored it exactly as
            // the token gave it.
            result += "(" + part.value + ")";
        } else if (part.type == PartType::SegmentWildcard && !custom_name) {
            // Without a name there is no short form, so the expression is spelled out. Parsing it
            // again with the same options compares equal to the segment wildcard and restores the
            // type.
            DESK_GCC12_BOGUS_RESTRICT(result +=
                                      "(" + generate_a_segment_wildcard_regexp(options) + ")";)
        } else if (part.type == PartType::FullWildcard) {
            if (!custom_name &&
                (previous_part == nullptr || previous_part->type == PartType::FixedText ||
                 previous_part->modifier != PartModifier::None || needs_grouping ||
                 !part.prefix.empty())) {
                // The short form is usable only where "*" cannot be taken for a modifier: at the
                // start, after fixed text, after a group that already has its modifier, or after
                // an opening brace or prefix.
                result += "*";
            } else {
                // Directly after a name or an unmodified group, "*" would read as repetition. A
                // group "a" followed by a wildcard is thus written "{:a}(.*)", which parses back
                // to the same two parts.
                result += "(";
                result += kFullWildcardRegexpValue;
                result += ")";
            }
        }
        // 3.15. Keep a suffix from reading as part of the name.
        if (part.type == PartType::SegmentWildcard && custom_name && !part.suffix.empty() &&
            is_a_valid_name_code_point(first_code_point(part.suffix), false)) {
            // With the name "id" and the suffix "bar", this gives "{:id\bar}", where the backslash
            // ends the name. Other group types do not need it, because their closing parenthesis
            // or "*" already separates the suffix.
            result += "\\";
        }
        // 3.16-3.18. The suffix, the closing brace and the modifier.
        result += escape_a_pattern_string(part.suffix);
        if (needs_grouping) {
            result += "}";
        }
        // Written after the closing brace so that it covers the prefix and suffix as well.
        result += convert_a_modifier_to_a_string(part.modifier);
    }
    // 4. Return result.
    return result;
}

}  // namespace desk::urlpattern
