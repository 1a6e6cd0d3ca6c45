#pragma once

// UTS #46 mapping updates newer than the system's ICU.
//
// ICU 72 (Debian 12) carries the IDNA mapping data of Unicode 15.0; the URL Standard and the
// conformance suites follow the current UTS #46 (Unicode 17.0 data). Between the two, a small set
// of code points changed from "disallowed" or another mapping to "mapped" or "ignored" (capital
// letters kept disallowed for IDNA2003 stability, default-ignorable controls, a few CJK
// compatibility ideographs). Applying those mappings before ICU runs gives the current result,
// and stays correct with a newer ICU, which maps them the same way. Code points first assigned
// after Unicode 15.0 remain unknown to ICU 72 and so fail: that errs on the side of refusing.

#include <optional>
#include <string>
#include <string_view>

namespace desk::url {

// `domain` (valid UTF-8) with the updated mappings applied, or nullopt when none applies.
std::optional<std::string> apply_uts46_updates(std::string_view domain);

}  // namespace desk::url
