#pragma once

// The command dispatcher: the one entry through which the panel's pages reach the shell's own
// commands, after the framework's invoke key and access checks have passed. It picks a command
// by its exact name, runs it inline or as a task, and tells the framework whether the name was
// one of its own.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "desk/app/app.hpp"
#include "desk/app/invocation.hpp"
#include "signin/handlers.hpp"

namespace talvo {

enum class Command {
    TtsStop,
    TtsSpeak,
    TtsAvailable,
    GateOpen,
    GateShow,
    AppReady,
    WindowCtl,
    OpenWindow,
    SigninMint,
    UpdateBegin,
    UpdateChunk,
    SigninShare,
    SigninState,
    SigninForget,
    UpdateInstall,
    OpenAppWindow,
    SigninForgetHere,
};

struct CommandName {
    std::string_view name;
    Command command;
};

// In the order of the names' lengths.
inline constexpr std::array<CommandName, 17> kCommandNames{{
    {"tts_stop", Command::TtsStop},
    {"tts_speak", Command::TtsSpeak},
    {"tts_available", Command::TtsAvailable},
    {"talvo_gate_open", Command::GateOpen},
    {"talvo_gate_show", Command::GateShow},
    {"talvo_app_ready", Command::AppReady},
    {"talvo_window_ctl", Command::WindowCtl},
    {"talvo_open_window", Command::OpenWindow},
    {"talvo_signin_mint", Command::SigninMint},
    {"talvo_update_begin", Command::UpdateBegin},
    {"talvo_update_chunk", Command::UpdateChunk},
    {"talvo_signin_share", Command::SigninShare},
    {"talvo_signin_state", Command::SigninState},
    {"talvo_signin_forget", Command::SigninForget},
    {"talvo_update_install", Command::UpdateInstall},
    {"talvo_open_app_window", Command::OpenAppWindow},
    {"talvo_signin_forget_here", Command::SigninForgetHere},
}};

inline constexpr std::size_t kShortestCommandName = 8;
inline constexpr std::size_t kLongestCommandName = 24;

// Exact match, byte for byte: first by length (names outside 8 to 24 bytes are refused without
// looking at a byte), then by the bytes of the names of that length.
constexpr std::optional<Command> match_command(std::string_view name) {
    if (name.size() < kShortestCommandName || name.size() > kLongestCommandName) {
        return std::nullopt;
    }
    for (const CommandName& entry : kCommandNames) {
        if (entry.name.size() > name.size()) {
            break;  // sorted by length: nothing longer can match
        }
        if (entry.name.size() == name.size() && entry.name == name) {
            return entry.command;
        }
    }
    return std::nullopt;
}

// A command body that takes its own arguments from the invocation and answers it.
using CommandBody = std::function<void(const desk::Invocation&)>;

// The further-window variables for the built-in panel address, as the URL parser normalises it.
std::string default_further_window_variables();

struct DispatcherParts {
    SigninHandlers signin;
    // The variables injected into the top frame of every window that `talvo_open_window` opens.
    std::string further_window_variables = default_further_window_variables();
};

// The framework's invoke handler for the application's commands.
desk::InvokeHandler make_invoke_handler(DispatcherParts parts = {});

}  // namespace talvo
