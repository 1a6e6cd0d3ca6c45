#pragma once

// The sign-out marker value this process has already acted on. Written only by exchange (the
// start-up decision, the forget-here command, the signed-out-elsewhere check); read only by that
// check, which claims each marker value greater than it once.

#include <atomic>
#include <cstdint>

namespace talvo {

extern std::atomic<std::int64_t> last_signed_out_seen;

// Moves `seen` on to `marker` when the marker is newer, in one compare-exchange: of several
// checks that meet the same newer marker at once, exactly one gets true and acts on it.
bool claim_newer_marker(std::atomic<std::int64_t>& seen, std::int64_t marker);

}  // namespace talvo
