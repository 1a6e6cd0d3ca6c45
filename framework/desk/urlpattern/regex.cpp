#include "desk/urlpattern/regex.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <mutex>
#include <utility>

namespace desk::urlpattern {

namespace {

// Bounds that keep every match finite: a pattern that backtracks catastrophically runs into
// them within milliseconds instead of hanging the caller.
constexpr std::uint32_t kMatchLimit = 200'000;
constexpr std::uint32_t kDepthLimit = 2'000;
constexpr std::uint32_t kHeapLimitKiB = 8 * 1024;
constexpr std::uint32_t kParensNestLimit = 200;
}  // namespace

struct Regex::Impl {
    pcre2_code* code = nullptr;
    pcre2_match_context* match_context = nullptr;
    // Machine code is made on the first match, not with the pattern: most patterns of a
    // program's tables never run, and the JIT compiler is a large part of the library.
    std::once_flag jit_once;

    ~Impl() {
        pcre2_match_context_free(match_context);
        pcre2_code_free(code);
    }
};

Regex::Regex() : impl_(std::make_unique<Impl>()) {}
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;
Regex::~Regex() = default;

Result<Regex, PatternError> Regex::compile(std::string_view ecmascript_source,
                                           IgnoreCase ignore_case) {
    auto translated = translate_ecmascript_regexp(ecmascript_source);
    if (!translated) {
        return unexpected(std::move(translated).error());
    }
    std::unique_ptr<pcre2_compile_context, decltype(&pcre2_compile_context_free)> compile_context(
        pcre2_compile_context_create(nullptr), &pcre2_compile_context_free);
    if (!compile_context) {
        return unexpected(PatternError{"out of memory compiling a regular expression"});
    }
    pcre2_set_parens_nest_limit(compile_context.get(), kParensNestLimit);
    std::uint32_t options =
        PCRE2_UTF | PCRE2_DOLLAR_ENDONLY | PCRE2_MATCH_UNSET_BACKREF | PCRE2_NEVER_BACKSLASH_C;
    if (ignore_case == IgnoreCase::Yes) {
        options |= PCRE2_CASELESS;
    }
    int error_code = 0;
    PCRE2_SIZE error_offset = 0;
    Regex regex;
    regex.impl_->code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated->data()), translated->size(), options,
                      &error_code, &error_offset, compile_context.get());
    if (regex.impl_->code == nullptr) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(error_code, message, sizeof message);
        return unexpected(PatternError{"invalid regular expression: " +
                                       std::string(reinterpret_cast<const char*>(message))});
    }
    regex.impl_->match_context = pcre2_match_context_create(nullptr);
    if (regex.impl_->match_context == nullptr) {
        return unexpected(PatternError{"out of memory compiling a regular expression"});
    }
    pcre2_set_match_limit(regex.impl_->match_context, kMatchLimit);
    pcre2_set_depth_limit(regex.impl_->match_context, kDepthLimit);
    pcre2_set_heap_limit(regex.impl_->match_context, kHeapLimitKiB);
    return regex;
}

bool Regex::exec(std::string_view subject,
                 std::vector<std::optional<std::string>>* captures) const {
    // Without machine code (no JIT on this system) the interpreter matches.
    std::call_once(impl_->jit_once, [&] { pcre2_jit_compile(impl_->code, PCRE2_JIT_COMPLETE); });
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> match_data(
        pcre2_match_data_create_from_pattern(impl_->code, nullptr), &pcre2_match_data_free);
    if (!match_data) {
        return false;
    }
    const auto run = [&](std::uint32_t options) {
        return pcre2_match(impl_->code, reinterpret_cast<PCRE2_SPTR>(subject.data()),
                           subject.size(), 0, options, match_data.get(), impl_->match_context);
    };
    int rc = run(0);
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
        // The JIT's machine stack is small; the interpreter is bounded by the heap limit.
        rc = run(PCRE2_NO_JIT);
    }
    if (rc < 0) {
        // No match, or a limit reached: either way the pattern does not admit the input.
        return false;
    }
    if (captures != nullptr) {
        std::uint32_t count = 0;
        pcre2_pattern_info(impl_->code, PCRE2_INFO_CAPTURECOUNT, &count);
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match_data.get());
        captures->clear();
        captures->reserve(count);
        for (std::uint32_t group = 1; group <= count; ++group) {
            const PCRE2_SIZE begin = ovector[2 * group];
            const PCRE2_SIZE end = ovector[2 * group + 1];
            if (static_cast<int>(group) >= rc || begin == PCRE2_UNSET) {
                captures->push_back(std::nullopt);
            } else {
                captures->emplace_back(subject.substr(begin, end - begin));
            }
        }
    }
    return true;
}

}  // namespace desk::urlpattern
