/*
 * Builds the bundle of settings that a sign-in operation works with. The directory comes from the
 * environment at the moment of the call, so a context keeps the one in force when it was built.
 */
#include "shared_signin/context.hpp"

#include <chrono>

#include "shared_signin/dir.hpp"
#include "shared_signin/lock.hpp"

namespace shared_signin {

const char SIGNIN_SERVICE[] = SHARED_SIGNIN_SERVICE;

VaultNames vault_names() {
    return {SIGNIN_SERVICE, SIGNIN_USER};
}

SigninContext make_signin_context() {
    auto names = vault_names();
    return SigninContext{std::move(names.service), std::move(names.user), signin_dir(),
                         LOCK_TIMEOUT, signin_http_client()};
}

std::int64_t now_ms() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    // For example, 1.9996 s after the epoch gives 1999.
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
    // duration_cast truncates toward zero; a clock before 1970 counts as 0.
    return millis < 0 ? 0 : static_cast<std::int64_t>(millis);
}

}  // namespace shared_signin
