#include "main/dispatcher.hpp"

#include <exception>
#include <memory>

#include "main/installer_exit.hpp"
#include "main/own_page.hpp"
#include "main/page_scripts.hpp"
#include "main/panel.hpp"
#include "main/panel_host.hpp"
#include "main/self_update.hpp"
#include "main/speech.hpp"
#include "main/window_commands.hpp"

namespace talvo {
namespace {

void answer_void(const desk::Invocation& invocation, desk::Result<void, std::string> result) {
    if (result) {
        invocation.resolve(nullptr);
    } else {
        invocation.reject(std::move(result).error());
    }
}

// Takes an extracted argument, or answers with its error and leaves the command.
#define TALVO_TAKE(variable, extraction)                \
    auto variable = (extraction);                       \
    if (!variable) {                                    \
        invocation.reject(std::move(variable).error()); \
        return;                                         \
    }

// The managed update slot, extracted like an argument under the name "slot".
std::shared_ptr<UpdateSlot> update_slot(const desk::Invocation& invocation) {
    auto slot = invocation.app().state<UpdateSlot>();
    if (!slot) {
        invocation.reject(desk::argument_error(invocation.command(), "slot", "state not managed"));
    }
    return slot;
}

void run_tts_speak(const desk::Invocation& invocation) {
    TALVO_TAKE(text, invocation.string_arg("text"));
    TALVO_TAKE(lang, invocation.optional_string_arg("lang"));
    TALVO_TAKE(rate, invocation.optional_number_arg("rate"));
    answer_void(invocation, tts_speak(*text, *lang, *rate));
}

template <class Body>
void run_with_calling_window(const desk::Invocation& invocation, Body body) {
    TALVO_TAKE(window, invocation.calling_window());
    answer_void(invocation, body(*window));
}

void run_update_begin(const desk::Invocation& invocation) {
    const auto slot = update_slot(invocation);
    if (!slot) {
        return;
    }
    TALVO_TAKE(filename, invocation.string_arg("filename"));
    TALVO_TAKE(total, invocation.optional_u64_arg("total"));
    desk::answer(invocation, talvo_update_begin(*slot, *filename, *total));
}

void run_update_chunk(const desk::Invocation& invocation) {
    const desk::App app = invocation.app();
    const auto slot = update_slot(invocation);
    if (!slot) {
        return;
    }
    // A piece is about a megabyte of text: read in place, not copied out of the arguments.
    TALVO_TAKE(data, invocation.string_arg_view("data"));
    // The page learns nothing from a failed progress event; the piece is stored all the same.
    auto emit = [app](const UpdateProgress& progress) {
        (void)emit_update_progress(app, progress);
    };
    // Answered once the piece is on disk, from the main loop; the slot lives as long as the
    // application, which outlives its main loop.
    talvo_update_chunk(*slot, *data, std::move(emit),
                       [invocation](desk::Result<std::uint64_t, std::string> received) {
                           desk::answer(invocation, std::move(received));
                       });
}

void run_update_install(const desk::Invocation& invocation) {
    const desk::App app = invocation.app();
    const auto slot = update_slot(invocation);
    if (!slot) {
        return;
    }
    desk::answer(invocation, talvo_update_install(*slot, [&app, &slot] {
                     schedule_exit_after_installer(app, *slot);
                 }));
}

#undef TALVO_TAKE

// An inline command answers before the dispatcher returns, whatever happens in its body.
template <class Body>
void run_inline(const desk::Invocation& invocation, Body body) {
    try {
        body(invocation);
    } catch (const std::exception& error) {
        invocation.reject(error.what());
    } catch (...) {
        invocation.reject("command ended abnormally");
    }
}

void spawn_task(const desk::Invocation& invocation, std::function<void()> task) {
    invocation.app().tasks().spawn(std::move(task));
}

bool dispatch(const DispatcherParts& parts, const std::shared_ptr<const DispatcherParts>& owner,
              const desk::Invocation& invocation) {
    const auto command = match_command(invocation.command());
    if (!command) {
        return false;
    }
    const SigninHandlers& signin = parts.signin;
    switch (*command) {
        case Command::TtsStop:
            run_inline(invocation, [](const desk::Invocation& call) {
                tts_stop();
                call.resolve(nullptr);
            });
            return true;
        case Command::TtsSpeak:
            run_inline(invocation, run_tts_speak);
            return true;
        case Command::TtsAvailable:
            run_inline(invocation,
                       [](const desk::Invocation& call) { call.resolve(tts_available()); });
            return true;
        case Command::GateOpen:
        case Command::GateShow:
            run_inline(invocation, [](const desk::Invocation& call) {
                run_with_calling_window(call, talvo_gate_open);
            });
            return true;
        case Command::AppReady:
            run_inline(invocation, [](const desk::Invocation& call) {
                run_with_calling_window(call, talvo_app_ready);
            });
            return true;
        case Command::WindowCtl:
            spawn_task(invocation, [invocation] { talvo_window_ctl(invocation); });
            return true;
        case Command::OpenWindow:
            spawn_task(invocation, [invocation, owner] {
                talvo_open_window(invocation, owner->further_window_script);
            });
            return true;
        case Command::UpdateBegin:
            run_inline(invocation, run_update_begin);
            return true;
        case Command::UpdateChunk:
            run_inline(invocation, run_update_chunk);
            return true;
        case Command::UpdateInstall:
            run_inline(invocation, run_update_install);
            return true;
        case Command::OpenAppWindow:
            run_inline(invocation, [](const desk::Invocation& call) {
                auto url = call.string_arg("url");
                if (!url) {
                    call.reject(std::move(url).error());
                    return;
                }
                answer_void(call, talvo_open_app_window(*url));
            });
            return true;
        case Command::SigninState:
            if (!signin.state) {
                return false;
            }
            run_inline(invocation, signin.state);
            return true;
        case Command::SigninMint:
        case Command::SigninShare:
        case Command::SigninForget:
        case Command::SigninForgetHere: {
            const CommandBody& body = *command == Command::SigninMint     ? signin.mint
                                      : *command == Command::SigninShare  ? signin.share
                                      : *command == Command::SigninForget ? signin.forget
                                                                          : signin.forget_here;
            if (!body) {
                return false;
            }
            spawn_task(invocation, [invocation, body] { body(invocation); });
            return true;
        }
    }
    return false;
}

}  // namespace

std::string default_further_window_script() {
    // Always the built-in address, never the start address of this run.
    auto panel = normalised_panel_address();
    return further_window_script(panel ? panel->href() : PANEL_ADDRESS);
}

desk::InvokeHandler make_invoke_handler(DispatcherParts parts) {
    auto shared = std::make_shared<const DispatcherParts>(std::move(parts));
    return [shared](const desk::Invocation& invocation) {
        return dispatch(*shared, shared, invocation);
    };
}

}  // namespace talvo
