/*
 * Parses and prints semantic versions. `parse` cuts the text from the right, first the build part,
 * then the pre-release, then exactly three numbers, and checks each piece with the helpers above
 * it; `to_string` joins the same pieces again.
 */
#include <charconv>

#include "desk/app/app.hpp"

namespace desk {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_identifier_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// A numeric version part: digits, no leading zero (except "0" itself), fits 64 bits.
bool parse_number(std::string_view text, std::uint64_t& out) {
    // An empty part would come from text such as "1..2".
    if (text.empty() || (text.size() > 1 && text[0] == '0')) {
        return false;
    }
    for (char c : text) {
        if (!is_digit(c)) {
            return false;
        }
    }
    // The digits are already checked, so what can still fail here is the range:
    // 18446744073709551616 is one too large and is refused.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

// Dot-separated, non-empty identifiers of [0-9A-Za-z-]; numeric pre-release identifiers have
// no leading zero.
bool valid_identifiers(std::string_view text, bool numeric_rule) {
    if (text.empty()) {
        return false;
    }
    std::size_t start = 0;
    // `<=` lets a trailing dot through to the empty-part check: for "a." the second round starts
    // at 2, the size, and finds nothing.
    while (start <= text.size()) {
        auto dot = text.find('.', start);
        auto part = text.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (part.empty()) {
            return false;
        }
        bool numeric = true;
        for (char c : part) {
            if (!is_identifier_char(c)) {
                return false;
            }
            numeric = numeric && is_digit(c);
        }
        // "01" is refused under the numeric rule, while "0a" passes because it is not all digits.
        // Build parts are checked without the rule, so "01" passes there.
        if (numeric_rule && numeric && part.size() > 1 && part[0] == '0') {
            return false;
        }
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    return true;
}

}  // namespace

Result<SemVer> SemVer::parse(std::string_view text) {
    auto invalid = [&] { return fail("invalid version \"" + std::string(text) + "\""); };
    SemVer version;
    std::string_view rest = text;
    // The plus is looked for first because a build part may itself hold dashes: "1.2.3-rc.1+a-b"
    // gives build "a-b", then pre-release "rc.1", then "1.2.3".
    if (auto plus = rest.find('+'); plus != std::string_view::npos) {
        version.build = std::string(rest.substr(plus + 1));
        if (!valid_identifiers(version.build, false)) {
            return invalid();
        }
        rest = rest.substr(0, plus);
    }
    if (auto dash = rest.find('-'); dash != std::string_view::npos) {
        version.pre_release = std::string(rest.substr(dash + 1));
        if (!valid_identifiers(version.pre_release, true)) {
            return invalid();
        }
        rest = rest.substr(0, dash);
    }
    std::uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
    for (int i = 0; i < 3; ++i) {
        auto dot = rest.find('.');
        if ((i < 2) == (dot == std::string_view::npos)) {
            return invalid();
        }
        if (!parse_number(rest.substr(0, dot), *parts[i])) {
            return invalid();
        }
        rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    }
    return version;
}

std::string SemVer::to_string() const {
    std::string text =
        std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    if (!pre_release.empty()) {
        text += "-" + pre_release;
    }
    if (!build.empty()) {
        text += "+" + build;
    }
    return text;
}

}  // namespace desk
