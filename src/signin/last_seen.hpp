#pragma once

// The sign-out marker value this process has already acted on. Written only by exchange (the
// start-up decision, the forget-here command, the signed-out-elsewhere check); read only by that
// check, which reacts to marker values greater than it.

#include <atomic>
#include <cstdint>

namespace talvo {

extern std::atomic<std::int64_t> last_signed_out_seen;

}  // namespace talvo
