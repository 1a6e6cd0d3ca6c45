#include "signin/startup_decision.hpp"

#include "shared_signin/context.hpp"
#include "shared_signin/dir.hpp"
#include "shared_signin/lock.hpp"
#include "shared_signin/marker.hpp"
#include "shared_signin/net.hpp"
#include "shared_signin/record.hpp"
#include "shared_signin/url.hpp"
#include "shared_signin/vault.hpp"
#include "signin/last_seen.hpp"
#include "signin/log.hpp"
#include "signin/store_warmup.hpp"
#include "signin/switch.hpp"

namespace talvo {
namespace {

namespace ss = shared_signin;

StartDecision own_sign_in(const std::string& start_address, StartReason reason) {
    return {start_address, "start: own sign-in (" + std::string(start_reason_word(reason)) + ")"};
}

}  // namespace

std::string_view start_reason_word(StartReason reason) {
    switch (reason) {
        case StartReason::NoRecord:
            return "no-record";
        case StartReason::Refused:
            return "refused";
        case StartReason::Offline:
            return "offline";
        case StartReason::Busy:
            return "busy";
        case StartReason::NoVault:
            return "no-vault";
    }
    return "no-vault";
}

StartDecision decide_start(const std::string& start_address) {
    // With the switch off nothing else happens: no marker, no lock, no store.
    if (!shared_signin_enabled()) {
        return {start_address, "start: off"};
    }

    // The context lives for this one decision.
    auto names = ss::vault_names();
    ss::SigninContext context{std::move(names.service), std::move(names.user), ss::signin_dir(),
                              ss::LOCK_TIMEOUT, ss::signin_http_client()};

    // A sign-out made before this start must never trigger this process's watch.
    last_signed_out_seen.exchange(ss::read_signed_out_at(context.dir));

    // The lock is held from here to the end of the decision; without it the store is not
    // touched.
    auto lock = ss::acquire_device_lock(context.dir, context.lock_timeout);
    if (!lock) {
        return own_sign_in(start_address, StartReason::Busy);
    }

    // A stored text that does not validate stays in the store. A warm-up started earlier in
    // start-up has connected to the store by now, or is about to.
    wait_for_signin_store_warm_up();
    auto loaded = ss::load_record(context);
    if (!loaded) {
        return own_sign_in(start_address, StartReason::NoVault);
    }
    if (!loaded->has_value()) {
        return own_sign_in(start_address, StartReason::NoRecord);
    }
    const ss::SharedRecord stored = std::move(**loaded);

    // The refresh token is rotated; a refused one goes, any other failure keeps it.
    lock->renew();
    auto refreshed = ss::refresh_session(context.client, stored.refresh_token);
    if (!refreshed) {
        if (refreshed.error() == ss::PortalErrorKind::Refused) {
            (void)ss::delete_record(context);
            return own_sign_in(start_address, StartReason::Refused);
        }
        return own_sign_in(start_address, StartReason::Offline);
    }

    // The rotated record replaces the stored one before the ticket is asked for.
    const auto rotated = ss::new_shared_record(stored.user_id, refreshed->refresh_token);
    if (!rotated) {
        return own_sign_in(start_address, StartReason::NoVault);
    }
    if (!ss::save_record(context, ss::record_to_json(*rotated))) {
        return own_sign_in(start_address, StartReason::NoVault);
    }

    // The ticket is minted with the new access token, never with a refresh token.
    lock->renew();
    auto ticket = ss::mint_ticket(context.client, refreshed->token);
    if (!ticket) {
        if (ticket.error() == ss::PortalErrorKind::Refused) {
            (void)ss::delete_record(context);
            return own_sign_in(start_address, StartReason::Refused);
        }
        return own_sign_in(start_address, StartReason::Offline);
    }

    // The hand-off address leads on to the start address's path on the portal.
    return {ss::session_handoff_url(*ticket, ss::sanitize_next_path(start_address)),
            "start: shared session \u2192 ticket hand-off"};
}

std::string decide_start_address(const std::string& start_address) {
    // The lock is released inside decide_start, before the line is written.
    StartDecision decision = decide_start(start_address);
    write_signin_log(decision.log_text);
    return std::move(decision.address);
}

}  // namespace talvo
