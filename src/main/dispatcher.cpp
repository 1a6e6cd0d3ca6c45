#include "main/dispatcher.hpp"

#include <memory>

#include "main/page_scripts/page_scripts.hpp"
#include "main/panel.hpp"
#include "main/speech/speech.hpp"
#include "main/update/installer_exit.hpp"
#include "main/update/self_update.hpp"
#include "main/windows/own_page.hpp"
#include "main/windows/panel_host.hpp"
#include "main/windows/window_commands.hpp"

namespace talvo {
namespace {

// The managed update slot. Its absence is the program's fault, not the page's.
desk::Result<std::shared_ptr<UpdateSlot>> update_slot(const desk::Invocation& invocation) {
    auto slot = invocation.app().state<UpdateSlot>();
    if (!slot) {
        desk::report_fault(invocation.command(), "the update state is not managed");
        return desk::fail(std::string(desk::kCommandFault));
    }
    return slot;
}

desk::Result<void> run_tts_speak(const desk::Invocation& invocation) {
    DESK_TRY(text, invocation.string_arg("text"));
    DESK_TRY(lang, invocation.optional_string_arg("lang"));
    DESK_TRY(rate, invocation.optional_number_arg("rate"));
    return tts_speak(text, lang, rate);
}

template <class Body>
desk::Result<void> run_with_calling_window(const desk::Invocation& invocation, Body body) {
    DESK_TRY(window, invocation.calling_window());
    return body(window, invocation.document_address());
}

desk::Result<std::string> run_update_begin(const desk::Invocation& invocation) {
    DESK_TRY(slot, update_slot(invocation));
    DESK_TRY(filename, invocation.string_arg("filename"));
    DESK_TRY(total, invocation.optional_u64_arg("total"));
    return talvo_update_begin(*slot, filename, total);
}

// Starts storing one piece; its answer comes once the piece is on disk.
desk::Result<void> start_update_chunk(const desk::Invocation& invocation) {
    const desk::App app = invocation.app();
    DESK_TRY(slot, update_slot(invocation));
    // A piece is about a megabyte of text: read in place, not copied out of the arguments.
    DESK_TRY(data, invocation.string_arg_view("data"));
    // The page learns nothing from a failed progress event; the piece is stored all the same.
    auto emit = [app](const UpdateProgress& progress) {
        (void)emit_update_progress(app, progress);
    };
    // Answered once the piece is on disk, from the main loop; the slot lives as long as the
    // application, which outlives its main loop.
    talvo_update_chunk(*slot, data, std::move(emit),
                       [invocation](desk::Result<std::uint64_t> received) {
                           desk::answer(invocation, std::move(received));
                       });
    return {};
}

void run_update_chunk(const desk::Invocation& invocation) {
    if (auto started = start_update_chunk(invocation); !started) {
        desk::answer(invocation, std::move(started));
    }
}

desk::Result<std::string> run_update_install(const desk::Invocation& invocation) {
    const desk::App app = invocation.app();
    DESK_TRY(slot, update_slot(invocation));
    return talvo_update_install(*slot,
                                [&app, &slot] { schedule_exit_after_installer(app, *slot); });
}

desk::Result<void> run_open_app_window(const desk::Invocation& invocation) {
    DESK_TRY(url, invocation.string_arg("url"));
    return talvo_open_app_window(url);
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
            desk::run_command(invocation, [](const desk::Invocation& call) {
                tts_stop();
                call.resolve(nullptr);
            });
            return true;
        case Command::TtsSpeak:
            desk::run_command(invocation, run_tts_speak);
            return true;
        case Command::TtsAvailable:
            desk::run_command(invocation,
                              [](const desk::Invocation& call) { call.resolve(tts_available()); });
            return true;
        case Command::GateOpen:
        case Command::GateShow:
            desk::run_command(invocation, [](const desk::Invocation& call) {
                return run_with_calling_window(call, talvo_gate_open);
            });
            return true;
        case Command::AppReady:
            desk::run_command(invocation, [](const desk::Invocation& call) {
                return run_with_calling_window(call, talvo_app_ready);
            });
            return true;
        case Command::WindowCtl:
            spawn_task(invocation, [invocation] { talvo_window_ctl(invocation); });
            return true;
        case Command::OpenWindow:
            spawn_task(invocation, [invocation, owner] {
                talvo_open_window(invocation, owner->further_window_variables);
            });
            return true;
        case Command::UpdateBegin:
            desk::run_command(invocation, run_update_begin);
            return true;
        case Command::UpdateChunk:
            desk::run_command(invocation, run_update_chunk);
            return true;
        case Command::UpdateInstall:
            desk::run_command(invocation, run_update_install);
            return true;
        case Command::OpenAppWindow:
            desk::run_command(invocation, run_open_app_window);
            return true;
        case Command::SigninState:
            if (!signin.state) {
                return false;
            }
            desk::run_command(invocation, signin.state);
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

std::string default_further_window_variables() {
    // Always the built-in address, never the start address of this run.
    auto panel = normalised_panel_address();
    return further_window_variables(panel ? panel->href() : PANEL_ADDRESS);
}

desk::InvokeHandler make_invoke_handler(DispatcherParts parts) {
    auto shared = std::make_shared<const DispatcherParts>(std::move(parts));
    return [shared](const desk::Invocation& invocation) {
        return dispatch(*shared, shared, invocation);
    };
}

}  // namespace talvo
