// Translation of ECMAScript ("v" flag) regular expressions to PCRE2 syntax.

#include "desk/urlpattern/regex.hpp"

#include <cstdio>
#include <utility>

#include "desk/core/compiler_quirks.hpp"
#include "desk/core/text.hpp"
#include "desk/urlpattern/tokenizer.hpp"

namespace desk::urlpattern {

namespace {

// Deepest group / class nesting the translator follows before it gives up.
constexpr std::size_t kMaxNesting = 200;

// ECMAScript's WhiteSpace and LineTerminator code points, the members of \s.
constexpr std::string_view kWhiteSpaceClassItems =
    "\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}"
    "\\x{205F}\\x{3000}\\x{FEFF}";
// ECMAScript's "." (no dotAll): every code point but the line terminators.
constexpr std::string_view kDot = "[^\\n\\r\\x{2028}\\x{2029}]";
// Spelled as a class, not ".", so that it matches line terminators too, whatever dot mode the
// PCRE2 pattern is compiled with.
constexpr std::string_view kAnyCodePoint = "[\\s\\S]";
// An empty negative lookahead fails at any position. It stands for an empty set, because PCRE2 by
// default takes a "]" right after "[" as a literal member, so "[]" can't be passed through.
constexpr std::string_view kNever = "(?!)";

// The offset counts bytes of the ECMAScript source, not code points and not positions in the
// translated output.
PatternError syntax_error(std::string_view what, std::size_t at) {
    return PatternError{"invalid regular expression: " + std::string(what) + " at offset " +
                        std::to_string(at)};
}

bool is_hex(char c) {
    return text::is_ascii_hex_digit(c);
}
// A character that is not a hex digit gives 0, the same as "0" does, so callers check is_hex
// first.
int hex_value(char c) {
    return static_cast<int>(text::hex_digit_value(c).value_or(0));
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_syntax_character(char c) {
    return std::string_view("^$\\.*+?()[]{}|").find(c) != std::string_view::npos;
}

// Writes one code point so that it reads as a literal both inside and outside a class. ASCII
// letters and digits stay as they are and the rest become hex escapes: "-" gives \x{2D} and "]"
// gives \x{5D}, so neither can form a range or close a class in the output.
std::string code_point_item(char32_t cp) {
    // The range test has to come first, since the cast to char would otherwise cut a large code
    // point down to some unrelated ASCII letter.
    if (cp < 0x80 && (is_ascii_letter(static_cast<char>(cp)) || is_digit(static_cast<char>(cp)))) {
        return std::string(1, static_cast<char>(cp));
    }
    // The longest result, \x{10FFFF}, takes 10 characters and a terminator.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "\\x{%X}", static_cast<unsigned>(cp));
    return buffer;
}

// A character class as a union: PCRE2 class items plus expressions that each match one code
// point (nested negations, set operations).
struct ClassSet {
    // Text that is valid between "[" and "]", without the brackets. A raw "-" in it is a range
    // operator, as literal hyphens arrive escaped.
    std::string items;
    // Complete expressions that can't be written inside brackets. Each must consume one code point
    // when it matches, or the negated form and the set operations built on them give wrong
    // results.
    std::vector<std::string> alternatives;
};

// Turns a union into one self-contained atom, so a quantifier placed after it applies to the whole
// set. With items "a" and the alternative "[^b]" the result is (?:[a]|[^b]).
std::string class_set_expression(const ClassSet& set, bool negated) {
    if (set.alternatives.empty()) {
        // ECMAScript's "[]" matches nothing and "[^]" matches any code point.
        if (set.items.empty()) {
            return std::string(negated ? kAnyCodePoint : kNever);
        }
        return (negated ? "[^" : "[") + set.items + "]";
    }
    std::string inner = "(?:";
    bool first = true;
    if (!set.items.empty()) {
        inner += "[" + set.items + "]";
        first = false;
    }
    for (const std::string& alternative : set.alternatives) {
        if (!first) {
            inner += "|";
        }
        inner += alternative;
        first = false;
    }
    inner += ")";
    if (negated) {
        // Alternatives can't be negated inside brackets, so the lookahead first rejects a member
        // of the set and then one arbitrary code point is consumed. Without that second part the
        // expression would match without advancing.
        return "(?:(?!" + inner + ")" + std::string(kAnyCodePoint) + ")";
    }
    return inner;
}

// Translates in one left-to-right pass: pos_ is the read cursor into src_ and out_ collects the
// PCRE2 text. Helpers that succeed leave pos_ just after what they read. After an error the
// partial output is of no use and run returns the error instead.
class Translator {
  public:
    explicit Translator(std::string_view source) : src_(source) {}

    Result<std::string, PatternError> run(std::size_t* capture_count) {
        // Counting happens before translation because a back reference may come before its group:
        // in "\1(a)" the total must already be 1 when "\1" is checked.
        count_captures();
        // The count is stored before the pattern is checked, so the caller's variable is written
        // even when translation then fails.
        if (capture_count != nullptr) {
            *capture_count = capture_total_;
        }
        // One entry for each group still open, true for a lookaround. Its size is also the nesting
        // depth.
        std::vector<bool> group_is_lookaround;
        // True when the last thing written may be repeated. Each branch that continues the loop
        // sets it, and a new branch must do so too.
        bool quantifiable = false;
        while (pos_ < src_.size()) {
            const char c = src_[pos_];
            switch (c) {
                case '|':
                case '^':
                case '$':
                    out_.push_back(c);
                    ++pos_;
                    // Assertions and the start of an alternative have nothing to repeat, so "^*"
                    // and "a|*" are refused.
                    quantifiable = false;
                    break;
                case '(': {
                    // Tested before the push, so at most kMaxNesting groups are open at once.
                    if (group_is_lookaround.size() >= kMaxNesting) {
                        return unexpected(syntax_error("groups nested too deeply", pos_));
                    }
                    auto opener = group_opener();
                    if (!opener) {
                        return unexpected(std::move(opener).error());
                    }
                    group_is_lookaround.push_back(*opener);
                    // This also stops "(*" with an error. PCRE2 would read that sequence as the
                    // start of a control verb, which ECMAScript doesn't have.
                    quantifiable = false;
                    break;
                }
                case ')':
                    if (group_is_lookaround.empty()) {
                        return unexpected(syntax_error("unmatched \")\"", pos_));
                    }
                    // Lookarounds take no quantifier with the "u"/"v" flags.
                    quantifiable = !group_is_lookaround.back();
                    group_is_lookaround.pop_back();
                    out_.push_back(')');
                    ++pos_;
                    break;
                case '[': {
                    ++pos_;
                    // The opening bracket is already consumed, as class_contents expects. Class
                    // depth starts again at 0 here, separate from the group depth.
                    auto set = character_class(0);
                    if (!set) {
                        return unexpected(std::move(set).error());
                    }
                    out_ += *set;
                    quantifiable = true;
                    break;
                }
                case '.':
                    out_ += kDot;
                    ++pos_;
                    quantifiable = true;
                    break;
                case '*':
                case '+':
                case '?':
                case '{': {
                    if (!quantifiable) {
                        return unexpected(syntax_error("nothing to repeat", pos_));
                    }
                    if (auto q = quantifier(); !q) {
                        return unexpected(std::move(q).error());
                    }
                    // A quantifier can't follow another. PCRE2 would accept "a++" as a possessive
                    // repeat, which has no ECMAScript equivalent, so it must be refused here.
                    quantifiable = false;
                    break;
                }
                case '}':
                case ']':
                    // With the "u"/"v" flags these brackets are not literals unless escaped.
                    // Paired ones never get here, since quantifier and class_contents consume
                    // their own closers.
                    return unexpected(syntax_error("lone quantifier bracket", pos_));
                case '\\': {
                    auto escape = atom_escape();
                    if (!escape) {
                        return unexpected(std::move(escape).error());
                    }
                    quantifiable = *escape;
                    break;
                }
                default:
                    // Nothing else in this branch moves pos_, so the loop relies on
                    // decode_code_point to advance it past the whole UTF-8 sequence.
                    out_ += code_point_item(decode_code_point(src_, pos_));
                    quantifiable = true;
                    break;
            }
        }
        if (!group_is_lookaround.empty()) {
            return unexpected(syntax_error("unterminated group", pos_));
        }
        // Moves the buffer out, so a Translator is good for one run.
        return std::move(out_);
    }

  private:
    // A light scan that does not validate. For "(a)(?:b)(?<n>c)[(]" it counts 2: the plain and the
    // named group, but not the non-capturing one or the parenthesis inside the class. Malformed
    // input may give a meaningless number, and run reports the error later.
    void count_captures() {
        std::size_t class_depth = 0;
        for (std::size_t i = 0; i < src_.size(); ++i) {
            const char c = src_[i];
            if (c == '\\') {
                // Skips the escaped character, so "\(" opens no group and "\[" opens no class.
                ++i;
            } else if (c == '[') {
                // Classes nest with the "v" flag, so a depth is needed; a simple flag would end
                // "[[a](]" at the first "]".
                ++class_depth;
            } else if (c == ']' && class_depth > 0) {
                --class_depth;
            } else if (c == '(' && class_depth == 0) {
                if (i + 1 >= src_.size() || src_[i + 1] != '?') {
                    ++capture_total_;
                } else if (i + 2 < src_.size() && src_[i + 2] == '<' && i + 3 < src_.size() &&
                           src_[i + 3] != '=' && src_[i + 3] != '!') {
                    ++capture_total_;
                }
            }
        }
    }

    // Looks ahead relative to pos_ and gives false past the end, so callers can test for a
    // character without a bounds check of their own.
    bool at(std::size_t offset, char c) const {
        return pos_ + offset < src_.size() && src_[pos_ + offset] == c;
    }

    // Returns whether the group is a lookaround.
    Result<bool, PatternError> group_opener() {
        const std::size_t start = pos_;
        if (!at(1, '?')) {
            out_ += "(";
            pos_ += 1;
            return false;
        }
        if (at(2, ':')) {
            out_ += "(?:";
            pos_ += 3;
            return false;
        }
        if (at(2, '=') || at(2, '!')) {
            out_ += src_.substr(pos_, 3);
            pos_ += 3;
            return true;
        }
        // Must be tested before the named group below, which would otherwise take the "=" or "!"
        // for the first character of a name.
        if (at(2, '<') && (at(3, '=') || at(3, '!'))) {
            out_ += src_.substr(pos_, 4);
            pos_ += 4;
            return true;
        }
        if (at(2, '<')) {
            std::size_t end = pos_ + 3;
            while (end < src_.size() && src_[end] != '>') {
                const char c = src_[end];
                const bool first = end == pos_ + 3;
                if (!(is_ascii_letter(c) || c == '_' || (!first && is_digit(c)))) {
                    // ECMAScript also allows "$" and escapes in names; PCRE2 does not.
                    return unexpected(syntax_error("unsupported group name", end));
                }
                ++end;
            }
            // Covers both a name that runs to the end of the source and the empty name "(?<>".
            if (end >= src_.size() || end == pos_ + 3) {
                return unexpected(syntax_error("invalid group name", start));
            }
            out_ += src_.substr(pos_, end + 1 - pos_);
            pos_ = end + 1;
            return false;
        }
        // What remains, such as "(?>" or "(?#", may mean something to PCRE2 and is refused so that
        // it can't leak through.
        return unexpected(syntax_error("invalid group", start));
    }

    // Expects pos_ on "*", "+", "?" or "{". The caller has already made sure that something
    // repeatable comes before it.
    Result<void, PatternError> quantifier() {
        const std::size_t start = pos_;
        const char c = src_[pos_];
        if (c != '{') {
            out_.push_back(c);
            ++pos_;
        } else {
            // {n}, {n,} or {n,m}; with the "u"/"v" flags anything else is an error.
            std::size_t i = pos_ + 1;
            auto number = [&](unsigned long long& value) {
                const std::size_t digits_start = i;
                value = 0;
                while (i < src_.size() && is_digit(src_[i])) {
                    // Clamping at 2^40 keeps value * 10 from overflowing however many digits
                    // follow, while staying far above the 65535 limit, so a huge count is still
                    // seen as too large.
                    value = std::min<unsigned long long>(value * 10 + (src_[i] - '0'), 1ULL << 40);
                    ++i;
                }
                return i > digits_start;
            };
            unsigned long long low = 0;
            unsigned long long high = 0;
            bool has_high = false;
            bool open_ended = false;
            // A lower bound is required, so "{,3}" is an error.
            if (!number(low)) {
                return unexpected(syntax_error("incomplete quantifier", start));
            }
            if (i < src_.size() && src_[i] == ',') {
                ++i;
                // No digits after the comma means "{n,}". If something other than "}" follows, as
                // in "{2,x}", the next check rejects it.
                has_high = number(high);
                open_ended = !has_high;
            }
            if (i >= src_.size() || src_[i] != '}') {
                return unexpected(syntax_error("incomplete quantifier", start));
            }
            ++i;
            // Equal bounds are fine: "{3,3}" passes and "{3,2}" fails. For "{3}" and "{3,}" high
            // is still 0, which is why has_high is tested first.
            if (has_high && high < low) {
                return unexpected(syntax_error("numbers out of order in quantifier", start));
            }
            // PCRE2 caps repeat counts at 65535; larger ones are refused rather than changed.
            if (low > 65535 || high > 65535) {
                return unexpected(syntax_error("quantifier too large", start));
            }
            // The bounds are written again from their values, so "{007}" comes out as "{7}".
            DESK_GCC12_BOGUS_RESTRICT(out_ += "{" + std::to_string(low);)
            if (has_high) {
                DESK_GCC12_BOGUS_RESTRICT(out_ += "," + std::to_string(high);)
            } else if (open_ended) {
                out_ += ",";
            }
            out_ += "}";
            pos_ = i;
        }
        // A trailing "?" makes the repeat lazy and belongs to this quantifier. Left unread, it
        // would be rejected by run as a second one.
        if (at(0, '?')) {
            out_.push_back('?');
            ++pos_;
        }
        return {};
    }

    // Reads \x, \u and the other escapes that stand for one code point. Returns nullopt when the
    // escape at pos_ is not one of them (pos_ unchanged).
    Result<std::optional<char32_t>, PatternError> character_escape(bool in_class) {
        const std::size_t start = pos_;
        if (pos_ + 1 >= src_.size()) {
            return unexpected(syntax_error("\\ at end of pattern", start));
        }
        const char e = src_[pos_ + 1];
        // The length includes the backslash, so it is 2 for "\n" and 4 for "\x2F".
        auto done = [&](std::size_t length, char32_t cp) -> std::optional<char32_t> {
            pos_ += length;
            return cp;
        };
        switch (e) {
            case 'f':
                return done(2, 0x0C);
            case 'n':
                return done(2, 0x0A);
            case 'r':
                return done(2, 0x0D);
            case 't':
                return done(2, 0x09);
            case 'v':
                return done(2, 0x0B);
            case 'b':
                // Backspace inside a class. Outside one, "\b" is a word boundary, which
                // atom_escape handles before it calls this method.
                if (in_class) {
                    return done(2, 0x08);
                }
                return std::optional<char32_t>{};
            case 'c':
                if (pos_ + 2 < src_.size() && is_ascii_letter(src_[pos_ + 2])) {
                    // Letter case makes no difference: "J" is 74 and "j" is 106, and both leave
                    // 10, a line feed.
                    return done(3, static_cast<char32_t>(src_[pos_ + 2] % 32));
                }
                return unexpected(syntax_error("invalid control escape", start));
            case '0':
                // Refuses "\01", so legacy octal escapes are not accepted.
                if (pos_ + 2 < src_.size() && is_digit(src_[pos_ + 2])) {
                    return unexpected(syntax_error("invalid decimal escape", start));
                }
                return done(2, 0);
            case 'x':
                // Both digits are required, and "\x2F" gives 2 * 16 + 15 = 47, a slash.
                if (pos_ + 3 < src_.size() && is_hex(src_[pos_ + 2]) && is_hex(src_[pos_ + 3])) {
                    return done(4, static_cast<char32_t>(hex_value(src_[pos_ + 2]) * 16 +
                                                         hex_value(src_[pos_ + 3])));
                }
                return unexpected(syntax_error("invalid \\x escape", start));
            case 'u': {
                auto unit = read_unicode_escape(pos_);
                if (!unit) {
                    return unexpected(syntax_error("invalid \\u escape", start));
                }
                char32_t cp = unit->first;
                std::size_t next = unit->second;
                // A surrogate pair written as two escapes is one code point.
                if (cp >= 0xD800 && cp <= 0xDBFF && next + 1 < src_.size() && src_[next] == '\\' &&
                    src_[next + 1] == 'u') {
                    auto trail = read_unicode_escape(next);
                    if (trail && trail->first >= 0xDC00 && trail->first <= 0xDFFF) {
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (trail->first - 0xDC00);
                        next = trail->second;
                    }
                }
                if (cp >= 0xD800 && cp <= 0xDFFF) {
                    // A lone surrogate can never occur in a UTF-8 subject.
                    return unexpected(syntax_error("lone surrogate escape (unsupported)", start));
                }
                pos_ = next;
                return std::optional<char32_t>{cp};
            }
            default:
                break;
        }
        // Gives the bare character. code_point_item then escapes it again in PCRE2's form, so "\."
        // ends up as \x{2E}.
        if (is_syntax_character(e) || e == '/') {
            return done(2, static_cast<char32_t>(e));
        }
        if (in_class && e == '-') {
            return done(2, '-');
        }
        return std::optional<char32_t>{};
    }

    // \uHHHH or \u{H...}; returns the value and the offset after it.
    std::optional<std::pair<char32_t, std::size_t>> read_unicode_escape(std::size_t at) const {
        // The parameter is the offset of the backslash, and inside this method it hides the member
        // function of the same name.
        std::size_t i = at + 2;
        if (i < src_.size() && src_[i] == '{') {
            ++i;
            char32_t value = 0;
            const std::size_t digits_start = i;
            while (i < src_.size() && is_hex(src_[i])) {
                value = value * 16 + static_cast<char32_t>(hex_value(src_[i]));
                if (value > 0x10FFFF) {
                    return std::nullopt;
                }
                ++i;
            }
            if (i == digits_start || i >= src_.size() || src_[i] != '}') {
                return std::nullopt;
            }
            return std::pair{value, i + 1};
        }
        // The four digits may end exactly at the end of the source, hence ">" and not ">=".
        if (i + 4 > src_.size()) {
            return std::nullopt;
        }
        char32_t value = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            if (!is_hex(src_[i + k])) {
                return std::nullopt;
            }
            value = value * 16 + static_cast<char32_t>(hex_value(src_[i + k]));
        }
        return std::pair{value, i + 4};
    }

    // \p{...} / \P{...}; PCRE2 spells "Script=X" as "sc:X".
    Result<std::string, PatternError> property_escape() {
        const std::size_t start = pos_;
        // Keeps "p" or "P" as written, so the negation carries over to the output.
        const char kind = src_[pos_ + 1];
        if (!at(2, '{')) {
            return unexpected(syntax_error("invalid property escape", start));
        }
        const std::size_t close = src_.find('}', pos_ + 3);
        if (close == std::string_view::npos || close == pos_ + 3) {
            return unexpected(syntax_error("invalid property escape", start));
        }
        std::string body(src_.substr(pos_ + 3, close - pos_ - 3));
        for (char c : body) {
            // Admits no character with a special role in PCRE2's braces. A leading "^", for one,
            // would negate the property there. Whether the property exists is not checked here.
            if (!(is_ascii_letter(c) || is_digit(c) || c == '_' || c == '=')) {
                return unexpected(syntax_error("invalid property name", start));
            }
        }
        const std::size_t equals = body.find('=');
        if (equals != std::string::npos) {
            const std::string name = body.substr(0, equals);
            const std::string value = body.substr(equals + 1);
            if (name == "General_Category" || name == "gc") {
                // PCRE2 takes a general category without a prefix, so "\p{gc=Lu}" becomes \p{Lu}.
                body = value;
            } else if (name == "Script" || name == "sc") {
                body = "sc:" + value;
            } else if (name == "Script_Extensions" || name == "scx") {
                body = "scx:" + value;
            } else {
                return unexpected(syntax_error("invalid property name", start));
            }
        }
        pos_ = close + 1;
        return std::string("\\") + kind + "{" + body + "}";
    }

    // An escape outside a class; returns whether a quantifier may follow.
    Result<bool, PatternError> atom_escape() {
        const std::size_t start = pos_;
        if (pos_ + 1 >= src_.size()) {
            return unexpected(syntax_error("\\ at end of pattern", start));
        }
        const char e = src_[pos_ + 1];
        switch (e) {
            case 'd':
            case 'D':
            case 'w':
            case 'W':
                // PCRE2 reads these as ASCII sets, as ECMAScript does, provided that the pattern
                // is compiled without its UCP option.
                out_ += src_.substr(pos_, 2);
                pos_ += 2;
                return true;
            case 's':
            case 'S':
                // PCRE2's own \s doesn't cover the same code points by default, so the set is
                // spelled out.
                out_ += (e == 's' ? "[" : "[^") + std::string(kWhiteSpaceClassItems) + "]";
                pos_ += 2;
                return true;
            case 'b':
            case 'B':
                out_ += src_.substr(pos_, 2);
                pos_ += 2;
                // Word boundaries consume nothing and take no quantifier.
                return false;
            case 'p':
            case 'P': {
                auto property = property_escape();
                if (!property) {
                    return unexpected(std::move(property).error());
                }
                out_ += *property;
                return true;
            }
            case 'k': {
                // Searching from beyond the end is allowed for a string_view and finds nothing, so
                // a short "\k" falls into the error below.
                const std::size_t close = src_.find('>', pos_ + 3);
                if (!at(2, '<') || close == std::string_view::npos) {
                    return unexpected(syntax_error("invalid named reference", start));
                }
                out_ += src_.substr(pos_, close + 1 - pos_);
                pos_ = close + 1;
                return true;
            }
            default:
                break;
        }
        if (e >= '1' && e <= '9') {
            // Takes the longest run of digits: "\12" means group 12, never group 1 followed by
            // "2".
            std::size_t i = pos_ + 1;
            unsigned long long number = 0;
            while (i < src_.size() && is_digit(src_[i])) {
                number = std::min<unsigned long long>(number * 10 + (src_[i] - '0'), 1ULL << 40);
                ++i;
            }
            // Compares with the total for the whole pattern, so forward references pass, while
            // "\3" in a pattern with two groups is an error.
            if (number > capture_total_) {
                return unexpected(syntax_error("invalid back reference", start));
            }
            // The braced form is always a reference in PCRE2, whereas a backslash with several
            // digits can be read there as an octal code.
            out_ += "\\g{" + std::to_string(number) + "}";
            pos_ = i;
            return true;
        }
        auto cp = character_escape(false);
        if (!cp) {
            return unexpected(std::move(cp).error());
        }
        if (!cp->has_value()) {
            // An unknown escape such as "\y" is an error with the "u"/"v" flags, not a literal
            // "y".
            return unexpected(syntax_error("invalid escape", start));
        }
        out_ += code_point_item(**cp);
        return true;
    }

    // One class operand: a code point (for ranges) or a set.
    struct Operand {
        // When present, the operand is this single code point and set is left empty. The two are
        // kept apart because only a code point can be the end of a range.
        std::optional<char32_t> code_point;
        ClassSet set;
    };

    // Reads one operand and leaves pos_ after it. It does not look for "-" or a set operator
    // behind it; class_contents does that.
    Result<Operand, PatternError> class_operand(std::size_t depth) {
        const std::size_t start = pos_;
        if (pos_ >= src_.size()) {
            return unexpected(syntax_error("unterminated character class", start));
        }
        const char c = src_[pos_];
        Operand operand;
        if (c == '[') {
            ++pos_;
            bool negated = false;
            auto nested = class_contents(depth + 1, negated);
            if (!nested) {
                return unexpected(std::move(nested).error());
            }
            // A plain nested class can be merged into the outer brackets: "[a[b-c]]" becomes
            // [ab-c]. A negated one can't, since PCRE2 has no nested "[^", so it is kept as an
            // alternative.
            if (!negated && nested->alternatives.empty()) {
                operand.set = std::move(*nested);
            } else {
                operand.set.alternatives.push_back(class_set_expression(*nested, negated));
            }
            return operand;
        }
        if (c == '\\') {
            if (pos_ + 1 >= src_.size()) {
                return unexpected(syntax_error("\\ at end of pattern", start));
            }
            const char e = src_[pos_ + 1];
            switch (e) {
                case 'd':
                case 'D':
                case 'w':
                case 'W':
                    operand.set.items = std::string(src_.substr(pos_, 2));
                    pos_ += 2;
                    return operand;
                case 's':
                    operand.set.items = std::string(kWhiteSpaceClassItems);
                    pos_ += 2;
                    return operand;
                case 'S':
                    // A negated list can't sit inside another bracket, so unlike "\s" this becomes
                    // an alternative, and "[a\S]" turns into a group of two branches.
                    operand.set.alternatives.push_back("[^" + std::string(kWhiteSpaceClassItems) +
                                                       "]");
                    pos_ += 2;
                    return operand;
                case 'p':
                case 'P': {
                    auto property = property_escape();
                    if (!property) {
                        return unexpected(std::move(property).error());
                    }
                    operand.set.items = std::move(*property);
                    return operand;
                }
                case 'q':
                    // Such a set may match strings of several code points, which the
                    // one-code-point rule for operands can't express.
                    return unexpected(syntax_error("\\q{...} string sets (unsupported)", start));
                default:
                    break;
            }
            // ClassSetReservedPunctuator escapes stand for themselves.
            if (std::string_view("&-!#%,:;<=>@`~").find(e) != std::string_view::npos) {
                operand.code_point = static_cast<char32_t>(e);
                pos_ += 2;
                return operand;
            }
            // Passing true enables the class meanings of "\b" and "\-".
            auto cp = character_escape(true);
            if (!cp) {
                return unexpected(std::move(cp).error());
            }
            if (!cp->has_value()) {
                return unexpected(syntax_error("invalid escape in class", start));
            }
            operand.code_point = **cp;
            return operand;
        }
        // ClassSetSyntaxCharacter must be escaped with the "v" flag.
        if (std::string_view("()[]{}/-|").find(c) != std::string_view::npos) {
            // Includes "-", so "[-a]" is an error. A range's hyphen never gets here because
            // class_contents consumes it first.
            return unexpected(syntax_error("unescaped syntax character in class", start));
        }
        // So must doubled ClassSetReservedDoublePunctuator.
        if (pos_ + 1 < src_.size() && src_[pos_ + 1] == c &&
            std::string_view("&!#$%*+,.:;<=>?@^`~").find(c) != std::string_view::npos) {
            // "[!!]" is refused while "[!]" is fine.
            return unexpected(syntax_error("reserved double punctuator in class", start));
        }
        operand.code_point = decode_code_point(src_, pos_);
        return operand;
    }

    // Merges an operand into the target and moves its alternatives out, so the operand must not be
    // used afterwards.
    static void add_to_union(ClassSet& target, Operand&& operand) {
        if (operand.code_point) {
            target.items += code_point_item(*operand.code_point);
            return;
        }
        target.items += operand.set.items;
        for (auto& alternative : operand.set.alternatives) {
            target.alternatives.push_back(std::move(alternative));
        }
    }

    // Gives an expression that stands alone, as lookaheads need. An empty set becomes kNever, so
    // "[a--[]]" removes nothing and still matches "a".
    static std::string operand_expression(const Operand& operand) {
        if (operand.code_point) {
            DESK_GCC12_BOGUS_RESTRICT(return "[" + code_point_item(*operand.code_point) + "]";)
        }
        return class_set_expression(operand.set, false);
    }

    // The contents after "[" up to and including "]".
    Result<ClassSet, PatternError> class_contents(std::size_t depth, bool& negated) {
        const std::size_t start = pos_;
        if (depth >= kMaxNesting) {
            return unexpected(syntax_error("classes nested too deeply", start));
        }
        negated = at(0, '^');
        if (negated) {
            ++pos_;
        }
        ClassSet result;
        // An empty class returns an empty set, which then matches nothing or, if negated, any code
        // point.
        if (at(0, ']')) {
            ++pos_;
            return result;
        }
        auto first = class_operand(depth);
        if (!first) {
            return unexpected(std::move(first).error());
        }
        // The kind of class is settled by what follows its first operand, since ECMAScript doesn't
        // allow unions and set operations to mix at one level.
        const bool intersection = at(0, '&') && at(1, '&');
        const bool subtraction = at(0, '-') && at(1, '-');
        if (intersection || subtraction) {
            // A && B && C  ->  (?=B)(?=C)A ; A -- B -- C  ->  (?!B)(?!C)A
            const std::string first_expression = operand_expression(*first);
            std::string guards;
            const char op = intersection ? '&' : '-';
            while (at(0, op) && at(1, op)) {
                pos_ += 2;
                // Refuses a third operator character, as in "[a&&&b]", and a missing right-hand
                // side, as in "[a&&]".
                if (at(0, op) || at(0, ']')) {
                    return unexpected(syntax_error("invalid set operation", pos_));
                }
                auto next = class_operand(depth);
                if (!next) {
                    return unexpected(std::move(next).error());
                }
                // Guards consume nothing, so they all test the same code point that the first
                // operand then consumes. "[\w--\d]" gives (?:(?![\d])[\w]).
                guards += (intersection ? "(?=" : "(?!") + operand_expression(*next) + ")";
            }
            // Catches "[a&&b--c]", an operand followed directly by another, and a class that never
            // closes.
            if (!at(0, ']')) {
                return unexpected(syntax_error("mixed set operations", pos_));
            }
            ++pos_;
            // Stored as an alternative, so an enclosing class can still join, negate or subtract
            // the result.
            result.alternatives.push_back("(?:" + guards + first_expression + ")");
            return result;
        }
        // The operand is held back until the next character is known, because a following "-"
        // makes it the start of a range.
        Operand current = std::move(*first);
        while (true) {
            if (pos_ >= src_.size()) {
                return unexpected(syntax_error("unterminated character class", start));
            }
            // A range: code point "-" code point.
            if (current.code_point && at(0, '-') && !at(1, '-') && !at(1, ']')) {
                ++pos_;
                auto high = class_operand(depth);
                if (!high) {
                    return unexpected(std::move(high).error());
                }
                // Both ends must be single code points, so "[a-\d]" is refused.
                if (!high->code_point) {
                    return unexpected(syntax_error("invalid class range", pos_));
                }
                // Equal ends are allowed, so "[a-a]" is valid.
                if (*high->code_point < *current.code_point) {
                    return unexpected(syntax_error("range out of order in class", pos_));
                }
                result.items +=
                    code_point_item(*current.code_point) + "-" + code_point_item(*high->code_point);
            } else {
                add_to_union(result, std::move(current));
            }
            if (at(0, ']')) {
                ++pos_;
                return result;
            }
            // Also refuses "[a-z&&b]", since a range is no operand of a set operation. It has to
            // be nested, as in "[[a-z]&&b]".
            if ((at(0, '&') && at(1, '&')) || (at(0, '-') && at(1, '-'))) {
                return unexpected(syntax_error("set operation inside a union", pos_));
            }
            auto next = class_operand(depth);
            if (!next) {
                return unexpected(std::move(next).error());
            }
            // After a range this also replaces its used-up start, so in "[a-cx]" the "x" is taken
            // as a new operand.
            current = std::move(*next);
        }
    }

    // Expects pos_ just after "[" and returns a finished atom, with the negation applied.
    Result<std::string, PatternError> character_class(std::size_t depth) {
        bool negated = false;
        auto set = class_contents(depth, negated);
        if (!set) {
            return unexpected(std::move(set).error());
        }
        return class_set_expression(*set, negated);
    }

    // A view only, so the caller's text must outlive the Translator.
    std::string_view src_;
    std::size_t pos_ = 0;
    std::string out_;
    std::size_t capture_total_ = 0;
};

}  // namespace

Result<std::string, PatternError> translate_ecmascript_regexp(std::string_view source,
                                                              std::size_t* capture_count) {
    // The temporary lives until the end of this statement, and the returned string owns its text,
    // so the result doesn't depend on source.
    return Translator(source).run(capture_count);
}

}  // namespace desk::urlpattern
