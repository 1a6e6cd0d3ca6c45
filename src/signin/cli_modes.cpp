#include "signin/cli_modes.hpp"

#include <cstdio>
#include <cstdlib>

#include "shared_signin/context.hpp"
#include "shared_signin/net.hpp"
#include "shared_signin/vault.hpp"

namespace talvo {
namespace {

namespace ss = shared_signin;

[[noreturn]] void finish(const CliOutput& output) {
    std::FILE* stream = output.stream == OutputStream::Out ? stdout : stderr;
    std::fputs(output.line.c_str(), stream);
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(output.exit_code);
}

}  // namespace

CliOutput cli_state_output(bool signed_in) {
    return {OutputStream::Out,
            std::string("shared sign-in: ") + (signed_in ? "signed in" : "signed out") + "\n", 0};
}

CliOutput cli_signout_output(const desk::Result<bool, ss::SigninError>& outcome) {
    if (!outcome) {
        return {
            OutputStream::Err,
            "shared sign-in: sign-out failed (" + ss::signin_error_word(outcome.error()) + ")\n",
            2};
    }
    return {OutputStream::Out,
            std::string("shared sign-in: signed out (") +
                (*outcome ? "record removed" : "no record") + ")\n",
            0};
}

void cli_signin_state() {
    // The switch does not count here; store errors read as signed out.
    const CliOutput output = [] {
        const auto context = ss::make_signin_context();
        const auto loaded = ss::load_record(context);
        return cli_state_output(loaded && loaded->has_value());
    }();
    finish(output);
}

void cli_signout() {
    const CliOutput output = [] {
        auto context = ss::make_signin_context();
        return cli_signout_output(ss::sign_out_everywhere(context));
    }();
    finish(output);
}

}  // namespace talvo
