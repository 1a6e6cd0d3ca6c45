// Domain to ASCII: UTS #46 processing through ICU, as the URL Standard sets it up.
// https://url.spec.whatwg.org/#idna

#include <unicode/uidna.h>
#include <unicode/ustring.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desk/url/host.hpp"
#include "desk/url/url.hpp"
#include "desk/url/uts46_update.hpp"

namespace desk::url {

namespace {

unsigned char ascii_lower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c | 0x20) : c;
}

// The UTS #46 processor with the options the URL Standard names, opened once and shared:
// ICU documents a UIDNA as usable from several threads at once.
const UIDNA* uts46() {
    struct Closer {
        void operator()(UIDNA* idna) const { uidna_close(idna); }
    };
    static const std::unique_ptr<UIDNA, Closer> instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        // CheckBidi=true, CheckJoiners=true, Transitional_Processing=false; UseSTD3ASCIIRules is
        // off by not passing UIDNA_USE_STD3_RULES. CheckHyphens and VerifyDnsLength are off:
        // ICU always checks them, so their errors are masked out below.
        UIDNA* idna =
            uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
                            &status);
        return std::unique_ptr<UIDNA, Closer>(U_SUCCESS(status) ? idna : nullptr);
    }();
    return instance.get();
}

// Errors ICU reports for the checks the URL Standard switches off (CheckHyphens=false,
// VerifyDnsLength=false).
constexpr std::uint32_t kIgnoredIdnaErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// https://www.unicode.org/reports/tr46/#ToASCII through ICU.
std::optional<std::string> unicode_to_ascii(std::string_view domain) {
    const UIDNA* idna = uts46();
    if (idna == nullptr || domain.size() > static_cast<std::size_t>(INT32_MAX / 4)) {
        return std::nullopt;
    }
    // ICU works in UTF-16: converting here into buffers on the stack (for the usual short
    // names) spares the allocations its UTF-8 entry point makes on every call.
    constexpr int32_t kStackUnits = 256;
    UChar stack_source[kStackUnits];
    UChar stack_destination[kStackUnits];
    std::vector<UChar> heap_source;
    std::vector<UChar> heap_destination;
    UChar* source = stack_source;
    int32_t source_capacity = kStackUnits;
    if (domain.size() > static_cast<std::size_t>(kStackUnits)) {
        heap_source.resize(domain.size());
        source = heap_source.data();
        source_capacity = static_cast<int32_t>(heap_source.size());
    }
    UErrorCode status = U_ZERO_ERROR;
    int32_t source_length = 0;
    u_strFromUTF8WithSub(source, source_capacity, &source_length, domain.data(),
                         static_cast<int32_t>(domain.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    UChar* destination = stack_destination;
    int32_t destination_capacity = kStackUnits;
    for (int attempt = 0; attempt < 2; ++attempt) {
        status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const int32_t length = uidna_nameToASCII(idna, source, source_length, destination,
                                                 destination_capacity, &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
            heap_destination.resize(static_cast<std::size_t>(length));
            destination = heap_destination.data();
            destination_capacity = length;
            continue;
        }
        if (U_FAILURE(status) || (info.errors & ~kIgnoredIdnaErrors) != 0) {
            return std::nullopt;
        }
        // Without errors the result is ASCII; anything else is refused rather than guessed at.
        std::string output(static_cast<std::size_t>(length), '\0');
        for (int32_t i = 0; i < length; ++i) {
            if (destination[i] >= 0x80) {
                return std::nullopt;
            }
            output[static_cast<std::size_t>(i)] = static_cast<char>(destination[i]);
        }
        return output;
    }
    return std::nullopt;
}

// Unicode ToASCII with the updated mappings applied first.
std::optional<std::string> current_unicode_to_ascii(std::string_view domain) {
    const auto updated = apply_uts46_updates(domain);
    return unicode_to_ascii(updated ? std::string_view(*updated) : domain);
}

// The same, remembered for the last few names on this thread. ToASCII is a pure function and
// by far the dearest step of parsing an international address (several microseconds in ICU),
// while a program meets the same few hosts over and over: its portal, a page's own address on
// every access check.
std::optional<std::string> cached_unicode_to_ascii(std::string_view domain) {
    constexpr std::size_t kEntries = 8;
    constexpr std::size_t kLongestCachedName = 255;
    struct Entry {
        std::string domain;
        std::optional<std::string> result;
        bool used = false;
    };
    struct Cache {
        std::array<Entry, kEntries> entries;
        std::size_t next = 0;
    };
    if (domain.size() > kLongestCachedName) {
        return current_unicode_to_ascii(domain);
    }
    thread_local Cache cache;
    for (const auto& entry : cache.entries) {
        if (entry.used && entry.domain == domain) {
            return entry.result;
        }
    }
    auto result = current_unicode_to_ascii(domain);
    Entry& slot = cache.entries[cache.next];
    cache.next = (cache.next + 1) % kEntries;
    slot.domain.assign(domain);
    slot.result = result;
    slot.used = true;
    return result;
}

bool is_ascii(std::string_view text) {
    for (const char ch : text) {
        if (static_cast<unsigned char>(ch) >= 0x80) {
            return false;
        }
    }
    return true;
}

}  // namespace

// https://url.spec.whatwg.org/#concept-domain-to-ascii with beStrict false
std::optional<std::string> domain_to_ascii(std::string_view domain) {
    // 1.-2. The strict run of Unicode ToASCII only reports validation errors, which are not
    //       reported here.
    // 3. Let result be null.
    std::string result;
    // 4. If domain is an ASCII string, then set result to domain, lowercased. (For web
    //    compatibility, whatever Unicode ToASCII would make of it; this also keeps ICU off the
    //    common path.)
    if (is_ascii(domain)) {
        result.resize(domain.size());
        for (std::size_t i = 0; i < domain.size(); ++i) {
            result[i] = static_cast<char>(ascii_lower(static_cast<unsigned char>(domain[i])));
        }
    }
    // 5. Otherwise: set result to the result of running Unicode ToASCII with domain_name set to
    //    domain, CheckHyphens set to false, CheckBidi set to true, CheckJoiners set to true,
    //    UseSTD3ASCIIRules set to false, Transitional_Processing set to false, VerifyDnsLength
    //    set to false and IgnoreInvalidPunycode set to false; if result is a failure value, then
    //    return failure.
    else {
        auto converted = cached_unicode_to_ascii(domain);
        if (!converted) {
            return std::nullopt;
        }
        result = std::move(*converted);
    }
    // 6. If result is the empty string, then return failure.
    if (result.empty()) {
        return std::nullopt;
    }
    // 7. If result contains a forbidden domain code point, then return failure.
    for (const char ch : result) {
        if (is_forbidden_domain_code_point(static_cast<unsigned char>(ch))) {
            return std::nullopt;
        }
    }
    // 8. Return result.
    return result;
}

}  // namespace desk::url
