/*
 * Turns failure values into the fixed words that callers show. A portal failure passes through
 * to_signin_error() and then signin_error_word(): a 503 is Unavailable, becomes Failed carrying
 * "unavailable", and comes out as that word.
 */
#include "shared_signin/errors.hpp"

namespace shared_signin {

std::string_view portal_error_name(PortalErrorKind kind) {
    switch (kind) {
        case PortalErrorKind::Refused:
            return "refused";
        case PortalErrorKind::Unavailable:
            return "unavailable";
        case PortalErrorKind::BadReply:
            return "bad-reply";
    }
    // Reached only by a value outside the enumerators.
    return "unavailable";
}

std::string signin_error_word(const SigninError& error) {
    switch (error.kind) {
        case SigninError::Kind::Busy:
            return "busy";
        case SigninError::Kind::Refused:
            return "refused";
        case SigninError::Kind::NoVault:
            return "no-vault";
        case SigninError::Kind::Failed:
            // The carried text goes out unchanged, so an empty one gives an empty word.
            return error.text;
    }
    return error.text;
}

SigninError to_signin_error(PortalErrorKind kind) {
    switch (kind) {
        // Refused keeps a kind of its own, so callers can test for it without comparing text.
        case PortalErrorKind::Refused:
            return SigninError::refused();
        case PortalErrorKind::Unavailable:
            return SigninError::failed("unavailable");
        case PortalErrorKind::BadReply:
            return SigninError::failed("bad-reply");
    }
    return SigninError::failed("unavailable");
}

std::string lock_failure_text(const LockFailure& failure) {
    if (failure.kind == LockFailure::Kind::TimedOut) {
        return "timed out";
    }
    return failure.text;
}

}  // namespace shared_signin
