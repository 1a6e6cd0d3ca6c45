/*
 * Logs the exception being handled, rethrowing it to learn its type.
 */
#include "fault_log.hpp"

#include <glib.h>

#include <exception>

namespace shared_signin::detail {

void log_fault(const char* doing) noexcept {
    try {
        // With no exception being handled, this would end in std::terminate.
        throw;
    } catch (const std::exception& error) {
        g_critical("shared sign-in: fault while %s: %s", doing, error.what());
    } catch (...) {
        g_critical("shared sign-in: fault while %s", doing);
    }
}

}  // namespace shared_signin::detail
