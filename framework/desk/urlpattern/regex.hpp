#pragma once

// Regular expressions for URL patterns: ECMAScript syntax (as the Standard's RegExpCreate with the
// "v" flag reads it), translated to PCRE2 and run in UTF mode, with JIT where available.
//
// Why PCRE2: it is a system library with JIT, bounded matching (match, depth and heap limits),
// and a syntax close to ECMAScript's. The translator below closes most of the gap; what stays
// different is listed in README.md beside this file.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desk/core/result.hpp"
#include "desk/urlpattern/urlpattern.hpp"

namespace desk::urlpattern {

// Translates an ECMAScript ("v" flag) regular expression to PCRE2 syntax, or reports why the
// ECMAScript engine would reject it. `capture_count` receives the number of capturing groups.
Result<std::string, PatternError> translate_ecmascript_regexp(std::string_view source,
                                                              std::size_t* capture_count = nullptr);

// One compiled expression. Immutable after compile; matching is thread-safe.
class Regex {
  public:
    // RegExpCreate(source, ignore_case ? "vi" : "v"): an error where that throws.
    static Result<Regex, PatternError> compile(std::string_view ecmascript_source,
                                               IgnoreCase ignore_case);

    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;
    ~Regex();

    // RegExpBuiltinExec on valid UTF-8. Fills `captures` (groups 1..n; nullopt for a group that
    // did not take part) when given. A match that runs into the engine's limits counts as no
    // match: a pattern must never admit more because the engine gave up.
    bool exec(std::string_view subject,
              std::vector<std::optional<std::string>>* captures = nullptr) const;

  private:
    Regex();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace desk::urlpattern
