#pragma once

// The five sign-in page commands, as bodies for the dispatcher. `state` runs inline on the main
// thread; the dispatcher starts the other four as tasks, and they hand their storage and network
// work to the runtime's blocking pool. Each body takes its own arguments and answers the call.

#include "desk/app/app.hpp"
#include "signin/bodies.hpp"
#include "signin/handlers.hpp"

namespace talvo {

SigninHandlers signin_handlers(ShellForSignin shell);

// The sign-out shared by the two forget commands: false when the switch is off (nothing is
// touched), else `forget_blocking` on the blocking pool; "worker" when it cannot be joined.
SigninOutcome forget_shared_signin(const desk::App& app);

}  // namespace talvo
