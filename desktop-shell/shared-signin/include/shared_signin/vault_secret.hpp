#pragma once

// The credential store on Linux: an item of the Secret Service (libsecret) found by the
// attributes "service" and "username", whatever schema name the program that wrote it used.

#include <chrono>
#include <memory>
#include <string>

#include "shared_signin/vault.hpp"

namespace shared_signin {

// No store call may hang: a Secret Service that does not answer within this is a store error.
inline constexpr std::chrono::seconds SECRET_SERVICE_TIMEOUT{10};

// Connects to the Secret Service and opens the session that secrets travel in. libsecret keeps
// the connection as the process's shared one, so later store calls reuse it.
desk::Result<void> connect_secret_service();

std::unique_ptr<CredentialEntry> open_secret_service_entry(std::string service, std::string user);

}  // namespace shared_signin
