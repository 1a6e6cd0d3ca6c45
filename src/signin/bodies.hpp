#pragma once

// The blocking-pool bodies of the sign-in commands. Each builds its own sign-in context for the
// given directory, does its storage and network work, writes one sign-in log line and gives true
// or false, or the failure word the page sees.

#include <filesystem>
#include <string>

#include "desk/core/result.hpp"

namespace talvo {

// true / false, or the failure word ("busy", "refused", "no-vault", "unavailable", ...).
using SigninOutcome = desk::Result<bool>;

enum class BodyKind { Mint, Adopt, Forget };

// The text of the body's log line for its outcome (without the "[talvo-signin] " prefix).
std::string body_log_text(BodyKind kind, const SigninOutcome& outcome);

// Mints a ticket from the page's access token and redeems it into a new shared record.
SigninOutcome mint_blocking(const std::filesystem::path& dir, const std::string& access);
// Redeems a ticket the page already holds into a new shared record.
SigninOutcome adopt_blocking(const std::filesystem::path& dir, const std::string& ticket);
// Signs out everywhere: true when a record was removed, false when there was none.
SigninOutcome forget_blocking(const std::filesystem::path& dir);

}  // namespace talvo
