#pragma once

// The context of every shared sign-in operation: store names, sign-in directory, lock wait and
// the HTTP client. Each caller builds its own for one operation or sequence and then drops it.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "shared_signin/lock.hpp"
#include "shared_signin/net.hpp"

namespace shared_signin {

// The credential-store service shared by the family (a setting of the build).
extern const char SIGNIN_SERVICE[];
inline constexpr char SIGNIN_USER[] = "shared";

struct VaultNames {
    std::string service;
    std::string user;
};

VaultNames vault_names();

struct SigninContext {
    std::string service;
    std::string user;
    std::filesystem::path dir;
    std::chrono::milliseconds lock_timeout;
    HttpClient client;
};

// vault_names(), signin_dir(), LOCK_TIMEOUT and signin_http_client().
SigninContext make_signin_context();

// Wall clock in milliseconds since the Unix epoch, the fraction truncated; 0 before 1970.
std::int64_t now_ms();

}  // namespace shared_signin
