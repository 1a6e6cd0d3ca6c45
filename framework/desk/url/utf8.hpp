#pragma once

// UTF-8 decoding with U+FFFD replacement (https://encoding.spec.whatwg.org/#utf-8-decoder). The
// parser works on UTF-8 bytes; text that is not valid UTF-8 (desk::text::is_valid_utf8) is
// repaired first, so that every later step (percent-encoding, IDNA) sees the same scalar values
// the web view would.

#include <string>
#include <string_view>

namespace desk::url {

// https://encoding.spec.whatwg.org/#utf-8-decode-without-bom, re-encoded as UTF-8: each maximal
// ill-formed subsequence becomes U+FFFD, as the Encoding Standard's decoder does.
std::string utf8_decode_without_bom(std::string_view input);

}  // namespace desk::url
