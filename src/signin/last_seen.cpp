#include "signin/last_seen.hpp"

namespace talvo {

std::atomic<std::int64_t> last_signed_out_seen{0};

bool claim_newer_marker(std::atomic<std::int64_t>& seen, std::int64_t marker) {
    std::int64_t current = seen.load();
    while (marker > current) {
        if (seen.compare_exchange_weak(current, marker)) {
            return true;
        }
    }
    return false;
}

}  // namespace talvo
