#include "signin/commands.hpp"

#include <utility>

#include "main/own_page.hpp"
#include "main/panel.hpp"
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

// Takes an extracted argument, or answers with its error and leaves the command.
#define TALVO_SIGNIN_TAKE(variable, extraction)         \
    auto variable = (extraction);                       \
    if (!variable) {                                    \
        invocation.reject(std::move(variable).error()); \
        return;                                         \
    }

void answer(const desk::Invocation& invocation, SigninOutcome outcome) {
    if (outcome) {
        invocation.resolve(*outcome);
    } else {
        invocation.reject(std::move(outcome).error());
    }
}

// Runs a blocking body on the runtime's pool and waits for it on this task's thread.
template <class Body>
SigninOutcome run_on_blocking_pool(const desk::App& app, Body body) {
    auto joined = app.tasks().spawn_blocking(std::move(body)).join();
    if (!joined) {
        return desk::unexpected(std::string(kWorker));
    }
    return std::move(*joined);
}

void run_state(const desk::Invocation& invocation) {
    TALVO_SIGNIN_TAKE(window, invocation.calling_window());
    if (!is_main_panel_window(*window, invocation.document_address())) {
        invocation.reject(kNotOwnPage);
        return;
    }
    bool signed_in = false;
    if (shared_signin_enabled()) {
        // A plain read: no lock, and store errors read as signed out.
        const auto context = ss::make_signin_context();
        const auto loaded = ss::load_record(context);
        signed_in = loaded && loaded->has_value();
    }
    invocation.resolve(desk::Json{{"signed_in", signed_in}});
}

// Mint and share: the calling window, the page argument, the own-page check, the switch, then
// the body on the blocking pool.
template <class Body>
void run_record_command(const desk::Invocation& invocation, const char* argument, Body body) {
    TALVO_SIGNIN_TAKE(window, invocation.calling_window());
    TALVO_SIGNIN_TAKE(text, invocation.string_arg(argument));
    if (!is_main_panel_window(*window, invocation.document_address())) {
        invocation.reject(kNotOwnPage);
        return;
    }
    if (!shared_signin_enabled()) {
        invocation.resolve(false);
        return;
    }
    auto dir = ss::signin_dir();
    answer(invocation,
           run_on_blocking_pool(invocation.app(), [dir = std::move(dir), text = std::move(*text),
                                                   body] { return body(dir, text); }));
}

void run_mint(const desk::Invocation& invocation) {
    run_record_command(invocation, "access", mint_blocking);
}

void run_share(const desk::Invocation& invocation) {
    run_record_command(invocation, "ticket", adopt_blocking);
}

void run_forget(const desk::Invocation& invocation) {
    answer(invocation, forget_shared_signin(invocation.app()));
}

void run_forget_here(const desk::Invocation& invocation) {
    TALVO_SIGNIN_TAKE(window, invocation.calling_window());
    if (!is_main_panel_window(*window, invocation.document_address())) {
        invocation.reject(kNotOwnPage);
        return;
    }
    auto outcome = forget_shared_signin(invocation.app());
    if (!outcome) {
        invocation.reject(std::move(outcome).error());
        return;
    }
    // This process's own watch must not take this sign-out for one made elsewhere.
    last_signed_out_seen.exchange(ss::read_signed_out_at(ss::signin_dir()));
    write_signin_log("forget: this app clears its cookies now");
    (void)window->clear_browsing_data();
    if (const auto panel = desk::url::parse(PANEL_ADDRESS)) {
        (void)window->navigate(*panel);
    }
    invocation.resolve(*outcome);
}

#undef TALVO_SIGNIN_TAKE

// A task body that throws still answers the page, as the inline commands do.
CommandBody guarded(void (*body)(const desk::Invocation&)) {
    return [body](const desk::Invocation& invocation) { desk::run_command(invocation, body); };
}

}  // namespace

SigninOutcome forget_shared_signin(const desk::App& app) {
    if (!shared_signin_enabled()) {
        return false;
    }
    return run_on_blocking_pool(app, [dir = ss::signin_dir()] { return forget_blocking(dir); });
}

SigninHandlers signin_handlers() {
    return SigninHandlers{guarded(run_state), guarded(run_mint), guarded(run_share),
                          guarded(run_forget), guarded(run_forget_here)};
}

}  // namespace talvo
