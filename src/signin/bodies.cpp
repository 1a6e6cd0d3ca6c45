#include "signin/bodies.hpp"

#include <optional>

#include "desk/core/text.hpp"
#include "shared_signin/context.hpp"
#include "shared_signin/errors.hpp"
#include "shared_signin/lock.hpp"
#include "shared_signin/net.hpp"
#include "shared_signin/record.hpp"
#include "shared_signin/vault.hpp"
#include "signin/log.hpp"

namespace talvo {
namespace {

namespace ss = shared_signin;

ss::SigninContext context_for(const std::filesystem::path& dir) {
    auto names = ss::vault_names();
    return ss::SigninContext{std::move(names.service), std::move(names.user), dir, ss::LOCK_TIMEOUT,
                             ss::signin_http_client()};
}

desk::Unexpected<desk::Error> failure(const ss::SigninError& error) {
    return desk::fail(ss::signin_error_word(error));
}

desk::Unexpected<desk::Error> failure(ss::PortalErrorKind kind) {
    return failure(ss::to_signin_error(kind));
}

// The shared part of mint and adopt: under the lock, an optional ticket mint from the access
// token, the redeem, and the save of the new record. No failure deletes the stored record.
SigninOutcome redeem_into_record(ss::SigninContext& context,
                                 std::optional<std::string_view> access_token,
                                 std::string_view ticket_text) {
    auto lock = ss::acquire_device_lock(context.dir, context.lock_timeout);
    if (!lock) {
        return failure(ss::SigninError::busy());
    }
    std::string ticket(ticket_text);
    if (access_token) {
        lock->renew();
        auto minted = ss::mint_ticket(context.client, *access_token);
        if (!minted) {
            return failure(minted.error());
        }
        ticket = std::move(*minted);
    }
    lock->renew();
    auto session = ss::redeem_ticket(context.client, ticket);
    if (!session) {
        return failure(session.error());
    }
    // The session's access token is not kept.
    const auto record = ss::new_shared_record(session->user_id, session->refresh_token);
    if (!record) {
        return failure(ss::SigninError::no_vault());
    }
    if (!ss::save_record(context, ss::record_to_json(*record))) {
        return failure(ss::SigninError::no_vault());
    }
    return true;
}

}  // namespace

std::string body_log_text(BodyKind kind, const SigninOutcome& outcome) {
    switch (kind) {
        case BodyKind::Mint:
            return outcome ? "mint: shared record written" : "mint: " + outcome.error().message;
        case BodyKind::Adopt:
            return outcome ? "adopt: shared record written" : "adopt: " + outcome.error().message;
        case BodyKind::Forget:
            if (!outcome) {
                return "forget: " + outcome.error().message;
            }
            return *outcome ? "forget: record removed" : "forget: no record";
    }
    return {};
}

SigninOutcome mint_blocking(const std::filesystem::path& dir, const std::string& access) {
    SigninOutcome outcome = [&]() -> SigninOutcome {
        auto context = context_for(dir);
        // Tested before the lock; a text that is not blank goes on untrimmed.
        if (desk::text::is_blank(access)) {
            return desk::fail("bad-token");
        }
        return redeem_into_record(context, access, {});
    }();
    // The lock and the context are gone by now: the line comes after the release.
    write_signin_log(body_log_text(BodyKind::Mint, outcome));
    return outcome;
}

SigninOutcome adopt_blocking(const std::filesystem::path& dir, const std::string& ticket) {
    SigninOutcome outcome = [&]() -> SigninOutcome {
        auto context = context_for(dir);
        if (desk::text::is_blank(ticket)) {
            return desk::fail("bad-ticket");
        }
        return redeem_into_record(context, std::nullopt, ticket);
    }();
    write_signin_log(body_log_text(BodyKind::Adopt, outcome));
    return outcome;
}

SigninOutcome forget_blocking(const std::filesystem::path& dir) {
    SigninOutcome outcome = [&]() -> SigninOutcome {
        auto context = context_for(dir);
        auto removed = ss::sign_out_everywhere(context);
        if (!removed) {
            return failure(removed.error());
        }
        return *removed;
    }();
    write_signin_log(body_log_text(BodyKind::Forget, outcome));
    return outcome;
}

}  // namespace talvo
