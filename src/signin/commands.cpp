#include "signin/commands.hpp"

#include <utility>

#include "shared_signin/context.hpp"
#include "shared_signin/dir.hpp"
#include "shared_signin/marker.hpp"
#include "shared_signin/vault.hpp"
#include "signin/last_seen.hpp"
#include "signin/log.hpp"
#include "signin/switch.hpp"

namespace talvo {
namespace {

namespace ss = shared_signin;

constexpr char kNotOwnPage[] = "no";
constexpr char kWorker[] = "worker";

// What a command answers: its JSON value, or the message that rejects the call.
using Answer = desk::Result<desk::Json>;

desk::Unexpected<desk::Error> refusal(const char* message) {
    return desk::fail(message);
}

Answer to_answer(SigninOutcome outcome) {
    DESK_TRY(value, std::move(outcome));
    return desk::Json(value);
}

// Runs a blocking body on the runtime's pool and waits for it on this task's thread.
template <class Body>
SigninOutcome run_on_blocking_pool(const desk::App& app, Body body) {
    auto joined = app.tasks().spawn_blocking(std::move(body)).join();
    if (!joined) {
        return desk::fail(kWorker);
    }
    return std::move(*joined);
}

Answer run_state(const ShellForSignin& shell, const desk::Invocation& invocation) {
    DESK_TRY(window, invocation.calling_window());
    if (!shell.is_own_page(window, invocation.document_address())) {
        return refusal(kNotOwnPage);
    }
    bool signed_in = false;
    if (shared_signin_enabled()) {
        // A plain read: no lock, and store errors read as signed out.
        const auto context = ss::make_signin_context();
        const auto loaded = ss::load_record(context);
        signed_in = loaded && loaded->has_value();
    }
    return desk::Json{{"signed_in", signed_in}};
}

// Mint and share: the calling window, the page argument, the own-page check, the switch, then
// the body on the blocking pool.
template <class Body>
Answer run_record_command(const ShellForSignin& shell, const desk::Invocation& invocation,
                          const char* argument, Body body) {
    DESK_TRY(window, invocation.calling_window());
    DESK_TRY(text, invocation.string_arg(argument));
    if (!shell.is_own_page(window, invocation.document_address())) {
        return refusal(kNotOwnPage);
    }
    if (!shared_signin_enabled()) {
        return desk::Json(false);
    }
    return to_answer(run_on_blocking_pool(
        invocation.app(),
        [dir = ss::signin_dir(), text = std::move(text), body] { return body(dir, text); }));
}

Answer run_mint(const ShellForSignin& shell, const desk::Invocation& invocation) {
    return run_record_command(shell, invocation, "access", mint_blocking);
}

Answer run_share(const ShellForSignin& shell, const desk::Invocation& invocation) {
    return run_record_command(shell, invocation, "ticket", adopt_blocking);
}

Answer run_forget(const ShellForSignin&, const desk::Invocation& invocation) {
    return to_answer(forget_shared_signin(invocation.app()));
}

Answer run_forget_here(const ShellForSignin& shell, const desk::Invocation& invocation) {
    DESK_TRY(window, invocation.calling_window());
    if (!shell.is_own_page(window, invocation.document_address())) {
        return refusal(kNotOwnPage);
    }
    DESK_TRY(removed, forget_shared_signin(invocation.app()));
    // This process's own watch must not take this sign-out for one made elsewhere.
    last_signed_out_seen.exchange(ss::read_signed_out_at(ss::signin_dir()));
    write_signin_log("forget: this app clears its cookies now");
    (void)window.clear_browsing_data();
    if (const auto panel = desk::url::parse(shell.panel_address)) {
        (void)window.navigate(*panel);
    }
    return desk::Json(removed);
}

// Answers the call with the body's outcome; a body that throws still answers the page, as the
// inline commands do, and the fault is logged.
SigninCommand answering(const ShellForSignin& shell,
                        Answer (*body)(const ShellForSignin&, const desk::Invocation&)) {
    return [shell, body](const desk::Invocation& invocation) {
        desk::run_command(invocation,
                          [&](const desk::Invocation& call) { return body(shell, call); });
    };
}

}  // namespace

SigninOutcome forget_shared_signin(const desk::App& app) {
    if (!shared_signin_enabled()) {
        return false;
    }
    return run_on_blocking_pool(app, [dir = ss::signin_dir()] { return forget_blocking(dir); });
}

SigninHandlers signin_handlers(ShellForSignin shell) {
    return SigninHandlers{answering(shell, run_state), answering(shell, run_mint),
                          answering(shell, run_share), answering(shell, run_forget),
                          answering(shell, run_forget_here)};
}

}  // namespace talvo
