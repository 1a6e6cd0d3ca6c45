#include "signin/last_seen.hpp"

namespace talvo {

std::atomic<std::int64_t> last_signed_out_seen{0};

}  // namespace talvo
