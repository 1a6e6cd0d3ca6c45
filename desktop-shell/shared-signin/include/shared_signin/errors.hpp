#pragma once

// The failures of the shared sign-in, as small values that callers turn into the words the page
// and the diagnostics show.

#include <string>
#include <string_view>

namespace shared_signin {

// Why one portal exchange failed.
enum class PortalErrorKind {
    Refused,      // the portal answered 401 or 403
    Unavailable,  // nothing sent, no reply head in time, or any other status outside 2xx
    BadReply,     // a 2xx reply whose body is late, not JSON, or lacks a required field
};

std::string_view portal_error_name(PortalErrorKind kind);

// The error of the shared sign-in operations and commands.
struct SigninError {
    enum class Kind { Busy, Refused, NoVault, Failed };

    Kind kind = Kind::Failed;
    std::string text;  // only for Failed: the word itself ("unavailable", "bad-reply", ...)

    static SigninError busy() { return {Kind::Busy, {}}; }
    static SigninError refused() { return {Kind::Refused, {}}; }
    static SigninError no_vault() { return {Kind::NoVault, {}}; }
    static SigninError failed(std::string word) { return {Kind::Failed, std::move(word)}; }

    friend bool operator==(const SigninError&, const SigninError&) = default;
};

// The word every caller shows: "busy", "refused", "no-vault" or the carried text.
std::string signin_error_word(const SigninError& error);

// Refused -> Refused; Unavailable -> Failed("unavailable"); BadReply -> Failed("bad-reply").
SigninError to_signin_error(PortalErrorKind kind);

// Why acquire_device_lock gave no guard.
struct LockFailure {
    enum class Kind { TimedOut, Io };

    Kind kind = Kind::Io;
    std::string text;  // the I/O error's text for Io

    static LockFailure timed_out() { return {Kind::TimedOut, {}}; }
    static LockFailure io(std::string text) { return {Kind::Io, std::move(text)}; }
};

// For diagnostics only; every caller reports both kinds as "busy".
std::string lock_failure_text(const LockFailure& failure);

}  // namespace shared_signin
