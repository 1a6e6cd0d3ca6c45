/*
 * Pins the words callers receive for sign-in errors and the sign-in error that stands for each
 * portal failure.
 */
#include "shared_signin/errors.hpp"

#include <gtest/gtest.h>

namespace shared_signin {
namespace {

TEST(SigninErrorWord, IsTheCallersWord) {
    EXPECT_EQ(signin_error_word(SigninError::busy()), "busy");
    EXPECT_EQ(signin_error_word(SigninError::refused()), "refused");
    EXPECT_EQ(signin_error_word(SigninError::no_vault()), "no-vault");
    // A general failure passes its own text through as the word.
    EXPECT_EQ(signin_error_word(SigninError::failed("bad-ticket")), "bad-ticket");
}

// Refusal keeps a kind of its own; the other two become general failures told apart only by their
// word.
TEST(ToSigninError, MapsEachPortalKind) {
    EXPECT_EQ(to_signin_error(PortalErrorKind::Refused), SigninError::refused());
    EXPECT_EQ(to_signin_error(PortalErrorKind::Unavailable), SigninError::failed("unavailable"));
    EXPECT_EQ(to_signin_error(PortalErrorKind::BadReply), SigninError::failed("bad-reply"));
}

}  // namespace
}  // namespace shared_signin
