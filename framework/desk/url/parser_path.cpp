// The basic URL parser: the file, path, query and fragment states.
// https://url.spec.whatwg.org/#concept-basic-url-parser

#include <algorithm>
#include <array>
#include <cstdint>

#include "desk/url/code_points.hpp"
#include "desk/url/host.hpp"
#include "desk/url/parser_machine.hpp"
#include "desk/url/percent_encoding.hpp"

namespace desk::url {

using namespace code_points;

namespace {

// What a scan does with each byte: copy it, percent-encode it, or stop before it.
enum ScanAction : std::uint8_t { kCopy, kEncode, kStop };
using ScanTable = std::array<std::uint8_t, 256>;

// One table per (stop set, encode set): scanning for the end of a component and encoding it
// then costs one look-up per byte.
template <std::uint16_t StopMask, EncodeSet Set>
const ScanTable& scan_table() {
    static constexpr ScanTable table = [] {
        ScanTable result{};
        for (unsigned c = 0; c < 256; ++c) {
            const auto byte = static_cast<unsigned char>(c);
            result[c] = (kClass[byte] & StopMask) != 0 ? kStop
                        : in_encode_set(byte, Set)     ? kEncode
                                                       : kCopy;
        }
        return result;
    }();
    return table;
}

// Appends input[from, stop) to `output`, percent-encoding as `table` says, where stop is the
// first byte the table stops at (or the end); returns stop.
std::size_t append_encoded_until(std::string& output, std::string_view input, std::size_t from,
                                 const ScanTable& table) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(input.data());
    const std::size_t size = input.size();
    std::size_t run = from;
    std::size_t i = from;
    while (true) {
        // kCopy is 0: four bytes are tested with one branch.
        while (i + 4 <= size && (table[bytes[i]] | table[bytes[i + 1]] | table[bytes[i + 2]] |
                                 table[bytes[i + 3]]) == kCopy) {
            i += 4;
        }
        while (i < size && table[bytes[i]] == kCopy) {
            ++i;
        }
        if (i == size || table[bytes[i]] == kStop) {
            break;
        }
        output.append(input.data() + run, i - run);
        append_percent_encoded_byte(output, bytes[i]);
        run = ++i;
    }
    output.append(input.data() + run, i - run);
    return i;
}

const ScanTable& path_scan_table(bool is_special, bool has_state_override) {
    constexpr std::uint16_t kEnds = kQuestionMark | kNumberSign;
    if (is_special) {
        return has_state_override ? scan_table<kSlash | kBackslash, EncodeSet::Path>()
                                  : scan_table<kSlash | kBackslash | kEnds, EncodeSet::Path>();
    }
    return has_state_override ? scan_table<kSlash, EncodeSet::Path>()
                              : scan_table<kSlash | kEnds, EncodeSet::Path>();
}

const ScanTable& query_scan_table(bool is_special, bool has_state_override) {
    if (is_special) {
        return has_state_override ? scan_table<0, EncodeSet::SpecialQuery>()
                                  : scan_table<kNumberSign, EncodeSet::SpecialQuery>();
    }
    return has_state_override ? scan_table<0, EncodeSet::Query>()
                              : scan_table<kNumberSign, EncodeSet::Query>();
}

}  // namespace

// https://url.spec.whatwg.org/#shorten-a-urls-path
void BasicUrlParser::shorten_path() {
    // 1. Assert: url does not have an opaque path.
    // 2. Let path be url's path.
    auto& path = url_.path_segments;
    // 3. If url's scheme is "file", path's size is 1, and path[0] is a normalized Windows drive
    //    letter, then return.
    if (url_.scheme == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0])) {
        return;
    }
    // 4. Remove path's last item, if any.
    if (!path.empty()) {
        path.pop_back();
    }
}

// https://url.spec.whatwg.org/#file-state
BasicUrlParser::Step BasicUrlParser::file_state() {
    const int ch = c();
    // 1. Set url's scheme to "file".
    if (url_.scheme != "file") {
        set_scheme("file");
    }
    // 2. Set url's host to the empty string.
    url_.host.emplace();
    // 3. If c is U+002F (/) or U+005C (\), then: if c is U+005C (\), invalid-reverse-solidus
    //    validation error; set state to file slash state.
    if (ch == '/' || ch == '\\') {
        state_ = State::FileSlash;
    }
    // 4. Otherwise, if base is non-null and base's scheme is "file":
    else if (base_ && base_->scheme == "file") {
        // 1. Set url's host to base's host, url's path to a clone of base's path, and url's
        //    query to base's query.
        url_.host = base_->host;
        url_.path_segments = base_->path_segments;
        url_.query = base_->query;
        // 2. If c is U+003F (?), then set url's query to the empty string and state to query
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
        // 4. Otherwise, if c is not the EOF code point:
        else if (ch != kEof) {
            // 1. Set url's query to null.
            url_.query.reset();
            // 2. If the code point substring from pointer to the end of input does not start
            //    with a Windows drive letter, then shorten url's path.
            if (!starts_with_windows_drive_letter(from_pointer())) {
                shorten_path();
            }
            // 3. Otherwise: file-invalid-Windows-drive-letter validation error; set url's path
            //    to « ».
            else {
                url_.path_segments.clear();
            }
            // 4. Set state to path state and decrease pointer by 1.
            state_ = State::Path;
            --pointer_;
        }
    }
    // 5. Otherwise, set state to path state, and decrease pointer by 1.
    else {
        state_ = State::Path;
        --pointer_;
    }
    return std::nullopt;
}

// https://url.spec.whatwg.org/#file-slash-state
BasicUrlParser::Step BasicUrlParser::file_slash_state() {
    const int ch = c();
    // 1. If c is U+002F (/) or U+005C (\), then: if c is U+005C (\), invalid-reverse-solidus
    //    validation error; set state to file host state.
    if (ch == '/' || ch == '\\') {
        state_ = State::FileHost;
    }
    // 2. Otherwise:
    else {
        // 1. If base is non-null and base's scheme is "file", then:
        if (base_ && base_->scheme == "file") {
            // 1. Set url's host to base's host.
            url_.host = base_->host;
            // 2. If the code point substring from pointer to the end of input does not start
            //    with a Windows drive letter and base's path[0] is a normalized Windows drive
            //    letter, then append base's path[0] to url's path.
            if (!starts_with_windows_drive_letter(from_pointer()) &&
                !base_->path_segments.empty() &&
                is_normalized_windows_drive_letter(base_->path_segments[0])) {
                url_.path_segments.push_back(base_->path_segments[0]);
            }
        }
        // 2. Set state to path state, and decrease pointer by 1.
        state_ = State::Path;
        --pointer_;
    }
    return std::nullopt;
}

// https://url.spec.whatwg.org/#file-host-state
BasicUrlParser::Step BasicUrlParser::file_host_state() {
    const int ch = c();
    // 1. If c is the EOF code point, U+002F (/), U+005C (\), U+003F (?), or U+0023 (#), then
    //    decrease pointer by 1 and then:
    if (ch == kEof || ch == '/' || ch == '\\' || ch == '?' || ch == '#') {
        --pointer_;
        // 1. If state override is not given and buffer is a Windows drive letter,
        //    file-invalid-Windows-drive-letter-host validation error, set state to path state.
        //    (buffer is not reset here and instead used in the path state.)
        if (!state_override_ && is_windows_drive_letter(buffer_)) {
            state_ = State::Path;
        }
        // 2. Otherwise, if buffer is the empty string, then:
        else if (buffer_.empty()) {
            // 1. Set url's host to the empty string.
            url_.host.emplace();
            // 2. If state override is given, then return.
            if (state_override_) {
                return kDone;
            }
            // 3. Set state to path start state.
            state_ = State::PathStart;
        }
        // 3. Otherwise, run these steps:
        else {
            // 1. Let host be the result of host parsing buffer with url is not special.
            auto host = host_parse(buffer_, !url_is_special_);
            // 2. If host is failure, then return failure.
            if (!host) {
                return kFailure;
            }
            // 3. If host is "localhost", then set host to the empty string.
            if (*host == "localhost") {
                host->clear();
            }
            // 4. Set url's host to host.
            url_.host = std::move(host);
            // 5. If state override is given, then return.
            if (state_override_) {
                return kDone;
            }
            // 6. Set buffer to the empty string and state to path start state.
            buffer_.clear();
            state_ = State::PathStart;
        }
    }
    // 2. Otherwise, append c to buffer.
    else {
        buffer_.push_back(static_cast<char>(ch));
    }
    return std::nullopt;
}

// https://url.spec.whatwg.org/#path-start-state
BasicUrlParser::Step BasicUrlParser::path_start_state() {
    const int ch = c();
    // 1. If url is special, then: set state to path state; if c is neither U+002F (/) nor
    //    U+005C (\), then decrease pointer by 1.
    if (url_is_special_) {
        state_ = State::Path;
        if (ch != '/' && ch != '\\') {
            --pointer_;
        }
    }
    // 2. Otherwise, if state override is not given and c is U+003F (?), set url's query to the
    //    empty string and state to query state.
    else if (!state_override_ && ch == '?') {
        url_.query.emplace();
        state_ = State::Query;
    }
    // 3. Otherwise, if state override is not given and c is U+0023 (#), set url's fragment to
    //    the empty string and state to fragment state.
    else if (!state_override_ && ch == '#') {
        url_.fragment.emplace();
        state_ = State::Fragment;
    }
    // 4. Otherwise, if c is not the EOF code point: set state to path state; if c is not
    //    U+002F (/), then decrease pointer by 1.
    else if (ch != kEof) {
        state_ = State::Path;
        if (ch != '/') {
            --pointer_;
        }
    }
    // 5. Otherwise, if state override is given and url's host is null, append the empty string
    //    to url's path.
    else if (state_override_ && !url_.host) {
        url_.path_segments.emplace_back();
    }
    return std::nullopt;
}

// https://url.spec.whatwg.org/#path-state
BasicUrlParser::Step BasicUrlParser::path_state() {
    auto& path = url_.path_segments;
    if (path.capacity() == 0) {
        path.reserve(4);  // most addresses have a few segments: one allocation
    }
    // The buffer is kept as a new last item of the path, so that the usual segment is written
    // once; it is taken off again below where the Standard does not append it. (It starts with
    // what the file host state may have left in buffer.)
    std::string& segment = path.emplace_back();
    if (!buffer_.empty()) {
        segment.swap(buffer_);
    }
    // 2. (for the run of code points up to the next one that step 1 acts on) UTF-8
    //    percent-encode c using the path percent-encode set and append the result to buffer.
    pointer_ = static_cast<std::ptrdiff_t>(
        append_encoded_until(segment, input_, static_cast<std::size_t>(pointer_),
                             path_scan_table(url_is_special_, state_override_.has_value())));
    const int ch = c();
    const bool is_slash = ch == '/' || (url_is_special_ && ch == '\\');
    // 1. If one of the following is true: c is the EOF code point or U+002F (/); url is special
    //    and c is U+005C (\); state override is not given and c is U+003F (?) or U+0023 (#);
    //    then:
    // 1. If url is special and c is U+005C (\), invalid-reverse-solidus validation error.
    // 2. If buffer is a double-dot URL path segment, then: shorten url's path; if neither c is
    //    U+002F (/), nor url is special and c is U+005C (\), append the empty string to url's
    //    path.
    if (is_double_dot_path_segment(segment)) {
        path.pop_back();
        shorten_path();
        if (!is_slash) {
            path.emplace_back();
        }
    }
    // 3. Otherwise, if buffer is a single-dot URL path segment and if neither c is U+002F (/),
    //    nor url is special and c is U+005C (\), append the empty string to url's path.
    else if (is_single_dot_path_segment(segment)) {
        path.back().clear();
        if (is_slash) {
            path.pop_back();
        }
    }
    // 4. Otherwise, if buffer is not a single-dot URL path segment, then:
    // 1. If url's scheme is "file", url's path is empty, and buffer is a Windows drive letter,
    //    then replace the second code point in buffer with U+003A (:).
    else if (path.size() == 1 && is_windows_drive_letter(segment) && url_.scheme == "file") {
        segment[1] = ':';
    }
    // 2. Append buffer to url's path (it is there already).
    // 5. Set buffer to the empty string.
    // 6. If c is U+003F (?), then set url's query to the empty string and state to query state.
    if (ch == '?') {
        url_.query.emplace();
        state_ = State::Query;
    }
    // 7. If c is U+0023 (#), then set url's fragment to the empty string and state to fragment
    //    state.
    if (ch == '#') {
        url_.fragment.emplace();
        state_ = State::Fragment;
    }
    return std::nullopt;
}

// https://url.spec.whatwg.org/#cannot-be-a-base-url-path-state
BasicUrlParser::Step BasicUrlParser::opaque_path_state() {
    // 4. (for the run of code points other than U+003F (?), U+0023 (#) and U+0020 SPACE) If c is
    //    not the EOF code point: UTF-8 percent-encode c using the C0 control percent-encode set
    //    and append the result to url's path.
    std::size_t end = static_cast<std::size_t>(pointer_);
    while (end < input_.size() && input_[end] != '?' && input_[end] != '#' && input_[end] != ' ') {
        append_encoded(url_.opaque_path, static_cast<unsigned char>(input_[end]),
                       EncodeSet::C0Control);
        ++end;
    }
    pointer_ = static_cast<std::ptrdiff_t>(end);
    const int ch = c();
    // 1. If c is U+003F (?), then set url's query to the empty string and state to query state.
    if (ch == '?') {
        url_.query.emplace();
        state_ = State::Query;
    }
    // 2. Otherwise, if c is U+0023 (#), then set url's fragment to the empty string and state to
    //    fragment state.
    else if (ch == '#') {
        url_.fragment.emplace();
        state_ = State::Fragment;
    }
    // 3. Otherwise, if c is U+0020 SPACE: if remaining starts with U+003F (?) or U+0023 (#),
    //    then append "%20" to url's path; otherwise, append U+0020 SPACE to url's path.
    else if (ch == ' ') {
        const std::string_view rest = remaining();
        if (rest.starts_with('?') || rest.starts_with('#')) {
            url_.opaque_path.append("%20");
        } else {
            url_.opaque_path.push_back(' ');
        }
    }
    return std::nullopt;
}

// https://url.spec.whatwg.org/#query-state
BasicUrlParser::Step BasicUrlParser::query_state() {
    // 1. (The encoding is always UTF-8 here.)
    // 3. Otherwise, if c is not the EOF code point: (validation errors only) append c to buffer.
    // 2. If one of the following is true: state override is not given and c is U+0023 (#); c is
    //    the EOF code point; then:
    //    1. Let queryPercentEncodeSet be the special-query percent-encode set if url is special;
    //       otherwise the query percent-encode set.
    //    2. Percent-encode after encoding, with encoding, buffer, and queryPercentEncodeSet, and
    //       append the result to url's query.
    //    3. Set buffer to the empty string.
    //    4. If c is U+0023 (#), then set url's fragment to the empty string and state to
    //       fragment state.
    // With UTF-8, encoding the buffer at the end is encoding its bytes one by one, so the run up
    // to the end of the query goes straight into it.
    if (!url_.query) {
        url_.query.emplace();
    }
    // The query mostly runs to the end of input: one allocation for it.
    url_.query->reserve(url_.query->size() + input_.size() - static_cast<std::size_t>(pointer_));
    pointer_ = static_cast<std::ptrdiff_t>(
        append_encoded_until(*url_.query, input_, static_cast<std::size_t>(pointer_),
                             query_scan_table(url_is_special_, state_override_.has_value())));
    if (c() == '#') {
        url_.fragment.emplace();
        state_ = State::Fragment;
    }
    return std::nullopt;
}

// https://url.spec.whatwg.org/#fragment-state
BasicUrlParser::Step BasicUrlParser::fragment_state() {
    // 1. If c is not the EOF code point: (validation errors only) UTF-8 percent-encode c using
    //    the fragment percent-encode set and append the result to url's fragment. (All the rest
    //    of input at once.)
    const std::size_t start = static_cast<std::size_t>(pointer_);
    if (start < input_.size()) {
        if (!url_.fragment) {
            url_.fragment.emplace();
        }
        append_encoded_until(*url_.fragment, input_, start, scan_table<0, EncodeSet::Fragment>());
    }
    pointer_ = static_cast<std::ptrdiff_t>(input_.size());
    return std::nullopt;
}

}  // namespace desk::url
