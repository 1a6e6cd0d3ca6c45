#pragma once

// The system's text for an errno value ("No such file or directory"), thread-safe.

#include <string>

namespace desk {

std::string errno_text(int error_number);

}  // namespace desk
