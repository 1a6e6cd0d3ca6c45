// The basic URL parser: its entry points and the states from scheme start to port.
// https://url.spec.whatwg.org/#concept-basic-url-parser

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "desk/core/text.hpp"
#include "desk/url/code_points.hpp"
#include "desk/url/host.hpp"
#include "desk/url/parser_machine.hpp"
#include "desk/url/percent_encoding.hpp"
#include "desk/url/utf8.hpp"

namespace desk::url {

using namespace code_points;

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// Whether step 1's stripping applies (only when no URL is given).
enum class EdgeStripping { C0ControlOrSpace, None };

// Steps 1-3 of the basic URL parser: the input as the state machine reads it. `storage` holds
// the text when it had to be changed; the returned view points into it or into `input`.
std::string_view prepare_input(std::string_view input, EdgeStripping stripping,
                               std::string& storage) {
    // One pass, eight bytes at a time, tells whether more than stripping is needed: a byte of a
    // non-ASCII code point (check the UTF-8) or a byte below U+000E (maybe an ASCII tab or
    // newline: look closer).
    std::uint64_t high_bits = 0;
    std::uint64_t low_bytes = 0;
    std::size_t i = 0;
    for (; i + 8 <= input.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, input.data() + i, 8);
        high_bits |= word;
        low_bytes |= (word - kOnes * 0x0E) & ~word;
    }
    if (i < input.size() && input.size() >= 8) {
        // The last, partial block: read the final eight bytes (overlap is harmless here).
        std::uint64_t word;
        std::memcpy(&word, input.data() + input.size() - 8, 8);
        high_bits |= word;
        low_bytes |= (word - kOnes * 0x0E) & ~word;
        i = input.size();
    }
    for (; i < input.size(); ++i) {
        const auto byte = static_cast<unsigned char>(input[i]);
        high_bits |= byte;
        low_bytes |= byte < 0x0E ? 0x80 : 0;
    }
    // Text that is not valid UTF-8 is read with U+FFFD replacement first.
    if ((high_bits & kHighBits) != 0 && !text::is_valid_utf8(input)) {
        storage = utf8_decode_without_bom(input);
        input = storage;
    }
    // 1. If url is not given: remove any leading and trailing C0 control or space from input.
    if (stripping == EdgeStripping::C0ControlOrSpace) {
        while (!input.empty() && is_c0_control_or_space(input.front())) {
            input.remove_prefix(1);
        }
        while (!input.empty() && is_c0_control_or_space(input.back())) {
            input.remove_suffix(1);
        }
    }
    // 2.-3. Remove all ASCII tab or newline from input.
    if ((low_bytes & kHighBits) == 0 || find_class(input, 0, kTabOrNewline) == input.size()) {
        return input;
    }
    std::string cleaned;
    cleaned.reserve(input.size());
    for (const char ch : input) {
        if ((class_of(ch) & kTabOrNewline) == 0) {
            cleaned.push_back(ch);
        }
    }
    storage = std::move(cleaned);
    return storage;
}

}  // namespace

OverrideOutcome BasicUrlParser::run() {
    // 4. Let state be state override if given, or scheme start state otherwise.
    state_ = state_override_.value_or(State::SchemeStart);
    // 6.-8. buffer, atSignSeen, insideBrackets, passwordTokenSeen and pointer start out empty,
    //       false and at the first code point (members).
    // 9. Keep running the state machine by switching on state. If after a run pointer points to
    //    the EOF code point, go to the next step. Otherwise, increase pointer by 1 and continue.
    while (true) {
        Step step;
        switch (state_) {
            case State::SchemeStart:
                step = scheme_start_state();
                break;
            case State::Scheme:
                step = scheme_state();
                break;
            case State::NoScheme:
                step = no_scheme_state();
                break;
            case State::SpecialRelativeOrAuthority:
                step = special_relative_or_authority_state();
                break;
            case State::PathOrAuthority:
                step = path_or_authority_state();
                break;
            case State::Relative:
                step = relative_state();
                break;
            case State::RelativeSlash:
                step = relative_slash_state();
                break;
            case State::SpecialAuthoritySlashes:
                step = special_authority_slashes_state();
                break;
            case State::SpecialAuthorityIgnoreSlashes:
                step = special_authority_ignore_slashes_state();
                break;
            case State::Authority:
                step = authority_state();
                break;
            case State::Host:
            case State::Hostname:
                step = host_state();
                break;
            case State::Port:
                step = port_state();
                break;
            case State::File:
                step = file_state();
                break;
            case State::FileSlash:
                step = file_slash_state();
                break;
            case State::FileHost:
                step = file_host_state();
                break;
            case State::PathStart:
                step = path_start_state();
                break;
            case State::Path:
                step = path_state();
                break;
            case State::OpaquePath:
                step = opaque_path_state();
                break;
            case State::Query:
                step = query_state();
                break;
            case State::Fragment:
                step = fragment_state();
                break;
        }
        if (step) {
            return *step;
        }
        if (pointer_ >= 0 && static_cast<std::size_t>(pointer_) >= input_.size()) {
            break;
        }
        ++pointer_;
    }
    // 10. Return url.
    return kDone;
}

// https://url.spec.whatwg.org/#scheme-start-state
BasicUrlParser::Step BasicUrlParser::scheme_start_state() {
    // 1. If c is an ASCII alpha, append c, lowercased, to buffer, and set state to scheme state.
    if (is_ascii_alpha(c())) {
        buffer_.push_back(ascii_lower(c()));
        state_ = State::Scheme;
    }
    // 2. Otherwise, if state override is not given, set state to no scheme state and decrease
    //    pointer by 1.
    else if (!state_override_) {
        state_ = State::NoScheme;
        --pointer_;
    }
    // 3. Otherwise, return failure.
    else {
        return kFailure;
    }
    return std::nullopt;
}

// https://url.spec.whatwg.org/#scheme-state
BasicUrlParser::Step BasicUrlParser::scheme_state() {
    // 1. If c is an ASCII alphanumeric, U+002B (+), U+002D (-), or U+002E (.), append c,
    //    lowercased, to buffer. (The whole run is taken at once.)
    const std::size_t run_end =
        find_class(input_, static_cast<std::size_t>(pointer_), 0xFFFF & ~kSchemeCodePoint);
    const std::size_t old_size = buffer_.size();
    buffer_.append(input_.substr(static_cast<std::size_t>(pointer_),
                                 run_end - static_cast<std::size_t>(pointer_)));
    for (std::size_t i = old_size; i < buffer_.size(); ++i) {
        buffer_[i] = ascii_lower(static_cast<unsigned char>(buffer_[i]));
    }
    pointer_ = static_cast<std::ptrdiff_t>(run_end);
    const int ch = c();
    // 2. Otherwise, if c is U+003A (:), then:
    if (ch == ':') {
        // 1. If state override is given, then:
        if (state_override_) {
            const bool buffer_is_special = is_special_scheme(buffer_);
            // 1. If url's scheme is a special scheme and buffer is not a special scheme, then
            //    return.
            if (url_is_special_ && !buffer_is_special) {
                return kUnchanged;
            }
            // 2. If url's scheme is not a special scheme and buffer is a special scheme, then
            //    return.
            if (!url_is_special_ && buffer_is_special) {
                return kUnchanged;
            }
            // 3. If url includes credentials or has a non-null port, and buffer is "file", then
            //    return.
            if ((url_.includes_credentials() || url_.port) && buffer_ == "file") {
                return kUnchanged;
            }
            // 4. If url's scheme is "file" and its host is an empty host, then return.
            if (url_.scheme == "file" && url_.host && url_.host->empty()) {
                return kUnchanged;
            }
        }
        // 2. Set url's scheme to buffer.
        set_scheme(buffer_);
        // 3. If state override is given, then: if url's port is url's scheme's default port,
        //    then set url's port to null; return.
        if (state_override_) {
            if (url_.port && url_.port == default_port(url_.scheme)) {
                url_.port.reset();
            }
            return kDone;
        }
        // 4. Set buffer to the empty string.
        buffer_.clear();
        // 5. If url's scheme is "file", then: if remaining does not start with "//",
        //    special-scheme-missing-following-solidus validation error; set state to file state.
        if (url_.scheme == "file") {
            state_ = State::File;
        }
        // 6. Otherwise, if url is special, base is non-null, and base's scheme is url's scheme:
        //    assert base is special; set state to special relative or authority state.
        else if (url_is_special_ && base_ && base_->scheme == url_.scheme) {
            state_ = State::SpecialRelativeOrAuthority;
        }
        // 7. Otherwise, if url is special, set state to special authority slashes state.
        else if (url_is_special_) {
            state_ = State::SpecialAuthoritySlashes;
        }
        // 8. Otherwise, if remaining starts with an U+002F (/), set state to path or authority
        //    state and increase pointer by 1.
        else if (remaining().starts_with('/')) {
            state_ = State::PathOrAuthority;
            ++pointer_;
        }
        // 9. Otherwise, set url's path to the empty string and set state to opaque path state.
        else {
            url_.has_opaque_path = true;
            url_.opaque_path.clear();
            url_.path_segments.clear();
            state_ = State::OpaquePath;
        }
        return std::nullopt;
    }
    // 3. Otherwise, if state override is not given, set buffer to the empty string, state to no
    //    scheme state, and start over (from the first code point in input).
    if (!state_override_) {
        buffer_.clear();
        state_ = State::NoScheme;
        pointer_ = -1;
        return std::nullopt;
    }
    // 4. Otherwise, return failure.
    return kFailure;
}

// https://url.spec.whatwg.org/#no-scheme-state
BasicUrlParser::Step BasicUrlParser::no_scheme_state() {
    // 1. If base is null, or base has an opaque path and c is not U+0023 (#),
    //    missing-scheme-non-relative-URL validation error, return failure.
    if (base_ == nullptr || (base_->has_opaque_path && c() != '#')) {
        return kFailure;
    }
    // 2. Otherwise, if base has an opaque path and c is U+0023 (#), set url's scheme to base's
    //    scheme, url's path to base's path, url's query to base's query, url's fragment to the
    //    empty string, and set state to fragment state.
    if (base_->has_opaque_path && c() == '#') {
        set_scheme(base_->scheme);
        url_.has_opaque_path = true;
        url_.opaque_path = base_->opaque_path;
        url_.path_segments.clear();
        url_.query = base_->query;
        url_.fragment.emplace();
        state_ = State::Fragment;
    }
    // 3. Otherwise, if base's scheme is not "file", set state to relative state and decrease
    //    pointer by 1.
    else if (base_->scheme != "file") {
        state_ = State::Relative;
        --pointer_;
    }
    // 4. Otherwise, set state to file state and decrease pointer by 1.
    else {
        state_ = State::File;
        --pointer_;
    }
    return std::nullopt;
}

// https://url.spec.whatwg.org/#special-relative-or-authority-state
BasicUrlParser::Step BasicUrlParser::special_relative_or_authority_state() {
    // 1. If c is U+002F (/) and remaining starts with U+002F (/), then set state to special
    //    authority ignore slashes state and increase pointer by 1.
    if (c() == '/' && remaining().starts_with('/')) {
        state_ = State::SpecialAuthorityIgnoreSlashes;
        ++pointer_;
    }
    // 2. Otherwise, special-scheme-missing-following-solidus validation error, set state to
    //    relative state and decrease pointer by 1.
    else {
        state_ = State::Relative;
        --pointer_;
    }
    return std::nullopt;
}

// https://url.spec.whatwg.org/#path-or-authority-state
BasicUrlParser::Step BasicUrlParser::path_or_authority_state() {
    // 1. If c is U+002F (/), then set state to authority state.
    if (c() == '/') {
        state_ = State::Authority;
    }
    // 2. Otherwise, set state to path state, and decrease pointer by 1.
    else {
        state_ = State::Path;
        --pointer_;
    }
    return std::nullopt;
}

// https://url.spec.whatwg.org/#relative-state
BasicUrlParser::Step BasicUrlParser::relative_state() {
    const int ch = c();
    // 1. Assert: base's scheme is not "file".
    // 2. Set url's scheme to base's scheme.
    set_scheme(base_->scheme);
    // 3. If c is U+002F (/), then set state to relative slash state.
    if (ch == '/') {
        state_ = State::RelativeSlash;
    }
    // 4. Otherwise, if url is special and c is U+005C (\), invalid-reverse-solidus validation
    //    error, set state to relative slash state.
    else if (url_is_special_ && ch == '\\') {
        state_ = State::RelativeSlash;
    }
    // 5. Otherwise:
    else {
        // 1. Set url's username to base's username, url's password to base's password, url's
        //    host to base's host, url's port to base's port, url's path to a clone of base's
        //    path, and url's query to base's query.
        url_.username = base_->username;
        url_.password = base_->password;
        url_.host = base_->host;
        url_.port = base_->port;
        url_.has_opaque_path = base_->has_opaque_path;
        url_.opaque_path = base_->opaque_path;
        url_.path_segments = base_->path_segments;
        url_.query = base_->query;
        // 2. If c is U+003F (?), then set url's query to the empty string, and state to query
        //    state.
        if (ch == '?') {
            url_.query.emplace();
            state_ = State::Query;
        }
        // 3. Otherwise, if c is U+0023 (#), set url's fragment to the empty string and state to
        //    fragment state.
        else if (ch == '#') {
            url_.fragment.emplace();
            state_ = State::Fragment;
        }
        // 4. Otherwise, if c is not the EOF code point: set url's query to null, shorten url's
        //    path, set state to path state and decrease pointer by 1.
        else if (ch != kEof) {
            url_.query.reset();
            shorten_path();
            state_ = State::Path;
            --pointer_;
        }
    }
    return std::nullopt;
}

// https://url.spec.whatwg.org/#relative-slash-state
BasicUrlParser::Step BasicUrlParser::relative_slash_state() {
    const int ch = c();
    // 1. If url is special and c is U+002F (/) or U+005C (\), then: if c is U+005C (\),
    //    invalid-reverse-solidus validation error; set state to special authority ignore slashes
    //    state.
    if (url_is_special_ && (ch == '/' || ch == '\\')) {
        state_ = State::SpecialAuthorityIgnoreSlashes;
    }
    // 2. Otherwise, if c is U+002F (/), then set state to authority state.
    else if (ch == '/') {
        state_ = State::Authority;
    }
    // 3. Otherwise, set url's username to base's username, url's password to base's password,
    //    url's host to base's host, url's port to base's port, state to path state, and then,
    //    decrease pointer by 1.
    else {
        url_.username = base_->username;
        url_.password = base_->password;
        url_.host = base_->host;
        url_.port = base_->port;
        state_ = State::Path;
        --pointer_;
    }
    return std::nullopt;
}

// https://url.spec.whatwg.org/#special-authority-slashes-state
BasicUrlParser::Step BasicUrlParser::special_authority_slashes_state() {
    // 1. If c is U+002F (/) and remaining starts with U+002F (/), then set state to special
    //    authority ignore slashes state and increase pointer by 1.
    if (c() == '/' && remaining().starts_with('/')) {
        state_ = State::SpecialAuthorityIgnoreSlashes;
        ++pointer_;
    }
    // 2. Otherwise, special-scheme-missing-following-solidus validation error, set state to
    //    special authority ignore slashes state and decrease pointer by 1.
    else {
        state_ = State::SpecialAuthorityIgnoreSlashes;
        --pointer_;
    }
    return std::nullopt;
}

// https://url.spec.whatwg.org/#special-authority-ignore-slashes-state
BasicUrlParser::Step BasicUrlParser::special_authority_ignore_slashes_state() {
    // 1. If c is neither U+002F (/) nor U+005C (\), then set state to authority state and
    //    decrease pointer by 1.
    if (c() != '/' && c() != '\\') {
        state_ = State::Authority;
        --pointer_;
    }
    // 2. Otherwise, special-scheme-missing-following-solidus validation error.
    return std::nullopt;
}

// https://url.spec.whatwg.org/#authority-state
//
// The state is run once for the whole authority: its end is found first (the code points that
// end it in step 2), then every U+0040 (@) before it is handled as step 1 would, and the pointer
// is put back to where the host begins, exactly where the Standard's rewind lands.
BasicUrlParser::Step BasicUrlParser::authority_state() {
    const std::size_t start = static_cast<std::size_t>(pointer_);
    const std::uint16_t end_mask =
        kSlash | kQuestionMark | kNumberSign | (url_is_special_ ? kBackslash : 0);
    std::size_t end = start;
    std::size_t first_at = std::string_view::npos;
    while ((end = find_class(input_, end, end_mask | kAt)) < input_.size() &&
           (class_of(input_[end]) & kAt) != 0) {
        first_at = std::min(first_at, end);
        ++end;
    }
    std::size_t buffer_start = start;
    for (std::size_t at = first_at; at < end; at = input_.find('@', at + 1)) {
        // 1. If c is U+0040 (@), then:
        //    1. Invalid-credentials validation error.
        //    2. If atSignSeen is true, then prepend "%40" to buffer.
        if (at_sign_seen_) {
            (password_token_seen_ ? url_.password : url_.username).append("%40");
        }
        //    3. Set atSignSeen to true.
        at_sign_seen_ = true;
        //    4. For each codePoint in buffer:
        for (std::size_t i = buffer_start; i < at; ++i) {
            const auto byte = static_cast<unsigned char>(input_[i]);
            // 1. If codePoint is U+003A (:) and passwordTokenSeen is false, then set
            //    passwordTokenSeen to true and continue.
            if (byte == ':' && !password_token_seen_) {
                password_token_seen_ = true;
                continue;
            }
            // 2. Let encodedCodePoints be the result of running UTF-8 percent-encode codePoint
            //    using the userinfo percent-encode set.
            // 3. If passwordTokenSeen is true, then append encodedCodePoints to url's password.
            // 4. Otherwise, append encodedCodePoints to url's username.
            append_encoded(password_token_seen_ ? url_.password : url_.username, byte,
                           EncodeSet::Userinfo);
        }
        //    5. Set buffer to the empty string.
        buffer_start = at + 1;
    }
    // 2. Otherwise, if one of the following is true: c is the EOF code point, U+002F (/),
    //    U+003F (?), or U+0023 (#); url is special and c is U+005C (\); then:
    //    1. If atSignSeen is true and buffer is the empty string, host-missing validation
    //       error, return failure.
    if (at_sign_seen_ && buffer_start == end) {
        return kFailure;
    }
    //    2. Decrease pointer by buffer's code point length + 1, set buffer to the empty string,
    //       and set state to host state.
    // 3. Otherwise, append c to buffer.
    pointer_ = static_cast<std::ptrdiff_t>(buffer_start) - 1;
    state_ = State::Host;
    return std::nullopt;
}

// https://url.spec.whatwg.org/#host-state
//
// Step 4 (append c to buffer) is run for the whole host at once: the buffer is the span of input
// up to the first code point that steps 2 or 3 act on.
BasicUrlParser::Step BasicUrlParser::host_state() {
    // 1. If state override is given and url's scheme is "file", then decrease pointer by 1 and
    //    set state to file host state.
    if (state_override_ && url_.scheme == "file") {
        --pointer_;
        state_ = State::FileHost;
        return std::nullopt;
    }
    const std::size_t start = static_cast<std::size_t>(pointer_);
    const std::uint16_t end_mask =
        kSlash | kQuestionMark | kNumberSign | (url_is_special_ ? kBackslash : 0);
    std::size_t end = start;
    // 4. Otherwise: if c is U+005B ([), set insideBrackets to true; if c is U+005D (]), set
    //    insideBrackets to false; append c to buffer.
    while ((end = find_class(input_, end, end_mask | kColon | kBracket)) < input_.size()) {
        const char ch = input_[end];
        if (ch == '[') {
            inside_brackets_ = true;
        } else if (ch == ']') {
            inside_brackets_ = false;
        } else if (ch != ':' || !inside_brackets_) {
            break;
        }
        ++end;
    }
    const std::string_view buffer = input_.substr(start, end - start);
    pointer_ = static_cast<std::ptrdiff_t>(end);
    const int ch = c();
    // 2. Otherwise, if c is U+003A (:) and insideBrackets is false, then:
    if (ch == ':') {
        // 1. If buffer is the empty string, host-missing validation error, return failure.
        if (buffer.empty()) {
            return kFailure;
        }
        // 2. If state override is given and state override is hostname state, then return
        //    failure.
        if (state_override_ == State::Hostname) {
            return kFailure;
        }
        // 3. Let host be the result of host parsing buffer with url is not special.
        auto host = host_parse(buffer, !url_is_special_);
        // 4. If host is failure, then return failure.
        if (!host) {
            return kFailure;
        }
        // 5. Set url's host to host, buffer to the empty string, and state to port state.
        url_.host = std::move(host);
        state_ = State::Port;
        return std::nullopt;
    }
    // 3. Otherwise, if one of the following is true: c is the EOF code point, U+002F (/),
    //    U+003F (?), or U+0023 (#); url is special and c is U+005C (\); then decrease pointer
    //    by 1, and then:
    --pointer_;
    // 1. If url is special and buffer is the empty string, host-missing validation error,
    //    return failure.
    if (url_is_special_ && buffer.empty()) {
        return kFailure;
    }
    // 2. Otherwise, if state override is given, buffer is the empty string, and either url
    //    includes credentials or url's port is non-null, return.
    if (state_override_ && buffer.empty() && (url_.includes_credentials() || url_.port)) {
        return kUnchanged;
    }
    // 3. Let host be the result of host parsing buffer with url is not special.
    auto host = host_parse(buffer, !url_is_special_);
    // 4. If host is failure, then return failure.
    if (!host) {
        return kFailure;
    }
    // 5. Set url's host to host, buffer to the empty string, and state to path start state.
    url_.host = std::move(host);
    state_ = State::PathStart;
    // 6. If state override is given, then return.
    if (state_override_) {
        return kDone;
    }
    return std::nullopt;
}

// https://url.spec.whatwg.org/#port-state
BasicUrlParser::Step BasicUrlParser::port_state() {
    const int ch = c();
    // 1. If c is an ASCII digit, append c to buffer.
    if (is_ascii_digit(ch)) {
        buffer_.push_back(static_cast<char>(ch));
        return std::nullopt;
    }
    // 2. Otherwise, if one of the following is true: c is the EOF code point, U+002F (/),
    //    U+003F (?), or U+0023 (#); url is special and c is U+005C (\); or state override is
    //    given; then:
    if (ch == kEof || ch == '/' || ch == '?' || ch == '#' || (url_is_special_ && ch == '\\') ||
        state_override_) {
        // 1. If buffer is not the empty string:
        if (!buffer_.empty()) {
            // 1. Let port be the mathematical integer value that is represented by buffer in
            //    radix-10 using ASCII digits for digits with values 0 through 9.
            // 2. If port is greater than 2^16 − 1, port-out-of-range validation error, return
            //    failure.
            std::uint32_t port = 0;
            for (const char digit : buffer_) {
                port = port * 10 + static_cast<std::uint32_t>(digit - '0');
                if (port > 0xFFFF) {
                    return kFailure;
                }
            }
            // 3. Set url's port to null, if port is url's scheme's default port; otherwise to
            //    port.
            if (default_port(url_.scheme) == port) {
                url_.port.reset();
            } else {
                url_.port = static_cast<std::uint16_t>(port);
            }
            // 4. Set buffer to the empty string.
            buffer_.clear();
            // 5. If state override is given, then return.
            if (state_override_) {
                return kDone;
            }
        }
        // 2. If state override is given, then return failure.
        if (state_override_) {
            return kFailure;
        }
        // 3. Set state to path start state and decrease pointer by 1.
        state_ = State::PathStart;
        --pointer_;
        return std::nullopt;
    }
    // 3. Otherwise, port-invalid validation error, return failure.
    return kFailure;
}

// https://url.spec.whatwg.org/#concept-basic-url-parser
std::optional<Url> basic_url_parse(std::string_view input, const Url* base) {
    // Every path returns `url` itself, so that it is built in place in the caller.
    std::optional<Url> url;
    if (input.size() > kMaxInputBytes) {
        return url;
    }
    // 1. If url is not given: set url to a new URL; strip leading and trailing C0 control or
    //    space from input. 2.-3. Remove all ASCII tab or newline.
    std::string storage;
    const std::string_view prepared =
        prepare_input(input, EdgeStripping::C0ControlOrSpace, storage);
    url.emplace();
    BasicUrlParser parser(prepared, base, *url, std::nullopt);
    if (parser.run() == OverrideOutcome::Failure) {
        url.reset();
    }
    return url;
}

// https://url.spec.whatwg.org/#concept-basic-url-parser with url and state override given.
OverrideOutcome basic_url_parse(std::string_view input, Url& url, State state_override) {
    if (input.size() > kMaxInputBytes) {
        return OverrideOutcome::Failure;
    }
    // 2.-3. Remove all ASCII tab or newline from input (no stripping: url is given).
    std::string storage;
    const std::string_view prepared = prepare_input(input, EdgeStripping::None, storage);
    BasicUrlParser parser(prepared, nullptr, url, state_override);
    return parser.run();
}

}  // namespace desk::url
