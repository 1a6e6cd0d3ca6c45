#include "desk/core/errno_text.hpp"

#include <system_error>

namespace desk {

std::string errno_text(int error_number) {
    // std::strerror may share one buffer between threads; the category's message does not.
    return std::generic_category().message(error_number);
}

}  // namespace desk
