#pragma once

// The basic URL parser's state machine (https://url.spec.whatwg.org/#concept-basic-url-parser).
// Internal to the URL module: callers use basic_url_parse in url.hpp.
//
// The parser runs on UTF-8 bytes rather than code points. Every character the state machine
// looks at is ASCII, and every byte of a non-ASCII code point is in every percent-encode set, so
// byte-wise processing gives the same result; pointer arithmetic on buffers counts bytes.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "desk/url/url.hpp"

namespace desk::url {

inline constexpr int kEof = -1;

class BasicUrlParser {
  public:
    BasicUrlParser(std::string_view input, const Url* base, Url& url,
                   std::optional<State> state_override)
        : input_(input),
          base_(base),
          url_(url),
          state_override_(state_override),
          url_is_special_(url.is_special()) {}

    OverrideOutcome run();

  private:
    // One function per state; each returns nullopt to keep going or the parser's outcome. The
    // states that read runs of code points (authority, host, path, query, fragment) take the
    // whole run in one call and leave the pointer on its last code point.
    using Step = std::optional<OverrideOutcome>;

    // https://url.spec.whatwg.org/#c
    int c() const {
        return pointer_ >= 0 && static_cast<std::size_t>(pointer_) < input_.size()
                   ? static_cast<unsigned char>(input_[static_cast<std::size_t>(pointer_)])
                   : kEof;
    }
    // https://url.spec.whatwg.org/#remaining
    std::string_view remaining() const {
        const auto next = static_cast<std::size_t>(pointer_ + 1);
        return next <= input_.size() ? input_.substr(next) : std::string_view{};
    }
    // The code point substring from pointer to the end of input.
    std::string_view from_pointer() const {
        const auto at = static_cast<std::size_t>(pointer_);
        return at <= input_.size() ? input_.substr(at) : std::string_view{};
    }
    void set_scheme(std::string_view scheme) {
        url_.scheme.assign(scheme);
        url_is_special_ = url_.is_special();
    }
    // https://url.spec.whatwg.org/#shorten-a-urls-path
    void shorten_path();

    Step scheme_start_state();
    Step scheme_state();
    Step no_scheme_state();
    Step special_relative_or_authority_state();
    Step path_or_authority_state();
    Step relative_state();
    Step relative_slash_state();
    Step special_authority_slashes_state();
    Step special_authority_ignore_slashes_state();
    Step authority_state();
    Step host_state();
    Step port_state();
    Step file_state();
    Step file_slash_state();
    Step file_host_state();
    Step path_start_state();
    Step path_state();
    Step opaque_path_state();
    Step query_state();
    Step fragment_state();

    std::string_view input_;
    const Url* base_;
    Url& url_;
    std::optional<State> state_override_;
    bool url_is_special_;
    State state_ = State::SchemeStart;
    std::string buffer_;
    bool at_sign_seen_ = false;
    bool inside_brackets_ = false;
    bool password_token_seen_ = false;
    std::ptrdiff_t pointer_ = 0;
};

inline constexpr OverrideOutcome kFailure = OverrideOutcome::Failure;
inline constexpr OverrideOutcome kUnchanged = OverrideOutcome::Unchanged;
inline constexpr OverrideOutcome kDone = OverrideOutcome::Done;

}  // namespace desk::url
