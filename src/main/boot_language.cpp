#include "main/boot_language.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

#include "main/platform/reg_query.hpp"

namespace talvo {

std::string boot_language_for_language_id(unsigned long language_id) {
    switch (language_id & 0x3FF) {
        case 0x29:
            return "fa";
        case 0x09:
            return "en";
        case 0x01:
            return "ar";
        default:
            return "";
    }
}

namespace {

// The last piece of `text` between Unicode white space, as UTF-8 with invalid sequences read as
// U+FFFD (a piece holding U+FFFD is no number anyway, so it need not be re-encoded exactly).
std::string last_word(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t offset = 0;
    std::string word;
    std::string last;
    while (offset < length) {
        const std::int32_t start = offset;
        UChar32 c;
        U8_NEXT(bytes, offset, length, c);
        if (c >= 0 && u_isUWhiteSpace(c)) {
            if (!word.empty()) {
                last = std::move(word);
                word.clear();
            }
            continue;
        }
        if (c < 0) {
            word += "\xEF\xBF\xBD";
        } else {
            word.append(text.substr(static_cast<std::size_t>(start),
                                    static_cast<std::size_t>(offset - start)));
        }
    }
    return word.empty() ? last : word;
}

}  // namespace

std::optional<unsigned long> installer_language_number(std::string_view reg_output) {
    std::string word = last_word(reg_output);
    std::string_view digits = word;
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
    }
    if (digits.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > 0xFFFFFFFFull) {
            return std::nullopt;
        }
    }
    return static_cast<unsigned long>(value);
}

std::vector<std::string> boot_language_keys(const desk::AppDescription& description) {
    std::vector<std::string> candidates;
    if (description.publisher && !description.publisher->empty()) {
        candidates.push_back(*description.publisher);
    }
    // The identifier's second dot-separated label: between its first and second dot (or its end).
    const std::string& id = description.identifier;
    if (const auto first = id.find('.'); first != std::string::npos) {
        const auto second = id.find('.', first + 1);
        candidates.push_back(id.substr(
            first + 1, second == std::string::npos ? std::string::npos : second - first - 1));
    }
    std::vector<std::string> keys;
    for (const auto& candidate : candidates) {
        keys.push_back("HKCU\\Software\\" + candidate + "\\" + description.product_name);
    }
    return keys;
}

namespace {

constexpr std::string_view kInstallerLanguage = "Installer Language";

}  // namespace

BootLanguageLookup::BootLanguageLookup(const desk::AppDescription& description)
    : keys_(boot_language_keys(description)) {
    if (!keys_.empty()) {
        first_.emplace(platform::RegQuery::start(keys_.front(), kInstallerLanguage));
    }
}

std::string BootLanguageLookup::result() {
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        const auto output =
            i == 0 && first_ ? first_->answer() : platform::reg_query(keys_[i], kInstallerLanguage);
        if (!output) {
            continue;
        }
        if (const auto number = installer_language_number(*output)) {
            // The first number ends the search, also when it names no language of ours.
            return boot_language_for_language_id(*number);
        }
    }
    return "";
}

}  // namespace talvo
